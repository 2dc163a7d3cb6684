#pragma once
// Draw entities: graphics entities that can be drawn. While a draw plan
// runs, each is offered to the selectors of the scenes that hold it
// (Collect), which hand it to matching collectors; the collectors later ask
// it to draw itself into a draw context (Draw). The base class has no bounds
// (the shared default region), collects nothing and draws nothing; the
// game's entities supply all three.
//
// Contract: render side only, like every entity. The two masks are fixed at
// creation: an entity with stage mask 0 draws nowhere. An entity that
// collects by its masks alone (no culling, its handle as the user value)
// says so once at creation; scenes then match it from their own contiguous
// copy of the masks without calling Collect, in the same order and with the
// same result as the Collect that the flag gives it.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSHG {

class HGDrawContext;
class HGDrawEntitySelector;
class HGRegion;

constexpr uint32_t kHGAllDrawGroups = 0xFFFFFFFFu;

class HGDrawEntity : public HGEntity {
public:
  HGDrawEntity(HGSystem* system, uint32_t handle, uint32_t stageMask = 0, uint32_t groupMask = kHGAllDrawGroups)
      : HGEntity(system, handle), stageMask_(stageMask), groupMask_(groupMask) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteBasicCommand(uint32_t kind, HGCommandBuffer& reader) override;
  virtual const HGRegion& GetRegion() const;
  virtual void Collect(HGDrawEntitySelector& selector);
  // user is the value given when the entity was pushed into the collector.
  virtual void Draw(HGDrawContext& context, uint64_t user);

  uint32_t GetDrawStageMask() const { return stageMask_; }
  uint32_t GetDrawGroupMask() const { return groupMask_; }
  bool CollectsByMasks() const { return collectsByMasks_; }

protected:
  // From the constructor only: a scene reads the flag when the entity joins
  // it. Collect must then stay the base's.
  void SetCollectsByMasks() { collectsByMasks_ = true; }

private:
  uint32_t stageMask_;
  uint32_t groupMask_;
  bool collectsByMasks_ = false;
};

// The base of the scene entities; only its runtime class differs.
class HGRegionEntity : public HGDrawEntity {
public:
  using HGDrawEntity::HGDrawEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
};

class HGDrawEntitySeed : public HGEntitySeed {
public:
  explicit HGDrawEntitySeed(uint32_t stages = 0, uint32_t groups = kHGAllDrawGroups)
      : stageMask(stages), groupMask(groups) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;

  uint32_t stageMask;
  uint32_t groupMask;
};

class HGRegionEntitySeed : public HGDrawEntitySeed {
public:
  using HGDrawEntitySeed::HGDrawEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Main thread.
uint32_t CreateDrawEntity(HGSystem* system, uint32_t stageMask = 0, uint32_t groupMask = kHGAllDrawGroups);
uint32_t CreateRegionEntity(HGSystem* system, uint32_t stageMask = 0, uint32_t groupMask = kHGAllDrawGroups);

} // namespace KSHG
