#pragma once
// The game's frame pacing on the render thread: the dispatcher's frame-hook
// entity, which holds the frame-rate mode the graphics manager sends every
// frame, sets the draw device's frame limiter to the mode's rate and hands
// the nine frame hooks to the mode's pacing policy (PyrnFlipper.h). Modes
// 0, 1, 4 and 5 keep it installed in the graphics system; modes 2 and 3
// (and any unknown mode) uninstall it, so the dispatcher presents every
// frame at once. The limiter is only touched in full-screen display.
//
// Builds on the engine's frame-hook entity and the PC option record.
#include <cstdint>

#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"

namespace KSHG {
class HGCommandBuffer;
}

namespace KSGR {
class KSPresentSystem;
}

namespace NS_PYRN {

class PyrnFlipper;

// The custom command that carries the frame-rate mode.
constexpr uint32_t kPyrnCommandFrameRateMode = 0x8001;
constexpr int32_t kPyrnDefaultFrameRateMode = 4;

// Contract: render thread only (replay and the dispatcher's hooks).
class PyrnCommandDispatcherCustomEntity : public KSHG::HGCommandDispatcherCustomEntity {
public:
  // Starts in mode 4 and applies it at once.
  PyrnCommandDispatcherCustomEntity(KSHG::HGSystem* system, uint32_t handle);
  ~PyrnCommandDispatcherCustomEntity() override;
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  // Takes 0x8001; other custom kinds go to the base.
  bool ExecuteCustomCommand(uint32_t kind, KSHG::HGCommandBuffer& reader) override;

  void OnCommandsReplayed(const KSHG::HGCommandReplayStats* stats) override;
  uint32_t SelectDrawPlan(uint32_t plan) override;
  bool ShouldExecuteDrawPlan() override;
  int32_t GetPresentInterval() override;
  bool UsesSingleVBlankWait() override;
  uint32_t GetTargetVBlank(uint32_t current) override;
  bool ShouldPresent() override;
  bool GetPresentParameters(KSHG::HGPresentParameters* parameters) override;
  void OnFrameEnd(const KSHG::HGFrameEndRecord* record) override;

  // Stores and applies a mode that differs from the current one.
  void SetFrameRateMode(int32_t mode);
  int32_t GetFrameRateMode() const { return mode_; }
  bool IsInstalled() const;
  PyrnFlipper* GetFlipper() const { return flipper_; }
  // Replaces the policy with one made on the system's allocator (null for
  // none); the entity owns it from then on until the next mode change.
  void AdoptFlipper(PyrnFlipper* flipper);

private:
  void ApplyFrameRateMode();
  // The draw device's limiter, or null when the system has no device or the
  // limiter serves another device.
  KSGR::KSPresentSystem* GetLimiter() const;

  int32_t mode_ = kPyrnDefaultFrameRateMode;
  PyrnFlipper* flipper_ = nullptr;
};

class PyrnCommandDispatcherCustomEntitySeed : public KSHG::HGCommandDispatcherCustomEntitySeed {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override;
};

// Main thread: records the entity's creation and returns its handle.
uint32_t CreatePyrnCommandDispatcherCustomEntity(KSHG::HGSystem* system);
// Main thread: records command 0x8001 with the mode for the entity.
void RecordFrameRateMode(KSHG::HGCommandBuffer& buffer, uint32_t handle, int32_t mode);

} // namespace NS_PYRN
