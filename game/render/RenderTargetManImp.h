#pragma once
// The render-target manager: creates once every render target and screen-
// sized texture the game's passes draw into or read, keeps their entity
// handles, follows the screen size when the window changes and releases
// everything at the end. It owns no drawing; passes address the targets
// through its handles.
//
// Contract: constructed and destroyed on the main thread (creation and
// release reach the render thread as commands); Resize runs on the render
// thread, where the entities live, and calls them directly. Handles exist as
// soon as the constructor returns.
#include <cstdint>

#include "engine/graphics/device/KSSurface.h"

namespace KSGR {
class KSDrawDevice;
}
namespace KSHG {
class HGSystem;
}

namespace NS_PYRN {

class PyrnEntityFactory;

// Targets are numbered 1 to 52 as the passes know them.
enum RenderTarget : int32_t {
  kRenderTargetShadowMap = 1,
  kRenderTargetSceneDepth = 2,
  kRenderTargetSceneColour = 3,
  kRenderTargetHalfDepth = 18,
  kRenderTargetCube = 28,
  kRenderTargetScreen = 52,
  kRenderTargetCount = 52,
  kRenderTextureCount = 30, // 1 to 30 draw; 31 to 52 are read and written by compute passes
};

// How a target's size follows the screen.
struct RenderTargetRow {
  int32_t format;    // render-target format (1 to 30) or engine texture format (31 to 52)
  int32_t divisor;   // of the screen size; 0 = fixed
  uint8_t roundUp;   // divide rounding up instead of truncating
  uint8_t resized;   // follows the screen size
  int32_t fixedSize; // edge of a fixed target (the shadow map, 1 by 1, the cube)
  int32_t slices;    // texture array slices (screen textures)
  uint8_t mips;      // mip levels
  uint8_t readOnlyDepth;
};
// The row of target 1 to 52; null outside.
const RenderTargetRow* GetRenderTargetRow(int32_t target);
// The size of a target's row for a screen size; every size is at least 1.
void ComputeRenderTargetSize(const RenderTargetRow& row, uint32_t width, uint32_t height, uint32_t* outWidth,
                             uint32_t* outHeight);

class RenderTargetManImp {
public:
  static constexpr int32_t kShadowMapSize = 2048;
  static constexpr int32_t kCubeEdge = 256;
  static constexpr int32_t kCubeMips = 9;
  static constexpr int32_t kCubeFaces = 6;
  static constexpr int32_t kCubeSurfaceCount = kCubeFaces * kCubeMips;

  // Records the creation of every target, in table order, for a screen of
  // width by height (at least 1 by 1).
  RenderTargetManImp(PyrnEntityFactory& factory, uint32_t width, uint32_t height);
  // Records a release for every handle held.
  ~RenderTargetManImp();
  RenderTargetManImp(const RenderTargetManImp&) = delete;
  RenderTargetManImp& operator=(const RenderTargetManImp&) = delete;

  // Render thread. Applies a new screen size to every target that follows
  // it; the device's back buffer is resized between the drawn targets and
  // the screen textures. A size of 0 (a minimised window) is ignored.
  void Resize(uint32_t width, uint32_t height, KSGR::KSDrawDevice* device, KSHG::HGSystem* system);

  uint32_t GetTexture(int32_t target) const { return InRange(target) ? textures_[target - 1] : 0; }
  // The mip-0 surface of a drawn target (1 to 30 except the cube); 0 else.
  uint32_t GetSurface(int32_t target) const { return InRange(target) ? surfaces_[target - 1] : 0; }
  // Targets 2 and 18 also have a read-only depth surface.
  uint32_t GetReadOnlyDepthSurface(int32_t target) const;
  uint32_t GetCubeSurface(int32_t face, int32_t mip) const;
  uint32_t GetSceneDepthTexture() const { return GetTexture(kRenderTargetSceneDepth); }
  uint32_t GetSceneDepthSurface() const { return GetSurface(kRenderTargetSceneDepth); }
  uint32_t GetSceneColourTexture() const { return GetTexture(kRenderTargetSceneColour); }
  uint32_t GetSceneColourSurface() const { return GetSurface(kRenderTargetSceneColour); }
  // The main colour target's second pair of fields: the same handles.
  uint32_t GetMainColourTexture() const { return mainColourTexture_; }
  uint32_t GetMainColourSurface() const { return mainColourSurface_; }

private:
  static bool InRange(int32_t target) { return target >= 1 && target <= kRenderTargetCount; }
  void ResizeTarget(int32_t target, uint32_t width, uint32_t height, KSHG::HGSystem* system);

  PyrnEntityFactory& factory_;
  uint32_t textures_[kRenderTargetCount] = {};
  uint32_t surfaces_[kRenderTargetCount] = {};
  uint32_t readOnlyDepth_[2] = {};
  uint32_t cubeSurfaces_[kCubeSurfaceCount] = {};
  uint32_t mainColourTexture_ = 0;
  uint32_t mainColourSurface_ = 0;
};

// The window's name for Resize after a display-mode change.
inline void ResizeSceneRenderTargets(RenderTargetManImp& targets, uint32_t width, uint32_t height,
                                     KSGR::KSDrawDevice* device, KSHG::HGSystem* system) {
  targets.Resize(width, height, device, system);
}

} // namespace NS_PYRN
