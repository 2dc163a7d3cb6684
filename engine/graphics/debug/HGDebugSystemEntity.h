#pragma once
// The debug system entity: the main thread's way to set the debug record's
// one-shot debug values, through basic command kind 72 (kind 73 is accepted
// and does nothing). Without a debug record both kinds do nothing.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"
#include "engine/graphics/system/HGPayload.h"

namespace KSHG {

class HGEntityFactory;

// Index (0 or 1), value.
template <>
struct HGCommandPayload<kHGCommandSetDebugValue> : HGPayloadLayout<HGField<uint32_t, 4>, HGField<int32_t, 4>> {};
template <>
struct HGCommandPayload<kHGCommandDebugReserved73> : HGPayloadLayout<HGField<uint32_t, 4>, HGField<uint32_t, 4>> {};

class HGDebugSystemEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
};

class HGDebugSystemEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

uint32_t CreateDebugSystemEntity(HGEntityFactory& factory);
uint32_t CreateDebugSystemEntity(HGSystem* system);
// Main thread: records kind 72 to the debug system entity.
void RecordSetDebugValue(HGCommandBuffer& buffer, uint32_t handle, uint32_t index, int32_t value);

} // namespace KSHG
