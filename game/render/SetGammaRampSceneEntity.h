#pragma once
// The gamma-ramp pass: turns six gamma values (source and display gamma per
// colour channel) into a 256-entry ramp per channel and hands it to the
// device's output whenever the values change. The graphics manager records
// the values every frame; the ramp is rebuilt only after a change.
//
// Contract: render thread. A gamma that is not a positive finite number is
// taken as 2.2, so a bad value gives the identity ramp and, being stored as
// 2.2, does not count as a change again in the next frame.
#include <cstdint>

#include "engine/graphics/device/KSPresentSystem.h"
#include "game/render/PyrnDrawEntity.h"

namespace NS_PYRN {

constexpr uint32_t kPyrnCommandSetGammaValues = 0x8078;
constexpr uint32_t kGammaRampStageMask = 0x1000000;
constexpr float kDefaultGamma = 2.2f;

// Source red, green, blue, then display red, green, blue.
struct GammaValues {
  float source[3];
  float display[3];
};

// The ramp of each channel for exponent source / display: entry i is
// (i / 255) raised to it, clamped to [0, 1], scaled to 65535, rounded, with
// its low byte cleared.
void BuildGammaRamp(const GammaValues& values, KSGR::KSGammaRamp* ramp);

class SetGammaRampSceneEntity : public PyrnDrawSceneEntity {
public:
  SetGammaRampSceneEntity(KSHG::HGSystem* system, uint32_t handle, uint32_t groupMask, uint32_t environment);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;
  void Collect(KSHG::HGDrawEntitySelector& selector) override;
  void Draw(KSHG::HGDrawContext& context, uint64_t user) override;

  bool IsDirty() const { return dirty_; }
  const GammaValues& GetValues() const { return values_; }
  // Ramps handed to the device so far.
  uint32_t GetBuildCount() const { return builds_; }

private:
  bool dirty_ = true;
  GammaValues values_ = {{kDefaultGamma, kDefaultGamma, kDefaultGamma}, {kDefaultGamma, kDefaultGamma, kDefaultGamma}};
  uint32_t builds_ = 0;
};

class SetGammaRampSceneEntitySeed : public PyrnDrawSceneEntitySeed {
public:
  using PyrnDrawSceneEntitySeed::PyrnDrawSceneEntitySeed;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

// Main thread: records the six values for the entity.
void RecordSetGammaValues(KSHG::HGCommandBuffer& buffer, uint32_t handle, const GammaValues& values);

} // namespace NS_PYRN
