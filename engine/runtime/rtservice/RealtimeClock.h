#pragma once
// Where the real-time service takes its time from: a counter, its ticks per
// second, and a sleep that new work can cut short. Dispatchers ask nothing
// else of the machine, so a clock that a test steps by hand makes every pass
// happen at a known time.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"

namespace KSSYD {

class RealtimeClock {
public:
  RealtimeClock() = default;
  RealtimeClock(const RealtimeClock&) = delete;
  RealtimeClock& operator=(const RealtimeClock&) = delete;
  virtual ~RealtimeClock() = default;

  virtual int64_t GetCounter() = 0;
  // Ticks per second; always above 0.
  virtual int64_t GetFrequency() = 0;
  // Called by a dispatcher thread between passes: waits until the counter
  // reaches the value given, or less once Wake is called with the same
  // signal; a Wake that comes first cuts the next sleep short.
  virtual void SleepUntil(int64_t counter, KSKR::KSPlainSingleSignal& wake) = 0;
  virtual void Wake(KSKR::KSPlainSingleSignal& wake) = 0;

  // The performance counter and a wait on the signal in whole milliseconds,
  // rounded up so that a sleep never ends before its time; lives as long as
  // the process.
  static RealtimeClock* GetSystemClock();
};

} // namespace KSSYD
