// This file implements the render-target manager: its table of targets,
// their creation, resizing and release.
#include "game/render/RenderTargetManImp.h"

#include <iterator>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "game/render/PyrnEntityFactory.h"
#include "game/render/PyrnRenderTextureEntity.h"

namespace NS_PYRN {

namespace {

// Engine texture formats of the screen textures.
constexpr int32_t kTextureFormatR16G16F = 79;
constexpr int32_t kTextureFormatR32F = 85;
constexpr int32_t kTextureFormatRGBA8 = 45;
constexpr int32_t kScreenSlices = 16;

constexpr int32_t kDepth = kRenderFormatDepth24Stencil8;
constexpr int32_t kR11 = kRenderFormatR11G11B10F;
constexpr int32_t kRGBA16 = kRenderFormatR16G16B16A16F;

constexpr RenderTargetRow Fixed(int32_t format, int32_t edge, uint8_t mips = 1) {
  return {format, 0, 0, 0, edge, 1, mips, 0};
}
constexpr RenderTargetRow Screen(int32_t format, int32_t divisor, uint8_t readOnlyDepth = 0) {
  return {format, divisor, 0, 1, 0, 1, 1, readOnlyDepth};
}
// A quarter-size target made once at the creation size.
constexpr RenderTargetRow Unresized(int32_t format, int32_t divisor) { return {format, divisor, 0, 0, 0, 1, 1, 0}; }
constexpr RenderTargetRow RoundedUp(int32_t format, int32_t divisor, int32_t slices = 1) {
  return {format, divisor, 1, 1, 0, slices, 1, 0};
}

constexpr RenderTargetRow kRows[kRenderTargetCount] = {
    Fixed(kDepth, RenderTargetManImp::kShadowMapSize), // 1
    Screen(kDepth, 1, 1),                              // 2 scene depth
    Screen(kR11, 1),                                   // 3 scene colour
    Screen(kR11, 1),
    Screen(kR11, 1),
    Screen(kRenderFormatB8G8R8A8, 1),
    Screen(kRenderFormatR16F, 2),
    Screen(kR11, 1),
    Screen(kR11, 1),
    Screen(kRGBA16, 2), // 10
    Screen(kRenderFormatB8G8R8A8, 1),
    Screen(kDepth, 1),
    Screen(kRenderFormatR16G16F, 1),
    Screen(kR11, 2),
    Screen(kR11, 2),
    Screen(kR11, 2),
    Screen(kR11, 2),
    Screen(kDepth, 2, 1), // 18
    Screen(kRGBA16, 4),
    Screen(kRGBA16, 4), // 20
    Screen(kRGBA16, 4),
    Screen(kDepth, 4),
    Unresized(kRGBA16, 4), // 23
    Screen(kRGBA16, 8),
    Screen(kRGBA16, 8),
    Fixed(kRenderFormatR32F, 1),
    Fixed(kRenderFormatR32F, 1),
    Fixed(kRGBA16, RenderTargetManImp::kCubeEdge, RenderTargetManImp::kCubeMips), // 28 cube
    Screen(kRenderFormatR16G16F, 1),
    Screen(kRenderFormatR16G16F, 1), // 30
    RoundedUp(kTextureFormatR16G16F, 64),
    RoundedUp(kTextureFormatR32F, 1),
    RoundedUp(kTextureFormatR32F, 2),
    RoundedUp(kTextureFormatR32F, 8, kScreenSlices),
    RoundedUp(kTextureFormatRGBA8, 2),
    RoundedUp(kTextureFormatR32F, 4),
    RoundedUp(kTextureFormatR32F, 16, kScreenSlices),
    RoundedUp(kTextureFormatRGBA8, 4),
    RoundedUp(kTextureFormatRGBA8, 2),
    RoundedUp(kTextureFormatR32F, 8), // 40
    RoundedUp(kTextureFormatR32F, 32, kScreenSlices),
    RoundedUp(kTextureFormatRGBA8, 8),
    RoundedUp(kTextureFormatRGBA8, 4),
    RoundedUp(kTextureFormatR32F, 16),
    RoundedUp(kTextureFormatR32F, 64, kScreenSlices),
    RoundedUp(kTextureFormatRGBA8, 16),
    RoundedUp(kTextureFormatRGBA8, 8),
    RoundedUp(kTextureFormatRGBA8, 2),
    RoundedUp(kTextureFormatRGBA8, 4),
    RoundedUp(kTextureFormatRGBA8, 8), // 50
    RoundedUp(kTextureFormatRGBA8, 16),
    RoundedUp(kTextureFormatRGBA8, 1), // 52 screen
};
static_assert(std::size(kRows) == kRenderTargetCount);

uint32_t Divide(uint32_t size, int32_t divisor, bool roundUp) {
  const uint64_t d = static_cast<uint64_t>(divisor);
  const uint64_t result = roundUp ? (size + d - 1) / d : size / d;
  return result ? static_cast<uint32_t>(result) : 1u;
}

int32_t ReadOnlyDepthIndex(int32_t target) {
  return target == kRenderTargetSceneDepth ? 0 : target == kRenderTargetHalfDepth ? 1 : -1;
}

} // namespace

const RenderTargetRow* GetRenderTargetRow(int32_t target) {
  return target >= 1 && target <= kRenderTargetCount ? &kRows[target - 1] : nullptr;
}

void ComputeRenderTargetSize(const RenderTargetRow& row, uint32_t width, uint32_t height, uint32_t* outWidth,
                             uint32_t* outHeight) {
  if (row.divisor == 0) {
    *outWidth = *outHeight = static_cast<uint32_t>(row.fixedSize);
    return;
  }
  *outWidth = Divide(width, row.divisor, row.roundUp != 0);
  *outHeight = Divide(height, row.divisor, row.roundUp != 0);
}

RenderTargetManImp::RenderTargetManImp(PyrnEntityFactory& factory, uint32_t width, uint32_t height)
    : factory_(factory) {
  width = width ? width : 1;
  height = height ? height : 1;
  const KSHG::HGTextureOptionsCopy drawn = {};
  const KSGR::KSSurfaceParams surfaceDescription = KSHG::HGDefaultSurfaceParams();
  KSHG::HGTextureOptionsCopy computed = {};
  computed.options.bindKind = KSGR::KS_BIND_UNORDERED_ACCESS;
  for (int32_t target = 1; target <= kRenderTargetCount; ++target) {
    const RenderTargetRow& row = kRows[target - 1];
    uint32_t w = 0;
    uint32_t h = 0;
    ComputeRenderTargetSize(row, width, height, &w, &h);
    uint32_t& texture = textures_[target - 1];
    if (target == kRenderTargetCube) {
      texture = factory.CreatePyrnRenderTextureCubeEntity(kCubeEdge, row.format, kCubeMips, drawn, {});
      for (int32_t face = 0; face < kCubeFaces; ++face)
        for (int32_t mip = 0; mip < kCubeMips; ++mip)
          cubeSurfaces_[face * kCubeMips + mip] = factory.CreatePyrnTextureSurfaceEntity_CubeFace(texture, face, mip);
    } else if (target <= kRenderTextureCount) {
      texture = factory.CreatePyrnRenderTextureEntity(static_cast<int32_t>(w), static_cast<int32_t>(h), row.format,
                                                      row.mips, drawn, surfaceDescription);
      surfaces_[target - 1] = factory.CreatePyrnTextureSurfaceEntity(texture);
      if (row.readOnlyDepth)
        readOnlyDepth_[ReadOnlyDepthIndex(target)] = factory.CreatePyrnTextureSurfaceEntity_ReadOnlyDepth(texture);
    } else if (row.slices > 1) {
      texture = KSHG::CreateTexture2DArrayEntity(factory.GetSystem(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                                                 row.slices, row.format, &computed);
    } else {
      texture = KSHG::CreateTexture2DEntity(factory.GetSystem(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                                            row.format, row.mips, &computed);
    }
  }
  mainColourTexture_ = GetSceneColourTexture();
  mainColourSurface_ = GetSceneColourSurface();
}

RenderTargetManImp::~RenderTargetManImp() {
  KSHG::HGCommandBuffer& buffer = factory_.GetSystem()->GetCommandBuffer();
  auto release = [&buffer](uint32_t& handle) {
    if (handle) KSHG::RecordRelease(buffer, handle);
    handle = 0;
  };
  // Surfaces first: each keeps its texture alive until it goes.
  for (uint32_t& handle : cubeSurfaces_)
    release(handle);
  for (uint32_t& handle : readOnlyDepth_)
    release(handle);
  for (uint32_t& handle : surfaces_)
    release(handle);
  for (uint32_t& handle : textures_)
    release(handle);
  mainColourTexture_ = mainColourSurface_ = 0;
}

uint32_t RenderTargetManImp::GetReadOnlyDepthSurface(int32_t target) const {
  const int32_t index = ReadOnlyDepthIndex(target);
  return index >= 0 ? readOnlyDepth_[index] : 0;
}

uint32_t RenderTargetManImp::GetCubeSurface(int32_t face, int32_t mip) const {
  if (face < 0 || face >= kCubeFaces || mip < 0 || mip >= kCubeMips) return 0;
  return cubeSurfaces_[face * kCubeMips + mip];
}

void RenderTargetManImp::ResizeTarget(int32_t target, uint32_t width, uint32_t height, KSHG::HGSystem* system) {
  const RenderTargetRow& row = kRows[target - 1];
  if (!row.resized) return;
  uint32_t w = 0;
  uint32_t h = 0;
  ComputeRenderTargetSize(row, width, height, &w, &h);
  KSHG::HGTextureEntity* texture = KSHG::HGFindEntity<KSHG::HGTextureEntity>(system, textures_[target - 1]);
  if (!texture) return;
  texture->Resize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  // The borrowed surface object stays; its entity's recorded size follows.
  if (auto* surface = KSHG::HGFindEntity<PyrnTextureSurfaceEntity>(system, surfaces_[target - 1]))
    surface->SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (row.readOnlyDepth)
    if (auto* surface =
            KSHG::HGFindEntity<PyrnTextureSurfaceEntity>(system, readOnlyDepth_[ReadOnlyDepthIndex(target)]))
      surface->Rebind(system, textures_[target - 1]);
}

void RenderTargetManImp::Resize(uint32_t width, uint32_t height, KSGR::KSDrawDevice* device, KSHG::HGSystem* system) {
  // A minimised window reports 0: the targets keep their size until it is
  // restored.
  if (width == 0 || height == 0 || !system) return;
  for (int32_t target = 1; target <= kRenderTextureCount; ++target)
    ResizeTarget(target, width, height, system);
  if (device) device->Resize(width, height);
  for (int32_t target = kRenderTextureCount + 1; target <= kRenderTargetCount; ++target)
    ResizeTarget(target, width, height, system);
}

} // namespace NS_PYRN
