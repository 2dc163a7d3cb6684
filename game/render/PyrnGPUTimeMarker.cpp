// This file implements the GPU time markers: the main-thread marker with its
// plans and the render-side entity with its two query pairs.
#include "game/render/PyrnGPUTimeMarker.h"

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlan.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnEntityFactory.h"
#include "game/render/PyrnSceneEntity.h"
#include "game/render/RenderTargetManImp.h"

KS_RUNTIME_CLASS(NS_PYRN::PyrnGPUTimeMarkerEntity, "PyrnGPUTimeMarkerEntity");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnGPUTimeMarkerEntity, NS_PYRN::PyrnDrawSceneEntity);
KS_RUNTIME_CLASS(NS_PYRN::PyrnGPUTimeMarkerEntitySeed, "PyrnGPUTimeMarkerEntitySeed");
KS_RUNTIME_CLASS_BASE(NS_PYRN::PyrnGPUTimeMarkerEntitySeed, NS_PYRN::PyrnDrawSceneEntitySeed);

namespace NS_PYRN {

namespace {

KSGR::KSQuery* NewTimestamp(KSGR::KSDrawDevice* device) {
  if (!device) return nullptr;
  KSGR::KSQuery* query = KSGR::KSNewGfxObject<KSGR::KSQuery>(nullptr, device);
  if (query && !query->Create(true)) KSGR::KSReleaseGfxObject(query);
  return query;
}

void EndQuery(KSHG::HGDrawContext& context, KSGR::KSQuery* query) {
  KSGR::KSDrawContext* device = context.GetDeviceContext();
  if (device && device->GetD3DContext() && query && query->GetD3DObject())
    device->GetD3DContext()->End(query->GetD3DObject());
}

constexpr uint32_t Kind(int32_t category, int32_t id) {
  return (static_cast<uint32_t>(category) << 16) | static_cast<uint32_t>(id);
}

} // namespace

MhTimeStampQuery::MhTimeStampQuery(KSGR::KSDrawDevice* device)
    : startQuery(NewTimestamp(device)), endQuery(NewTimestamp(device)) {}

MhTimeStampQuery::~MhTimeStampQuery() {
  KSGR::KSReleaseGfxObject(startQuery);
  KSGR::KSReleaseGfxObject(endQuery);
}

PyrnGPUTimeMarkerEntity::PyrnGPUTimeMarkerEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t environment,
                                                 int32_t id)
    : PyrnDrawSceneEntity(system, handle, kGpuMarkerStageMask, KSHG::kHGAllDrawGroups, environment),
      pairs_{MhTimeStampQuery(system->GetDrawDevice()), MhTimeStampQuery(system->GetDrawDevice())}, id_(id) {}

KSRF::KSRuntimeClass* PyrnGPUTimeMarkerEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnGPUTimeMarkerEntity>::GetInstance();
}

void PyrnGPUTimeMarkerEntity::Collect(KSHG::HGDrawEntitySelector& selector) {
  selector.Reset();
  KSHG::MatchDrawEntitySelectors(selector, this, 0);
}

PyrnHgInfo* PyrnGPUTimeMarkerEntity::TimingRecord() const {
  DrawEnvManEntity* environment = GetEnvironment();
  KSHG::HGEntity* slot = environment ? environment->GetRegisteredEntity(kDrawEnvSlotHgInfo) : nullptr;
  if (!slot || !slot->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<PyrnHgInfoEntity>::GetInstance()))
    return nullptr;
  return static_cast<PyrnHgInfoEntity*>(slot)->GetTarget();
}

bool PyrnGPUTimeMarkerEntity::ReadResult(KSGR::KSQuery* query, uint64_t* ticks) const {
  KSGR::KSDrawDevice* device = GetSystem()->GetDrawDevice();
  platform::gpu::Context* immediate = device ? device->GetImmediateContext() : nullptr;
  if (!immediate || !query || !query->GetD3DObject()) return false;
  KSKR::KSScopedLock lock(device->GetPoolLock());
  return immediate->GetData(query->GetD3DObject(), ticks, sizeof *ticks) == platform::gpu::Result::Ok;
}

void PyrnGPUTimeMarkerEntity::Draw(KSHG::HGDrawContext& context, uint64_t) {
  if (!(context.GetDrawStageBit() & kGpuMarkerStartStage)) {
    MhTimeStampQuery& current = pairs_[currentPair_];
    if (current.state == MhTimeStampQuery::kStartIssued) {
      EndQuery(context, current.endQuery);
      current.state = MhTimeStampQuery::kEndIssued;
    }
    currentPair_ ^= 1;
    return;
  }
  MhTimeStampQuery& other = pairs_[currentPair_ ^ 1];
  if (other.state == MhTimeStampQuery::kEndIssued) {
    uint64_t start = 0;
    uint64_t end = 0;
    if (ReadResult(other.startQuery, &start) && ReadResult(other.endQuery, &end)) {
      other.state = MhTimeStampQuery::kIdle;
      if (PyrnHgInfo* record = TimingRecord()) record->SetGpuElapsed(id_, start, end);
    }
  }
  MhTimeStampQuery& current = pairs_[currentPair_];
  if (current.state == MhTimeStampQuery::kIdle) {
    EndQuery(context, current.startQuery);
    current.state = MhTimeStampQuery::kStartIssued;
  }
}

KSRF::KSRuntimeClass* PyrnGPUTimeMarkerEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<PyrnGPUTimeMarkerEntitySeed>::GetInstance();
}

KSHG::HGEntity* PyrnGPUTimeMarkerEntitySeed::CreateEntity(KSHG::HGSystem* system, uint32_t handle) const {
  return KSHG::HGNewEntity<PyrnGPUTimeMarkerEntity>(system, handle, environment, id);
}

PyrnGPUTimeMarker::PyrnGPUTimeMarker(int32_t id, PyrnEntityFactory& factory, const RenderTargetManImp& targets,
                                     float screenWidth, float screenHeight)
    : factory_(factory), id_(id) {
  KSHG::HGSystem* system = factory.GetSystem();
  KSHG::HGCommandBuffer& buffer = system->GetCommandBuffer();
  cameraHandle_ = KSHG::CreateCameraEntity(system);
  KSHG::RecordCameraOrthographic(buffer, cameraHandle_, 0.0f, screenHeight, 0.0f, screenWidth, -128.0f, 128.5f);
  KSMT::KS_MATRIX44 world;
  KSMT::MatrixSetIdentity44(&world);
  world[3].z = -128.0f;
  KSHG::RecordCameraWorldMatrix(buffer, cameraHandle_, world);
  entityHandle_ = factory.CreatePyrnGPUTimeMarkerEntity(id);
  startPlanHandle_ = KSHG::CreateDrawPlanEntity(system);
  endPlanHandle_ = KSHG::CreateDrawPlanEntity(system);
  FillPlan(startPlanHandle_, kGpuMarkerStartStage, targets);
  FillPlan(endPlanHandle_, 1u << 24, targets);
}

void PyrnGPUTimeMarker::FillPlan(uint32_t plan, uint32_t stageMask, const RenderTargetManImp& targets) {
  using namespace KSHG;
  HGCommandBuffer& buffer = factory_.GetSystem()->GetCommandBuffer();
  const uint32_t colour = targets.GetSceneColourSurface();
  AppendDrawPlanKind(buffer, plan, Kind(kHGDrawPlanCategoryBegin, kHGDrawPlanDrawPlan));
  AppendDrawPlanValue(buffer, plan, Kind(kHGDrawPlanCategoryAdd, kHGDrawPlanDrawStageMask), stageMask);
  HGDrawPlanAppendRecord(buffer, plan, Kind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetSurface))
      .U32(colour)
      .U32(targets.GetSceneDepthSurface())
      .U32(0);
  AppendDrawPlanValue(buffer, plan, Kind(kHGDrawPlanCategoryAdd, kHGDrawPlanSurfaceViewportRect), colour);
  AppendDrawPlanValue(buffer, plan, Kind(kHGDrawPlanCategoryAdd, kHGDrawPlanSurfaceScissorBox), colour);
  AppendDrawPlanValue(buffer, plan, Kind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetCamera), cameraHandle_);
  AppendDrawPlanValue(buffer, plan, Kind(kHGDrawPlanCategoryAdd, kHGDrawPlanCullingCamera), cameraHandle_);
  AppendDrawPlanValue(buffer, plan, Kind(kHGDrawPlanCategoryBegin, kHGDrawPlanTargetScene), entityHandle_);
  AppendDrawPlanKind(buffer, plan, Kind(kHGDrawPlanCategoryEnd, kHGDrawPlanTargetScene));
  AppendDrawPlanKind(buffer, plan, Kind(kHGDrawPlanCategoryEnd, kHGDrawPlanTargetCamera));
  AppendDrawPlanKind(buffer, plan, Kind(kHGDrawPlanCategoryEnd, kHGDrawPlanTargetSurface));
  AppendDrawPlanKind(buffer, plan, Kind(kHGDrawPlanCategoryEnd, kHGDrawPlanDrawPlan));
}

PyrnGPUTimeMarker::~PyrnGPUTimeMarker() {
  KSHG::HGCommandBuffer& buffer = factory_.GetSystem()->GetCommandBuffer();
  for (uint32_t* handle : {&entityHandle_, &startPlanHandle_, &endPlanHandle_, &cameraHandle_})
    if (*handle) {
      KSHG::RecordRelease(buffer, *handle);
      *handle = 0;
    }
}

void PyrnGPUTimeMarker::UpdateElapsed(const PyrnHgInfo* record, uint64_t frequency) {
  if (!record) return;
  const uint64_t ticks = record->GetGpuElapsed(id_);
  const uint64_t nanoseconds = frequency ? ticks * 1000000000ull / frequency : ticks;
  elapsedNanoseconds_ = static_cast<uint32_t>(nanoseconds);
}

} // namespace NS_PYRN
