// This file implements the draw-plan command entities: their construction
// with the defaults, their parameter commands, their seeds and creators, and
// the main thread's recorders of those commands.
#include "engine/graphics/plan/HGDrawPlanCommandEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/plan/HGDrawPlanRecord.h"
#include "engine/graphics/system/HGCommandBuffer.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawPlanEntity, "HGDrawPlan_AddDrawPlanEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawPlanEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawPlanEntitySeed, "HGDrawPlan_AddDrawPlanEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawPlanEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginTargetSurfaceEntity, "HGDrawPlan_BeginTargetSurfaceEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginTargetSurfaceEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginTargetSurfaceEntitySeed, "HGDrawPlan_BeginTargetSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginTargetSurfaceEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndTargetSurfaceEntity, "HGDrawPlan_EndTargetSurfaceEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndTargetSurfaceEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndTargetSurfaceEntitySeed, "HGDrawPlan_EndTargetSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndTargetSurfaceEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTargetSurfaceEntity, "HGDrawPlan_AddTargetSurfaceEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTargetSurfaceEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTargetSurfaceEntitySeed, "HGDrawPlan_AddTargetSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTargetSurfaceEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity,
                 "HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed,
                 "HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed,
                      KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity,
                 "HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed,
                 "HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginTargetCameraEntity, "HGDrawPlan_BeginTargetCameraEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginTargetCameraEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginTargetCameraEntitySeed, "HGDrawPlan_BeginTargetCameraEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginTargetCameraEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndTargetCameraEntity, "HGDrawPlan_EndTargetCameraEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndTargetCameraEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndTargetCameraEntitySeed, "HGDrawPlan_EndTargetCameraEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndTargetCameraEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginTargetSceneEntity, "HGDrawPlan_BeginTargetSceneEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginTargetSceneEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_BeginTargetSceneEntitySeed, "HGDrawPlan_BeginTargetSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_BeginTargetSceneEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndTargetSceneEntity, "HGDrawPlan_EndTargetSceneEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndTargetSceneEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_EndTargetSceneEntitySeed, "HGDrawPlan_EndTargetSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_EndTargetSceneEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTargetSceneEntity, "HGDrawPlan_AddTargetSceneEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTargetSceneEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTargetSceneEntitySeed, "HGDrawPlan_AddTargetSceneEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTargetSceneEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddCreateRenderTargetEntity, "HGDrawPlan_AddCreateRenderTargetEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddCreateRenderTargetEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddCreateRenderTargetEntitySeed, "HGDrawPlan_AddCreateRenderTargetEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddCreateRenderTargetEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDestroyRenderTargetEntity, "HGDrawPlan_AddDestroyRenderTargetEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDestroyRenderTargetEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDestroyRenderTargetEntitySeed, "HGDrawPlan_AddDestroyRenderTargetEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDestroyRenderTargetEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddFlushRenderTargetEntity, "HGDrawPlan_AddFlushRenderTargetEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddFlushRenderTargetEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddFlushRenderTargetEntitySeed, "HGDrawPlan_AddFlushRenderTargetEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddFlushRenderTargetEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddClearRenderTargetEntity, "HGDrawPlan_AddClearRenderTargetEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddClearRenderTargetEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddClearRenderTargetEntitySeed, "HGDrawPlan_AddClearRenderTargetEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddClearRenderTargetEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddScreenShotEntity, "HGDrawPlan_AddScreenShotEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddScreenShotEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddScreenShotEntitySeed, "HGDrawPlan_AddScreenShotEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddScreenShotEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddCullingCameraEntity, "HGDrawPlan_AddCullingCameraEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddCullingCameraEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddCullingCameraEntitySeed, "HGDrawPlan_AddCullingCameraEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddCullingCameraEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddLightEntity, "HGDrawPlan_AddLightEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddLightEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddLightEntitySeed, "HGDrawPlan_AddLightEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddLightEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawContextFactoryEntity, "HGDrawPlan_AddDrawContextFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawContextFactoryEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawContextFactoryEntitySeed, "HGDrawPlan_AddDrawContextFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawContextFactoryEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddCollectorFactoryEntity, "HGDrawPlan_AddCollectorFactoryEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddCollectorFactoryEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddCollectorFactoryEntitySeed, "HGDrawPlan_AddCollectorFactoryEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddCollectorFactoryEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawStageMaskEntity, "HGDrawPlan_AddDrawStageMaskEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawStageMaskEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawStageMaskEntitySeed, "HGDrawPlan_AddDrawStageMaskEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawStageMaskEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawGroupMaskEntity, "HGDrawPlan_AddDrawGroupMaskEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawGroupMaskEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddDrawGroupMaskEntitySeed, "HGDrawPlan_AddDrawGroupMaskEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddDrawGroupMaskEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddViewportEntity, "HGDrawPlan_AddViewportEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddViewportEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddViewportEntitySeed, "HGDrawPlan_AddViewportEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddViewportEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddViewportRectEntity, "HGDrawPlan_AddViewportRectEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddViewportRectEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddViewportRectEntitySeed, "HGDrawPlan_AddViewportRectEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddViewportRectEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddViewportZEntity, "HGDrawPlan_AddViewportZEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddViewportZEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddViewportZEntitySeed, "HGDrawPlan_AddViewportZEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddViewportZEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddSurfaceViewportRectEntity, "HGDrawPlan_AddSurfaceViewportRectEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddSurfaceViewportRectEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddSurfaceViewportRectEntitySeed, "HGDrawPlan_AddSurfaceViewportRectEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddSurfaceViewportRectEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTextureViewportRectEntity, "HGDrawPlan_AddTextureViewportRectEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTextureViewportRectEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTextureViewportRectEntitySeed, "HGDrawPlan_AddTextureViewportRectEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTextureViewportRectEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddScissorBoxEntity, "HGDrawPlan_AddScissorBoxEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddScissorBoxEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddScissorBoxEntitySeed, "HGDrawPlan_AddScissorBoxEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddScissorBoxEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddSurfaceScissorBoxEntity, "HGDrawPlan_AddSurfaceScissorBoxEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddSurfaceScissorBoxEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddSurfaceScissorBoxEntitySeed, "HGDrawPlan_AddSurfaceScissorBoxEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddSurfaceScissorBoxEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTextureScissorBoxEntity, "HGDrawPlan_AddTextureScissorBoxEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTextureScissorBoxEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddTextureScissorBoxEntitySeed, "HGDrawPlan_AddTextureScissorBoxEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddTextureScissorBoxEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddSwapTextureEntity, "HGDrawPlan_AddSwapTextureEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddSwapTextureEntity, KSHG::HGDrawPlanContainerEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawPlan_AddSwapTextureEntitySeed, "HGDrawPlan_AddSwapTextureEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawPlan_AddSwapTextureEntitySeed, KSHG::HGDrawPlanContainerEntitySeed);

namespace KSHG {

namespace {

// A fresh tiled target clears to depth 1.0 and keeps zero clear colours.
constexpr HGTilingParameters kFreshTiling{0, nullptr, nullptr, 1.0f, 0, nullptr};

} // namespace

// ---------------------------------------------------------------------------
// AddDrawPlan

HGDrawPlan_AddDrawPlanEntity::HGDrawPlan_AddDrawPlanEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0, 0, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawPlanEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawPlanEntity>::GetInstance();
}

bool HGDrawPlan_AddDrawPlanEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddDrawPlanEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t plan = in.U32();
  const uint32_t include = in.U32();
  const uint32_t argument = in.U32();
  if (!in.Ok()) return false;
  m_node.Set(plan, include, argument);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawPlanEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawPlanEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddDrawPlanEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddDrawPlanEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddDrawPlanEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddDrawPlanEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// BeginTargetSurface

HGDrawPlan_BeginTargetSurfaceEntity::HGDrawPlan_BeginTargetSurfaceEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0, 0, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_BeginTargetSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginTargetSurfaceEntity>::GetInstance();
}

bool HGDrawPlan_BeginTargetSurfaceEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_BeginTargetSurfaceEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t colour = in.U32();
  const uint32_t depth = in.U32();
  const uint32_t argument = in.U32();
  if (!in.Ok()) return false;
  m_node.Set(colour, depth, argument);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_BeginTargetSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginTargetSurfaceEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_BeginTargetSurfaceEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_BeginTargetSurfaceEntity>(system, handle);
}

uint32_t CreateDrawPlan_BeginTargetSurfaceEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_BeginTargetSurfaceEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// EndTargetSurface

HGDrawPlan_EndTargetSurfaceEntity::HGDrawPlan_EndTargetSurfaceEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle) {}

KSRF::KSRuntimeClass* HGDrawPlan_EndTargetSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndTargetSurfaceEntity>::GetInstance();
}

bool HGDrawPlan_EndTargetSurfaceEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_EndTargetSurfaceEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  // An End node has no parameters.
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_EndTargetSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndTargetSurfaceEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_EndTargetSurfaceEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_EndTargetSurfaceEntity>(system, handle);
}

uint32_t CreateDrawPlan_EndTargetSurfaceEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_EndTargetSurfaceEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddTargetSurface

HGDrawPlan_AddTargetSurfaceEntity::HGDrawPlan_AddTargetSurfaceEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddTargetSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTargetSurfaceEntity>::GetInstance();
}

bool HGDrawPlan_AddTargetSurfaceEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddTargetSurfaceEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t index = in.U32();
  const uint32_t surface = in.U32();
  if (!in.Ok()) return false;
  m_node.Set(index, surface);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddTargetSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTargetSurfaceEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddTargetSurfaceEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddTargetSurfaceEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddTargetSurfaceEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddTargetSurfaceEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// BeginPredicatedTilingTargetSurface

HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity::HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity(
    HGSystem* system, uint32_t handle)
    : Base(system, handle, kFreshTiling) {}

KSRF::KSRuntimeClass* HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity>::GetInstance();
}

bool HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanTilingRecord record;
  if (!HGReadDrawPlanTilingRecord(reader, record)) return false;
  m_node.SetHandles(record.colour, record.depth, record.resolveColour, record.resolveDepth);
  m_node.UpdateTiling(record.count, record.tiling, record.resolve);
  SetResolveTexture(record.resolveColour, record.resolveDepth);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed::CreateEntity(HGSystem* system,
                                                                                uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity>(system, handle);
}

uint32_t CreateDrawPlan_BeginPredicatedTilingTargetSurfaceEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// EndPredicatedTilingTargetSurface

HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity::HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity(HGSystem* system,
                                                                                                     uint32_t handle)
    : Base(system, handle) {}

KSRF::KSRuntimeClass* HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity>::GetInstance();
}

bool HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  // An End node has no parameters.
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_EndPredicatedTilingTargetSurfaceEntity>(system, handle);
}

uint32_t CreateDrawPlan_EndPredicatedTilingTargetSurfaceEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_EndPredicatedTilingTargetSurfaceEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// BeginTargetCamera

HGDrawPlan_BeginTargetCameraEntity::HGDrawPlan_BeginTargetCameraEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_BeginTargetCameraEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginTargetCameraEntity>::GetInstance();
}

bool HGDrawPlan_BeginTargetCameraEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_BeginTargetCameraEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_BeginTargetCameraEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginTargetCameraEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_BeginTargetCameraEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_BeginTargetCameraEntity>(system, handle);
}

uint32_t CreateDrawPlan_BeginTargetCameraEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_BeginTargetCameraEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// EndTargetCamera

HGDrawPlan_EndTargetCameraEntity::HGDrawPlan_EndTargetCameraEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle) {}

KSRF::KSRuntimeClass* HGDrawPlan_EndTargetCameraEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndTargetCameraEntity>::GetInstance();
}

bool HGDrawPlan_EndTargetCameraEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_EndTargetCameraEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  // An End node has no parameters.
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_EndTargetCameraEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndTargetCameraEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_EndTargetCameraEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_EndTargetCameraEntity>(system, handle);
}

uint32_t CreateDrawPlan_EndTargetCameraEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_EndTargetCameraEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// BeginTargetScene

HGDrawPlan_BeginTargetSceneEntity::HGDrawPlan_BeginTargetSceneEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_BeginTargetSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginTargetSceneEntity>::GetInstance();
}

bool HGDrawPlan_BeginTargetSceneEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_BeginTargetSceneEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_BeginTargetSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_BeginTargetSceneEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_BeginTargetSceneEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_BeginTargetSceneEntity>(system, handle);
}

uint32_t CreateDrawPlan_BeginTargetSceneEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_BeginTargetSceneEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// EndTargetScene

HGDrawPlan_EndTargetSceneEntity::HGDrawPlan_EndTargetSceneEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle) {}

KSRF::KSRuntimeClass* HGDrawPlan_EndTargetSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndTargetSceneEntity>::GetInstance();
}

bool HGDrawPlan_EndTargetSceneEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_EndTargetSceneEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  // An End node has no parameters.
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_EndTargetSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_EndTargetSceneEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_EndTargetSceneEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_EndTargetSceneEntity>(system, handle);
}

uint32_t CreateDrawPlan_EndTargetSceneEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_EndTargetSceneEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddTargetScene

HGDrawPlan_AddTargetSceneEntity::HGDrawPlan_AddTargetSceneEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddTargetSceneEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTargetSceneEntity>::GetInstance();
}

bool HGDrawPlan_AddTargetSceneEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddTargetSceneEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_beginNode.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddTargetSceneEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTargetSceneEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddTargetSceneEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddTargetSceneEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddTargetSceneEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddTargetSceneEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddCreateRenderTarget

HGDrawPlan_AddCreateRenderTargetEntity::HGDrawPlan_AddCreateRenderTargetEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddCreateRenderTargetEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddCreateRenderTargetEntity>::GetInstance();
}

bool HGDrawPlan_AddCreateRenderTargetEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddCreateRenderTargetEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_beginNode.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddCreateRenderTargetEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddCreateRenderTargetEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddCreateRenderTargetEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddCreateRenderTargetEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddCreateRenderTargetEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddCreateRenderTargetEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddDestroyRenderTarget

HGDrawPlan_AddDestroyRenderTargetEntity::HGDrawPlan_AddDestroyRenderTargetEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddDestroyRenderTargetEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDestroyRenderTargetEntity>::GetInstance();
}

bool HGDrawPlan_AddDestroyRenderTargetEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddDestroyRenderTargetEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_beginNode.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddDestroyRenderTargetEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDestroyRenderTargetEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddDestroyRenderTargetEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddDestroyRenderTargetEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddDestroyRenderTargetEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddDestroyRenderTargetEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddFlushRenderTarget

HGDrawPlan_AddFlushRenderTargetEntity::HGDrawPlan_AddFlushRenderTargetEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr, 1) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddFlushRenderTargetEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddFlushRenderTargetEntity>::GetInstance();
}

bool HGDrawPlan_AddFlushRenderTargetEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddFlushRenderTargetEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanFlushRecord r;
  if (!HGReadDrawPlanFlushRecord(reader, r)) return false;
  m_beginNode.Set(r.surface, r.texture, r.flag, r.hasRect ? &r.rect : nullptr, r.hasPoint ? &r.point : nullptr,
                  r.mipLevel, r.sliceOrFace, r.hasParam ? &r.param : nullptr, r.isAsync);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddFlushRenderTargetEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddFlushRenderTargetEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddFlushRenderTargetEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddFlushRenderTargetEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddFlushRenderTargetEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddFlushRenderTargetEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddClearRenderTarget

HGDrawPlan_AddClearRenderTargetEntity::HGDrawPlan_AddClearRenderTargetEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 7, 0, 0.0f, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddClearRenderTargetEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddClearRenderTargetEntity>::GetInstance();
}

bool HGDrawPlan_AddClearRenderTargetEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddClearRenderTargetEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t flag = in.U32();
  const uint32_t color = in.U32();
  const float depth = in.Float();
  const uint32_t stencil = in.U32();
  if (!in.Ok()) return false;
  m_beginNode.Set(flag, color, depth, stencil);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddClearRenderTargetEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddClearRenderTargetEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddClearRenderTargetEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddClearRenderTargetEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddClearRenderTargetEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddClearRenderTargetEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddScreenShot

HGDrawPlan_AddScreenShotEntity::HGDrawPlan_AddScreenShotEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddScreenShotEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddScreenShotEntity>::GetInstance();
}

bool HGDrawPlan_AddScreenShotEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddScreenShotEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_beginNode.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddScreenShotEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddScreenShotEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddScreenShotEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddScreenShotEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddScreenShotEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddScreenShotEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddCullingCamera

HGDrawPlan_AddCullingCameraEntity::HGDrawPlan_AddCullingCameraEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddCullingCameraEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddCullingCameraEntity>::GetInstance();
}

bool HGDrawPlan_AddCullingCameraEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddCullingCameraEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddCullingCameraEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddCullingCameraEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddCullingCameraEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddCullingCameraEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddCullingCameraEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddCullingCameraEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddLight

HGDrawPlan_AddLightEntity::HGDrawPlan_AddLightEntity(HGSystem* system, uint32_t handle) : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddLightEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddLightEntity>::GetInstance();
}

bool HGDrawPlan_AddLightEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddLightEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddLightEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddLightEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddLightEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddLightEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddLightEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddLightEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddDrawContextFactory

HGDrawPlan_AddDrawContextFactoryEntity::HGDrawPlan_AddDrawContextFactoryEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawContextFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawContextFactoryEntity>::GetInstance();
}

bool HGDrawPlan_AddDrawContextFactoryEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddDrawContextFactoryEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawContextFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawContextFactoryEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddDrawContextFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddDrawContextFactoryEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddDrawContextFactoryEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddDrawContextFactoryEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddCollectorFactory

HGDrawPlan_AddCollectorFactoryEntity::HGDrawPlan_AddCollectorFactoryEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddCollectorFactoryEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddCollectorFactoryEntity>::GetInstance();
}

bool HGDrawPlan_AddCollectorFactoryEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddCollectorFactoryEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddCollectorFactoryEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddCollectorFactoryEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddCollectorFactoryEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddCollectorFactoryEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddCollectorFactoryEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddCollectorFactoryEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddDrawStageMask

HGDrawPlan_AddDrawStageMaskEntity::HGDrawPlan_AddDrawStageMaskEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawStageMaskEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawStageMaskEntity>::GetInstance();
}

bool HGDrawPlan_AddDrawStageMaskEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddDrawStageMaskEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawStageMaskEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawStageMaskEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddDrawStageMaskEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddDrawStageMaskEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddDrawStageMaskEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddDrawStageMaskEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddDrawGroupMask

HGDrawPlan_AddDrawGroupMaskEntity::HGDrawPlan_AddDrawGroupMaskEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawGroupMaskEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawGroupMaskEntity>::GetInstance();
}

bool HGDrawPlan_AddDrawGroupMaskEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddDrawGroupMaskEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddDrawGroupMaskEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddDrawGroupMaskEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddDrawGroupMaskEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddDrawGroupMaskEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddDrawGroupMaskEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddDrawGroupMaskEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddViewport

HGDrawPlan_AddViewportEntity::HGDrawPlan_AddViewportEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, HGDrawPlanViewport{}) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddViewportEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddViewportEntity>::GetInstance();
}

bool HGDrawPlan_AddViewportEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddViewportEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const HGDrawPlanViewport viewport = in.Get<HGDrawPlanViewport>(4);
  if (!in.Ok()) return false;
  m_node.SetViewport(viewport);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddViewportEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddViewportEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddViewportEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddViewportEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddViewportEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddViewportEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddViewportRect

HGDrawPlan_AddViewportRectEntity::HGDrawPlan_AddViewportRectEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, HGTargetRect{}) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddViewportRectEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddViewportRectEntity>::GetInstance();
}

bool HGDrawPlan_AddViewportRectEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddViewportRectEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const HGTargetRect rect = in.Rect();
  if (!in.Ok()) return false;
  m_node.SetViewportRect(rect);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddViewportRectEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddViewportRectEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddViewportRectEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddViewportRectEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddViewportRectEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddViewportRectEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddViewportZ

HGDrawPlan_AddViewportZEntity::HGDrawPlan_AddViewportZEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0.0f, 0.0f) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddViewportZEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddViewportZEntity>::GetInstance();
}

bool HGDrawPlan_AddViewportZEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddViewportZEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const float nearZ = in.Float();
  const float farZ = in.Float();
  if (!in.Ok()) return false;
  m_node.SetViewportZ(nearZ, farZ);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddViewportZEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddViewportZEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddViewportZEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddViewportZEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddViewportZEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddViewportZEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddSurfaceViewportRect

HGDrawPlan_AddSurfaceViewportRectEntity::HGDrawPlan_AddSurfaceViewportRectEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddSurfaceViewportRectEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddSurfaceViewportRectEntity>::GetInstance();
}

bool HGDrawPlan_AddSurfaceViewportRectEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddSurfaceViewportRectEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddSurfaceViewportRectEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddSurfaceViewportRectEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddSurfaceViewportRectEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddSurfaceViewportRectEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddSurfaceViewportRectEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddSurfaceViewportRectEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddTextureViewportRect

HGDrawPlan_AddTextureViewportRectEntity::HGDrawPlan_AddTextureViewportRectEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddTextureViewportRectEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTextureViewportRectEntity>::GetInstance();
}

bool HGDrawPlan_AddTextureViewportRectEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddTextureViewportRectEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddTextureViewportRectEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTextureViewportRectEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddTextureViewportRectEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddTextureViewportRectEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddTextureViewportRectEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddTextureViewportRectEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddScissorBox

HGDrawPlan_AddScissorBoxEntity::HGDrawPlan_AddScissorBoxEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, HGTargetRect{}) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddScissorBoxEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddScissorBoxEntity>::GetInstance();
}

bool HGDrawPlan_AddScissorBoxEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddScissorBoxEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const HGTargetRect rect = in.Rect();
  if (!in.Ok()) return false;
  m_node.SetScissorBox(rect);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddScissorBoxEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddScissorBoxEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddScissorBoxEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddScissorBoxEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddScissorBoxEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddScissorBoxEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddSurfaceScissorBox

HGDrawPlan_AddSurfaceScissorBoxEntity::HGDrawPlan_AddSurfaceScissorBoxEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddSurfaceScissorBoxEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddSurfaceScissorBoxEntity>::GetInstance();
}

bool HGDrawPlan_AddSurfaceScissorBoxEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddSurfaceScissorBoxEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddSurfaceScissorBoxEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddSurfaceScissorBoxEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddSurfaceScissorBoxEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddSurfaceScissorBoxEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddSurfaceScissorBoxEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddSurfaceScissorBoxEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddTextureScissorBox

HGDrawPlan_AddTextureScissorBoxEntity::HGDrawPlan_AddTextureScissorBoxEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddTextureScissorBoxEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTextureScissorBoxEntity>::GetInstance();
}

bool HGDrawPlan_AddTextureScissorBoxEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddTextureScissorBoxEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddTextureScissorBoxEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddTextureScissorBoxEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddTextureScissorBoxEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddTextureScissorBoxEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddTextureScissorBoxEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddTextureScissorBoxEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// AddSwapTexture

HGDrawPlan_AddSwapTextureEntity::HGDrawPlan_AddSwapTextureEntity(HGSystem* system, uint32_t handle)
    : Base(system, handle, 0) {}

KSRF::KSRuntimeClass* HGDrawPlan_AddSwapTextureEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddSwapTextureEntity>::GetInstance();
}

bool HGDrawPlan_AddSwapTextureEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  if (kind == kParameterKind) return ApplyParameters(reader);
  return HGDrawPlanContainerEntity::ExecuteBasicCommand(kind, reader);
}

bool HGDrawPlan_AddSwapTextureEntity::ApplyParameters([[maybe_unused]] HGCommandBuffer& reader) {
  HGDrawPlanRecordReader in(reader);
  const uint32_t value = in.U32();
  if (!in.Ok()) return false;
  m_node.SetValue(value);
  return true;
}

KSRF::KSRuntimeClass* HGDrawPlan_AddSwapTextureEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawPlan_AddSwapTextureEntitySeed>::GetInstance();
}

HGEntity* HGDrawPlan_AddSwapTextureEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawPlan_AddSwapTextureEntity>(system, handle);
}

uint32_t CreateDrawPlan_AddSwapTextureEntity(HGSystem* system) {
  return HGRecordCreate<HGDrawPlan_AddSwapTextureEntitySeed>(system, {});
}

// ---------------------------------------------------------------------------
// Recorders

void RecordDrawPlanCommandValues(HGCommandBuffer& buffer, uint32_t entity, uint32_t kind,
                                 std::initializer_list<uint32_t> values) {
  HGDrawPlanRecordWriter record(buffer, kind, entity);
  for (uint32_t value : values)
    record.U32(value);
}

void RecordDrawPlanCommandRect(HGCommandBuffer& buffer, uint32_t entity, uint32_t kind, const HGTargetRect& rect) {
  HGDrawPlanRecordWriter(buffer, kind, entity).Rect(rect);
}

void RecordDrawPlanViewport(HGCommandBuffer& buffer, uint32_t entity, const HGDrawPlanViewport& viewport) {
  HGDrawPlanRecordWriter(buffer, kHGCommandDrawPlan_AddViewport, entity)
      .Rect(viewport.rect)
      .Float(viewport.minZ)
      .Float(viewport.maxZ);
}

void RecordDrawPlanViewportZ(HGCommandBuffer& buffer, uint32_t entity, float nearZ, float farZ) {
  HGDrawPlanRecordWriter(buffer, kHGCommandDrawPlan_AddViewportZ, entity).Float(nearZ).Float(farZ);
}

void RecordDrawPlanClear(HGCommandBuffer& buffer, uint32_t entity, uint32_t flag, uint32_t color, float depth,
                         uint32_t stencil) {
  HGDrawPlanRecordWriter(buffer, kHGCommandDrawPlan_AddClearRenderTarget, entity)
      .U32(flag)
      .U32(color)
      .Float(depth)
      .U32(stencil);
}

void RecordDrawPlanFlush(HGCommandBuffer& buffer, uint32_t entity, uint32_t surface, uint32_t texture, uint32_t flag,
                         const HGTargetRect* srcRect, const HGTargetPoint* dstPoint, uint32_t mipLevel,
                         uint32_t sliceOrFace, const HGFlushParameters* param, uint8_t isAsync) {
  HGDrawPlanRecordWriter(buffer, kHGCommandDrawPlan_AddFlushRenderTarget, entity)
      .U32(surface)
      .U32(texture)
      .U32(flag)
      .OptionalRect(srcRect)
      .OptionalPoint(dstPoint)
      .U32(mipLevel)
      .U32(sliceOrFace)
      .OptionalFlushParameters(param)
      .Byte(isAsync);
}

void RecordDrawPlanTilingTarget(HGCommandBuffer& buffer, uint32_t entity, uint32_t colour, uint32_t depth,
                                uint32_t resolveColour, uint32_t resolveDepth, uint32_t count,
                                const HGTilingParameters& tiling, const HGTilingParameters& resolve) {
  // Only whether a pointer is 0 carries meaning; the data follows the records.
  struct Record {
    uint32_t flags;
    uint32_t padding;
    uint64_t rects;
    uint64_t clearColor;
    float clearZ;
    uint32_t clearStencil;
  };
  struct ResolveRecord {
    Record base;
    uint64_t clearParam;
  };
  const Record tilingRecord{tiling.flags,       0, tiling.rects ? 1u : 0u, tiling.clearColor ? 1u : 0u, tiling.clearZ,
                            tiling.clearStencil};
  const ResolveRecord resolveRecord{
      {resolve.flags, 0, resolve.rects ? 1u : 0u, resolve.clearColor ? 1u : 0u, resolve.clearZ, resolve.clearStencil},
      resolve.clearParam ? 1u : 0u};
  HGDrawPlanRecordWriter record(buffer, kHGCommandDrawPlan_BeginPredicatedTilingTargetSurface, entity);
  record.U32(colour).U32(depth).U32(resolveColour).U32(resolveDepth).U32(count);
  record.Bytes(&tilingRecord, sizeof tilingRecord, 8).Bytes(&resolveRecord, sizeof resolveRecord, 8);
  if (tiling.clearColor) record.Bytes(tiling.clearColor, 16, 16);
  if (resolve.clearColor) record.Bytes(resolve.clearColor, 16, 16);
  if (resolve.clearParam) record.Bytes(resolve.clearParam, 12, 4);
  for (uint32_t i = 0; i < count && tiling.rects; ++i)
    record.Rect(tiling.rects[i]);
  for (uint32_t i = 0; i < count && resolve.rects; ++i)
    record.Rect(resolve.rects[i]);
}

} // namespace KSHG
