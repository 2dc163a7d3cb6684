#include <gtest/gtest.h>

#include <atomic>

#include "platform/os/process/Memory.h"
#include "platform/os/thread/Sync.h"
#include "platform/os/thread/Thread.h"

using namespace platform::os;

namespace {
struct Probe {
  std::atomic<uint32_t> seenId{0};
  std::atomic<bool> ran{false};
};

uint32_t RecordId(void* p) {
  auto* probe = static_cast<Probe*>(p);
  probe->seenId = CurrentThreadId();
  probe->ran = true;
  return 42;
}
} // namespace

TEST(PlatformThread, SuspendedThreadHasItsIdBeforeItRuns) {
  Probe probe;
  Thread t;
  ASSERT_TRUE(t.Create(RecordId, &probe, 0, true));
  uint32_t id = t.Id();
  EXPECT_NE(id, 0u);
  SleepMilliseconds(20);
  EXPECT_FALSE(probe.ran.load());
  EXPECT_EQ(t.Join(0), WaitResult::Timeout);
  t.Resume();
  EXPECT_EQ(t.Join(kInfinite), WaitResult::Signaled);
  EXPECT_EQ(probe.seenId.load(), id);
  EXPECT_EQ(t.ExitCode(), 42u);
  EXPECT_NE(CurrentThreadId(), id);
}

TEST(PlatformThread, DetachedThreadOutlivesItsObject) {
  Probe probe;
  {
    Thread t;
    ASSERT_TRUE(t.Create(RecordId, &probe, 16, true));
    t.Resume();
  }
  for (int i = 0; i < 1000 && !probe.ran.load(); ++i)
    SleepMilliseconds(1);
  EXPECT_TRUE(probe.ran.load());
}

namespace {
struct MutexProbe {
  RecursiveMutex* mutex;
  WaitResult unlockResult = WaitResult::Signaled;
  bool tryResult = true;
};
uint32_t ForeignUnlock(void* p) {
  auto* probe = static_cast<MutexProbe*>(p);
  probe->unlockResult = probe->mutex->Unlock();
  probe->tryResult = probe->mutex->TryLock();
  return 0;
}
} // namespace

TEST(PlatformMutex, ForeignUnlockFailsAndLeavesTheOwnerHoldingIt) {
  RecursiveMutex mutex;
  mutex.Lock();
  mutex.Lock();
  MutexProbe probe{&mutex};
  Thread t;
  ASSERT_TRUE(t.Create(ForeignUnlock, &probe, 0, false));
  t.Join(kInfinite);
  EXPECT_EQ(probe.unlockResult, WaitResult::Failed);
  EXPECT_FALSE(probe.tryResult);
  EXPECT_EQ(mutex.Unlock(), WaitResult::Signaled);
  EXPECT_TRUE(mutex.IsOwnedByCaller());
  EXPECT_EQ(mutex.Unlock(), WaitResult::Signaled);
  EXPECT_FALSE(mutex.IsOwnedByCaller());
  EXPECT_EQ(mutex.Unlock(), WaitResult::Failed);
}

TEST(PlatformEvent, AutoResetLetsOneWaitThroughPerSet) {
  Event e(false, true);
  EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(e.Wait(0), WaitResult::Timeout);
  e.Set();
  EXPECT_EQ(e.Wait(kInfinite), WaitResult::Signaled);
}

TEST(PlatformEvent, ManualResetStaysSetUntilReset) {
  Event e(true, false);
  EXPECT_EQ(e.Wait(1), WaitResult::Timeout);
  e.Set();
  EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
  e.Reset();
  EXPECT_EQ(e.Wait(0), WaitResult::Timeout);
}

TEST(PlatformSemaphore, ReleaseBeyondTheMaximumIsRefused) {
  Semaphore s(0, 2);
  EXPECT_EQ(s.Wait(0), WaitResult::Timeout);
  EXPECT_TRUE(s.Release(2));
  EXPECT_FALSE(s.Release(1));
  EXPECT_EQ(s.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(s.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(s.Wait(0), WaitResult::Timeout);
}

TEST(PlatformMemory, AlignedAllocationRules) {
  EXPECT_EQ(AlignedAllocate(16, 3), nullptr);
  EXPECT_EQ(AlignedAllocate(16, 0), nullptr);
  EXPECT_EQ(AlignedAllocate(SIZE_MAX - 8, 16), nullptr);
  void* p = AlignedAllocate(100, 256);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
  for (int i = 0; i < 100; ++i)
    static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(i);
  void* q = AlignedReallocate(p, 5000, 256);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 256, 0u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(static_cast<unsigned char*>(q)[i], i);
  EXPECT_EQ(AlignedReallocate(q, 0, 256), nullptr);
  void* r = AlignedReallocate(nullptr, 8, 16);
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(AlignedReallocate(r, SIZE_MAX - 8, 16), nullptr);
  AlignedFree(r);
}
