#pragma once
// The frame-hook entity of the command dispatcher: the graphics system holds
// at most one installed instance, whose nine hooks the render thread asks at
// fixed points of each frame (after the replay, to choose and run the plan,
// to choose how to present and how long to wait). Every base answer is
// neutral, so an installed base instance changes nothing; the game derives
// its frame-pacing policy from this class.
#include <cstdint>

#include "engine/graphics/entity/HGEntity.h"
#include "engine/graphics/entity/HGEntitySeed.h"

namespace KSHG {

struct HGCommandReplayStats {
  uint64_t replayStart;
  uint64_t replayEnd;
  int32_t createdEntities;
  int32_t otherCommands;
};

struct HGFrameEndRecord {
  uint64_t replayStart;
  uint64_t replayEnd;
  uint64_t frameEnd;
  uint32_t vblankCount;
  uint32_t presentCount;
  // 0 when the frame was not presented through the paced path.
  int32_t presentResult;
};

// Zeroed by the dispatcher before each GetPresentParameters; its contents are
// agreed between a derived entity and the draw device.
struct HGPresentParameters {
  uint8_t bytes[40];
};
static_assert(sizeof(HGPresentParameters) == 40);

// Contract: render thread only; the hooks run in the dispatcher's critical
// path and must return quickly.
class HGCommandDispatcherCustomEntity : public HGEntity {
public:
  using HGEntity::HGEntity;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  virtual void OnCommandsReplayed(const HGCommandReplayStats* stats);
  virtual uint32_t SelectDrawPlan(uint32_t plan);
  virtual bool ShouldExecuteDrawPlan();
  virtual int32_t GetPresentInterval();
  virtual bool UsesSingleVBlankWait();
  virtual uint32_t GetTargetVBlank(uint32_t current);
  virtual bool ShouldPresent();
  // True hands the filled block to the present; false leaves it untouched.
  virtual bool GetPresentParameters(HGPresentParameters* parameters);
  virtual void OnFrameEnd(const HGFrameEndRecord* record);

  void OnFrameStats(const HGCommandReplayStats* stats) { OnCommandsReplayed(stats); }
  uint32_t SelectPlan(uint32_t plan) { return SelectDrawPlan(plan); }
  bool MayDraw() { return ShouldExecuteDrawPlan(); }
  int32_t PresentInterval() { return GetPresentInterval(); }
  bool NoWait() { return UsesSingleVBlankWait(); }
  uint32_t TargetVblank(uint32_t current) { return GetTargetVBlank(current); }
  bool PresentParams(HGPresentParameters* parameters) { return GetPresentParameters(parameters); }
};

class HGCommandDispatcherCustomEntitySeed : public HGEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override;
};

// Main thread.
uint32_t CreateCommandDispatcherCustomEntity(HGSystem* system);

} // namespace KSHG
