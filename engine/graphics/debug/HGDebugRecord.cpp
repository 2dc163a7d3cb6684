// This file implements the debug record and its phase timers.
#include "engine/graphics/debug/HGDebugRecord.h"

#include "engine/graphics/debug/HGDebugItem.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/time/Clock.h"

namespace KSHG {

namespace {

constexpr const char* kSource = "HGDebugRecord";

uint64_t Now() { return static_cast<uint64_t>(platform::os::PerformanceCounter()); }

int32_t CheckedTimer(int32_t k) {
  if (k < 0 || k >= kHGPhaseTimerCount) KS_PANIC(kSource, __LINE__, "there is no phase timer %d", k);
  return k;
}

int32_t CheckedCounter(int32_t which) {
  if (which < 0 || which > 1) KS_PANIC(kSource, __LINE__, "there is no debug counter %d", which);
  return which;
}

} // namespace

void HGPhaseTimer::Start() { Start(Now()); }
void HGPhaseTimer::Stop() { Stop(Now()); }

void HGPhaseTimer::Start(uint64_t now) {
  running = true;
  start = now;
}

void HGPhaseTimer::Stop(uint64_t now) {
  running = false;
  const uint64_t elapsed = now > start ? now - start : 0;
  total += elapsed;
  ++count;
  if (elapsed > longest) longest = elapsed;
}

HGDebugRecord::HGDebugRecord(HGSystem* system) : system_(system) {
  rootGroup_ = KSNewObject<HGDebugItemGroup>(system->GetAllocator());
  if (!rootGroup_) KS_PANIC(kSource, __LINE__, "no memory for the debug item tree");
}

HGDebugRecord::~HGDebugRecord() { KSDeleteObject(rootGroup_); }

void HGDebugRecord::Flip() {
  currentFrame_ = 1 - currentFrame_;
  frames_[currentFrame_] = HGDebugFrame{};
  counters_[0][currentFrame_] = 0;
  counters_[1][currentFrame_] = 0;
}

HGPhaseTimer& HGDebugRecord::GetTimer(int32_t k) { return frames_[currentFrame_].timers[CheckedTimer(k)]; }

const HGPhaseTimer& HGDebugRecord::GetPreviousTimer(int32_t k) const {
  return frames_[1 - currentFrame_].timers[CheckedTimer(k)];
}

uint64_t& HGDebugRecord::GetCounter(int32_t which) { return counters_[CheckedCounter(which)][currentFrame_]; }

uint64_t HGDebugRecord::GetPreviousCounter(int32_t which) const {
  return counters_[CheckedCounter(which)][1 - currentFrame_];
}

int32_t HGDebugRecord::GetDebugValue(uint32_t index) const {
  if (index >= kHGDebugValueCount) KS_PANIC(kSource, __LINE__, "there is no debug value %u", index);
  return debugValues_[index];
}

void HGDebugRecord::SetDebugValue(uint32_t index, int32_t value) {
  if (index < kHGDebugValueCount) debugValues_[index] = value;
}

bool HGDebugRecord::ConsumeDebugValue(uint32_t index) {
  if (!IsDebugValueSet(index)) return false;
  debugValues_[index] = 0;
  return true;
}

} // namespace KSHG
