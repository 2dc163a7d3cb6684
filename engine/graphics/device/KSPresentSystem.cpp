// This file implements the present system: initialisation of the
// composition objects, the virtual vertical-blank clock and its wait,
// composition with the fit rule and the gamma upload, and plain and paced
// presents.
#include "engine/graphics/device/KSPresentSystem.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/texture/KSTextureLine.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSRuntime.h"
#include "platform/gpu/Compose.h"
#include "platform/os/time/Clock.h"

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

alignas(KSPresentSystem) unsigned char g_storage[sizeof(KSPresentSystem)];
KSPresentSystem* g_presentSystem = nullptr;
bool g_detached = false;
bool g_everDetached = false;

constexpr float kLargestFloat = 3.402823466e+38f;
// Blending off, one/zero, add, all four channels written.
constexpr uint32_t kComposeBlendWord = 0x78004002;

template <class T> bool MakeShader(KSDrawDevice* device, gpu::ShaderStage stage, const char* name, T** out) {
  const std::vector<uint8_t> blob = gpu::BuildProgramBlob(stage, name, nullptr);
  *out = KSNewGfxObject<T>(nullptr, device);
  return *out && (*out)->Create(blob.data(), static_cast<uint32_t>(blob.size()), nullptr, nullptr);
}

} // namespace

KSPresentSystem::KSPresentSystem() {
  for (float& s : ramp_.scale)
    s = 1.0f;
  for (uint32_t i = 0; i < 256; ++i)
    ramp_.red[i] = ramp_.green[i] = ramp_.blue[i] = static_cast<uint16_t>(i * 256);
}

KSPresentSystem* KSPresentSystem::Create() {
  KSKR::KSScopedLock lock(*KSGetSingletonCreationMutex());
  if (!g_presentSystem) {
    // The first object lives in static storage; one made after a detach may
    // not reuse it, since whoever took the old one may still read it.
    g_presentSystem = g_everDetached ? new KSPresentSystem() : new (g_storage) KSPresentSystem();
    g_detached = false;
  }
  return g_presentSystem;
}

KSPresentSystem* KSPresentSystem::Get() { return g_presentSystem ? g_presentSystem : Create(); }

KSPresentSystem* KSPresentSystem::Detach() {
  KSKR::KSScopedLock lock(*KSGetSingletonCreationMutex());
  if (g_detached || !g_presentSystem) return nullptr;
  KSPresentSystem* system = g_presentSystem;
  g_presentSystem = nullptr;
  g_detached = true;
  g_everDetached = true;
  return system;
}

bool KSPresentSystem::CreateCompositionObjects(KSDrawDevice* device) {
  if (!MakeShader(device, gpu::ShaderStage::Vertex, gpu::kComposeVertexProgram, &vertexShader_) ||
      !MakeShader(device, gpu::ShaderStage::Pixel, gpu::kComposePixelProgram, &pixelShader_))
    return false;
  // Position and texture coordinate, two floats each; only made, never bound.
  const KSVertexElement elements[2] = {{0, 0, 1, 0, 0, 0, {}, 0}, {0, 8, 1, 5, 0, 0, {}, 0}};
  declaration_ = KSNewGfxObject<KSVertexDeclaration>(nullptr, device);
  if (!declaration_ || !declaration_->Create(elements, 2)) return false;
  gammaTexture_ = KSNewGfxObject<KSTextureLine>(nullptr, device);
  if (!gammaTexture_ || !gammaTexture_->Create(kGammaWidth, kGammaFormat, 1, nullptr)) return false;
  CreateCompositionStates(device);
  return true;
}

void KSPresentSystem::CreateCompositionStates(KSDrawDevice* device) {
  // The results are not tested: a missing state binds as none.
  KSSamplerDesc sampler = {0, 2, 2, 2, 0.0f, 1, 0, {0, 0, 0, 0}, 0.0f, kLargestFloat};
  gammaSampler_ = KSNewGfxObject<KSSamplerState11>(nullptr, device);
  if (gammaSampler_) gammaSampler_->Create(sampler);
  sampler.filter = 1;
  pictureSampler_ = KSNewGfxObject<KSSamplerState11>(nullptr, device);
  if (pictureSampler_) pictureSampler_->Create(sampler);
  const KSBlendDesc blend = {0, 0, {kComposeBlendWord, kComposeBlendWord, kComposeBlendWord, kComposeBlendWord}};
  blend_ = KSNewGfxObject<KSBlendState>(nullptr, device);
  if (blend_) blend_->Create(blend);
  const KSDepthStencilDesc depth = {0, 0, 0, 7, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 7};
  depthStencil_ = KSNewGfxObject<KSDepthStencilState>(nullptr, device);
  if (depthStencil_) depthStencil_->Create(depth);
  const KSRasterizerDesc rasterizer = {2, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
  rasterizer_ = KSNewGfxObject<KSRasterizerState>(nullptr, device);
  if (rasterizer_) rasterizer_->Create(rasterizer);
}

bool KSPresentSystem::Initialize(KSDrawDevice* device, const KSDrawDeviceParams& params) {
  if (initialized_) return false;
  initialized_ = true;
  device_ = device;
  presentOption_ = savedPresentOption_ = params.secondPresentFlag;
  compose_ = params.compose;
  paced_ = params.paced;
  fit_ = params.targetWidth != 0 || params.targetHeight != 0;
  sourceWidth_ = params.width;
  sourceHeight_ = params.height;
  if (compose_ && !CreateCompositionObjects(device)) {
    Finalize();
    return false;
  }
  refreshRate_ = params.refreshRate;
  intervalMode_ = params.presentIntervalMode;
  windowed_ = params.windowed;
  rampDirty_ = 1;
  clockBase_ = 0;
  presentCount_ = 0;
  std::memset(history_, 0, sizeof(history_));
  return true;
}

void KSPresentSystem::Finalize() {
  if (!initialized_) return;
  if (gammaTexture_) gammaTexture_->Release();
  KSReleaseGfxObject(gammaTexture_);
  KSReleaseGfxObject(declaration_);
  KSReleaseGfxObject(pixelShader_);
  KSReleaseGfxObject(vertexShader_);
  KSReleaseGfxObject(blend_);
  KSReleaseGfxObject(gammaSampler_);
  KSReleaseGfxObject(pictureSampler_);
  KSReleaseGfxObject(depthStencil_);
  KSReleaseGfxObject(rasterizer_);
  initialized_ = false;
  device_ = nullptr;
}

void KSPresentSystem::SetRefreshRate(uint32_t rate, bool windowed) {
  refreshRate_ = rate;
  windowed_ = windowed;
  clockBase_ = 0;
  presentCount_ = 0;
  std::memset(history_, 0, sizeof(history_));
}

void KSPresentSystem::SetSourceSize(uint32_t width, uint32_t height) {
  sourceWidth_ = width;
  sourceHeight_ = height;
}

int64_t KSPresentSystem::GetVerticalBlankCount() const {
  const uint64_t elapsed = static_cast<uint64_t>(platform::os::PerformanceCounter() - clockBase_);
  return static_cast<int64_t>(uint64_t{refreshRate_} * elapsed / KSSY::KSPerformanceCounterFrequency());
}

int64_t KSPresentSystem::CounterOfBlank(int64_t blank) const {
  // The first counter value at which the count reaches the blank.
  const uint64_t frequency = KSSY::KSPerformanceCounterFrequency();
  const uint64_t ticks = (static_cast<uint64_t>(blank) * frequency + refreshRate_ - 1) / refreshRate_;
  return clockBase_ + static_cast<int64_t>(ticks);
}

void KSPresentSystem::WaitUntilVerticalBlank(int32_t target) {
  // The rate is read again on every pass: the frame-rate code may change it.
  while (refreshRate_ != 0 && static_cast<int32_t>(GetVerticalBlankCount()) < target) {
    const int64_t now = platform::os::PerformanceCounter();
    platform::os::WaitUntilCounter(std::max(CounterOfBlank(target), now + 1));
  }
}

void KSPresentSystem::StartClock() {
  if (clockBase_ == 0) clockBase_ = platform::os::PerformanceCounter();
}

uint32_t KSPresentSystem::GetFramesPerPresent() const {
  if (intervalMode_ == 0 || intervalMode_ == 1) return 1;
  if (intervalMode_ >= 2 && intervalMode_ <= 4) return static_cast<uint32_t>(intervalMode_);
  return 0;
}

void KSPresentSystem::SetGammaRamp(const KSGammaRamp& ramp) {
  ramp_ = ramp;
  rampDirty_ = 1;
}

KSPresentSystem::Rect KSPresentSystem::DestinationRect(KSDrawDevice* device) const {
  const KSSurface* backBuffer = device->GetBackBufferSurface();
  const int64_t bw = backBuffer->GetWidth();
  const int64_t bh = backBuffer->GetHeight();
  const int64_t w = sourceWidth_;
  const int64_t h = sourceHeight_;
  // A picture of no size (after a resize to 0 by 0) fills the back buffer.
  if (!fit_ || w == 0 || h == 0) return {0, 0, static_cast<int32_t>(bw), static_cast<int32_t>(bh)};
  const int64_t scaledWidth = w < h ? w * bh / h : bw;
  const int64_t scaledHeight = w < h ? bh : h * bw / w;
  // A picture wider or taller than the back buffer starts at its edge.
  const int64_t left = std::max<int64_t>(0, (bw - scaledWidth) >> 1);
  const int64_t top = std::max<int64_t>(0, (bh - scaledHeight) >> 1);
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + scaledWidth),
          static_cast<int32_t>(top + scaledHeight)};
}

void KSPresentSystem::UploadGammaRamp(KSDrawDevice* device) {
  KS_LOCKEDRECT rect = {};
  KSTextureLockRecord record = {1, &rect};
  KSDrawContext* context = device->GetMainDrawContext();
  if (gammaTexture_ && gammaTexture_->Lock(context, 0, &record)) {
    auto* texels = static_cast<uint32_t*>(rect.pBits);
    const uint32_t width = std::min<uint32_t>(std::max(1u, gammaTexture_->GetWidth()), kGammaWidth);
    for (uint32_t i = 0; i < width; ++i)
      texels[i] = 0xFF000000u + (uint32_t{ramp_.red[i]} >> 8) * 65536u + (uint32_t{ramp_.green[i]} >> 8) * 256u +
                  (uint32_t{ramp_.blue[i]} >> 8);
    gammaTexture_->Unlock(context, &record, 0);
  }
  // A failed lock keeps the old texels; the ramp waits for the next change.
  rampDirty_ = 0;
}

void KSPresentSystem::DrawComposition(KSDrawDevice* device, KSTexture2D* texture, const Rect& rect) {
  KSDrawContext* context = device->GetMainDrawContext();
  if (rampDirty_) UploadGammaRamp(device);
  context->SetDepthStencilState(depthStencil_);
  context->SetAlphaTest(0, 0);
  context->SetRasterizerState(rasterizer_);
  context->SetBlendState(blend_);
  context->SetRenderTarget(0, device->GetBackBufferSurface());
  for (uint32_t i = 1; i < KSDrawContext::kColorTargets; ++i)
    context->SetRenderTarget(i, nullptr);
  context->SetViewport(rect.left, rect.top, rect.right, rect.bottom, 0.0f, 1.0f);
  context->SetSamplerState(0, pictureSampler_);
  context->SetPSTexture(0, texture);
  context->SetSamplerState(1, gammaSampler_);
  context->SetPSTexture(1, gammaTexture_);
  context->SetVertexDeclaration(nullptr);
  context->SetVertexShader(vertexShader_);
  context->SetPixelShader(pixelShader_);
  context->FlushRenderTargets();
  gpu::Context* d3d = context->GetD3DContext();
  d3d->SetPrimitiveTopology(gpu::Topology::TriangleStrip);
  d3d->Draw(4, 0);
}

void KSPresentSystem::CopyToBackBuffer(KSDrawDevice* device, KSTexture2D* texture) {
  if (texture->GetSurfaceCount() == 0 || texture->GetMipCount() == 0) return;
  KSSurface* surface = texture->GetSurface(0);
  KSTexture2D* backBuffer = static_cast<KSTexture2D*>(device->GetBackBufferSurface()->GetTexture());
  if (!backBuffer) return;
  surface->Ref();
  // Only a texture of the back buffer's size and format can be copied whole.
  const gpu::Texture2DDesc from = texture->GetD3DObject()->GetDesc();
  const gpu::Texture2DDesc to = backBuffer->GetD3DObject()->GetDesc();
  if (from.width == to.width && from.height == to.height && from.format == to.format)
    surface->CopyTo(device->GetImmediateContext(), 0, backBuffer);
  surface->Unref();
}

void KSPresentSystem::Compose(KSDrawDevice* device, KSTexture2D* texture) {
  // Without a swap chain there is no back buffer to compose into.
  if (!texture || !device || !device->GetBackBufferSurface() || !device->GetBackBufferSurface()->IsValid()) return;
  const Rect rect = DestinationRect(device);
  if (compose_) {
    DrawComposition(device, texture, rect);
  } else {
    CopyToBackBuffer(device, texture);
  }
}

void KSPresentSystem::EndFrame(KSDrawDevice* device, bool skip) {
  device->FinishFrame(skip);
  StartClock();
  if (!skip) ++presentCount_;
}

void KSPresentSystem::Present(KSDrawDevice* device, KSTexture2D* texture) {
  Compose(device, texture);
  EndFrame(device, false);
}

int32_t KSPresentSystem::PresentInterval(KSDrawDevice* device, int32_t intervalMode, KSTexture2D* texture,
                                         const void* block) {
  if (clockBase_ == 0 || intervalMode == 0 || (intervalMode == 1 && !paced_)) {
    Present(device, texture);
    return 0;
  }
  if (intervalMode == 1) return PresentPaced(device, texture, block);
  return 0;
}

int32_t KSPresentSystem::PresentPaced(KSDrawDevice* device, KSTexture2D* texture, const void*) {
  const uint32_t n = GetFramesPerPresent();
  if (n == 0) {
    Present(device, texture);
    return 0;
  }
  int32_t v = static_cast<int32_t>(GetVerticalBlankCount());
  Compose(device, texture);
  const int32_t d = v - history_[0].target;
  const bool late = d > 0 && d <= static_cast<int32_t>(3 * n);
  const bool skip = history_[0].skipNext != 0;
  EndFrame(device, skip);
  if (d < 0) {
    WaitUntilVerticalBlank(history_[0].target);
    v = history_[0].target;
  }
  std::memmove(&history_[1], &history_[0], sizeof(KSPresentHistoryEntry) * (kHistory - 1));
  KSPresentHistoryEntry& entry = history_[0];
  entry.time = platform::os::PerformanceCounter();
  entry.target = v + 1;
  entry.late = late;
  const bool dropNext = late && !history_[1].skipNext;
  entry.skipNext = dropNext;
  return dropNext ? KS_PRESENT_DROP_NEXT : 0;
}

} // namespace KSGR
