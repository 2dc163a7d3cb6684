#pragma once
#include <cstdint>

namespace platform::os {

// Monotonic high-resolution counter.
int64_t PerformanceCounter();
// Counts per second of PerformanceCounter.
int64_t PerformanceFrequency();

} // namespace platform::os
