#include "tests/engine/kernel/debug/DebuggerTestHooks.h"

#include "engine/kernel/debug/KSDebugHeap.h"
#include "engine/kernel/debug/KSDebuggerSwitches.h"
#include "engine/runtime/text/KSFormat.h"

namespace {
debugger_test::MemorySourceFunction g_memorySource;
debugger_test::ThreadSourceFunction g_threadSource;
int32_t g_memorySourceCalls = 0;
} // namespace

// The test binary is the application: it answers the configuration call.
KSKR::KSMemoryDebuggerMemorySource* GetMemoryDebuggerMemorySource(KSKR::KSMemoryDebuggerMemorySource* source) {
  ++g_memorySourceCalls;
  if (!g_memorySource) return KSDefaultMemoryDebuggerMemorySource(source);
  g_memorySource(source);
  return source;
}

KSKR::KSThreadDebuggerMemorySource GetThreadDebuggerMemorySource() {
  return g_threadSource ? g_threadSource() : KSDefaultThreadDebuggerMemorySource();
}

namespace debugger_test {

ScopedMemorySource::ScopedMemorySource(MemorySourceFunction function) { g_memorySource = std::move(function); }
ScopedMemorySource::~ScopedMemorySource() { g_memorySource = nullptr; }

int32_t MemorySourceCalls() { return g_memorySourceCalls; }

ScopedThreadSource::ScopedThreadSource(ThreadSourceFunction function) { g_threadSource = std::move(function); }
ScopedThreadSource::~ScopedThreadSource() { g_threadSource = nullptr; }

MessageLog::MessageLog() {
  KSSetMemoryDebuggerOutputEnabled(true);
  KSSetMemoryDebuggerMessageCallback(&MessageLog::Receive, this);
}

MessageLog::~MessageLog() {
  KSSetMemoryDebuggerMessageCallback(nullptr, nullptr);
  KSSetMemoryDebuggerOutputEnabled(true);
}

void MessageLog::Receive(void* context, const char* text, uint64_t first, uint64_t second) {
  MessageLog* log = static_cast<MessageLog*>(context);
  log->messages.push_back({text, first, second});
  if (log->onMessage) log->onMessage(text);
}

std::string PointerText(const void* pointer) {
  char text[64];
  KSSNPrintf(text, sizeof text, "%p", pointer);
  return text;
}

std::string ThreadIdText(uint32_t threadId) {
  return PointerText(reinterpret_cast<const void*>(static_cast<uintptr_t>(threadId)));
}

void ResetDebuggerState() {
  KSDestroyThreadDebugger();
  KSDestroyMemoryDebugger();
  while (KSIsMemoryDebuggerHeapConfigured())
    KSReleaseMemoryDebuggerHeap();
  g_memorySource = nullptr;
  g_threadSource = nullptr;
  KSSetMemoryDebuggerMessageCallback(nullptr, nullptr);
  KSSetMemoryDebuggerOutputEnabled(true);
  KSSetMemoryDebuggerEnabled(false);
  KSSetThreadDebuggerEnabled(false);
  KSSetDebuggerHeapShared(true);
  KSGetMemoryDebuggerHeap()->SetAllocationsOn();
}

} // namespace debugger_test
