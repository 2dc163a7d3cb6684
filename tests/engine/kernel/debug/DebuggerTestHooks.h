#pragma once
// What the debugger tests share: the application's configuration functions,
// which a test may replace for its own scope (the engine's defaults answer
// otherwise), and a log of the texts the memory debugger delivers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/kernel/debug/KSMemoryDebugger.h"
#include "engine/kernel/debug/KSThreadDebugger.h"

namespace debugger_test {

using MemorySourceFunction = std::function<void(KSKR::KSMemoryDebuggerMemorySource*)>;

// Answers GetMemoryDebuggerMemorySource while it lives.
class ScopedMemorySource {
public:
  explicit ScopedMemorySource(MemorySourceFunction function);
  ~ScopedMemorySource();
  ScopedMemorySource(const ScopedMemorySource&) = delete;
  ScopedMemorySource& operator=(const ScopedMemorySource&) = delete;
};

// How often the configuration function was asked.
int32_t MemorySourceCalls();

using ThreadSourceFunction = std::function<KSKR::KSThreadDebuggerMemorySource()>;

// Answers GetThreadDebuggerMemorySource while it lives.
class ScopedThreadSource {
public:
  explicit ScopedThreadSource(ThreadSourceFunction function);
  ~ScopedThreadSource();
  ScopedThreadSource(const ScopedThreadSource&) = delete;
  ScopedThreadSource& operator=(const ScopedThreadSource&) = delete;
};

struct Delivered {
  std::string text;
  uint64_t first;
  uint64_t second;
};

// Installs itself as the memory debugger's callback with output enabled;
// removes itself and enables output again when it goes.
class MessageLog {
public:
  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  std::vector<Delivered> messages;
  // Runs inside the callback after the text is recorded.
  std::function<void(const char* text)> onMessage;

private:
  static void Receive(void* context, const char* text, uint64_t first, uint64_t second);
};

// The engine printf's rendering of a pointer, for expected texts.
std::string PointerText(const void* pointer);
std::string ThreadIdText(uint32_t threadId);

// Runs each test with the debuggers' process-wide state as the program
// starts with it, and puts that state back afterwards.
void ResetDebuggerState();

} // namespace debugger_test
