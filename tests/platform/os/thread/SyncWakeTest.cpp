// Tests of the futex-based events and semaphores across threads: no wake-up
// is lost, each kind lets the right number of waiters through, timeouts last
// at least as long as asked, and an object may be freed by the waiter it woke.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/os/thread/Sync.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"

using namespace platform::os;

namespace {

constexpr uint32_t kJoinLimit = 10000;

// Waiters that block on one object and count how many got through.
template <class Object> struct Waiters {
  Object* object = nullptr;
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> through{0};
  std::vector<std::unique_ptr<Thread>> threads;

  static uint32_t Body(void* argument) {
    auto* self = static_cast<Waiters*>(argument);
    self->started.fetch_add(1);
    const WaitResult result = self->object->Wait(kInfinite);
    self->through.fetch_add(result == WaitResult::Signaled ? 1 : 0);
    return 0;
  }

  void Start(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      threads.push_back(std::make_unique<Thread>());
      ASSERT_TRUE(threads.back()->Create(&Body, this, 0, false));
    }
    while (started.load() < count)
      YieldProcessor();
  }

  // Waits (bounded) until at least count waiters got through.
  bool AwaitThrough(int32_t count) {
    const int64_t end = PerformanceCounter() + int64_t(kJoinLimit) * 1000000;
    while (through.load() < count && PerformanceCounter() < end)
      SleepMilliseconds(1);
    return through.load() >= count;
  }

  void JoinAll() {
    for (auto& thread : threads)
      EXPECT_EQ(thread->Join(kJoinLimit), WaitResult::Signaled);
  }
};

TEST(PlatformEventWake, ManualResetSetReleasesEverySleeper) {
  Event event(true, false);
  Waiters<Event> waiters;
  waiters.object = &event;
  waiters.Start(4);
  SleepMilliseconds(5);
  event.Set();
  EXPECT_TRUE(waiters.AwaitThrough(4));
  waiters.JoinAll();
  EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
}

TEST(PlatformEventWake, AutoResetSetReleasesOneSleeperAtATime) {
  Event event(false, false);
  Waiters<Event> waiters;
  waiters.object = &event;
  waiters.Start(3);
  for (int32_t set = 1; set <= 3; ++set) {
    event.Set();
    ASSERT_TRUE(waiters.AwaitThrough(set));
    SleepMilliseconds(5);
    EXPECT_EQ(waiters.through.load(), set);
  }
  waiters.JoinAll();
  EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST(PlatformSemaphoreWake, ReleaseLetsThatManySleepersThrough) {
  Semaphore semaphore(0, 8);
  Waiters<Semaphore> waiters;
  waiters.object = &semaphore;
  waiters.Start(3);
  SleepMilliseconds(5);
  ASSERT_TRUE(semaphore.Release(2));
  ASSERT_TRUE(waiters.AwaitThrough(2));
  SleepMilliseconds(5);
  EXPECT_EQ(waiters.through.load(), 2);
  ASSERT_TRUE(semaphore.Release(1));
  EXPECT_TRUE(waiters.AwaitThrough(3));
  waiters.JoinAll();
  EXPECT_EQ(semaphore.Wait(0), WaitResult::Timeout);
}

TEST(PlatformSyncWake, TimedWaitsLastAtLeastTheirTimeout) {
  Event event(false, false);
  Semaphore semaphore(0, 1);
  FutexLock lock;
  lock.Lock();
  struct Case {
    const char* what;
    bool (*timesOut)(Event&, Semaphore&, FutexLock&);
  };
  const Case cases[] = {
      {"event", [](Event& e, Semaphore&, FutexLock&) { return e.Wait(20) == WaitResult::Timeout; }},
      {"semaphore", [](Event&, Semaphore& s, FutexLock&) { return s.Wait(20) == WaitResult::Timeout; }},
      {"lock", [](Event&, Semaphore&, FutexLock& l) { return !l.LockFor(20); }},
  };
  for (const Case& c : cases) {
    const int64_t start = PerformanceCounter();
    EXPECT_TRUE(c.timesOut(event, semaphore, lock)) << c.what;
    EXPECT_GE(PerformanceCounter() - start, int64_t(20) * 1000000) << c.what;
  }
  lock.Unlock();
}

// The waiter frees the event as soon as its wait returns, while the setter
// may still be inside Set: under the address sanitizer any touch of the
// event after the wake-up is reported.
TEST(PlatformEventWake, TheWokenWaiterMayFreeTheEvent) {
  struct Shared {
    Event* event;
    std::atomic<bool> waiting{false};
  };
  for (int round = 0; round < 200; ++round) {
    Shared shared{new Event(round % 2 == 0, false)};
    Thread waiter;
    ASSERT_TRUE(waiter.Create(
        [](void* argument) -> uint32_t {
          auto* s = static_cast<Shared*>(argument);
          s->waiting.store(true);
          const bool signaled = s->event->Wait(kInfinite) == WaitResult::Signaled;
          delete s->event;
          return signaled ? 1 : 0;
        },
        &shared, 0, false));
    while (!shared.waiting.load())
      YieldProcessor();
    shared.event->Set();
    ASSERT_EQ(waiter.Join(kJoinLimit), WaitResult::Signaled);
    EXPECT_EQ(waiter.ExitCode(), 1u);
  }
}

} // namespace
