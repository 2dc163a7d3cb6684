#pragma once
// How much processor time the whole process has used, so benchmarks can tell
// what an idle background thread costs.
#include <cstdint>

namespace platform::os {

// User and system time of every thread of the process, in nanoseconds; 0
// when the kernel cannot tell.
uint64_t GetProcessCpuTimeNanoseconds();

} // namespace platform::os
