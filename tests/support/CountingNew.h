#pragma once
// Global operator new that counts the calling thread's allocations, for tests
// and benchmarks that promise "no heap allocation". Linked only into the
// binaries that ask for it (target morvath_counting_new): replacing the
// global operators everywhere would hide the sanitizer's own checks.
#include <cstdint>

// Allocations through the global operator new on this thread so far.
uint64_t CountedThreadAllocations();
