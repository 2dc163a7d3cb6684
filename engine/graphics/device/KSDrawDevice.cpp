// This file implements the draw device: initialisation, the per-frame pools,
// frame end, display modes and finalisation.
#include "engine/graphics/device/KSDrawDevice.h"

#include <algorithm>
#include <iterator>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSGraphicsThreadLocalSystem.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

constexpr gpu::Format kSwapChainFormats[24] = {
    gpu::Format::B5G6R5Unorm,       gpu::Format::B5G5R5A1Unorm,     gpu::Format::B5G5R5A1Unorm,
    gpu::Format::B4G4R4A4Unorm,     gpu::Format::B4G4R4A4Unorm,     gpu::Format::R16Float,
    gpu::Format::B8G8R8A8Unorm,     gpu::Format::B8G8R8X8Unorm,     gpu::Format::R10G10B10A2Unorm,
    gpu::Format::Unknown,           gpu::Format::Unknown,           gpu::Format::R16G16Unorm,
    gpu::Format::R16G16Float,       gpu::Format::R32Float,          gpu::Format::R16G16B16A16Unorm,
    gpu::Format::R16G16B16A16Float, gpu::Format::R32G32B32A32Float, gpu::Format::D24UnormS8Uint,
    gpu::Format::D24UnormS8Uint,    gpu::Format::D24UnormS8Uint,    gpu::Format::D32Float,
    gpu::Format::D16Unorm,          gpu::Format::Unknown,           gpu::Format::Unknown};

// Sizes of the pre-made constant buffers, in 16-byte vectors; the list is
// made twice.
constexpr int32_t kConstantPrefill[] = {4, 64, 142, 256, 4, 64, 128, 256, 2, 2};
constexpr int32_t kConstantPrefillPasses = 2;

template <class T> void ReleaseRaw(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Takes the first element and moves the last into its place.
template <class V> typename V::value_type TakeSwapLast(V& list, size_t index) {
  typename V::value_type taken = list[index];
  list[index] = list.back();
  list.pop_back();
  return taken;
}

template <class V> void AppendAndClear(V& to, V& from) {
  to.insert(to.end(), from.begin(), from.end());
  from.clear();
}

} // namespace

gpu::Format KSSwapChainFormatOfSurfaceKind(int32_t kind) {
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kSwapChainFormats))) return gpu::Format::Unknown;
  return kSwapChainFormats[kind];
}

KSSDObjectFactory* KSCreateSDObjectFactory() { return KSNewGfxObject<KSSDObjectFactory>(nullptr); }

KSDrawDevice* KSCreateDrawDevice(KSSDObjectFactory* factory) { return KSNewGfxObject<KSDrawDevice>(nullptr, factory); }

KSDrawDevice::KSDrawDevice(KSSDObjectFactory* factory) : factory_(factory) {
  if (factory_) factory_->Ref();
}

KSDrawDevice::~KSDrawDevice() {
  Finalize();
  KSReleaseGfxObject(factory_);
}

bool KSDrawDevice::Setup(const void*) { return true; }

bool KSDrawDevice::Initialize(const KSDrawDeviceParams& params) {
  const gpu::FeatureLevel level = gpu::FeatureLevel::Level11_0;
  if (!gpu::Succeeded(
          gpu::CreateDevice(nullptr, gpu::DriverType::Hardware, 0, &level, 1, &device_, &featureLevel_, &immediate_)))
    return false;
  mainContext_ = KSNewGfxObject<KSDrawContext>(nullptr, this, nullptr);
  if (mainContext_) {
    mainContext_->SetContext(immediate_);
    mainContext_->BeginFrame();
  }
  const gpu::Format colorFormat = KSSwapChainFormatOfSurfaceKind(params.colorSurfaceKind);
  ListDisplayModes(colorFormat);
  CreateSwapChain(params, colorFormat);
  CreateBackBufferSurface();
  for (int32_t pass = 0; pass < kConstantPrefillPasses; ++pass)
    for (int32_t vectors : kConstantPrefill)
      if (KSConstantBuffer* buffer = NewConstantBuffer(vectors * 16)) freeConstant_.push_back(buffer);
  for (uint32_t i = 0; i < kPoolPrefill; ++i)
    if (KSDrawContext* context = NewDeferredContext()) freeContexts_.push_back(context);

  timerIndex_ = 0;
  device_->CreateQuery(gpu::QueryKind::TimestampDisjoint, &timerQueries_[0]);
  if (gpu::Succeeded(device_->CreateQuery(gpu::QueryKind::TimestampDisjoint, &timerQueries_[1])) && timerQueries_[0])
    immediate_->Begin(timerQueries_[0]);

  gpu::Viewport viewport;
  viewport.width = static_cast<float>(params.width);
  viewport.height = static_cast<float>(params.height);
  viewport.maxDepth = 1.0f;
  immediate_->SetViewports(1, &viewport);

  if (!KSGraphicsThreadLocalSystem::Initialize(KSGraphicsThreadMode{0}, nullptr)) return false;
  ownsThreadState_ = true;
  if (!CreateMainTargets(params)) return false;
  if (mainContext_) {
    mainContext_->SetRenderTarget(0, mainColorSurface_);
    mainContext_->SetDepthSurface(depthSurface_);
  }
  CreateDefaultStates();
  PrefillPools();
  windowed_ = params.windowed != 0;
  KSPresentSystem* present = KSPresentSystem::Get();
  if (!present->Initialize(this, params)) {
    Finalize();
    return false;
  }
  present->SetRefreshRate(60, windowed_);
  return true;
}

namespace {

// The present system when this device is the one it was initialised for:
// a second device whose initialisation it refused must not drive it.
KSPresentSystem* OwnPresentSystem(const KSDrawDevice* device) {
  KSPresentSystem* present = KSPresentSystem::Get();
  return present->GetDevice() == device ? present : nullptr;
}

} // namespace

void KSDrawDevice::EndFrame(bool skipPresent) {
  if (KSPresentSystem* present = OwnPresentSystem(this)) {
    present->EndFrame(this, skipPresent);
  } else {
    FinishFrame(skipPresent);
  }
}

void KSDrawDevice::Present(const KSTexture2D*, const void*) {
  if (KSPresentSystem* present = OwnPresentSystem(this)) {
    present->Present(this, mainColorTexture_);
  } else {
    FinishFrame(false);
  }
}

int32_t KSDrawDevice::PresentPaced(int32_t intervalMode, KSTexture2D* texture, const void* extra) {
  KSPresentSystem* present = OwnPresentSystem(this);
  if (!present) {
    FinishFrame(false);
    return 0;
  }
  return present->PresentInterval(this, intervalMode, texture ? texture : mainColorTexture_, extra);
}

int32_t KSDrawDevice::GetVerticalBlankCount() const {
  const KSPresentSystem* present = OwnPresentSystem(this);
  return present ? static_cast<int32_t>(present->GetVerticalBlankCount()) : 0;
}

uint32_t KSDrawDevice::GetPresentCount() const {
  const KSPresentSystem* present = OwnPresentSystem(this);
  return present ? present->GetPresentCount() : 0;
}

void KSDrawDevice::ListDisplayModes(gpu::Format format) {
  gpu::Ref<gpu::Adapter> adapter;
  gpu::Ref<gpu::Output> output;
  if (!gpu::Succeeded(device_->GetAdapter(adapter.Out())) ||
      !gpu::Succeeded(adapter->EnumOutputs(adapterIndex_, output.Out())))
    return;
  uint32_t count = 0;
  if (!gpu::Succeeded(output->GetDisplayModeList(format, 0, &count, nullptr)) || count == 0) return;
  modes_ = new gpu::DisplayModeDesc[count];
  if (!gpu::Succeeded(output->GetDisplayModeList(format, 0, &count, modes_))) count = 0;
  modeCount_ = count;
}

void KSDrawDevice::CreateSwapChain(const KSDrawDeviceParams& params, gpu::Format format) {
  gpu::Ref<gpu::Adapter> adapter;
  gpu::Ref<gpu::Factory> factory;
  if (!gpu::Succeeded(device_->GetAdapter(adapter.Out())) || !gpu::Succeeded(adapter->GetParent(factory.Out()))) return;
  // Without a window there is nothing to present into; the device still
  // works off-screen.
  if (!params.window) return;
  gpu::SwapChainDesc desc;
  desc.width = params.width;
  desc.height = params.height;
  desc.format = format;
  desc.bufferCount = 2;
  desc.window = params.window;
  desc.windowed = params.windowed != 0;
  desc.swapEffect = gpu::SwapEffect::Discard;
  desc.flags = gpu::kSwapChainAllowModeSwitch;
  factory->CreateSwapChain(device_, desc, &swapChain_);
  factory->MakeWindowAssociation(params.window, gpu::kWindowAssociationNoWindowChanges |
                                                    gpu::kWindowAssociationNoAltEnter |
                                                    gpu::kWindowAssociationNoPrintScreen);
}

void KSDrawDevice::CreateBackBufferSurface() {
  // Without a swap chain there is no back buffer to view.
  if (!swapChain_) return;
  gpu::Ref<gpu::Texture2D> buffer;
  if (!gpu::Succeeded(swapChain_->GetBuffer(0, buffer.Out()))) return;
  backBufferTexture_ = KSNewGfxObject<KSTexture2D>(nullptr, this);
  backBuffer_ = KSCreateSurface(factory_, this, nullptr);
  if (backBufferTexture_ && backBuffer_ && backBufferTexture_->CreateFromResource(buffer.Get()))
    backBuffer_->CreateView(backBufferTexture_, 0, nullptr);
}

void KSDrawDevice::ReleaseBackBufferSurface() {
  if (backBuffer_) backBuffer_->ReleaseView();
  KSReleaseGfxObject(backBuffer_);
  if (backBufferTexture_) backBufferTexture_->Release();
  KSReleaseGfxObject(backBufferTexture_);
}

bool KSDrawDevice::CreateMainTargets(const KSDrawDeviceParams& params) {
  if (!params.compose && !params.paced && params.targetWidth == 0 && params.targetHeight == 0) return true;
  mainColorTexture_ = KSNewGfxObject<KSTexture2D>(nullptr, this);
  if (!mainColorTexture_ ||
      !mainColorTexture_->CreateRenderTarget(params.width, params.height, params.colorSurfaceKind, 1, nullptr,
                                             nullptr) ||
      mainColorTexture_->GetSurfaceCount() == 0 || mainColorTexture_->GetFormat() == KS_TEXTURE_FORMAT_UNKNOWN) {
    if (mainColorTexture_) mainColorTexture_->Release();
    KSReleaseGfxObject(mainColorTexture_);
    return false;
  }
  mainColorSurface_ = mainColorTexture_->GetSurface(0);
  mainColorSurface_->Ref();
  if (params.depthSurface) {
    depthSurface_ = KSCreateSurface(factory_, this, nullptr);
    if (depthSurface_)
      depthSurface_->CreateStorage(params.width, params.height, params.depthSurfaceKind, 0, false, nullptr);
  }
  return true;
}

void KSDrawDevice::Resize(uint32_t width, uint32_t height) {
  if (!device_) return;
  if (KSPresentSystem* present = OwnPresentSystem(this)) present->SetSourceSize(width, height);
  for (uint32_t i = 0; mainContext_ && i < KSDrawContext::kColorTargets; ++i)
    mainContext_->SetRenderTarget(i, nullptr);
  if (mainColorTexture_) mainColorTexture_->ResizeRenderTarget(width, height);
  // The swap chain refuses new buffers while a view of the old one lives.
  ReleaseBackBufferSurface();
  if (!swapChain_) return;
  swapChain_->ResizeBuffers(2, width, height, gpu::Format::Unknown, gpu::kSwapChainAllowModeSwitch);
  CreateBackBufferSurface();
}

void KSDrawDevice::CreateDefaultStates() {
  defaultSampler_ = KSNewGfxObject<KSSamplerState11>(nullptr, this);
  KSSamplerDesc sampler = {0, 0, 0, 0, 0.0f, 1, 0, {0, 0, 0, 0}, 0.0f, 3.402823466e+38f};
  if (defaultSampler_) defaultSampler_->Create(sampler);

  defaultBlend_ = KSNewGfxObject<KSBlendState>(nullptr, this);
  // Blending off, one/zero, add, all four channels written.
  const uint32_t opaque =
      (1u << KS_BLEND_SOURCE_SHIFT) | (1u << KS_BLEND_SOURCE_ALPHA_SHIFT) | (0xFu << KS_BLEND_WRITE_MASK_SHIFT);
  KSBlendDesc blend = {0, 0, {opaque, opaque, opaque, opaque}};
  if (defaultBlend_) defaultBlend_->Create(blend);

  defaultDepthStencil_ = KSNewGfxObject<KSDepthStencilState>(nullptr, this);
  KSDepthStencilDesc depth = {1, 1, 0, 3, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 7};
  if (defaultDepthStencil_) defaultDepthStencil_->Create(depth);

  defaultRasterizer_ = KSNewGfxObject<KSRasterizerState>(nullptr, this);
  KSRasterizerDesc rasterizer = {2, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
  if (defaultRasterizer_) defaultRasterizer_->Create(rasterizer);
}

void KSDrawDevice::PrefillPools() {
  for (uint32_t i = 0; i < kPoolPrefill; ++i)
    if (gpu::Buffer* buffer = NewDynamicBuffer()) freeDynamic_.push_back(buffer);
  for (uint32_t i = 0; i < kPoolPrefill; ++i) {
    const RawPair pair = NewRawPair();
    if (pair.buffer) freeRaw_.push_back(pair);
  }
}

gpu::Buffer* KSDrawDevice::NewDynamicBuffer() {
  gpu::BufferDesc desc;
  desc.byteWidth = kDynamicBufferBytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::kBindVertexBuffer | gpu::kBindIndexBuffer;
  desc.cpuAccessFlags = gpu::kCpuAccessWrite;
  gpu::Buffer* buffer = nullptr;
  device_->CreateBuffer(desc, nullptr, &buffer);
  return buffer;
}

KSDrawDevice::RawPair KSDrawDevice::NewRawPair() {
  gpu::BufferDesc desc;
  desc.byteWidth = kRawBufferBytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::kBindShaderResource;
  desc.cpuAccessFlags = gpu::kCpuAccessWrite;
  desc.miscFlags = gpu::kMiscBufferAllowRawViews;
  RawPair pair = {nullptr, nullptr};
  if (!gpu::Succeeded(device_->CreateBuffer(desc, nullptr, &pair.buffer))) return pair;
  gpu::ViewDesc view;
  view.format = gpu::Format::R32Typeless;
  view.dimension = gpu::ViewDimension::BufferEx;
  view.firstElement = 0;
  view.elementCount = kRawBufferBytes / 4;
  view.flags = gpu::kBufferExRaw;
  device_->CreateShaderResourceView(pair.buffer, &view, &pair.view);
  return pair;
}

KSDrawContext* KSDrawDevice::NewDeferredContext() {
  KSDrawContext* context = KSNewGfxObject<KSDrawContext>(nullptr, this, nullptr);
  if (context) context->CreateDeferred();
  return context;
}

KSDrawContext* KSDrawDevice::AcquireDeferredContext() {
  KSKR::KSScopedLock lock(poolLock_);
  KSDrawContext* context = freeContexts_.empty() ? NewDeferredContext() : TakeSwapLast(freeContexts_, 0);
  if (context) queuedContexts_.push_back(context);
  return context;
}

void KSDrawDevice::ExecuteDeferredContexts() {
  KSKR::KSScopedLock lock(poolLock_);
  while (nextQueued_ < queuedContexts_.size() && queuedContexts_[nextQueued_]->ExecuteRecorded())
    ++nextQueued_;
}

KSConstantBuffer* KSDrawDevice::NewConstantBuffer(int32_t byteSize) {
  KSConstantBuffer* buffer = KSNewGfxObject<KSConstantBuffer>(nullptr, this);
  if (buffer) buffer->Create(byteSize);
  return buffer;
}

gpu::Buffer* KSDrawDevice::AcquireDynamicBuffer() {
  KSKR::KSScopedLock lock(poolLock_);
  if (freeDynamic_.empty()) return NewDynamicBuffer();
  gpu::Buffer* buffer = freeDynamic_.front();
  freeDynamic_.erase(freeDynamic_.begin());
  return buffer;
}

void KSDrawDevice::ReleaseDynamicBuffer(gpu::Buffer* buffer) {
  if (!buffer) return;
  KSKR::KSScopedLock lock(poolLock_);
  pendingDynamic_.push_back(buffer);
}

gpu::Buffer* KSDrawDevice::AcquireRawBuffer(gpu::ShaderResourceView** view) {
  KSKR::KSScopedLock lock(poolLock_);
  const RawPair pair = freeRaw_.empty() ? NewRawPair() : TakeSwapLast(freeRaw_, 0);
  if (view) *view = pair.view;
  return pair.buffer;
}

void KSDrawDevice::ReleaseRawBuffer(gpu::Buffer* buffer, gpu::ShaderResourceView* view) {
  if (!buffer) return;
  KSKR::KSScopedLock lock(poolLock_);
  pendingRaw_.push_back({buffer, view});
}

KSConstantBuffer* KSDrawDevice::TakeConstantBuffer(int32_t byteSize) {
  for (size_t i = 0; i < freeConstant_.size(); ++i)
    if (freeConstant_[i]->GetLength() == byteSize) return TakeSwapLast(freeConstant_, i);
  return NewConstantBuffer(byteSize);
}

KSConstantBuffer* KSDrawDevice::AcquireConstantBuffer(int32_t byteSize) {
  KSKR::KSScopedLock lock(poolLock_);
  return TakeConstantBuffer(byteSize);
}

void KSDrawDevice::AcquireConstantBuffers(const int32_t* byteSizes, uint32_t count, KSConstantBuffer** buffers) {
  KSKR::KSScopedLock lock(poolLock_);
  for (uint32_t i = 0; i < count; ++i)
    buffers[i] = TakeConstantBuffer(byteSizes[i]);
}

void KSDrawDevice::ReleaseConstantBuffer(KSConstantBuffer* buffer) {
  if (!buffer) return;
  KSKR::KSScopedLock lock(poolLock_);
  freeConstant_.push_back(buffer);
}

void KSDrawDevice::ReleaseConstantBuffers(KSConstantBuffer* const* buffers, uint32_t count) {
  if (std::find_if(buffers, buffers + count, [](const KSConstantBuffer* b) { return b != nullptr; }) == buffers + count)
    return;
  KSKR::KSScopedLock lock(poolLock_);
  for (uint32_t i = 0; i < count; ++i)
    if (buffers[i]) freeConstant_.push_back(buffers[i]);
}

void KSDrawDevice::FinishFrame(bool skipPresent) {
  if (!device_) return;
  if (timerQueries_[timerIndex_]) immediate_->End(timerQueries_[timerIndex_]);
  if (mainContext_) mainContext_->EndFrame();
  if (!skipPresent) {
    if (swapChain_) swapChain_->Present(GetPresentSyncInterval(), 0);
    timerIndex_ ^= 1u;
  }
  {
    KSKR::KSScopedLock lock(poolLock_);
    AppendAndClear(freeContexts_, queuedContexts_);
    nextQueued_ = 0;
  }
  if (gpu::Query* query = timerQueries_[timerIndex_]) {
    gpu::TimestampDisjointData data;
    if (immediate_->GetData(query, &data, sizeof(data)) == gpu::Result::Ok && data.disjoint == 0)
      timestampFrequency_ = data.frequency;
    immediate_->Begin(query);
  }
  {
    KSKR::KSScopedLock lock(poolLock_);
    AppendAndClear(freeDynamic_, pendingDynamic2_);
    AppendAndClear(freeDynamic_, pendingDynamic_);
    AppendAndClear(freeRaw_, pendingRaw2_);
    AppendAndClear(freeRaw_, pendingRaw_);
  }
  if (mainContext_) mainContext_->BeginFrame();
}

bool KSDrawDevice::GetDisplayMode(KSDisplayMode* mode) const {
  *mode = mode_;
  return true;
}

bool KSDrawDevice::SetDisplayMode(const KSDisplayMode& mode, bool windowed) {
  if (mode == mode_ && windowed == windowed_) return true;
  mode_ = mode;
  windowed_ = windowed;
  if (!swapChain_) return true;
  swapChain_->SetFullscreenState(!windowed, nullptr);
  if (!windowed) {
    gpu::DisplayModeDesc target;
    target.width = mode.width;
    target.height = mode.height;
    target.refreshNumerator = mode.refreshNumerator;
    target.refreshDenominator = mode.refreshDenominator;
    swapChain_->ResizeTarget(target);
  }
  return true;
}

bool KSDrawDevice::IsFullscreen() const {
  bool fullscreen = false;
  if (swapChain_) swapChain_->GetFullscreenState(&fullscreen, nullptr);
  return fullscreen;
}

void KSDrawDevice::ReleasePools() {
  for (KSConstantBuffer* buffer : freeConstant_)
    buffer->Unref();
  freeConstant_.clear();
  for (auto* list : {&freeDynamic_, &pendingDynamic_, &pendingDynamic2_}) {
    for (gpu::Buffer* buffer : *list)
      buffer->Release();
    list->clear();
  }
  for (auto* list : {&freeRaw_, &pendingRaw_, &pendingRaw2_}) {
    for (RawPair& pair : *list) {
      ReleaseRaw(pair.view);
      ReleaseRaw(pair.buffer);
    }
    list->clear();
  }
}

void KSDrawDevice::Finalize() {
  if (KSPresentSystem* present = OwnPresentSystem(this)) present->Finalize();
  KSReleaseGfxObject(defaultSampler_);
  KSReleaseGfxObject(defaultBlend_);
  KSReleaseGfxObject(defaultDepthStencil_);
  KSReleaseGfxObject(defaultRasterizer_);
  if (device_) {
    KSReleaseGfxObject(depthSurface_);
    KSReleaseGfxObject(mainColorSurface_);
    if (mainColorTexture_) mainColorTexture_->Release();
    KSReleaseGfxObject(mainColorTexture_);
  }
  ReleaseBackBufferSurface();
  delete[] modes_;
  modes_ = nullptr;
  modeCount_ = 0;
  // Contexts give their frame's buffers back to the pools as they go, so
  // they go before the pools.
  for (auto* list : {&queuedContexts_, &freeContexts_}) {
    for (KSDrawContext* context : *list)
      context->Unref();
    list->clear();
  }
  nextQueued_ = 0;
  KSReleaseGfxObject(mainContext_);
  ReleasePools();
  ReleaseRaw(timerQueries_[0]);
  ReleaseRaw(timerQueries_[1]);
  ReleaseRaw(swapChain_);
  // Only the device that set the thread's state up clears it.
  if (ownsThreadState_) KSGraphicsThreadLocalSystem::Finalize();
  ownsThreadState_ = false;
  ReleaseRaw(immediate_);
  ReleaseRaw(device_);
}

} // namespace KSGR
