#pragma once
// The game's render targets as entity pairs: a render texture that owns a
// device texture it can draw into (2D with one surface per mip, or a cube
// with one per face and mip), and texture surfaces that borrow one of those
// device surfaces (or the read-only depth view of a depth texture) so draw
// plans can bind it as a target. A surface keeps its texture entity alive
// and can be pointed at another texture after a resize.
//
// Contract: render thread only. Each entity releases exactly the device and
// entity references it took; a texture whose device creation failed is an
// entity without a texture, and a surface over it has none.
#include <cstdint>

#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"

namespace NS_PYRN {

// Render-target formats that the game's targets use.
enum PyrnRenderTargetFormat : int32_t {
  kRenderFormatR16F = 5,
  kRenderFormatB8G8R8A8 = 6,
  kRenderFormatR11G11B10F = 11,
  kRenderFormatR16G16F = 13,
  kRenderFormatR32F = 14,
  kRenderFormatR16G16B16A16F = 17,
  kRenderFormatDepth24Stencil8 = 19,
};

class PyrnRenderTextureEntitySeed;
class PyrnRenderTextureCubeEntitySeed;

class PyrnRenderTextureEntity : public KSHG::HGTextureEntity {
public:
  // Adopts the texture made from the seed (null: none).
  PyrnRenderTextureEntity(KSHG::HGSystem* system, uint32_t handle, KSGR::KSTexture2D* texture,
                          const PyrnRenderTextureEntitySeed& seed);
  PyrnRenderTextureEntity(KSHG::HGSystem* system, uint32_t handle, KSGR::KSTextureCube* texture,
                          const PyrnRenderTextureCubeEntitySeed& seed);
  ~PyrnRenderTextureEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // Rebuilds a 2D texture and its surfaces at the new size in place; the
  // surfaces' objects stay, so borrowers keep valid pointers.
  void Resize(int32_t width, int32_t height) override;

  KSGR::KSSurface* GetMip0Surface() const { return mip0Surface_; }
  const KSGR::KSSurfaceParams& GetSurfaceDescription() const { return surfaceDescription_; }

private:
  KSGR::KSSurface* mip0Surface_ = nullptr; // one reference
  KSGR::KSSurfaceParams surfaceDescription_ = {};
};

class PyrnRenderTextureEntitySeed : public KSHG::HGTextureEntitySeed_KSTexture2D {
public:
  PyrnRenderTextureEntitySeed(int32_t w, int32_t h, int32_t f, int32_t m, const KSHG::HGTextureOptionsCopy& t,
                              const KSGR::KSSurfaceParams& s)
      : HGTextureEntitySeed_KSTexture2D(nullptr), width(w), height(h), format(f), mips(m), textureDescription(t),
        surfaceDescription(s) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  int32_t width;
  int32_t height;
  int32_t format;
  int32_t mips;
  KSHG::HGTextureOptionsCopy textureDescription;
  KSGR::KSSurfaceParams surfaceDescription;
};

// The clear colour and clear depth-stencil travel as the surfaces'
// description blocks.
class PyrnRenderTextureCubeEntitySeed : public KSHG::HGTextureEntitySeed_KSTextureCube {
public:
  PyrnRenderTextureCubeEntitySeed(int32_t e, int32_t f, int32_t m, const KSHG::HGTextureOptionsCopy& t,
                                  const KSGR::KSSurfaceParams& clear)
      : HGTextureEntitySeed_KSTextureCube(nullptr), edge(e), format(f), mips(m), textureDescription(t),
        clearValues(clear) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  int32_t edge;
  int32_t format;
  int32_t mips;
  KSHG::HGTextureOptionsCopy textureDescription;
  KSGR::KSSurfaceParams clearValues;
};

class PyrnTextureSurfaceEntitySeed;

class PyrnTextureSurfaceEntity : public KSHG::HGSurfaceEntity {
public:
  // Takes over the reference on the chosen surface (null: none) and one
  // entity reference on the texture (null: none).
  PyrnTextureSurfaceEntity(KSHG::HGSystem* system, uint32_t handle, KSHG::HGTextureEntity* texture,
                           KSGR::KSSurface* surface);
  ~PyrnTextureSurfaceEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  // The surface is borrowed: there is no storage of its own to make or drop.
  void CreateRenderTarget() override {}
  void DestroyRenderTarget() override {}
  KSGR::KSSurface* AcquireSurface() override { return GetSurface(); }
  void ReleaseSurface() override {}
  // Points the entity at the read-only depth surface of another texture
  // entity; an unknown handle changes nothing.
  virtual void Rebind(KSHG::HGSystem* system, uint32_t texture);

  KSHG::HGTextureEntity* GetTextureEntity() const { return texture_; }

private:
  KSHG::HGTextureEntity* texture_; // one entity reference
};

class PyrnTextureSurfaceEntitySeed : public KSHG::HGSurfaceEntitySeed {
public:
  static constexpr int32_t kSurfaceKind = 6;

  PyrnTextureSurfaceEntitySeed(uint32_t t, uint8_t readOnly, int32_t m, int32_t s)
      : HGSurfaceEntitySeed(0, 0, kSurfaceKind, 0, KSHG::HGDefaultSurfaceParams()), texture(t), readOnlyDepth(readOnly),
        mip(m), slice(s) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;

  uint32_t texture;
  uint8_t readOnlyDepth;
  int32_t mip;   // negative: the texture's default surface
  int32_t slice; // the face of a cube
};

} // namespace NS_PYRN
