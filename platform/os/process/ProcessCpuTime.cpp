// Implements ProcessCpuTime: how much processor time the whole process has used.
#include "platform/os/process/ProcessCpuTime.h"

#include <time.h>

namespace platform::os {

uint64_t GetProcessCpuTimeNanoseconds() {
  timespec ts;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

} // namespace platform::os
