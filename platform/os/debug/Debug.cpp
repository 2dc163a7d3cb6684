// Implements Debug: the debugger output channel (stderr unless a sink is installed) and the crash exit.
#include "platform/os/debug/Debug.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::os {

namespace {
std::mutex& SinkMutex() {
  static auto* m = new std::mutex; // immortal: used by exit-time code
  return *m;
}
DebugOutputSink g_sink = nullptr;
void* g_context = nullptr;
} // namespace

void DebugOutput(const char* text) {
  if (!text) return;
  std::lock_guard lock(SinkMutex());
  if (g_sink) {
    g_sink(text, g_context);
    return;
  }
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) break;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  std::lock_guard lock(SinkMutex());
  g_sink = sink;
  g_context = context;
}

void AbortWithCoreDump() { std::abort(); }

} // namespace platform::os
