// Implements Sync: locks and wakeups with millisecond timeouts, the shapes the engine's sync objects are built on.
#include "platform/os/Sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform::os {

namespace {
int64_t NowNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

bool FutexLock::LockSlow(uint32_t milliseconds) {
  int64_t deadline = milliseconds == kInfinite ? 0 : NowNanoseconds() + int64_t(milliseconds) * 1000000;
  while (state_.exchange(2, std::memory_order_acquire) != 0) {
    timespec relative{};
    timespec* timeout = nullptr;
    if (milliseconds != kInfinite) {
      int64_t left = deadline - NowNanoseconds();
      if (left <= 0) return false;
      relative.tv_sec = static_cast<time_t>(left / 1000000000);
      relative.tv_nsec = static_cast<decltype(relative.tv_nsec)>(left % 1000000000);
      timeout = &relative;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, 2u, timeout, nullptr, 0);
  }
  return true;
}

void FutexLock::WakeOne() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool RecursiveMutex::TryLock() {
  uint32_t self = CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return true;
  }
  if (!mutex_.TryLock()) return false;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

WaitResult RecursiveMutex::LockFor(uint32_t milliseconds) {
  if (milliseconds == kInfinite) {
    Lock();
    return WaitResult::Signaled;
  }
  uint32_t self = CurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return WaitResult::Signaled;
  }
  if (!mutex_.LockFor(milliseconds)) return WaitResult::Timeout;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return WaitResult::Signaled;
}

// Notifies under the lock: a woken waiter may destroy the event as soon as
// the lock is free.
void Event::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  if (manualReset_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

WaitResult Event::Wait(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return set_; };
  if (milliseconds == kInfinite)
    cv_.wait(lock, ready);
  else if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
    return WaitResult::Timeout;
  if (!manualReset_) set_ = false;
  return WaitResult::Signaled;
}

WaitResult Semaphore::Wait(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return count_ > 0; };
  if (milliseconds == kInfinite)
    cv_.wait(lock, ready);
  else if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
    return WaitResult::Timeout;
  --count_;
  return WaitResult::Signaled;
}

bool Semaphore::Release(int32_t count) {
  std::lock_guard lock(mutex_);
  if (count <= 0 || count > maximum_ - count_) return false;
  count_ += count;
  if (count == 1)
    cv_.notify_one();
  else
    cv_.notify_all();
  return true;
}

} // namespace platform::os
