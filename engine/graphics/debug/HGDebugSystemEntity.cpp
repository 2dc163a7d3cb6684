// This file implements the debug system entity, its seed and its recorders.
#include "engine/graphics/debug/HGDebugSystemEntity.h"

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGDebugSystemEntity, "HGDebugSystemEntity");
KS_RUNTIME_CLASS_BASE(KSHG::HGDebugSystemEntity, KSHG::HGEntity);
KS_RUNTIME_CLASS(KSHG::HGDebugSystemEntitySeed, "HGDebugSystemEntitySeed");
KS_RUNTIME_CLASS_BASE(KSHG::HGDebugSystemEntitySeed, KSHG::HGEntitySeed);

namespace KSHG {

KSRF::KSRuntimeClass* HGDebugSystemEntity::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDebugSystemEntity>::GetInstance();
}

bool HGDebugSystemEntity::ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) {
  HGDebugRecord* record = GetSystem()->GetDebugRecord();
  switch (kind) {
  case kHGCommandSetDebugValue: {
    HGCommandPayload<kHGCommandSetDebugValue>::Values values;
    if (!record) return true;
    if (!HGCommandPayload<kHGCommandSetDebugValue>::Read(reader, values)) return false;
    record->SetDebugValue(std::get<0>(values), std::get<1>(values));
    return true;
  }
  case kHGCommandDebugReserved73: {
    HGCommandPayload<kHGCommandDebugReserved73>::Values values;
    if (!record) return true;
    return HGCommandPayload<kHGCommandDebugReserved73>::Read(reader, values);
  }
  default:
    return HGEntity::ExecuteBasicCommand(kind, reader);
  }
}

KSRF::KSRuntimeClass* HGDebugSystemEntitySeed::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<HGDebugSystemEntitySeed>::GetInstance();
}

HGEntity* HGDebugSystemEntitySeed::CreateEntity(HGSystem* system, uint32_t handle) const {
  return HGNewEntity<HGDebugSystemEntity>(system, handle);
}

uint32_t CreateDebugSystemEntity(HGSystem* system) { return HGRecordCreate<HGDebugSystemEntitySeed>(system, {}); }

uint32_t CreateDebugSystemEntity(HGEntityFactory& factory) { return CreateDebugSystemEntity(factory.GetSystem()); }

void RecordSetDebugValue(HGCommandBuffer& buffer, uint32_t handle, uint32_t index, int32_t value) {
  HGRecordCommand<kHGCommandSetDebugValue>(buffer, handle, index, value);
}

} // namespace KSHG
