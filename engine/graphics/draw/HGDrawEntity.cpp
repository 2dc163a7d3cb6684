// This file implements the draw-entity and region-entity bases and their
// seeds.
#include "engine/graphics/draw/HGDrawEntity.h"

#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGRegion.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDrawEntity, "HGDrawEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGRegionEntity, "HGRegionEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGRegionEntity, KSHG::HGDrawEntity);
KS_RUNTIME_CLASS(KSHG::HGDrawEntitySeed, "HGDrawEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDrawEntitySeed, KSHG::HGEntitySeed);
KS_RUNTIME_CLASS(KSHG::HGRegionEntitySeed, "HGRegionEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGRegionEntitySeed, KSHG::HGDrawEntitySeed);

namespace KSHG {

KSRF::KSRuntimeClass* HGDrawEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntity>::GetInstance();
}

bool HGDrawEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  return HGEntity::ExecuteBasicCommand(kind, reader);
}

const HGRegion& HGDrawEntity::GetRegion() const { return HGRegion::GetDefault(); }
void HGDrawEntity::Collect(HGDrawEntitySelector& selector) {
  if (collectsByMasks_) MatchDrawEntitySelectors(selector, this, GetHandle());
}
void HGDrawEntity::Draw(HGDrawContext&, uint64_t) {}

KSRF::KSRuntimeClass* HGRegionEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGRegionEntity>::GetInstance();
}

KSRF::KSRuntimeClass* HGDrawEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDrawEntitySeed>::GetInstance();
}
HGEntity* HGDrawEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDrawEntity>(system, handle, stageMask, groupMask);
}

KSRF::KSRuntimeClass* HGRegionEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGRegionEntitySeed>::GetInstance();
}
HGEntity* HGRegionEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGRegionEntity>(system, handle, stageMask, groupMask);
}

uint32_t CreateDrawEntity(HGSystem* system, uint32_t stageMask, uint32_t groupMask) {
  return HGRecordCreate<HGDrawEntitySeed>(system, {}, stageMask, groupMask);
}

uint32_t CreateRegionEntity(HGSystem* system, uint32_t stageMask, uint32_t groupMask) {
  return HGRecordCreate<HGRegionEntitySeed>(system, {}, stageMask, groupMask);
}

} // namespace KSHG
