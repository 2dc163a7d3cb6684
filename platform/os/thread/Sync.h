#pragma once
// Locks and wakeups with millisecond timeouts, the shapes the engine's sync
// objects are built on. All of them sleep on the kernel's futex over one
// 32-bit word and measure timeouts on the platform clock (Clock.h), so this
// header stays free of the standard library's thread headers.
#include <cstdint>

#include "platform/os/thread/Thread.h"

namespace platform::os {

// A 32-bit word the futex sleeps on, read and written through the compiler's
// atomic builtins (which the thread sanitizer models as it does <atomic>):
// <atomic> alone would add ~36k lines to every source that takes a lock.
// Orders are the builtins' __ATOMIC_* values.
class FutexWord {
public:
  constexpr explicit FutexWord(uint32_t value = 0) : value_(value) {}
  FutexWord(const FutexWord&) = delete;
  FutexWord& operator=(const FutexWord&) = delete;

  uint32_t Load(int order = __ATOMIC_SEQ_CST) const { return __atomic_load_n(&value_, order); }
  void Store(uint32_t value, int order = __ATOMIC_SEQ_CST) { __atomic_store_n(&value_, value, order); }
  uint32_t Exchange(uint32_t value, int order = __ATOMIC_SEQ_CST) { return __atomic_exchange_n(&value_, value, order); }
  // On failure expected receives the word's value.
  bool CompareExchange(uint32_t& expected, uint32_t desired, int success = __ATOMIC_SEQ_CST,
                       int failure = __ATOMIC_SEQ_CST) {
    return __atomic_compare_exchange_n(&value_, &expected, desired, false, success, failure);
  }
  uint32_t FetchAdd(uint32_t value) { return __atomic_fetch_add(&value_, value, __ATOMIC_SEQ_CST); }
  uint32_t FetchSub(uint32_t value) { return __atomic_fetch_sub(&value_, value, __ATOMIC_SEQ_CST); }
  uint32_t FetchOr(uint32_t value) { return __atomic_fetch_or(&value_, value, __ATOMIC_SEQ_CST); }
  uint32_t FetchAnd(uint32_t value) { return __atomic_fetch_and(&value_, value, __ATOMIC_SEQ_CST); }
  uint32_t* Address() { return &value_; }

private:
  uint32_t value_;
};

// A plain futex lock: 0 free, 1 held, 2 held with sleepers.
class FutexLock {
public:
  void Lock() {
    uint32_t expected = 0;
    if (!state_.CompareExchange(expected, 1, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) LockSlow(kInfinite);
  }
  bool TryLock() {
    uint32_t expected = 0;
    return state_.CompareExchange(expected, 1, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
  }
  bool LockFor(uint32_t milliseconds) { return TryLock() || (milliseconds != 0 && LockSlow(milliseconds)); }
  void Unlock() {
    if (state_.Exchange(0, __ATOMIC_RELEASE) == 2) WakeOne();
  }

private:
  bool LockSlow(uint32_t milliseconds);
  void WakeOne();
  FutexWord state_;
};

// Re-entrant mutex that records its owner, so a foreign unlock is refused
// rather than undefined.
class RecursiveMutex {
public:
  void Lock() {
    uint32_t self = CurrentThreadId();
    if (owner_.Load(__ATOMIC_RELAXED) == self) {
      ++depth_;
      return;
    }
    mutex_.Lock();
    owner_.Store(self, __ATOMIC_RELAXED);
    depth_ = 1;
  }
  bool TryLock();
  WaitResult LockFor(uint32_t milliseconds);
  // Failed when the calling thread does not own the mutex.
  WaitResult Unlock() {
    if (owner_.Load(__ATOMIC_RELAXED) != CurrentThreadId()) return WaitResult::Failed;
    if (--depth_ == 0) {
      owner_.Store(0, __ATOMIC_RELAXED);
      mutex_.Unlock();
    }
    return WaitResult::Signaled;
  }
  bool IsOwnedByCaller() const { return owner_.Load(__ATOMIC_RELAXED) == CurrentThreadId(); }

private:
  FutexLock mutex_;
  FutexWord owner_;
  uint32_t depth_ = 0;
};

// A manual-reset event wakes every waiter and stays set; an auto-reset
// event lets exactly one wait through per Set and clears itself.
class Event {
public:
  Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), word_(initiallySet ? kSet : 0u) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set();
  void Reset();
  // A successful wait resets an auto-reset event.
  WaitResult Wait(uint32_t milliseconds);

private:
  // One word holds the state and the sleepers (counted in steps of
  // kSleeper), so Set touches nothing but the word before it wakes anyone.
  static constexpr uint32_t kSet = 1;
  static constexpr uint32_t kSleeper = 2;
  const bool manualReset_;
  FutexWord word_;
};

class Semaphore {
public:
  Semaphore(int32_t initial, int32_t maximum) : count_(static_cast<uint32_t>(initial)), maximum_(maximum) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  WaitResult Wait(uint32_t milliseconds);
  // Failed (nothing released) when the count would pass the maximum.
  bool Release(int32_t count);

private:
  FutexWord count_;
  const int32_t maximum_;
};

} // namespace platform::os
