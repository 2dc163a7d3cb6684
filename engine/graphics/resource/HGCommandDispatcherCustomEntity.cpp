// This file implements the neutral frame hooks and their seed.
#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGCommandDispatcherCustomEntity, "HGCommandDispatcherCustomEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGCommandDispatcherCustomEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGCommandDispatcherCustomEntitySeed, "HGCommandDispatcherCustomEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGCommandDispatcherCustomEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

KSRF::KSRuntimeClass* HGCommandDispatcherCustomEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCommandDispatcherCustomEntity>::GetInstance();
}

void HGCommandDispatcherCustomEntity::OnCommandsReplayed(const HGCommandReplayStats*) {}
uint32_t HGCommandDispatcherCustomEntity::SelectDrawPlan(uint32_t plan) { return plan; }
bool HGCommandDispatcherCustomEntity::ShouldExecuteDrawPlan() { return true; }
int32_t HGCommandDispatcherCustomEntity::GetPresentInterval() { return 0; }
bool HGCommandDispatcherCustomEntity::UsesSingleVBlankWait() { return true; }
uint32_t HGCommandDispatcherCustomEntity::GetTargetVBlank(uint32_t current) { return current; }
bool HGCommandDispatcherCustomEntity::ShouldPresent() { return true; }
bool HGCommandDispatcherCustomEntity::GetPresentParameters(HGPresentParameters*) { return false; }
void HGCommandDispatcherCustomEntity::OnFrameEnd(const HGFrameEndRecord*) {}

KSRF::KSRuntimeClass* HGCommandDispatcherCustomEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCommandDispatcherCustomEntitySeed>::GetInstance();
}

HGEntity* HGCommandDispatcherCustomEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGCommandDispatcherCustomEntity>(system, handle);
}

uint32_t CreateCommandDispatcherCustomEntity(HGSystem* system) {
  return HGRecordCreate<HGCommandDispatcherCustomEntitySeed>(system, {});
}

} // namespace KSHG
