// This file implements the game's render textures, cube render textures and
// texture surfaces with their seeds.
#include "game/render/PyrnRenderTextureEntity.h"

#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnRenderTextureEntity, "PyrnRenderTextureEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnRenderTextureEntity, KSHG::HGTextureEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnRenderTextureEntitySeed, "PyrnRenderTextureEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnRenderTextureEntitySeed, KSHG::HGTextureEntitySeed_KSTexture2D);
KS_RUNTIME_CLASS(NS_PYRN::PyrnRenderTextureCubeEntitySeed, "PyrnRenderTextureCubeEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnRenderTextureCubeEntitySeed, KSHG::HGTextureEntitySeed_KSTextureCube);
KS_RUNTIME_CLASS(NS_PYRN::PyrnTextureSurfaceEntity, "PyrnTextureSurfaceEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnTextureSurfaceEntity, KSHG::HGSurfaceEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnTextureSurfaceEntitySeed, "PyrnTextureSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnTextureSurfaceEntitySeed, KSHG::HGSurfaceEntitySeed);

namespace NS_PYRN {

namespace {

KSGR::KSSurface* Referenced(KSGR::KSSurface* surface) {
  if (surface) surface->Ref();
  return surface;
}

// The texture's default surface: a render texture's mip 0, else the first
// surface a 2D render target made.
KSGR::KSSurface* DefaultSurfaceOf(KSHG::HGTextureEntity* entity) {
  const KSRF::KSRuntimeClass* own = KSRF::KSRuntimeClassImpl<PyrnRenderTextureEntity>::GetInstance();
  if (entity->GetRuntimeClass()->IsDerivedFrom(own))
    return static_cast<PyrnRenderTextureEntity*>(entity)->GetMip0Surface();
  KSGR::KSTexture2D* texture = entity->GetTexture2D();
  return texture ? texture->GetSurface(0) : nullptr;
}

// The surface a texture surface seed names on the entity; null when none.
KSGR::KSSurface* ChooseSurface(KSHG::HGTextureEntity* entity, const PyrnTextureSurfaceEntitySeed& seed) {
  if (!entity) return nullptr;
  if (seed.readOnlyDepth) {
    KSGR::KSTexture2D* texture = entity->GetTexture2D();
    return texture ? texture->GetReadOnlyDepthSurface() : nullptr;
  }
  if (seed.mip < 0) return DefaultSurfaceOf(entity);
  const uint32_t mip = static_cast<uint32_t>(seed.mip);
  if (KSGR::KSTextureCube* cube = entity->GetTextureCube()) {
    if (seed.slice < 0 || seed.slice >= static_cast<int32_t>(KSGR::KSTextureCube::kFaces)) return nullptr;
    return mip < cube->GetMipCount() ? cube->GetSurface(static_cast<uint32_t>(seed.slice), mip) : nullptr;
  }
  KSGR::KSTexture2D* texture = entity->GetTexture2D();
  return texture && mip < texture->GetMipCount() ? texture->GetSurface(mip) : nullptr;
}

} // namespace

PyrnRenderTextureEntity::PyrnRenderTextureEntity(KSHG::HGSystem* system, uint32_t handle, KSGR::KSTexture2D* texture,
                                                 const PyrnRenderTextureEntitySeed& seed)
    : HGTextureEntity(system, handle, texture), surfaceDescription_(seed.surfaceDescription) {
  if (texture && texture->GetMipCount() >= 1) mip0Surface_ = Referenced(texture->GetSurface(0));
}

PyrnRenderTextureEntity::PyrnRenderTextureEntity(KSHG::HGSystem* system, uint32_t handle, KSGR::KSTextureCube* texture,
                                                 const PyrnRenderTextureCubeEntitySeed& seed)
    : HGTextureEntity(system, handle, texture), surfaceDescription_(seed.clearValues) {}

PyrnRenderTextureEntity::~PyrnRenderTextureEntity() {
  KSGR::KSReleaseGfxObject(mip0Surface_);
  // The texture's own surfaces hold references on it: let them go first, so
  // that the base's release is the last.
  if (KSGR::KSTexture2D* texture = GetTexture2D()) texture->Release();
  if (KSGR::KSTextureCube* cube = GetTextureCube()) cube->Release();
}

KSRF::KSRuntimeClass* PyrnRenderTextureEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnRenderTextureEntity>::GetInstance();
}

void PyrnRenderTextureEntity::Resize(int32_t width, int32_t height) {
  KSGR::KSTexture2D* texture = GetTexture2D();
  // A failed rebuild leaves the texture without storage, as a failed creation
  // does; there is nothing better to fall back to.
  if (texture && width > 0 && height > 0)
    texture->ResizeRenderTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

KSRF::KSRuntimeClass* PyrnRenderTextureEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnRenderTextureEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnRenderTextureEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  KSGR::KSTexture2D* made = system->NewTexture2D();
  if (made &&
      (width <= 0 || height <= 0 || mips <= 0 ||
       !KSGR::CreateRenderTexture2D(made, static_cast<uint32_t>(width), static_cast<uint32_t>(height), format,
                                    static_cast<uint32_t>(mips), &textureDescription.options, &surfaceDescription)))
    made->Release(); // keeps the object, now without storage
  PyrnRenderTextureEntity* entity = KSHG::HGNewEntity<PyrnRenderTextureEntity>(system, handle, made, *this);
  if (!entity) KSGR::KSReleaseGfxObject(made);
  return entity;
}

KSRF::KSRuntimeClass* PyrnRenderTextureCubeEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnRenderTextureCubeEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnRenderTextureCubeEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  KSGR::KSTextureCube* made = system->NewTextureCube();
  if (made && (edge <= 0 || mips <= 0 ||
               !made->CreateRenderTarget(static_cast<uint32_t>(edge), format, static_cast<uint32_t>(mips),
                                         &textureDescription.options, &clearValues)))
    made->Release();
  PyrnRenderTextureEntity* entity = KSHG::HGNewEntity<PyrnRenderTextureEntity>(system, handle, made, *this);
  if (!entity) KSGR::KSReleaseGfxObject(made);
  return entity;
}

PyrnTextureSurfaceEntity::PyrnTextureSurfaceEntity(KSHG::HGSystem* system, uint32_t handle,
                                                   KSHG::HGTextureEntity* texture, KSGR::KSSurface* surface)
    : HGSurfaceEntity(system, handle, KSHG::HGSurfaceEntitySeed_KSSurface(surface)), texture_(texture) {
  if (texture_) texture_->AddRef();
}

PyrnTextureSurfaceEntity::~PyrnTextureSurfaceEntity() {
  if (texture_) texture_->Release();
}

KSRF::KSRuntimeClass* PyrnTextureSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnTextureSurfaceEntity>::GetInstance();
}

void PyrnTextureSurfaceEntity::Rebind(KSHG::HGSystem* system, uint32_t texture) {
  KSHG::HGTextureEntity* entity = KSHG::HGFindEntity<KSHG::HGTextureEntity>(system, texture);
  if (!entity) return;
  // The new texture is held before the old one goes, in case they are the
  // same entity.
  entity->AddRef();
  if (texture_) texture_->Release();
  texture_ = entity;
  KSGR::KSTexture2D* texture2D = entity->GetTexture2D();
  AdoptSurface(Referenced(texture2D ? texture2D->GetReadOnlyDepthSurface() : nullptr));
}

KSRF::KSRuntimeClass* PyrnTextureSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnTextureSurfaceEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnTextureSurfaceEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  KSHG::HGTextureEntity* entity = KSHG::HGFindEntity<KSHG::HGTextureEntity>(system, texture);
  KSGR::KSSurface* surface = Referenced(ChooseSurface(entity, *this));
  PyrnTextureSurfaceEntity* made = KSHG::HGNewEntity<PyrnTextureSurfaceEntity>(system, handle, entity, surface);
  if (!made) KSGR::KSReleaseGfxObject(surface);
  return made;
}

} // namespace NS_PYRN
