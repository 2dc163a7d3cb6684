// Tests of lock ranks: locks taken in rising rank pass, a lock of the same or
// a lower rank than one held stops the program before it waits, re-entry and
// tries are always allowed, and each thread keeps its own record.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/kernel/thread/KSLockRank.h"
#include "tests/support/ScopedPanicMode.h"

namespace ks_lock_rank_test {

namespace {

using namespace KSKR;

struct Locks {
  Locks() {
    low.Initialize();
    middle.Initialize();
    high.Initialize();
    twin.Initialize();
  }
  KSRankedLightMutex low{1, "low"};
  KSRankedLightMutex middle{2, "middle"};
  KSRankedLightMutex high{3, "high"};
  KSRankedLightMutex twin{2, "twin"};
};

TEST(KSLockRank, RisingRanksAndReentryPass) {
  Locks locks;
  locks.low.Lock(KS_INFINITE);
  locks.middle.Lock(KS_INFINITE);
  locks.high.Lock(KS_INFINITE);
  locks.middle.Lock(KS_INFINITE); // held already: cannot wait
  EXPECT_EQ(KSLockRankHeldCount(), kLockRanksChecked ? 3u : 0u);
  locks.middle.Unlock();
  locks.high.Unlock();
  locks.middle.Unlock();
  // Released out of order: the low lock is still held, the others are not.
  EXPECT_EQ(KSLockRankHeldCount(), kLockRanksChecked ? 1u : 0u);
  locks.high.Lock(KS_INFINITE);
  locks.high.Unlock();
  locks.low.Unlock();
  EXPECT_EQ(KSLockRankHeldCount(), 0u);
}

TEST(KSLockRank, ALockNotAboveOneHeldStopsBeforeWaiting) {
  if (!kLockRanksChecked) GTEST_SKIP() << "ranks are checked in builds with assertions";
  Locks locks;
  struct Case {
    KSRankedLightMutex* first;
    KSRankedLightMutex* second;
    const char* message;
  };
  const Case cases[] = {
      {&locks.high, &locks.low, "Lock order violated: taking low (rank 1) while holding high (rank 3)"},
      {&locks.middle, &locks.twin, "Lock order violated: taking twin (rank 2) while holding middle (rank 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    c.first->Lock(KS_INFINITE);
    EXPECT_EQ(PanicMessageOf([&] { c.second->Lock(KS_INFINITE); }), c.message);
    EXPECT_EQ(c.second->TryLock(), KS_SYNC_OK) << "the refused lock was not taken";
    c.second->Unlock();
    c.first->Unlock();
    EXPECT_EQ(KSLockRankHeldCount(), 0u);
  }
}

TEST(KSLockRank, EachThreadKeepsItsOwnRecord) {
  Locks locks;
  locks.high.Lock(KS_INFINITE);
  std::string message = "not run";
  std::thread other([&] {
    message = PanicMessageOf([&] {
      locks.low.Lock(KS_INFINITE);
      locks.low.Unlock();
    });
  });
  other.join();
  EXPECT_EQ(message, "") << "the other thread holds nothing";
  locks.high.Unlock();
}

} // namespace

} // namespace ks_lock_rank_test
