#pragma once
// Locks and wakeups with millisecond timeouts, the shapes the engine's sync
// objects are built on.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/thread/Thread.h"

namespace platform::os {

// A plain futex lock: 0 free, 1 held, 2 held with sleepers.
class FutexLock {
public:
  void Lock() {
    uint32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      LockSlow(kInfinite);
  }
  bool TryLock() {
    uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  bool LockFor(uint32_t milliseconds) { return TryLock() || (milliseconds != 0 && LockSlow(milliseconds)); }
  void Unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) WakeOne();
  }

private:
  bool LockSlow(uint32_t milliseconds);
  void WakeOne();
  std::atomic<uint32_t> state_{0};
};

// Re-entrant mutex that records its owner, so a foreign unlock is refused
// rather than undefined.
class RecursiveMutex {
public:
  void Lock() {
    uint32_t self = CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.Lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  bool TryLock();
  WaitResult LockFor(uint32_t milliseconds);
  // Failed when the calling thread does not own the mutex.
  WaitResult Unlock() {
    if (owner_.load(std::memory_order_relaxed) != CurrentThreadId()) return WaitResult::Failed;
    if (--depth_ == 0) {
      owner_.store(0, std::memory_order_relaxed);
      mutex_.Unlock();
    }
    return WaitResult::Signaled;
  }
  bool IsOwnedByCaller() const { return owner_.load(std::memory_order_relaxed) == CurrentThreadId(); }

private:
  FutexLock mutex_;
  std::atomic<uint32_t> owner_{0};
  uint32_t depth_ = 0;
};

class Event {
public:
  Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}
  void Set();
  void Reset();
  // A successful wait resets an auto-reset event.
  WaitResult Wait(uint32_t milliseconds);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const bool manualReset_;
  bool set_;
};

class Semaphore {
public:
  Semaphore(int32_t initial, int32_t maximum) : count_(initial), maximum_(maximum) {}
  WaitResult Wait(uint32_t milliseconds);
  // Failed (nothing released) when the count would pass the maximum.
  bool Release(int32_t count);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int32_t count_;
  const int32_t maximum_;
};

} // namespace platform::os
