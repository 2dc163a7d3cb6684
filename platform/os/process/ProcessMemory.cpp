// Implements ProcessMemory: how much of the process's memory is backed by physical pages.
#include "platform/os/process/ProcessMemory.h"

#include <unistd.h>

#include <cstdio>

namespace platform::os {

uint64_t GetResidentMemoryBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long long sizePages = 0, residentPages = 0;
  const int read = std::fscanf(file, "%llu %llu", &sizePages, &residentPages);
  std::fclose(file);
  if (read != 2) return 0;
  const int64_t pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? residentPages * static_cast<uint64_t>(pageSize) : 0;
}

} // namespace platform::os
