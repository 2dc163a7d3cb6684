#pragma once
// The draw context: one device context (the device's immediate context for
// the main draw context, or a deferred one a worker borrows for a frame)
// through which everything draws. It caches what it bound so that repeated
// bindings cost nothing, streams immediate geometry into 1 MiB ring buffers
// borrowed from the device, and borrows ten constant buffers per frame.
#include <atomic>
#include <cstdint>

#include "engine/graphics/device/KSConstantBuffer.h"
#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/device/KSRenderState.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/device/KSVertexDeclaration.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "platform/gpu/Gpu.h"

namespace KSGR {

class KSDrawDevice;
struct KSGammaRamp;

// Primitive index of the draw calls: point list, line list, line strip,
// triangle list, triangle strip.
enum KSPrimitiveType : int32_t {
  KS_PRIMITIVE_POINT_LIST = 0,
  KS_PRIMITIVE_LINE_LIST = 1,
  KS_PRIMITIVE_LINE_STRIP = 2,
  KS_PRIMITIVE_TRIANGLE_LIST = 3,
  KS_PRIMITIVE_TRIANGLE_STRIP = 4,
};

// Clear flags.
enum KSClearFlag : uint32_t {
  KS_CLEAR_TARGET = 0x1,
  KS_CLEAR_DEPTH = 0x2,
  KS_CLEAR_STENCIL = 0x4,
};

struct KSVector4 {
  float x, y, z, w;
};

struct KSRect {
  int32_t left, top, right, bottom;
};

// Contract: used by one thread at a time (the main context by the render
// thread, a deferred one by the worker that borrowed it). Indexes out of
// range (targets, slots, streams) stop the program as programming errors.
class KSDrawContext : public KSGfxReferenceCountObject {
public:
  static constexpr uint32_t kColorTargets = 4;
  static constexpr uint32_t kTargetSlots = 5; // four colour, one depth
  static constexpr uint32_t kStreams = 4;
  static constexpr uint32_t kSamplerSlots = 16;
  static constexpr uint32_t kTextureSlots = 16;
  static constexpr uint32_t kConstantBuffers = 10;
  static constexpr uint32_t kMaxConstantVectors = 256;
  static constexpr uint32_t kRingBytes = 1u << 20;
  static constexpr uint32_t kRawBytesLimit = 32767;
  static constexpr uint32_t kSampleMask = 0x0FFFFFFF;
  static constexpr uint32_t kStencilReference = 1;

  KSDrawContext(KSDrawDevice* device, KSKR::KSAllocator* allocator);
  ~KSDrawContext() override;

  bool SetContext(platform::gpu::Context* immediate);
  bool CreateDeferred();
  void ApplyDeviceDefaults();
  void BeginFrame();
  void EndFrame();
  // Deferred contexts: replays what was recorded on the device's immediate
  // context; false when nothing was recorded.
  bool ExecuteRecorded();
  void ReleaseResources();

  bool SetRenderTarget(uint32_t index, KSSurface* surface);
  bool SetRenderTargets(KSSurface* const surfaces[kTargetSlots]);
  bool SetDepthSurface(KSSurface* surface);
  void UnbindTargets();
  void FlushRenderTargets();

  void SetBlendState(KSBlendState* state);
  void SetDepthStencilState(KSDepthStencilState* state);
  void SetRasterizerState(KSRasterizerState* state);
  void SetSamplerState(uint32_t slot, KSSamplerState11* state);
  // The sampler last bound at the slot (null for none); out of range stops.
  KSSamplerState11* GetSamplerState(uint32_t slot) const;
  void SetVertexShader(KSVertexShader* shader);
  void SetPixelShader(KSPixelShader* shader);
  // False (nothing uploaded) above 256 vectors.
  bool SetVSConstants(const void* data, uint32_t vectorCount);
  bool SetPSConstants(const void* data, uint32_t vectorCount);
  void SetAlphaTest(int32_t function, uint32_t reference);
  void SetVSParameter(int32_t value, const KSVector4& vector);
  void SetClipPlane(int32_t value, const KSVector4& vector) { SetVSParameter(value, vector); }
  void SetPSTexture(uint32_t slot, KSTextureBase* texture);
  void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, float minDepth, float maxDepth);
  bool SetScissorRect(const KSRect& rect);
  const KSRect& GetScissorRect() const { return scissor_; }
  void Clear(uint32_t flags, uint32_t argb, float depth, uint8_t stencil);
  void ClearRenderTargetIndex(uint32_t slot, uint32_t argb);
  bool Dispatch(uint32_t x, uint32_t y, uint32_t z);
  void AdvanceFrameCounter();
  bool StretchRect(const KSRect*, KSTexture2D*) { return false; }
  // Hands a copy of the ramp to the present system for its next compose; a
  // null ramp is ignored.
  void SetGammaRamp(const KSGammaRamp* ramp);

  bool SetVertexDeclaration(KSVertexDeclaration* declaration);
  bool GetVertexDeclaration(KSVertexDeclaration** out);
  // The current declaration, without a reference.
  KSVertexDeclaration* GetCurrentVertexDeclaration() const { return declaration_; }
  bool SetStreamSource(uint32_t stream, KSVertexBuffer* buffer, uint32_t stride, uint32_t offset = 0);
  bool SetIndexBuffer(KSIndexBuffer* buffer);

  // Immediate geometry through the ring; false only for requests larger than
  // a ring buffer (or a missing output pointer).
  bool DrawUserPrimitives(int32_t type, uint32_t vertexCount, const void* vertices, uint32_t stride);
  bool DrawIndexedUserPrimitives(int32_t type, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                                 const void* vertices, uint32_t stride);
  bool LockVertices(uint32_t vertexCount, uint32_t stride, void** out);
  bool UnlockAndDraw(int32_t type, uint32_t vertexCount, uint32_t stride);
  bool LockIndexedVertices(uint32_t vertexCount, uint32_t indexCount, uint32_t stride, uint16_t** indices,
                           void** vertices);
  bool UnlockAndDrawIndexed(int32_t type, uint32_t vertexCount, uint32_t indexCount, uint32_t stride);
  // Vertex pulling: the vertices go to a raw buffer the vertex shader reads,
  // the indices (when asked for) to the ring. False for more than 32,767 raw
  // bytes (rounded up to 16) or a missing output.
  bool LockIndexedRaw(uint32_t rawBytes, uint32_t indexCount, void** raw, uint16_t** indices);
  bool UnlockAndDrawIndexedRaw(int32_t type, uint32_t indexCount, uint32_t vertexResourceSlot);
  bool LockRaw(uint32_t byteCount, void** out);
  bool UnlockAndBindVertexBuffer(uint32_t stride, uint32_t byteCount, uint32_t inputSlot);
  bool DrawIndexed(int32_t type, uint32_t indexCount);

  // The names other subsystems know these operations by.
  void BeginRecording() { BeginFrame(); }
  void EndRecording() { EndFrame(); }
  bool SetVertexConstants(const void* data, uint32_t vectorCount) { return SetVSConstants(data, vectorCount); }
  bool SetPixelConstants(const void* data, uint32_t vectorCount) { return SetPSConstants(data, vectorCount); }
  void SetPixelTexture(uint32_t slot, KSTextureBase* texture) { SetPSTexture(slot, texture); }
  bool SetVertexStream(uint32_t stream, KSVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    return SetStreamSource(stream, buffer, stride, offset);
  }
  bool SetRenderTargets(KSSurface* const colour[kColorTargets], KSSurface* depth) {
    KSSurface* const all[kTargetSlots] = {colour[0], colour[1], colour[2], colour[3], depth};
    return SetRenderTargets(all);
  }
  // Vertex pulling: vertex bytes to the raw buffer, indices to the ring.
  bool BeginUserPrimitives(uint32_t vertexBytes, uint32_t indexCount, void** vertices, uint16_t** indices) {
    return LockIndexedRaw(vertexBytes, indexCount, vertices, indices);
  }
  bool EndUserPrimitives(int32_t type, uint32_t indexCount, uint32_t vertexResourceSlot) {
    return UnlockAndDrawIndexedRaw(type, indexCount, vertexResourceSlot);
  }
  // Ring vertices of one stride: indexed when indices are asked for.
  bool BeginUserPrimitives(uint32_t vertexCount, uint32_t stride, void** vertices) {
    return LockVertices(vertexCount, stride, vertices);
  }
  // Ring vertices by the counts the effect side passes (kind, index count,
  // vertex count, stride): the indices first, 16-byte aligned, when an index
  // count is given. The kind is used by the matching End.
  bool BeginUserPrimitives(int32_t, uint32_t indexCount, uint32_t vertexCount, uint32_t stride, void** vertices,
                           uint16_t** indices) {
    if (indexCount != 0) return LockIndexedVertices(vertexCount, indexCount, stride, indices, vertices);
    if (indices) *indices = nullptr;
    return LockVertices(vertexCount, stride, vertices);
  }
  // Draws what that Begin reserved, given the same counts: indexed when an
  // index count is given. (The three-argument End is the vertex-pulling one.)
  bool EndUserPrimitives(int32_t type, uint32_t indexCount, uint32_t vertexCount, uint32_t stride) {
    return indexCount != 0 ? UnlockAndDrawIndexed(type, vertexCount, indexCount, stride)
                           : UnlockAndDraw(type, vertexCount, stride);
  }
  bool BeginIndexedUserPrimitives(uint32_t vertexCount, uint32_t indexCount, uint32_t stride, uint16_t** indices,
                                  void** vertices) {
    return LockIndexedVertices(vertexCount, indexCount, stride, indices, vertices);
  }
  bool EndIndexedUserPrimitives(int32_t type, uint32_t vertexCount, uint32_t indexCount, uint32_t stride) {
    return UnlockAndDrawIndexed(type, vertexCount, indexCount, stride);
  }

  platform::gpu::Context* GetD3DContext() const { return context_; }
  KSDrawDevice* GetDevice() const { return device_; }
  bool IsRecorded() const { return recorded_.load(std::memory_order_acquire); }
  bool IsFrameBegun() const { return frameBegun_; }
  uint32_t GetRingOffset() const { return ringOffset_; }
  platform::gpu::Buffer* GetRingBuffer() const { return ring_; }
  KSSurface* GetRenderTarget(uint32_t index) const;
  KSConstantBuffer* GetConstantBuffer(uint32_t index) const;
  // Shader, declaration, stream, index-buffer and texture bindings asked of
  // this context, so callers that cache bindings can show that only changes
  // arrive here.
  uint64_t GetBindCallCount() const { return bindCalls_; }

private:
  static constexpr uint32_t kAlphaTestBuffer = 8;
  static constexpr uint32_t kParameterBuffer = 9;

  void MarkTargetChange();
  bool UploadConstants(uint32_t firstBuffer, platform::gpu::ShaderStage stage, const void* data, uint32_t vectorCount);
  void WriteAlphaTest(int32_t function, uint32_t reference);
  void WriteParameter(int32_t value, const KSVector4& vector);
  // Makes room for n bytes at the ring offset (a new ring buffer when they do
  // not fit) and maps the ring; null when n can never fit.
  uint8_t* MapRing(uint32_t bytes);
  [[gnu::noinline]] bool NextRingBuffer();
  void UnmapRing();
  void BindRingStream(uint32_t slot, uint32_t stride, uint32_t offset);
  void PrepareDraw(int32_t type);
  void GiveBackFrameBuffers();

  KSDrawDevice* device_;
  platform::gpu::Context* context_ = nullptr; // one reference
  KSSurface* targets_[kTargetSlots] = {};
  KSVertexDeclaration* declaration_ = nullptr;
  KSIndexBuffer* indexBuffer_ = nullptr;
  KSVertexBuffer* streams_[kStreams] = {};
  uint32_t streamOffsets_[kStreams] = {};
  uint32_t streamStrides_[kStreams] = {};
  KSSamplerState11* samplers_[kSamplerSlots] = {};
  KSBlendState* blend_ = nullptr;
  KSDepthStencilState* depthStencil_ = nullptr;
  KSRasterizerState* rasterizer_ = nullptr;
  KSTextureBase* textures_[kTextureSlots] = {};
  KSVertexShader* vertexShader_ = nullptr;
  KSPixelShader* pixelShader_ = nullptr;
  bool frameBegun_ = false;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  bool targetsDirty_ = true;
  uint32_t alphaReference_ = 0;
  int32_t alphaFunction_ = 0;
  int32_t parameterValue_ = 0;
  KSVector4 parameterVector_ = {};
  platform::gpu::Buffer* ring_ = nullptr;
  uint32_t ringOffset_ = 0;
  bool ringMapped_ = false;
  platform::gpu::Buffer* raw_ = nullptr;
  platform::gpu::ShaderResourceView* rawView_ = nullptr;
  bool rawMapped_ = false;
  uint32_t lockedVertexOffset_ = 0; // where the locked indexed vertices start
  platform::gpu::Viewport viewport_;
  KSRect scissor_ = {};
  KSConstantBuffer* constants_[kConstantBuffers] = {};
  std::atomic<bool> recorded_{false};
  uint64_t bindCalls_ = 0;
};

} // namespace KSGR
