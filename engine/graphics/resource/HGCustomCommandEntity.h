#pragma once
// The base of entities that run code of their own at a fixed place in a draw
// plan: the plan's custom-command step looks the entity up by handle and
// calls Execute with its draw context and the value 0. The base does nothing;
// the game derives its own entities and seeds (the system records none).
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSHG {

class HGDrawContext;

// Contract: Execute runs on the thread that executes the plan step, after the
// frame's command replay.
class HGCustomCommandEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
  virtual void Execute(HGDrawContext* context, uint32_t value);
};

// The base of the seeds of derived custom-command entities; it keeps the
// plain entity creation of HGEntitySeed.
class HGCustomCommandEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

} // namespace KSHG
