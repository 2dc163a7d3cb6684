#pragma once
// The one place where main-thread game code creates the game's render
// entities: each create operation reserves a handle, records a create
// command whose seed names the entity class, and returns the handle at once;
// the render thread builds the entity when it replays the command. Seeds
// that carry the draw-environment handle read it from the draw environment
// manager, which must exist first. Entity classes of later work add their
// create operations here as they arrive.
//
// Contract: main thread only (it records into the system's recording
// buffer); the factory owns nothing but the holder pointer.
#include <cstdint>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "game/render/PyrnDrawEntity.h"

namespace NS_PYRN {

class PyrnGameWindow;

// Device-texture seeds: the entity adopts the reference the factory took.
class PyrnTextureEntitySeed_KSTexture : public KSHG::HGTextureEntitySeed_KSTexture {
public:
  using HGTextureEntitySeed_KSTexture::HGTextureEntitySeed_KSTexture;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};
class PyrnTextureEntitySeed_KSTexture2D : public KSHG::HGTextureEntitySeed_KSTexture2D {
public:
  using HGTextureEntitySeed_KSTexture2D::HGTextureEntitySeed_KSTexture2D;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};
class PyrnTextureEntitySeed_KSTextureCube : public KSHG::HGTextureEntitySeed_KSTextureCube {
public:
  using HGTextureEntitySeed_KSTextureCube::HGTextureEntitySeed_KSTextureCube;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class PyrnEntityFactoryBase {
public:
  virtual ~PyrnEntityFactoryBase() = default;
};

class PyrnEntityFactory : public PyrnEntityFactoryBase, public KSHG::HGEntityFactory {
public:
  explicit PyrnEntityFactory(KSHG::HGSystemHolder* holder) : HGEntityFactory(holder) {}
  // Fetches the holder through the graphics manager.
  PyrnEntityFactory();

  // Records the creation of Seed's entity with the seed's arguments.
  template <class Seed, class... Args> uint32_t Create(Args&&... args) {
    return KSHG::HGRecordCreate<Seed>(GetSystem(), {}, std::forward<Args>(args)...);
  }

  uint32_t CreateDrawEnvManEntity();
  uint32_t CreatePyrnCommandDispatcherCustomEntity();
  uint32_t CreatePyrnHgInfoEntity();
  uint32_t CreatePyrnWin32UtilEntity(PyrnGameWindow* window);
  uint32_t CreateDbgDisableFlipWaitSceneEntity();
  uint32_t CreatePyrnAreaSceneEntity(uint32_t linkedScene);
  uint32_t CreatePyrnBlockSceneEntity(int32_t area, int32_t block);
  uint32_t CreatePyrnDrawSceneEntity();
  // The caller's five draw-flag bytes; of the third only bit 0 is kept.
  uint32_t CreatePyrnDrawEntity(const uint8_t flags[5]);
  // A null texture records a null seed and takes no reference.
  uint32_t CreatePyrnTextureEntity_KSTexture(KSGR::KSTextureBase* texture);
  uint32_t CreatePyrnTextureEntity_KSTexture2D(KSGR::KSTexture2D* texture);
  uint32_t CreatePyrnTextureEntity_KSTextureCube(KSGR::KSTextureCube* texture);
  // Render targets: a render texture, a cube render texture (its clear
  // values travel as the surface description), and texture surfaces of mip
  // 0, of the read-only depth view, or of one cube face and mip.
  uint32_t CreatePyrnRenderTextureEntity(int32_t width, int32_t height, int32_t format, int32_t mips,
                                         const KSHG::HGTextureOptionsCopy& textureDescription,
                                         const KSGR::KSSurfaceParams& surfaceDescription);
  uint32_t CreatePyrnRenderTextureCubeEntity(int32_t edge, int32_t format, int32_t mips,
                                             const KSHG::HGTextureOptionsCopy& textureDescription,
                                             const KSGR::KSSurfaceParams& clearValues);
  uint32_t CreatePyrnTextureSurfaceEntity(uint32_t texture);
  uint32_t CreatePyrnTextureSurfaceEntity_ReadOnlyDepth(uint32_t texture);
  uint32_t CreatePyrnTextureSurfaceEntity_CubeFace(uint32_t texture, int32_t face, int32_t mip);
  uint32_t CreateSetGammaRampSceneEntity();
  // The menu filter pass over the source texture.
  uint32_t CreateKyFilterDrawEntity(uint32_t texture);
  uint32_t CreatePyrnDrawContextFactoryEntity();
  uint32_t CreatePyrnScreenShotEntity(uint32_t texture);
  uint32_t CreatePyrnGPUTimeMarkerEntity(int32_t id);
  uint32_t CreatePyrnOTCollectorFactoryEntity(int32_t bucketCount, float nearDepth, float farDepth,
                                              uint32_t reverseStageMask, uint8_t depthBiasMode, uint8_t clipPlaneMode,
                                              uint32_t childFactory);

private:
  // The draw-environment handle of the live manager; 0 without one.
  static uint32_t Environment();
};

} // namespace NS_PYRN
