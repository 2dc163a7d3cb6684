// This file implements the futex lock, the recursive mutex, events and
// semaphores over the kernel's futex.
#include "platform/os/thread/Sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform/os/time/Clock.h"

namespace platform::os {

namespace {

// A wait's end on the platform clock, in its nanoseconds; kInfinite has none.
class Deadline {
public:
  explicit Deadline(uint32_t milliseconds)
      : infinite_(milliseconds == kInfinite), end_(PerformanceCounter() + int64_t(milliseconds) * 1000000) {}

  // The time left as a relative futex timeout; false once it has run out.
  bool Left(timespec* relative, timespec** timeout) const {
    *timeout = nullptr;
    if (infinite_) return true;
    const int64_t left = end_ - PerformanceCounter();
    if (left <= 0) return false;
    relative->tv_sec = static_cast<time_t>(left / 1000000000);
    relative->tv_nsec = static_cast<decltype(relative->tv_nsec)>(left % 1000000000);
    *timeout = relative;
    return true;
  }

private:
  bool infinite_;
  int64_t end_;
};

// Sleeps while the word still holds expected, until woken, interrupted or
// out of time; callers re-check their condition either way.
void FutexWait(FutexWord& word, uint32_t expected, timespec* timeout) {
  syscall(SYS_futex, word.Address(), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWake(FutexWord& word, int32_t count) {
  syscall(SYS_futex, word.Address(), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Waits until take() succeeds. announce() marks the caller as a sleeper and
// gives the word's value after that; a waker changes the word before it
// wakes, so the futex refuses to sleep on a value that is already stale.
template <class Take, class Announce, class Withdraw>
WaitResult WaitOnWord(FutexWord& word, uint32_t milliseconds, Take take, Announce announce, Withdraw withdraw) {
  if (take()) return WaitResult::Signaled;
  const Deadline deadline(milliseconds);
  for (;;) {
    timespec relative{};
    timespec* timeout = nullptr;
    if (!deadline.Left(&relative, &timeout)) return WaitResult::Timeout;
    const uint32_t seen = announce();
    FutexWait(word, seen, timeout);
    withdraw();
    if (take()) return WaitResult::Signaled;
  }
}

} // namespace

bool FutexLock::LockSlow(uint32_t milliseconds) {
  const Deadline deadline(milliseconds);
  while (state_.Exchange(2, __ATOMIC_ACQUIRE) != 0) {
    timespec relative{};
    timespec* timeout = nullptr;
    if (!deadline.Left(&relative, &timeout)) return false;
    FutexWait(state_, 2u, timeout);
  }
  return true;
}

void FutexLock::WakeOne() { FutexWake(state_, 1); }

bool RecursiveMutex::TryLock() {
  uint32_t self = CurrentThreadId();
  if (owner_.Load(__ATOMIC_RELAXED) == self) {
    ++depth_;
    return true;
  }
  if (!mutex_.TryLock()) return false;
  owner_.Store(self, __ATOMIC_RELAXED);
  depth_ = 1;
  return true;
}

WaitResult RecursiveMutex::LockFor(uint32_t milliseconds) {
  if (milliseconds == kInfinite) {
    Lock();
    return WaitResult::Signaled;
  }
  uint32_t self = CurrentThreadId();
  if (owner_.Load(__ATOMIC_RELAXED) == self) {
    ++depth_;
    return WaitResult::Signaled;
  }
  if (!mutex_.LockFor(milliseconds)) return WaitResult::Timeout;
  owner_.Store(self, __ATOMIC_RELAXED);
  depth_ = 1;
  return WaitResult::Signaled;
}

// The word is the last thing of the event touched before the wake: a woken
// waiter may destroy the event at once, and a wake on a freed word only
// costs someone a spurious wake-up, which every futex user tolerates.
void Event::Set() {
  const int32_t wakeCount = manualReset_ ? INT_MAX : 1;
  const uint32_t before = word_.FetchOr(kSet);
  if (before >= kSleeper) FutexWake(word_, wakeCount);
}

void Event::Reset() { word_.FetchAnd(~kSet); }

WaitResult Event::Wait(uint32_t milliseconds) {
  auto take = [this] {
    uint32_t word = word_.Load(__ATOMIC_ACQUIRE);
    if (manualReset_) return (word & kSet) != 0;
    while (word & kSet)
      if (word_.CompareExchange(word, word & ~kSet, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return true;
    return false;
  };
  return WaitOnWord(
      word_, milliseconds, take,
      [this] {
        const uint32_t word = word_.FetchAdd(kSleeper) + kSleeper;
        // Already set: a value no Set leaves behind, so the futex does not sleep.
        return (word & kSet) ? ~0u : word;
      },
      [this] { word_.FetchSub(kSleeper); });
}

// Every release wakes: nothing counts the sleepers, so Release touches the
// count alone and a woken waiter may destroy the semaphore at once.
WaitResult Semaphore::Wait(uint32_t milliseconds) {
  auto take = [this] {
    uint32_t count = count_.Load(__ATOMIC_RELAXED);
    while (count > 0)
      if (count_.CompareExchange(count, count - 1, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return true;
    return false;
  };
  return WaitOnWord(
      count_, milliseconds, take, [] { return 0u; }, [] {});
}

bool Semaphore::Release(int32_t count) {
  uint32_t current = count_.Load(__ATOMIC_RELAXED);
  do {
    if (count <= 0 || count > maximum_ - static_cast<int32_t>(current)) return false;
  } while (
      !count_.CompareExchange(current, current + static_cast<uint32_t>(count), __ATOMIC_RELEASE, __ATOMIC_RELAXED));
  FutexWake(count_, count);
  return true;
}

} // namespace platform::os
