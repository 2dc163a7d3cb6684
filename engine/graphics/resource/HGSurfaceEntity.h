#pragma once
// Surface entities: the render side's handle-addressed holder of one device
// surface (a render target or depth surface), with the description its
// storage is made from, so storage can be made and dropped over the entity's
// life: explicitly by draw-plan commands, or on demand while it is bound.
#include <cstdint>

#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSHG {

class HGDrawContext;

struct HGTargetPoint {
  int32_t x;
  int32_t y;
};

// The block written when a creator gives none: a 64-bit 0, -1, 0, the byte
// 1 and seven zero bytes, a 64-bit 0.
KSGR::KSSurfaceParams HGDefaultSurfaceParams();

class HGSurfaceEntitySeed;
class HGSurfaceEntitySeed_KSSurface;

// Contract: render side (the render thread, and the plan's workers while a
// plan runs). The on-demand flag changes under the entity's own lock, so two
// workers may bind one surface. Without a surface object (its allocation
// failed) binding, flushing and storage commands do nothing.
class HGSurfaceEntity : public HGEntity {
public:
  // Plain and share seeds: a new, empty surface object; no storage.
  HGSurfaceEntity(HGSystem* system, uint32_t handle, const HGSurfaceEntitySeed& seed);
  // Adopts the seed's surface (and its reference) with its description.
  HGSurfaceEntity(HGSystem* system, uint32_t handle, const HGSurfaceEntitySeed_KSSurface& seed);
  ~HGSurfaceEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  virtual void CreateRenderTarget();
  virtual void DestroyRenderTarget();
  // The flushes record into the draw context's device context; without one
  // (outside Begin..End) they do nothing.
  virtual void FlushRenderTargetOwn(HGDrawContext* context, const HGTargetRect* rect);
  // Copies the surface into the texture entity's texture; the last four
  // arguments are for subclasses. The copy covers the whole resource.
  virtual void FlushRenderTarget(HGDrawContext* context, uint32_t texture, int32_t flags, const HGTargetRect* rect,
                                 const HGTargetPoint* point, int32_t mip, int32_t slice, const void* params,
                                 bool asynchronous);
  // The surface for binding, with storage made on demand when it has none.
  virtual KSGR::KSSurface* AcquireSurface();
  // Frees storage that AcquireSurface made; nothing otherwise.
  virtual void ReleaseSurface();
  virtual void GetViewportRect(HGTargetRect* rect) const;
  virtual void GetScissorRect(HGTargetRect* rect) const { GetViewportRect(rect); }
  virtual void SetSize(int32_t width, int32_t height);
  virtual void AttachTexture(HGSystem* system, uint32_t texture);
  virtual void FlipSurface();

  KSGR::KSSurface* GetSurface() const { return surface_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetSurfaceKind() const { return surfaceKind_; }
  int32_t GetFurtherWord() const { return furtherWord_; }
  const KSGR::KSSurfaceParams& GetParams() const { return params_; }
  bool IsOnDemand() const { return onDemand_; }

protected:
  // Lets go of the current surface and takes over the reference on the new
  // one (null: none) with its size and description.
  void AdoptSurface(KSGR::KSSurface* surface);

private:
  KSGR::KSSurface* surface_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t surfaceKind_ = 0;
  int32_t furtherWord_ = 0;
  KSGR::KSSurfaceParams params_ = {};
  bool onDemand_ = false;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
};

class HGSurfaceEntitySeed : public HGEntitySeed {
public:
  HGSurfaceEntitySeed(int32_t w, int32_t h, int32_t kind, int32_t further, const KSGR::KSSurfaceParams& block)
      : width(w), height(h), surfaceKind(kind), furtherWord(further), params(block) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  int32_t width;
  int32_t height;
  int32_t surfaceKind;
  int32_t furtherWord;
  KSGR::KSSurfaceParams params;
};

class HGSurfaceEntitySeed_Share : public HGSurfaceEntitySeed {
public:
  HGSurfaceEntitySeed_Share(uint32_t s, int32_t w, int32_t h, int32_t kind, int32_t further)
      : HGSurfaceEntitySeed(w, h, kind, further, HGDefaultSurfaceParams()), shared(s) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  uint32_t shared;
};

class HGSurfaceEntitySeed_ShareForward : public HGSurfaceEntitySeed_Share {
public:
  using HGSurfaceEntitySeed_Share::HGSurfaceEntitySeed_Share;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGSurfaceEntitySeed_KSSurface : public HGEntitySeed {
public:
  explicit HGSurfaceEntitySeed_KSSurface(KSGR::KSSurface* s) : surface(s) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
  void ReleaseDeviceReferences() const override;

  KSGR::KSSurface* surface;
};

// Main thread. A null parameter block records the default block.
uint32_t CreateSurfaceEntity(HGSystem* system, int32_t width, int32_t height, int32_t surfaceKind, int32_t furtherWord,
                             const KSGR::KSSurfaceParams* params);
uint32_t CreateShareSurfaceEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height, int32_t surfaceKind,
                                  int32_t furtherWord);
uint32_t CreateShareForwardSurfaceEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height,
                                         int32_t surfaceKind, int32_t furtherWord);
uint32_t WrapSurface(HGSystem* system, KSGR::KSSurface* surface);

} // namespace KSHG
