// Implements KSDebuggerSwitches: the process-wide switches of the memory and thread debuggers.
#include "engine/kernel/debug/KSDebuggerSwitches.h"

#include <atomic>

namespace {

// Read from any thread that reports or configures; written rarely.
std::atomic<bool> g_memoryDebuggerEnabled{false};
std::atomic<bool> g_threadDebuggerEnabled{false};
std::atomic<bool> g_heapShared{true};

} // namespace

bool KSIsMemoryDebuggerEnabled() { return g_memoryDebuggerEnabled.load(std::memory_order_acquire); }
void KSSetMemoryDebuggerEnabled(bool enabled) { g_memoryDebuggerEnabled.store(enabled, std::memory_order_release); }

bool KSIsThreadDebuggerEnabled() { return g_threadDebuggerEnabled.load(std::memory_order_acquire); }
void KSSetThreadDebuggerEnabled(bool enabled) { g_threadDebuggerEnabled.store(enabled, std::memory_order_release); }

bool KSIsDebuggerHeapShared() { return g_heapShared.load(std::memory_order_acquire); }
void KSSetDebuggerHeapShared(bool shared) { g_heapShared.store(shared, std::memory_order_release); }
