// Implements RealtimeClock: where the real-time service takes its time from.
#include "engine/runtime/rtservice/RealtimeClock.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/runtime/KSRuntime.h"
#include "platform/os/time/Clock.h"

namespace KSSYD {

namespace {

class SystemClock final : public RealtimeClock {
public:
  int64_t GetCounter() override { return platform::os::PerformanceCounter(); }
  int64_t GetFrequency() override { return KSSY::KSGetPerformanceFrequency(); }
  void SleepUntil(int64_t counter, KSKR::KSPlainSingleSignal& wake) override {
    const int64_t ticks = counter - GetCounter();
    if (ticks <= 0) return;
    const int64_t frequency = GetFrequency();
    // Whole milliseconds, rounded up, without overflow for any wait.
    const int64_t milliseconds = ticks / frequency * 1000 + ((ticks % frequency) * 1000 + frequency - 1) / frequency;
    const int64_t microseconds = std::min<int64_t>(milliseconds, INT32_MAX / 1000) * 1000;
    wake.Lock(static_cast<int32_t>(microseconds));
  }
  void Wake(KSKR::KSPlainSingleSignal& wake) override { wake.Signal(); }
};

} // namespace

RealtimeClock* RealtimeClock::GetSystemClock() {
  // Never destroyed: dispatcher threads may still ask it during exit.
  alignas(SystemClock) static unsigned char storage[sizeof(SystemClock)];
  static RealtimeClock* const clock = new (storage) SystemClock();
  return clock;
}

} // namespace KSSYD
