#pragma once
// Threads for the engine: created suspended behind a start gate, so a thread
// has its id before its body runs, and named for debuggers.
#include <cstddef>
#include <cstdint>

namespace platform::os {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signaled, Timeout, Failed };

using ThreadEntry = uint32_t (*)(void* argument);

namespace detail {
extern constinit thread_local uint32_t t_threadId;
uint32_t AssignCurrentThreadId();
} // namespace detail

// Small, process-unique, never 0; stable for the thread's life.
inline uint32_t CurrentThreadId() {
  uint32_t id = detail::t_threadId;
  return id ? id : detail::AssignCurrentThreadId();
}

// Names the calling thread for the kernel (cut to 15 bytes).
void SetCurrentThreadName(const char* name);

void SleepMilliseconds(uint32_t milliseconds);
void YieldProcessor();

class Thread {
public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Creates the system thread. With `suspended` the body waits until Resume.
  // Stack sizes below the platform minimum are raised to it.
  bool Create(ThreadEntry entry, void* argument, size_t stackSize, bool suspended);
  bool IsCreated() const { return state_ != nullptr; }
  uint32_t Id() const;
  void Resume();
  // Waits for the body to return; Timeout when it has not within the limit.
  WaitResult Join(uint32_t milliseconds);
  bool HasExited() const;
  uint32_t ExitCode() const;
  // Lets the thread run on after this object is gone.
  void Detach();

  struct State;

private:
  State* state_ = nullptr;
};

} // namespace platform::os
