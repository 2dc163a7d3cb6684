// Implements Clock, declared in Clock.h.
#include "platform/os/Clock.h"

#include <time.h>

namespace platform::os {

int64_t PerformanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000; }

} // namespace platform::os
