#pragma once
// What the engine needs of threads beyond starting and joining them: the
// kernel's view of a thread (its id, name and scheduling niceness) and which
// thread started the process.
#include <cstddef>
#include <cstdint>

namespace platform::os {

// The kernel's id of the calling thread; unlike CurrentThreadId it names the
// thread to the scheduler.
int64_t CurrentKernelThreadId();

// True on the thread that started the process.
bool IsProcessMainThread();

// Niceness runs from -20 (most favoured) to 19. Lowering a thread's priority
// always works; raising it needs privilege, and without it the call fails and
// changes nothing.
bool SetThreadNiceness(int64_t kernelThreadId, int32_t niceness);
// INT32_MIN when the thread cannot be asked.
int32_t GetThreadNiceness(int64_t kernelThreadId);

// The calling thread's name as the kernel keeps it (at most 15 bytes);
// false when it cannot be read.
bool GetCurrentThreadName(char* buffer, size_t size);

} // namespace platform::os
