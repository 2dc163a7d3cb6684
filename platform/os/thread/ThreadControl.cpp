// Implements ThreadControl: what the engine needs of threads beyond starting and joining them.
#include "platform/os/thread/ThreadControl.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform::os {

int64_t CurrentKernelThreadId() { return static_cast<int64_t>(syscall(SYS_gettid)); }

bool IsProcessMainThread() { return CurrentKernelThreadId() == static_cast<int64_t>(getpid()); }

bool SetThreadNiceness(int64_t kernelThreadId, int32_t niceness) {
  if (kernelThreadId <= 0 || niceness < -20 || niceness > 19) return false;
  // On Linux each thread has its own niceness, addressed by its kernel id.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId), niceness) == 0;
}

int32_t GetThreadNiceness(int64_t kernelThreadId) {
  if (kernelThreadId <= 0) return INT32_MIN;
  errno = 0;
  int value = getpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId));
  return value == -1 && errno != 0 ? INT32_MIN : value;
}

bool GetCurrentThreadName(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return false;
  size_t i = 0;
  for (; i + 1 < size && name[i]; ++i)
    buffer[i] = name[i];
  buffer[i] = '\0';
  return true;
}

} // namespace platform::os
