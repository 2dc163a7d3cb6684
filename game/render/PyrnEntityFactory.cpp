// This file implements the game entity factory's create operations and the
// runtime classes of the game's device-texture seeds.
#include "game/render/PyrnEntityFactory.h"

#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/HgMan.h"
#include "game/render/KyFilterDrawEntity.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/PyrnGPUTimeMarker.h"
#include "game/render/PyrnOTCollector.h"
#include "game/render/PyrnRenderTextureEntity.h"
#include "game/render/PyrnScreenShotEntity.h"
#include "game/render/PyrnSceneEntity.h"
#include "game/render/PyrnWin32Util.h"
#include "game/render/SetGammaRampSceneEntity.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnTextureEntitySeed_KSTexture, "PyrnTextureEntitySeed_KSTexture");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnTextureEntitySeed_KSTexture, KSHG::HGTextureEntitySeed_KSTexture);
KS_RUNTIME_CLASS(NS_PYRN::PyrnTextureEntitySeed_KSTexture2D, "PyrnTextureEntitySeed_KSTexture2D");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnTextureEntitySeed_KSTexture2D, KSHG::HGTextureEntitySeed_KSTexture2D);
KS_RUNTIME_CLASS(NS_PYRN::PyrnTextureEntitySeed_KSTextureCube, "PyrnTextureEntitySeed_KSTextureCube");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnTextureEntitySeed_KSTextureCube, KSHG::HGTextureEntitySeed_KSTextureCube);

namespace NS_PYRN {

KSRF::KSRuntimeClass* PyrnTextureEntitySeed_KSTexture::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnTextureEntitySeed_KSTexture>::GetInstance();
}
KSRF::KSRuntimeClass* PyrnTextureEntitySeed_KSTexture2D::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnTextureEntitySeed_KSTexture2D>::GetInstance();
}
KSRF::KSRuntimeClass* PyrnTextureEntitySeed_KSTextureCube::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnTextureEntitySeed_KSTextureCube>::GetInstance();
}

PyrnEntityFactory::PyrnEntityFactory() : HGEntityFactory(HgMan::GetRenderLock()) {}

uint32_t PyrnEntityFactory::Environment() {
  const DrawEnvMan* environment = GetDrawEnvMan();
  return environment ? environment->GetEntityHandle() : 0;
}

uint32_t PyrnEntityFactory::CreateDrawEnvManEntity() { return Create<DrawEnvManEntitySeed>(); }

uint32_t PyrnEntityFactory::CreatePyrnCommandDispatcherCustomEntity() {
  return Create<PyrnCommandDispatcherCustomEntitySeed>();
}

uint32_t PyrnEntityFactory::CreatePyrnHgInfoEntity() {
  const uint32_t environment = Environment();
  return Create<PyrnHgInfoEntitySeed>(environment);
}

uint32_t PyrnEntityFactory::CreatePyrnWin32UtilEntity(PyrnGameWindow* window) {
  const uint32_t environment = Environment();
  return Create<PyrnWin32UtilEntitySeed>(environment, window);
}

uint32_t PyrnEntityFactory::CreateDbgDisableFlipWaitSceneEntity() {
  const uint32_t environment = Environment();
  return Create<DbgDisableFlipWaitSceneEntitySeed>(environment, 0u, KSHG::kHGAllDrawGroups);
}

uint32_t PyrnEntityFactory::CreatePyrnAreaSceneEntity(uint32_t linkedScene) {
  const uint32_t environment = Environment();
  return Create<PyrnAreaSceneEntitySeed>(environment, linkedScene);
}

uint32_t PyrnEntityFactory::CreatePyrnBlockSceneEntity(int32_t area, int32_t block) {
  return Create<PyrnBlockSceneEntitySeed>(area, block);
}

uint32_t PyrnEntityFactory::CreatePyrnDrawSceneEntity() {
  const uint32_t environment = Environment();
  return Create<PyrnDrawSceneEntitySeed>(environment, 0u, KSHG::kHGAllDrawGroups);
}

uint32_t PyrnEntityFactory::CreatePyrnDrawEntity(const uint8_t flags[5]) {
  const uint32_t environment = Environment();
  PyrnDrawProperties properties;
  for (int32_t i = 0; i < 5; ++i)
    properties.bytes[i] = flags[i];
  properties.bytes[2] &= kDrawPropertyByte2Mask;
  return Create<PyrnDrawEntitySeed>(environment, properties);
}

uint32_t PyrnEntityFactory::CreatePyrnTextureEntity_KSTexture(KSGR::KSTextureBase* texture) {
  return KSHG::HGRecordCreate<PyrnTextureEntitySeed_KSTexture>(GetSystem(), {texture}, texture);
}

uint32_t PyrnEntityFactory::CreatePyrnTextureEntity_KSTexture2D(KSGR::KSTexture2D* texture) {
  return KSHG::HGRecordCreate<PyrnTextureEntitySeed_KSTexture2D>(GetSystem(), {texture}, texture);
}

uint32_t PyrnEntityFactory::CreatePyrnTextureEntity_KSTextureCube(KSGR::KSTextureCube* texture) {
  return KSHG::HGRecordCreate<PyrnTextureEntitySeed_KSTextureCube>(GetSystem(), {texture}, texture);
}

uint32_t PyrnEntityFactory::CreatePyrnRenderTextureEntity(int32_t width, int32_t height, int32_t format, int32_t mips,
                                                          const KSHG::HGTextureOptionsCopy& textureDescription,
                                                          const KSGR::KSSurfaceParams& surfaceDescription) {
  return Create<PyrnRenderTextureEntitySeed>(width, height, format, mips, textureDescription, surfaceDescription);
}

uint32_t PyrnEntityFactory::CreatePyrnRenderTextureCubeEntity(int32_t edge, int32_t format, int32_t mips,
                                                              const KSHG::HGTextureOptionsCopy& textureDescription,
                                                              const KSGR::KSSurfaceParams& clearValues) {
  return Create<PyrnRenderTextureCubeEntitySeed>(edge, format, mips, textureDescription, clearValues);
}

uint32_t PyrnEntityFactory::CreatePyrnTextureSurfaceEntity(uint32_t texture) {
  return Create<PyrnTextureSurfaceEntitySeed>(texture, uint8_t{0}, 0, 0);
}

uint32_t PyrnEntityFactory::CreatePyrnTextureSurfaceEntity_ReadOnlyDepth(uint32_t texture) {
  return Create<PyrnTextureSurfaceEntitySeed>(texture, uint8_t{1}, -1, 0);
}

uint32_t PyrnEntityFactory::CreatePyrnTextureSurfaceEntity_CubeFace(uint32_t texture, int32_t face, int32_t mip) {
  return Create<PyrnTextureSurfaceEntitySeed>(texture, uint8_t{0}, mip, face);
}

uint32_t PyrnEntityFactory::CreateSetGammaRampSceneEntity() {
  const uint32_t environment = Environment();
  return Create<SetGammaRampSceneEntitySeed>(environment, 0u, KSHG::kHGAllDrawGroups);
}

uint32_t PyrnEntityFactory::CreateKyFilterDrawEntity(uint32_t texture) {
  const uint32_t environment = Environment();
  return Create<KyFilterDrawEntitySeed>(environment, texture);
}

uint32_t PyrnEntityFactory::CreatePyrnDrawContextFactoryEntity() {
  const uint32_t environment = Environment();
  return Create<PyrnDrawContextFactoryEntitySeed>(environment);
}

uint32_t PyrnEntityFactory::CreatePyrnOTCollectorFactoryEntity(int32_t bucketCount, float nearDepth, float farDepth,
                                                               uint32_t reverseStageMask, uint8_t depthBiasMode,
                                                               uint8_t clipPlaneMode, uint32_t childFactory) {
  return Create<PyrnOTCollectorFactoryEntitySeed>(bucketCount, nearDepth, farDepth, reverseStageMask, depthBiasMode,
                                                  clipPlaneMode, childFactory);
}

uint32_t PyrnEntityFactory::CreatePyrnScreenShotEntity(uint32_t texture) {
  return Create<PyrnScreenShotEntitySeed>(texture);
}

uint32_t PyrnEntityFactory::CreatePyrnGPUTimeMarkerEntity(int32_t id) {
  const uint32_t environment = Environment();
  return Create<PyrnGPUTimeMarkerEntitySeed>(environment, id);
}

} // namespace NS_PYRN
