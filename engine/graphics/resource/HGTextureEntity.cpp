// This file implements the texture entity, its seeds and their recorders.
#include "engine/graphics/resource/HGTextureEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGTextureEntity, "HGTextureEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_2D, "HGTextureEntitySeed_2D");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_2D, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_2DParam, "HGTextureEntitySeed_2DParam");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_2DParam, KSHG::HGTextureEntitySeed_2D);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_2D_Share, "HGTextureEntitySeed_2D_Share");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_2D_Share, KSHG::HGTextureEntitySeed_2D);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_2D_ShareForward, "HGTextureEntitySeed_2D_ShareForward");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_2D_ShareForward, KSHG::HGTextureEntitySeed_2D_Share);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_Cube, "HGTextureEntitySeed_Cube");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_Cube, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_CubeParam, "HGTextureEntitySeed_CubeParam");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_CubeParam, KSHG::HGTextureEntitySeed_Cube);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_Cube_Share, "HGTextureEntitySeed_Cube_Share");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_Cube_Share, KSHG::HGTextureEntitySeed_Cube);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_Cube_ShareForward, "HGTextureEntitySeed_Cube_ShareForward");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_Cube_ShareForward, KSHG::HGTextureEntitySeed_Cube_Share);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_KSTextureCube, "HGTextureEntitySeed_KSTextureCube");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_KSTextureCube, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_KSTexture, "HGTextureEntitySeed_KSTexture");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_KSTexture, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGTextureEntitySeed_KSTexture2D, "HGTextureEntitySeed_KSTexture2D");
KS_RUNTIME_CLASS_BASE(KSHG::HGTextureEntitySeed_KSTexture2D, KSHG::HGEntitySeed);

namespace KSHG {

namespace {

// The share kinds: a texture object without storage; it goes again when the
// entity cannot be allocated.
HGEntity* CreateWithoutStorage(HGSystem* system, uint32_t handle, KSGR::KSTextureBase* texture) {
  HGEntity* entity = HGNewEntity<HGTextureEntity>(system, handle, texture);
  if (!entity) KSGR::KSReleaseGfxObject(texture);
  return entity;
}

} // namespace

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_2D& seed)
    : HGEntity(system, handle) {
  Create2D(seed.width, seed.height, seed.format, seed.mips, seed.arraySize, nullptr);
}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_2DParam& seed)
    : HGEntity(system, handle) {
  Create2D(seed.width, seed.height, seed.format, seed.mips, seed.arraySize, &seed.options.options);
}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_Cube& seed)
    : HGEntity(system, handle) {
  CreateCube(seed.edge, seed.format, seed.cubes, seed.mips, nullptr);
}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_CubeParam& seed)
    : HGEntity(system, handle) {
  CreateCube(seed.edge, seed.format, seed.cubes, seed.mips, &seed.options.options);
}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_KSTextureCube& seed)
    : HGEntity(system, handle), texture_(seed.texture) {}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_KSTexture& seed)
    : HGEntity(system, handle), texture_(seed.texture) {}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, const HGTextureEntitySeed_KSTexture2D& seed)
    : HGEntity(system, handle), texture_(seed.texture) {}

HGTextureEntity::HGTextureEntity(HGSystem* system, uint32_t handle, KSGR::KSTextureBase* texture)
    : HGEntity(system, handle), texture_(texture) {}

HGTextureEntity::~HGTextureEntity() { KSGR::KSReleaseGfxObject(texture_); }

KSRF::KSRuntimeClass* HGTextureEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntity>::GetInstance();
}

KSGR::KSTexture2D* HGTextureEntity::As2D(KSGR::KSTextureBase* texture) {
  return texture && texture->GetResourceKind() == KSGR::KS_RESOURCE_TEXTURE_2D
             ? static_cast<KSGR::KSTexture2D*>(texture)
             : nullptr;
}

KSGR::KSTextureCube* HGTextureEntity::AsCube(KSGR::KSTextureBase* texture) {
  return texture && texture->GetResourceKind() == KSGR::KS_RESOURCE_TEXTURE_CUBE
             ? static_cast<KSGR::KSTextureCube*>(texture)
             : nullptr;
}

void HGTextureEntity::CreateCube(int32_t edge, int32_t format, int32_t cubes, int32_t mips,
                                 const KSGR::KSTextureOptions* options) {
  KSGR::KSTextureCube* texture = GetSystem()->NewTextureCube();
  if (texture)
    texture->Create(static_cast<uint32_t>(edge), format, static_cast<uint32_t>(cubes), static_cast<uint32_t>(mips),
                    options);
  texture_ = texture;
}

void HGTextureEntity::Create2D(int32_t width, int32_t height, int32_t format, int32_t mips, int32_t arraySize,
                               const KSGR::KSTextureOptions* options) {
  KSGR::KSTexture2D* texture = GetSystem()->NewTexture2D();
  if (texture)
    texture->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(arraySize),
                    format, static_cast<uint32_t>(mips), options);
  texture_ = texture;
}

void HGTextureEntity::GetViewportRect(HGTargetRect* rect) const {
  const KSGR::KSTextureBase* texture = GetTexture();
  const uint32_t width = texture ? texture->GetWidth() : 0;
  const uint32_t height = texture ? texture->GetHeight() : 0;
  *rect = {0, 0, width ? static_cast<int32_t>(width) : 1, height ? static_cast<int32_t>(height) : 1};
}

void HGTextureEntity::Resize(int32_t width, int32_t height) {
  const KSGR::KSTextureBase* old = texture_;
  if (!old) return;
  const KSGR::KSTextureOptions options = {{}, old->GetBindKind()};
  const int32_t format = old->GetFormat();
  const int32_t mips = static_cast<int32_t>(old->GetMipCount());
  const int32_t arraySize = static_cast<int32_t>(old->GetArraySize());
  KSGR::KSReleaseGfxObject(texture_);
  Create2D(width, height, format, mips, arraySize, &options);
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_2D::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_2D>::GetInstance();
}
HGEntity* HGTextureEntitySeed_2D::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_2DParam::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_2DParam>::GetInstance();
}
HGEntity* HGTextureEntitySeed_2DParam::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_2D_Share::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_2D_Share>::GetInstance();
}
HGEntity* HGTextureEntitySeed_2D_Share::CreateEntity(HGSystem* system, uint32_t handle) const {
  return CreateWithoutStorage(system, handle, system->NewTexture2D());
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_2D_ShareForward::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_2D_ShareForward>::GetInstance();
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_Cube::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_Cube>::GetInstance();
}
HGEntity* HGTextureEntitySeed_Cube::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_CubeParam::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_CubeParam>::GetInstance();
}
HGEntity* HGTextureEntitySeed_CubeParam::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_Cube_Share::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_Cube_Share>::GetInstance();
}
HGEntity* HGTextureEntitySeed_Cube_Share::CreateEntity(HGSystem* system, uint32_t handle) const {
  return CreateWithoutStorage(system, handle, system->NewTextureCube());
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_Cube_ShareForward::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_Cube_ShareForward>::GetInstance();
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_KSTextureCube::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_KSTextureCube>::GetInstance();
}
HGEntity* HGTextureEntitySeed_KSTextureCube::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}
void HGTextureEntitySeed_KSTextureCube::ReleaseDeviceReferences() const {
  if (texture) texture->Unref();
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_KSTexture::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_KSTexture>::GetInstance();
}
HGEntity* HGTextureEntitySeed_KSTexture::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}
void HGTextureEntitySeed_KSTexture::ReleaseDeviceReferences() const {
  if (texture) texture->Unref();
}

KSRF::KSRuntimeClass* HGTextureEntitySeed_KSTexture2D::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGTextureEntitySeed_KSTexture2D>::GetInstance();
}
HGEntity* HGTextureEntitySeed_KSTexture2D::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGTextureEntity>(system, handle, *this);
}
void HGTextureEntitySeed_KSTexture2D::ReleaseDeviceReferences() const {
  if (texture) texture->Unref();
}

namespace {

uint32_t Record2D(HGSystem* system, int32_t width, int32_t height, int32_t format, int32_t mips, int32_t arraySize,
                  const HGTextureOptionsCopy* options) {
  if (options)
    return HGRecordCreate<HGTextureEntitySeed_2DParam>(system, {}, width, height, format, mips, arraySize, *options);
  return HGRecordCreate<HGTextureEntitySeed_2D>(system, {}, width, height, format, mips, arraySize);
}

} // namespace

uint32_t CreateTexture2DEntity(HGSystem* system, int32_t width, int32_t height, int32_t format, int32_t mips,
                               const HGTextureOptionsCopy* options) {
  return Record2D(system, width, height, format, mips, 1, options);
}

uint32_t CreateTexture2DArrayEntity(HGSystem* system, int32_t width, int32_t height, int32_t arraySize, int32_t format,
                                    const HGTextureOptionsCopy* options) {
  return Record2D(system, width, height, format, 1, arraySize, options);
}

uint32_t CreateTextureCubeEntity(HGSystem* system, int32_t edge, int32_t format, int32_t cubes, int32_t mips,
                                 const HGTextureOptionsCopy* options) {
  if (options) return HGRecordCreate<HGTextureEntitySeed_CubeParam>(system, {}, edge, format, cubes, mips, *options);
  return HGRecordCreate<HGTextureEntitySeed_Cube>(system, {}, edge, format, cubes, mips);
}

uint32_t WrapTextureCube(HGSystem* system, KSGR::KSTextureCube* texture) {
  return HGRecordCreate<HGTextureEntitySeed_KSTextureCube>(system, {texture}, texture);
}

uint32_t CreateShareTextureCubeEntity(HGSystem* system, uint32_t shared, int32_t edge, int32_t format, int32_t cubes,
                                      int32_t mips) {
  return HGRecordCreate<HGTextureEntitySeed_Cube_Share>(system, {}, shared, edge, format, cubes, mips);
}

uint32_t CreateShareForwardTextureCubeEntity(HGSystem* system, uint32_t shared, int32_t edge, int32_t format,
                                             int32_t cubes, int32_t mips) {
  return HGRecordCreate<HGTextureEntitySeed_Cube_ShareForward>(system, {}, shared, edge, format, cubes, mips);
}

uint32_t WrapTexture(HGSystem* system, KSGR::KSTextureBase* texture) {
  return HGRecordCreate<HGTextureEntitySeed_KSTexture>(system, {texture}, texture);
}

uint32_t WrapTexture2D(HGSystem* system, KSGR::KSTexture2D* texture) {
  return HGRecordCreate<HGTextureEntitySeed_KSTexture2D>(system, {texture}, texture);
}

uint32_t CreateShareTexture2DEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height, int32_t format,
                                    int32_t mips) {
  return HGRecordCreate<HGTextureEntitySeed_2D_Share>(system, {}, shared, width, height, format, mips);
}

uint32_t CreateShareForwardTexture2DEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height,
                                           int32_t format, int32_t mips) {
  return HGRecordCreate<HGTextureEntitySeed_2D_ShareForward>(system, {}, shared, width, height, format, mips);
}

} // namespace KSHG
