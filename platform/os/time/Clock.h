#pragma once
// The one clock of the process. Every counter reading, millisecond tick and
// paced or busy wait in the engine and the platform stand-ins goes through it,
// so a test can run time faster or slower than real time, or stop it and move
// it by hand. Modes:
// - real: the monotonic clock;
// - scaled: the monotonic clock times a factor, anchored where the mode was set;
// - virtual: moves only by AdvanceClock, or when WaitUntilCounter jumps to its
//   target.
// Switching modes never makes the counter go back. The counter's origin is
// not 0, so code that treats 0 as "not started" cannot mistake a reading for it.
#include <cstdint>
#include <string_view>

namespace platform::os {

enum class ClockMode : uint8_t { Real, Scaled, Virtual };

// Filled by tests directly or by the program from "Platform.Clock.*" entries.
struct ClockConfig {
  ClockMode mode = ClockMode::Real;
  double scale = 1.0; // scaled mode only; must be above 0
};

// Applies a configuration; a scale of 0 or less, or not a number, is refused
// (false) and nothing changes.
bool SetClockConfig(const ClockConfig& config);
ClockConfig GetClockConfig();

// "Platform.Clock.Mode" ("real", "scaled", "virtual") and
// "Platform.Clock.Scale" (a positive decimal). False for another key or a value
// it cannot read; the configuration is then unchanged.
bool ApplyClockSetting(std::string_view key, std::string_view value);

// Counter in nanoseconds since an origin that is not 0.
int64_t PerformanceCounter();
// Counts per second of PerformanceCounter.
int64_t PerformanceFrequency();
// Milliseconds of the counter, wrapping at 2^32 like a tick count.
uint32_t TickMilliseconds();

// Virtual mode: moves the counter forward by the given nanoseconds (a
// negative amount is ignored). In the other modes it does nothing and answers
// false.
bool AdvanceClock(int64_t nanoseconds);

// Returns once PerformanceCounter() has reached the target: sleeps until about
// a millisecond before it, then spins, so the return is late by well under a
// millisecond. In virtual mode it moves the counter to the target at once.
void WaitUntilCounter(int64_t target);

} // namespace platform::os
