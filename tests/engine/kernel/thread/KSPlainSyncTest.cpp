#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/kernel/thread/KSPlainSync.h"
#include "tests/support/ScopedPanicMode.h"

using namespace KSKR;

namespace {
// Runs f on another thread and returns its result.
template <class F> auto OnOtherThread(F f) {
  decltype(f()) result{};
  std::thread t([&] { result = f(); });
  t.join();
  return result;
}
} // namespace

TEST(KSPlainLightMutex, OnlyAnUnlimitedWaitIsLegal) {
  KSUT::KSLifecycleAdapter<KSPlainLightMutex> m;
  EXPECT_EQ(PanicMessageOf([&] { m.Lock(0); }), "Illegal timeout value");
  EXPECT_EQ(PanicMessageOf([&] { m.Lock(1000); }), "Illegal timeout value");
  EXPECT_EQ(m.Lock(KS_INFINITE), 0);
  EXPECT_EQ(m.Lock(KS_INFINITE), 0); // re-entrant for its owner
  EXPECT_EQ(OnOtherThread([&] { return m.TryLock(); }), KS_SYNC_BUSY);
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_EQ(OnOtherThread([&] { return m.TryLock() == 0 && m.Unlock() == 0; }), true);
}

TEST(KSPlainMutex, TimedAndTriedLocksWhileOwnedElsewhere) {
  KSPlainMutex m;
  ASSERT_EQ(m.Initialize(), 0);
  ASSERT_EQ(m.Lock(KS_INFINITE), 0);
  EXPECT_EQ(OnOtherThread([&] { return m.Lock(0); }), KS_SYNC_TIMEOUT);
  EXPECT_EQ(OnOtherThread([&] { return m.TryLock(); }), KS_SYNC_BUSY);
  EXPECT_EQ(OnOtherThread([&] { return m.Unlock(); }), KS_SYNC_ERROR);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OnOtherThread([&] { return m.Lock(999); }), KS_SYNC_TIMEOUT); // a poll
  EXPECT_EQ(OnOtherThread([&] { return m.Lock(30000); }), KS_SYNC_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
  EXPECT_EQ(m.Unlock(), 0);
}

TEST(KSSyncObjects, UsingAnObjectThatWasNeverCreatedStops) {
  KSPlainMutex mutex;
  KSPlainConditionSignal condition;
  KSPlainSingleSignal single;
  KSPlainSemaphore semaphore(0, 1);
  KSPlainReadWriteLock rw;
  EXPECT_EQ(PanicMessageOf([&] { mutex.Lock(KS_INFINITE); }), "Sync object not created");
  EXPECT_EQ(PanicMessageOf([&] { mutex.Unlock(); }), "Sync object not created");
  EXPECT_EQ(PanicMessageOf([&] { condition.Set(true); }), "Sync object not created");
  EXPECT_EQ(PanicMessageOf([&] { single.Signal(); }), "Sync object not created");
  EXPECT_EQ(PanicMessageOf([&] { semaphore.Release(1); }), "Sync object not created");
  EXPECT_EQ(PanicMessageOf([&] { rw.LockRead(KS_INFINITE); }), "Sync object isn't created");
  EXPECT_EQ(PanicMessageOf([&] { rw.UnlockWrite(); }), "Sync object isn't created");
}

TEST(KSSyncObjects, ZeroTimeoutIsIllegalForSignalsSemaphoresAndReadWriteLocks) {
  KSUT::KSLifecycleAdapter<KSPlainConditionSignal> condition;
  KSUT::KSLifecycleAdapter<KSPlainSingleSignal> single;
  KSPlainSemaphore semaphore(1, 1);
  semaphore.Initialize();
  KSUT::KSLifecycleAdapter<KSPlainReadWriteLock> rw;
  EXPECT_EQ(PanicMessageOf([&] { condition.Lock(0); }), "Illigual timeout value");
  EXPECT_EQ(PanicMessageOf([&] { single.Lock(0); }), "Illigual timeout value");
  EXPECT_EQ(PanicMessageOf([&] { semaphore.Lock(0); }), "Illigual timeout value");
  EXPECT_EQ(PanicMessageOf([&] { rw.LockWrite(0); }), "Illigual timeout value");
  EXPECT_EQ(PanicMessageOf([&] { rw.LockRead(0); }), "Illigual timeout value");
}

TEST(KSPlainSemaphore, CountsAndParameterChecks) {
  struct Case {
    int32_t initial, maximum;
    bool valid;
  } cases[] = {{0, 1, true}, {1, 1, true}, {-1, 1, false}, {0, 0, false}, {2, 1, false}};
  for (const Case& c : cases) {
    std::string message = PanicMessageOf([&] { KSPlainSemaphore s(c.initial, c.maximum); });
    EXPECT_EQ(message, c.valid ? "" : "invalid parameter") << c.initial << "," << c.maximum;
  }
  KSPlainSemaphore s(0, 1);
  ASSERT_EQ(s.Initialize(), 0);
  EXPECT_EQ(s.TryLock(), KS_SYNC_BUSY);
  EXPECT_EQ(s.Unlock(), 0);
  EXPECT_EQ(s.Release(1), KS_SYNC_ERROR); // past the maximum
  EXPECT_EQ(s.TryLock(), 0);
  EXPECT_EQ(s.Lock(999), KS_SYNC_TIMEOUT);
}

TEST(KSPlainSingleSignal, EachSignalLetsOneWaiterThrough) {
  KSPlainSingleSignal s(true);
  ASSERT_EQ(s.Initialize(), 0);
  EXPECT_EQ(s.Lock(KS_INFINITE), 0);
  EXPECT_EQ(s.Lock(1000), KS_SYNC_TIMEOUT);
  s.Signal();
  EXPECT_EQ(OnOtherThread([&] { return s.Wait(KS_INFINITE); }), 0);
  EXPECT_EQ(s.TryLock(), KS_SYNC_BUSY);
}

TEST(KSPlainConditionSignal, SetLetsEveryWaiterThroughUntilReset) {
  KSUT::KSLifecycleAdapter<KSPlainConditionSignal> c;
  EXPECT_EQ(c.TryLock(), KS_SYNC_BUSY);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (c.Lock(KS_INFINITE) == 0) ++passed;
    });
  c.Set(true);
  for (auto& t : waiters)
    t.join();
  EXPECT_EQ(passed.load(), 4);
  EXPECT_EQ(c.TryLock(), 0);
  c.Set(false);
  EXPECT_EQ(c.TryLock(), KS_SYNC_BUSY);
}

TEST(KSPlainReadWriteLock, ReadersShareWritersExclude) {
  KSPlainReadWriteLock rw;
  ASSERT_EQ(rw.Initialize(), 0);
  ASSERT_EQ(rw.Initialize(), 0);
  EXPECT_EQ(rw.LockRead(KS_INFINITE), 0);
  EXPECT_EQ(OnOtherThread([&] { return rw.LockRead(5000); }), 0); // a second reader joins
  EXPECT_EQ(OnOtherThread([&] { return rw.TryLockWrite(); }), KS_SYNC_BUSY);
  EXPECT_EQ(OnOtherThread([&] { return rw.LockWrite(2000); }), KS_SYNC_TIMEOUT);
  EXPECT_EQ(rw.UnlockRead(), 0);
  EXPECT_EQ(OnOtherThread([&] { return rw.TryLockWrite(); }), KS_SYNC_BUSY);
  EXPECT_EQ(rw.UnlockRead(), 0); // the other thread's read, released on its behalf
  EXPECT_EQ(OnOtherThread([&] {
              int32_t rc = rw.TryLockWrite();
              if (rc == 0) rw.UnlockWrite();
              return rc;
            }),
            0);
  EXPECT_EQ(rw.LockWrite(KS_INFINITE), 0);
  EXPECT_EQ(OnOtherThread([&] { return rw.TryLockRead(); }), KS_SYNC_BUSY);
  EXPECT_EQ(OnOtherThread([&] { return rw.LockRead(2000); }), KS_SYNC_TIMEOUT);
  EXPECT_EQ(rw.UnlockWrite(), 0);
  rw.Finalize();
  rw.Finalize();
}

TEST(KSPlainReadWriteLock, WritersNeverOverlapReadersOrEachOther) {
  KSUT::KSLifecycleAdapter<KSPlainReadWriteLock> rw;
  std::atomic<int> readers{0}, writers{0};
  std::atomic<bool> broken{false};
  int64_t shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        if (t < 2) {
          rw.LockWrite(KS_INFINITE);
          if (++writers != 1 || readers != 0) broken = true;
          ++shared;
          --writers;
          rw.UnlockWrite();
        } else {
          rw.LockRead(KS_INFINITE);
          ++readers;
          if (writers != 0) broken = true;
          --readers;
          rw.UnlockRead();
        }
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_FALSE(broken.load());
  EXPECT_EQ(shared, 6000);
}

TEST(KSLockedCounter, OperationsAndDecrementIfNonZero) {
  KSLockedCounter c;
  c.DecrementIfNonZero();
  EXPECT_EQ(c.Get(), 0);
  c.Set(5);
  c.Add(3);
  c.Subtract(1);
  c.Or(8);
  c.And(0xE);
  c.Increment();
  c.Decrement();
  c.DecrementIfNonZero();
  EXPECT_EQ(c.Get(), 13);
}

TEST(KSScopedLock, RecordsWhetherTheLockWasTaken) {
  KSPlainMutex m;
  m.Initialize();
  m.Lock(KS_INFINITE);
  EXPECT_FALSE(OnOtherThread([&] {
    KSScopedLock lock(&m, 0);
    return lock.IsLocked();
  }));
  m.Unlock();
  {
    KSScopedLock lock(&m, KS_INFINITE);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(OnOtherThread([&] { return m.TryLock(); }), KS_SYNC_BUSY);
  }
  EXPECT_EQ(OnOtherThread([&] { return m.TryLock() == 0 && m.Unlock() == 0; }), true);
}

TEST(KSScopedLock, AnEarlyUnlockReleasesOnceAndANullLockGuardsNothing) {
  KSPlainMutex m;
  m.Initialize();
  {
    KSScopedLock lock(m);
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(OnOtherThread([&] { return m.TryLock() == 0 && m.Unlock() == 0; }), true);
    m.Lock(KS_INFINITE);
  }
  // The scope's end must not release the lock taken again by hand.
  EXPECT_EQ(OnOtherThread([&] { return m.TryLock(); }), KS_SYNC_BUSY);
  m.Unlock();
  KSScopedLock<KSPlainMutex> none(nullptr, KS_INFINITE);
  EXPECT_FALSE(none.IsLocked());
}

TEST(KSScopedReadLock, AdmitsReadersAndKeepsWritersOut) {
  KSUT::KSLifecycleAdapter<KSPlainReadWriteLock> rw;
  {
    KSScopedReadLock read(rw);
    EXPECT_TRUE(read.IsLocked());
    EXPECT_EQ(OnOtherThread([&] { return rw.TryLockRead() == 0 && rw.UnlockRead() == 0; }), true);
    EXPECT_EQ(OnOtherThread([&] { return rw.TryLockWrite(); }), KS_SYNC_BUSY);
  }
  EXPECT_EQ(OnOtherThread([&] { return rw.TryLockWrite() == 0 && rw.UnlockWrite() == 0; }), true);
  {
    KSScopedLock write(rw);
    EXPECT_EQ(OnOtherThread([&] { return rw.TryLockRead(); }), KS_SYNC_BUSY);
  }
}

TEST(KSSingletonCreationMutex, EveryThreadGetsTheSameMutex) {
  std::vector<void*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { seen[i] = KSGetSingletonCreationMutex(); });
  for (auto& t : threads)
    t.join();
  for (void* p : seen)
    EXPECT_EQ(p, KSGetSingletonCreationMutex());
  EXPECT_TRUE(KSGetSingletonCreationMutex()->IsCreated());
}

TEST(KSPlainAdaptiveMutex, NegativeSpinCountMeansTheDefault) {
  KSPlainAdaptiveMutex<-1> m;
  EXPECT_EQ(m.GetSpinCount(), 4000);
  EXPECT_EQ(m.Lock(0), 0);
  EXPECT_EQ(OnOtherThread([&] { return m.TryLock(); }), KS_SYNC_BUSY);
  EXPECT_EQ(m.Unlock(), 0);
}
