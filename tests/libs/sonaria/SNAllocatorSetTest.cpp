#include "libs/sonaria/SNAllocatorSet.h"

#include "engine/kernel/thread/KSPlainSync.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// One test, because only the first call of the process creates the record.
TEST(SNAllocatorSet, FirstUseIsMadeOnceUnderTheSingletonLock) {
  auto* creationLock = KSGetSingletonCreationMutex();
  creationLock->Lock(KSKR::KS_INFINITE);
  std::atomic<int> returned{0};
  std::array<KSSN::SNAllocatorSet*, 4> seen{};
  std::array<std::thread, 4> threads;
  for (size_t i = 0; i < threads.size(); ++i) {
    threads[i] = std::thread([&, i] {
      seen[i] = KSSN::SNGetAllocatorSet();
      returned.fetch_add(1);
    });
  }
  // While the lock is held nobody can have made the record.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(returned.load(), 0);
  creationLock->Unlock();
  for (std::thread& t : threads)
    t.join();

  KSSN::SNAllocatorSet* set = KSSN::SNGetAllocatorSet();
  ASSERT_NE(set, nullptr);
  for (KSSN::SNAllocatorSet* s : seen)
    EXPECT_EQ(s, set);
  EXPECT_EQ(set->objectAllocator, nullptr);
  EXPECT_EQ(set->waveAllocator, nullptr);
  EXPECT_EQ(set->soundAllocator, nullptr);
  EXPECT_EQ(set->systemAllocator, nullptr);
}

} // namespace
