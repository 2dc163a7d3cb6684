#pragma once
// The draw device: the one object through which the program talks to the
// graphics device. It makes the device and its immediate context, the swap
// chain of the game window, the default render states, and pools of
// per-frame device objects (1 MiB dynamic vertex/index buffers, 32 KiB raw
// buffers with their views, constant buffers of fixed sizes) that draw
// contexts borrow while recording and give back at the end of the frame.
#include <atomic>
#include <cstdint>

#include "engine/graphics/device/KSConstantBuffer.h"
#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/device/KSRenderState.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

// A bare reference-counted object the device keeps and hands to surface
// creation.
class KSSDObjectFactory : public KSGfxReferenceCountObject {};
class KSDrawContext;

KSSDObjectFactory* KSCreateSDObjectFactory();

// The creation parameters, in record order; 48 zero bytes describe a device
// with no window, no swap chain and no main targets.
struct KSDrawDeviceParams {
  uint32_t width;
  uint32_t height;
  int32_t colorSurfaceKind;
  int32_t depthSurfaceKind;
  int32_t presentIntervalMode;
  platform::gpu::WindowHandle window;
  uint8_t windowed;
  uint32_t refreshRate;
  uint8_t compose;
  uint8_t secondPresentFlag;
  uint8_t paced;
  uint32_t targetWidth;
  uint32_t targetHeight;
  uint8_t depthSurface;
};

struct KSDisplayMode {
  uint32_t width = 1920;
  uint32_t height = 1080;
  uint32_t refreshRate = 60;
  uint32_t refreshNumerator = 60;
  uint32_t refreshDenominator = 1;
  int32_t surfaceKind = 7;
  uint32_t reserved = 0;
  bool operator==(const KSDisplayMode&) const = default;
};

// The swap-chain format of a surface kind (24 entries); Unknown outside.
platform::gpu::Format KSSwapChainFormatOfSurfaceKind(int32_t kind);

// Contract: made, initialised, driven and finalised on the render thread; the
// pool operations may run on any thread at once (one pool lock).
class KSDrawDevice : public KSGfxReferenceCountObject {
public:
  static constexpr uint32_t kDynamicBufferBytes = 1u << 20;
  static constexpr uint32_t kRawBufferBytes = 32u << 10;
  static constexpr uint32_t kPoolPrefill = 4;

  explicit KSDrawDevice(KSSDObjectFactory* factory);
  ~KSDrawDevice() override;

  bool Setup(const void* parameterBlock);
  bool Initialize(const KSDrawDeviceParams& params);
  void Finalize();
  // Frame end through the present system (which starts its clock and counts
  // the present unless skipped).
  void EndFrame(bool skipPresent);
  // The frame end itself: the swap chain presents unless skipped, queued
  // deferred contexts go back to the pool, pending buffers become free.
  void FinishFrame(bool skipPresent);
  // Composes the main colour texture and presents; the arguments are not read.
  void Present(const KSTexture2D* texture, const void* extra);
  // Paced by the interval mode; composes the texture given, or the main
  // colour texture. What the present system answers.
  int32_t PresentPaced(int32_t intervalMode, KSTexture2D* texture, const void* extra);
  void WaitForVerticalBlank() {}
  int32_t GetVerticalBlankCount() const;
  uint32_t GetPresentCount() const;
  // The sync interval the swap chain presents with; set by the frame-rate
  // code, read by the render thread.
  void SetPresentSyncInterval(uint8_t interval) { syncInterval_.store(interval, std::memory_order_relaxed); }
  uint8_t GetPresentSyncInterval() const { return syncInterval_.load(std::memory_order_relaxed); }

  bool GetDisplayMode(KSDisplayMode* mode) const;
  bool SetDisplayMode(const KSDisplayMode& mode, bool windowed);
  bool IsFullscreen() const;
  // Remakes the main colour target and the swap chain's buffers at the new size.
  void Resize(uint32_t width, uint32_t height);

  platform::gpu::Buffer* AcquireDynamicBuffer();
  void ReleaseDynamicBuffer(platform::gpu::Buffer* buffer);
  platform::gpu::Buffer* AcquireRawBuffer(platform::gpu::ShaderResourceView** view);
  void ReleaseRawBuffer(platform::gpu::Buffer* buffer, platform::gpu::ShaderResourceView* view);
  KSConstantBuffer* AcquireConstantBuffer(int32_t byteSize);
  void ReleaseConstantBuffer(KSConstantBuffer* buffer);
  // A context's set of buffers in one visit to the pool: each buffer is the
  // one AcquireConstantBuffer would hand out for its length, in order.
  void AcquireConstantBuffers(const int32_t* byteSizes, uint32_t count, KSConstantBuffer** buffers);
  // Gives the non-null buffers back in order, as ReleaseConstantBuffer would.
  void ReleaseConstantBuffers(KSConstantBuffer* const* buffers, uint32_t count);
  // A deferred draw context for one frame, queued for execution.
  KSDrawContext* AcquireDeferredContext();
  // Executes the queued contexts in order from the first not yet executed,
  // stopping at the first that recorded nothing. The pool lock is held
  // throughout, so nothing else that takes it uses the immediate context
  // while a command list replays into it.
  void ExecuteDeferredContexts();
  // Contexts handed out since the frame began, and how many of them have
  // been executed: the order of execution is the order of hand-out.
  uint32_t GetQueuedContextCount() const { return static_cast<uint32_t>(queuedContexts_.size()); }
  uint32_t GetExecutedContextCount() const { return nextQueued_; }
  // The lock of the pools and of command-list execution on the immediate
  // context; re-entrant for its owner.
  KSKR::KSPlainLightMutex& GetPoolLock() { return poolLock_; }
  // The names other subsystems know the pool by; every context handed out
  // records deferred, whatever the flag.
  KSDrawContext* AcquireDrawContext(bool) { return AcquireDeferredContext(); }
  void SubmitDrawContexts() { ExecuteDeferredContexts(); }

  platform::gpu::Device* GetD3DDevice() const { return device_; }
  platform::gpu::Context* GetImmediateContext() const { return immediate_; }
  platform::gpu::SwapChain* GetSwapChain() const { return swapChain_; }
  KSSDObjectFactory* GetFactory() const { return factory_; }
  KSDrawContext* GetMainDrawContext() const { return mainContext_; }
  KSSurface* GetBackBufferSurface() const { return backBuffer_; }
  KSTexture2D* GetMainColorTexture() const { return mainColorTexture_; }
  KSSurface* GetMainColorSurface() const { return mainColorSurface_; }
  KSSurface* GetDepthSurface() const { return depthSurface_; }
  KSSamplerState11* GetDefaultSamplerState() const { return defaultSampler_; }
  KSBlendState* GetDefaultBlendState() const { return defaultBlend_; }
  KSDepthStencilState* GetDefaultDepthStencilState() const { return defaultDepthStencil_; }
  KSRasterizerState* GetDefaultRasterizerState() const { return defaultRasterizer_; }
  uint32_t GetDisplayModeCount() const { return modeCount_; }
  const platform::gpu::DisplayModeDesc* GetDisplayModes() const { return modes_; }
  uint64_t GetTimestampFrequency() const { return timestampFrequency_; }
  int32_t GetFrameCounter() const { return frameCounter_; }
  void AdvanceFrameCounter() { ++frameCounter_; }

private:
  struct RawPair {
    platform::gpu::Buffer* buffer;
    platform::gpu::ShaderResourceView* view;
  };

  void ListDisplayModes(platform::gpu::Format format);
  void CreateSwapChain(const KSDrawDeviceParams& params, platform::gpu::Format format);
  void CreateDefaultStates();
  bool CreateMainTargets(const KSDrawDeviceParams& params);
  void CreateBackBufferSurface();
  void ReleaseBackBufferSurface();
  void PrefillPools();
  platform::gpu::Buffer* NewDynamicBuffer();
  RawPair NewRawPair();
  KSConstantBuffer* NewConstantBuffer(int32_t byteSize);
  // With the pool lock held.
  KSConstantBuffer* TakeConstantBuffer(int32_t byteSize);
  KSDrawContext* NewDeferredContext();
  void ReleasePools();

  uint32_t modeCount_ = 0;
  platform::gpu::DisplayModeDesc* modes_ = nullptr;
  platform::gpu::FeatureLevel featureLevel_ = platform::gpu::FeatureLevel::Level11_0;
  platform::gpu::SwapChain* swapChain_ = nullptr;
  uint32_t adapterIndex_ = 0;
  KSDisplayMode mode_;
  bool windowed_ = true;
  platform::gpu::Query* timerQueries_[2] = {};
  uint32_t timerIndex_ = 0;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> poolLock_;
  KSUT::KSVector<platform::gpu::Buffer*> freeDynamic_, pendingDynamic_, pendingDynamic2_;
  KSUT::KSVector<RawPair> freeRaw_, pendingRaw_, pendingRaw2_;
  KSUT::KSVector<KSConstantBuffer*> freeConstant_;
  std::atomic<uint8_t> syncInterval_{0};
  platform::gpu::Device* device_ = nullptr;
  platform::gpu::Context* immediate_ = nullptr;
  KSDrawContext* mainContext_ = nullptr;
  KSUT::KSVector<KSDrawContext*> freeContexts_, queuedContexts_;
  uint32_t nextQueued_ = 0;
  KSSDObjectFactory* factory_;
  KSSurface* backBuffer_ = nullptr;
  KSTexture2D* backBufferTexture_ = nullptr; // what the back-buffer surface views
  KSTexture2D* mainColorTexture_ = nullptr;
  KSSurface* mainColorSurface_ = nullptr;
  KSSurface* depthSurface_ = nullptr;
  KSSamplerState11* defaultSampler_ = nullptr;
  KSBlendState* defaultBlend_ = nullptr;
  KSDepthStencilState* defaultDepthStencil_ = nullptr;
  KSRasterizerState* defaultRasterizer_ = nullptr;
  uint64_t timestampFrequency_ = 0;
  int32_t frameCounter_ = 0;
  bool ownsThreadState_ = false;
};

// A device over the factory (on which it keeps its own reference), with one
// reference taken.
KSDrawDevice* KSCreateDrawDevice(KSSDObjectFactory* factory);

} // namespace KSGR
