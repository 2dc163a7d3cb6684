// This file implements the frame-pacing policies and the choice of one by
// frame-rate mode.
#include "game/render/PyrnFlipper.h"

#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSRuntime.h"

namespace NS_PYRN {

namespace {

// The present results of a paced present that missed its slot.
constexpr int32_t kPresentMissedSlot = 1;
constexpr int32_t kPresentMissedSlotDropNext = 2;

// A frame later than this many hundredths of a 60 Hz frame after the one
// before is late; after a skipped frame, the two frames together must stay
// within the second figure for the flipper to catch up.
constexpr int64_t kLateAfterOneFrame = 218;
constexpr int64_t kLateAfterTwoFrames = 420;
// A target this many blanks or more away from the counter has drifted.
constexpr int32_t kDriftLimit = 6;
// The most blanks ahead of the counter a target may be and still be waited for.
constexpr uint32_t kMaxWaitBlanks = 5;
constexpr uint32_t kBlanksPerFrame = 2;

} // namespace

void PyrnFlipper::OnFrameStats(const KSHG::HGCommandReplayStats*) {}
uint32_t PyrnFlipper::SelectPlan(uint32_t plan) { return plan; }
bool PyrnFlipper::MayDraw() { return true; }
int32_t PyrnFlipper::PresentInterval() { return 0; }
bool PyrnFlipper::NoWait() { return true; }
uint32_t PyrnFlipper::TargetVblank(uint32_t counter) { return counter; }
bool PyrnFlipper::ShouldPresent() { return true; }
bool PyrnFlipper::PresentParams(KSHG::HGPresentParameters*) { return false; }
void PyrnFlipper::OnFrameEnd(const KSHG::HGFrameEndRecord*) {}

void PyrnLateFlagFlipper::OnFrameEnd(const KSHG::HGFrameEndRecord* record) {
  if (late_) {
    late_ = false;
  } else {
    late_ = record->presentResult == kPresentMissedSlot || record->presentResult == kPresentMissedSlotDropNext;
  }
}

bool PyrnFlipper_30FPS_MH1::MayDraw() {
  HistoryEntry& current = history_[0];
  if (current.late && !history_[1].skipped) {
    current.skipped = 1;
    return false;
  }
  current.skipped = 0;
  return true;
}

uint32_t PyrnFlipper_30FPS_MH1::TargetVblank(uint32_t counter) {
  // A counter that never moves would keep the dispatcher waiting for ever.
  if (!limiter_ || limiter_->GetRefreshRate() == 0) return counter;
  const uint32_t target = history_[0].target;
  return target - counter <= kMaxWaitBlanks ? target : counter;
}

void PyrnFlipper_30FPS_MH1::OnFrameEnd(const KSHG::HGFrameEndRecord* record) {
  const int64_t now = static_cast<int64_t>(record->frameEnd);
  const uint32_t counter = record->vblankCount;
  int64_t frameTicks = static_cast<int64_t>(KSSY::KSPerformanceCounterFrequency() / 60);
  if (frameTicks <= 0) frameTicks = 1;
  // Hundredths of a 60 Hz frame since an earlier entry; a counter that went
  // back counts as no time.
  const auto hundredths = [&](const HistoryEntry& since) {
    const int64_t elapsed = now - since.time;
    return elapsed > 0 ? elapsed / frameTicks * 100 + elapsed % frameTicks * 100 / frameTicks : 0;
  };

  HistoryEntry& current = history_[0];
  current.time = now;
  uint8_t late;
  uint32_t next;
  if (!current.late) {
    late = hundredths(history_[1]) > kLateAfterOneFrame;
    next = current.target + kBlanksPerFrame;
  } else if (!current.skipped) {
    late = 1;
    next = current.target + kBlanksPerFrame;
  } else {
    late = (hundredths(history_[2]) & ~int64_t{1}) > kLateAfterTwoFrames;
    next = counter + kBlanksPerFrame;
  }
  const int32_t drift = static_cast<int32_t>(next - counter);
  if (drift <= -kDriftLimit || drift >= kDriftLimit) next = counter + kBlanksPerFrame;

  for (int32_t i = kHistory - 1; i > 0; --i)
    history_[i] = history_[i - 1];
  history_[0] = HistoryEntry{now, next, late, 0};
}

PyrnFlipper* CreatePyrnFlipper(int32_t mode, KSKR::KSAllocator* allocator, const KSGR::KSPresentSystem* limiter) {
  switch (mode) {
  case 1:
    return KSNewObject<PyrnFlipper_30FPS_MH1>(allocator, limiter);
  case 2:
    return KSNewObject<PyrnFlipper_30FPS_NoSkip>(allocator);
  case 3:
    return KSNewObject<PyrnFlipper_60FPS_NoSkip>(allocator);
  case 4:
    return KSNewObject<PyrnFlipper_60FPS>(allocator);
  case 5:
    return KSNewObject<PyrnFlipper_140FPS>(allocator);
  default:
    return KSNewObject<PyrnFlipper_30FPS>(allocator);
  }
}

} // namespace NS_PYRN
