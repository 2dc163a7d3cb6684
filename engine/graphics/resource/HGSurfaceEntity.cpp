// This file implements the surface entity, its seeds and their recorders.
#include "engine/graphics/resource/HGSurfaceEntity.h"

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGSurfaceEntity, "HGSurfaceEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGSurfaceEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGSurfaceEntitySeed, "HGSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGSurfaceEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGSurfaceEntitySeed_Share, "HGSurfaceEntitySeed_Share");
KS_RUNTIME_CLASS_BASE(KSHG::HGSurfaceEntitySeed_Share, KSHG::HGSurfaceEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGSurfaceEntitySeed_ShareForward, "HGSurfaceEntitySeed_ShareForward");
KS_RUNTIME_CLASS_BASE(KSHG::HGSurfaceEntitySeed_ShareForward, KSHG::HGSurfaceEntitySeed_Share);
KS_RUNTIME_CLASS(KSHG::HGSurfaceEntitySeed_KSSurface, "HGSurfaceEntitySeed_KSSurface");
KS_RUNTIME_CLASS_BASE(KSHG::HGSurfaceEntitySeed_KSSurface, KSHG::HGEntitySeed);

namespace KSHG {

KSGR::KSSurfaceParams HGDefaultSurfaceParams() {
  KSGR::KSSurfaceParams params = {};
  params.words[2] = 0xFFFFFFFFu;
  params.words[4] = 1;
  return params;
}

HGSurfaceEntity::HGSurfaceEntity(HGSystem* system, uint32_t handle, const HGSurfaceEntitySeed& seed)
    : HGEntity(system, handle), surface_(system->NewSurface()), width_(seed.width), height_(seed.height),
      surfaceKind_(seed.surfaceKind), furtherWord_(seed.furtherWord), params_(seed.params) {}

HGSurfaceEntity::HGSurfaceEntity(HGSystem* system, uint32_t handle, const HGSurfaceEntitySeed_KSSurface& seed)
    : HGEntity(system, handle), surface_(seed.surface) {
  if (!surface_) return;
  width_ = static_cast<int32_t>(surface_->GetWidth());
  height_ = static_cast<int32_t>(surface_->GetHeight());
  surfaceKind_ = surface_->GetSurfaceKind();
  furtherWord_ = static_cast<int32_t>(surface_->GetFurtherWord());
  surface_->GetParams(&params_);
}

HGSurfaceEntity::~HGSurfaceEntity() { KSGR::KSReleaseGfxObject(surface_); }

void HGSurfaceEntity::AdoptSurface(KSGR::KSSurface* surface) {
  KSGR::KSReleaseGfxObject(surface_);
  surface_ = surface;
  width_ = surface ? static_cast<int32_t>(surface->GetWidth()) : 0;
  height_ = surface ? static_cast<int32_t>(surface->GetHeight()) : 0;
  surfaceKind_ = surface ? surface->GetSurfaceKind() : 0;
  furtherWord_ = surface ? static_cast<int32_t>(surface->GetFurtherWord()) : 0;
  params_ = {};
  if (surface) surface->GetParams(&params_);
}

KSRF::KSRuntimeClass* HGSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSurfaceEntity>::GetInstance();
}

void HGSurfaceEntity::CreateRenderTarget() {
  KSKR::KSScopedLock lock(lock_);
  onDemand_ = false;
  if (surface_)
    surface_->CreateStorage(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), surfaceKind_,
                            static_cast<uint32_t>(furtherWord_), true, &params_);
}

void HGSurfaceEntity::DestroyRenderTarget() {
  KSKR::KSScopedLock lock(lock_);
  onDemand_ = false;
  if (surface_) surface_->ReleaseView();
}

namespace {

platform::gpu::Context* DeviceContextOf(const HGDrawContext* context) {
  KSGR::KSDrawContext* device = context ? context->GetDeviceContext() : nullptr;
  return device ? device->GetD3DContext() : nullptr;
}

} // namespace

void HGSurfaceEntity::FlushRenderTargetOwn(HGDrawContext* context, const HGTargetRect*) {
  if (surface_) surface_->Resolve(DeviceContextOf(context));
}

void HGSurfaceEntity::FlushRenderTarget(HGDrawContext* context, uint32_t texture, int32_t flags, const HGTargetRect*,
                                        const HGTargetPoint*, int32_t, int32_t, const void*, bool) {
  // The device copy takes whole resources, so the source rectangle and the
  // destination point (the whole surface from the origin when absent) do not
  // narrow it; nothing is kept between calls.
  HGTextureEntity* target = HGFindEntity<HGTextureEntity>(GetSystem(), texture);
  platform::gpu::Context* device = DeviceContextOf(context);
  if (!surface_ || !device || !target) return;
  surface_->CopyTo(device, flags, target->GetTexture2D());
}

KSGR::KSSurface* HGSurfaceEntity::AcquireSurface() {
  KSKR::KSScopedLock lock(lock_);
  if (!surface_ || surface_->IsValid()) return surface_;
  CreateRenderTarget();
  onDemand_ = true;
  return surface_;
}

void HGSurfaceEntity::ReleaseSurface() {
  KSKR::KSScopedLock lock(lock_);
  if (!onDemand_) return;
  DestroyRenderTarget();
  onDemand_ = false;
}

void HGSurfaceEntity::GetViewportRect(HGTargetRect* rect) const { *rect = {0, 0, width_, height_}; }

void HGSurfaceEntity::SetSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}

void HGSurfaceEntity::AttachTexture(HGSystem*, uint32_t) {}
void HGSurfaceEntity::FlipSurface() {}

KSRF::KSRuntimeClass* HGSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSurfaceEntitySeed>::GetInstance();
}
HGEntity* HGSurfaceEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGSurfaceEntity>(system, handle, *this);
}

KSRF::KSRuntimeClass* HGSurfaceEntitySeed_Share::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSurfaceEntitySeed_Share>::GetInstance();
}
KSRF::KSRuntimeClass* HGSurfaceEntitySeed_ShareForward::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSurfaceEntitySeed_ShareForward>::GetInstance();
}

KSRF::KSRuntimeClass* HGSurfaceEntitySeed_KSSurface::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGSurfaceEntitySeed_KSSurface>::GetInstance();
}
HGEntity* HGSurfaceEntitySeed_KSSurface::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGSurfaceEntity>(system, handle, *this);
}
void HGSurfaceEntitySeed_KSSurface::ReleaseDeviceReferences() const {
  if (surface) surface->Unref();
}

uint32_t CreateSurfaceEntity(HGSystem* system, int32_t width, int32_t height, int32_t surfaceKind, int32_t furtherWord,
                             const KSGR::KSSurfaceParams* params) {
  return HGRecordCreate<HGSurfaceEntitySeed>(system, {}, width, height, surfaceKind, furtherWord,
                                             params ? *params : HGDefaultSurfaceParams());
}

uint32_t CreateShareSurfaceEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height, int32_t surfaceKind,
                                  int32_t furtherWord) {
  return HGRecordCreate<HGSurfaceEntitySeed_Share>(system, {}, shared, width, height, surfaceKind, furtherWord);
}

uint32_t CreateShareForwardSurfaceEntity(HGSystem* system, uint32_t shared, int32_t width, int32_t height,
                                         int32_t surfaceKind, int32_t furtherWord) {
  return HGRecordCreate<HGSurfaceEntitySeed_ShareForward>(system, {}, shared, width, height, surfaceKind, furtherWord);
}

uint32_t WrapSurface(HGSystem* system, KSGR::KSSurface* surface) {
  return HGRecordCreate<HGSurfaceEntitySeed_KSSurface>(system, {surface}, surface);
}

} // namespace KSHG
