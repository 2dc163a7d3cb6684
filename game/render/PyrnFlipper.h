#pragma once
// The frame-pacing policies the game's dispatcher entity hands the render
// thread's frame hooks to: one class per frame-rate mode. Each answers the
// same nine questions as the engine's frame-hook entity, with the same
// neutral defaults, so a policy overrides only what its pacing changes.
//
// Render thread only, like the entity that owns the policy.
#include <cstdint>

#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSGR {
class KSPresentSystem;
}

namespace NS_PYRN {

class PyrnFlipper {
public:
  PyrnFlipper() = default;
  PyrnFlipper(const PyrnFlipper&) = delete;
  PyrnFlipper& operator=(const PyrnFlipper&) = delete;
  virtual ~PyrnFlipper() = default;

  virtual void OnFrameStats(const KSHG::HGCommandReplayStats* stats);
  virtual uint32_t SelectPlan(uint32_t plan);
  virtual bool MayDraw();
  virtual int32_t PresentInterval();
  virtual bool NoWait();
  virtual uint32_t TargetVblank(uint32_t counter);
  virtual bool ShouldPresent();
  virtual bool PresentParams(KSHG::HGPresentParameters* parameters);
  virtual void OnFrameEnd(const KSHG::HGFrameEndRecord* record);
};

// Hands the pacing to the device's paced present and leaves out the frame
// after one that missed its slot (that frame is still presented).
class PyrnLateFlagFlipper : public PyrnFlipper {
public:
  bool MayDraw() override { return !late_; }
  int32_t PresentInterval() override { return 1; }
  void OnFrameEnd(const KSHG::HGFrameEndRecord* record) override;
  bool IsLate() const { return late_; }

private:
  bool late_ = false;
};

class PyrnFlipper_30FPS : public PyrnLateFlagFlipper {};
class PyrnFlipper_60FPS : public PyrnLateFlagFlipper {};
class PyrnFlipper_140FPS : public PyrnLateFlagFlipper {};
class PyrnFlipper_30FPS_NoSkip : public PyrnFlipper {};
class PyrnFlipper_60FPS_NoSkip : public PyrnFlipper {};

// 30 frames per second against the 60 Hz virtual vertical blank: the
// dispatcher waits for a target two blanks after the last, a frame that came
// more than 2.18 blank times after the one before counts as late, and a late
// frame makes the next one go undrawn, never two in a row.
class PyrnFlipper_30FPS_MH1 : public PyrnFlipper {
public:
  struct HistoryEntry {
    int64_t time = 0;
    uint32_t target = 0;
    uint8_t late = 0;
    uint8_t skipped = 0;
  };
  static constexpr int32_t kHistory = 4;

  // The limiter whose counter the targets count; none, or one running at
  // rate 0, means no target is ever waited for, since its counter stands.
  explicit PyrnFlipper_30FPS_MH1(const KSGR::KSPresentSystem* limiter) : limiter_(limiter) {}

  bool MayDraw() override;
  bool NoWait() override { return false; }
  uint32_t TargetVblank(uint32_t counter) override;
  void OnFrameEnd(const KSHG::HGFrameEndRecord* record) override;

  // 0 is the current frame's entry, 3 the oldest.
  const HistoryEntry& GetHistory(int32_t index) const { return history_[index]; }

private:
  const KSGR::KSPresentSystem* limiter_;
  HistoryEntry history_[kHistory];
};

// The policy of a frame-rate mode; a mode outside 1 to 5 gets mode 0's. Made
// on the allocator; null when it is out of memory.
PyrnFlipper* CreatePyrnFlipper(int32_t mode, KSKR::KSAllocator* allocator, const KSGR::KSPresentSystem* limiter);

} // namespace NS_PYRN
