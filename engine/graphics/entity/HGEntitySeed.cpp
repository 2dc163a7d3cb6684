// This file implements the seed base, whose creation makes a plain entity.
#include "engine/graphics/entity/HGEntitySeed.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGEntitySeed, "HGEntitySeed");

namespace KSHG {

KSRF::KSRuntimeClass* HGEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGEntitySeed>::GetInstance();
}

HGEntity* HGEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGEntity>(system, handle);
}

} // namespace KSHG
