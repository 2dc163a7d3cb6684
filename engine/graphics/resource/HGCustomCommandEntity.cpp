// This file implements the custom-command entity base and its seed base.
#include "engine/graphics/resource/HGCustomCommandEntity.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGCustomCommandEntity, "HGCustomCommandEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGCustomCommandEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGCustomCommandEntitySeed, "HGCustomCommandEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGCustomCommandEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

KSRF::KSRuntimeClass* HGCustomCommandEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCustomCommandEntity>::GetInstance();
}

bool HGCustomCommandEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  return HGEntity::ExecuteBasicCommand(kind, reader);
}

void HGCustomCommandEntity::Execute(HGDrawContext*, uint32_t) {}

KSRF::KSRuntimeClass* HGCustomCommandEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGCustomCommandEntitySeed>::GetInstance();
}

} // namespace KSHG
