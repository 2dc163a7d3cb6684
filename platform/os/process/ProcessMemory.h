#pragma once
// How much of the process's memory is backed by physical pages, so tests can
// check that reserved heap areas stay uncommitted until used.
#include <cstdint>

namespace platform::os {

// Resident bytes of the whole process; 0 when the kernel cannot tell.
uint64_t GetResidentMemoryBytes();

} // namespace platform::os
