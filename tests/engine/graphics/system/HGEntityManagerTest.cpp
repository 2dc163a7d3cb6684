// The entity table: handle order, generations, reuse, the limit, misuse, and
// allocation against release from another thread.
#include "engine/graphics/system/HGEntityManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using namespace KSHG;

struct TableFixture {
  explicit TableFixture(uint32_t capacity) : table(nullptr, heap.Get(), capacity) {}
  graphics_test::TestHeap heap{1u << 20};
  HGEntityManager table;
};

TEST(HGEntityManagerTest, HandlesComeInAscendingSlotOrder) {
  TableFixture f(8);
  EXPECT_EQ(f.table.AllocateHandle(), 0x80000000u);
  EXPECT_EQ(f.table.AllocateHandle(), 0x80000001u);
  EXPECT_EQ(f.table.AllocateHandle(), 0x80000002u);
  EXPECT_EQ(f.table.GetAllocatedCount(), 3u);
  EXPECT_EQ(f.table.GetSlotWord(0), HGSlotMarker(0, kHGSlotReserved));
  EXPECT_EQ(f.table.GetSlotWord(3), HGSlotMarker(0, kHGSlotFree));
}

TEST(HGEntityManagerTest, ReleasedSlotsComeBackLastInFirstOutWithTheNextGeneration) {
  TableFixture f(8);
  const uint32_t a = f.table.AllocateHandle();
  const uint32_t b = f.table.AllocateHandle();
  f.table.AllocateHandle();
  f.table.ReleaseHandle(a);
  f.table.ReleaseHandle(b);
  EXPECT_EQ(f.table.GetSlotWord(0), HGSlotMarker(1, kHGSlotFree));
  EXPECT_EQ(f.table.AllocateHandle(), 0x81000001u);
  EXPECT_EQ(f.table.AllocateHandle(), 0x81000000u);
  EXPECT_EQ(f.table.AllocateHandle(), 0x80000003u);
}

TEST(HGEntityManagerTest, GenerationsWrapAfter128Releases) {
  TableFixture f(1);
  uint32_t handle = f.table.AllocateHandle();
  EXPECT_EQ(handle, 0x80000000u);
  f.table.ReleaseHandle(handle);
  handle = f.table.AllocateHandle();
  EXPECT_EQ(handle, 0x81000000u);
  for (int i = 1; i < 127; ++i) {
    f.table.ReleaseHandle(handle);
    handle = f.table.AllocateHandle();
  }
  EXPECT_EQ(handle, 0xFF000000u);
  f.table.ReleaseHandle(handle);
  EXPECT_EQ(f.table.AllocateHandle(), 0x80000000u);
}

// A table that gives back what it takes keeps its peak; the total counts
// every handle, reused slots included.
TEST(HGEntityManagerTest, ThePeakHoldsTheMostHandlesAtOnceAndTheTotalCountsEveryHandle) {
  TableFixture f(8);
  EXPECT_EQ(f.table.GetPeakAllocatedCount(), 0u);
  EXPECT_EQ(f.table.GetAllocatedTotal(), 0u);
  const uint32_t a = f.table.AllocateHandle();
  const uint32_t b = f.table.AllocateHandle();
  const uint32_t c = f.table.AllocateHandle();
  f.table.ReleaseHandle(b);
  f.table.ReleaseHandle(c);
  EXPECT_EQ(f.table.GetPeakAllocatedCount(), 3u);
  for (int i = 0; i < 5; ++i)
    f.table.ReleaseHandle(f.table.AllocateHandle());
  EXPECT_EQ(f.table.GetPeakAllocatedCount(), 3u);
  EXPECT_EQ(f.table.GetAllocatedTotal(), 8u);
  f.table.AllocateHandle();
  f.table.AllocateHandle();
  f.table.AllocateHandle();
  EXPECT_EQ(f.table.GetPeakAllocatedCount(), 4u);
  EXPECT_EQ(f.table.GetAllocatedCount(), 4u);
  f.table.ReleaseHandle(a);
  EXPECT_EQ(f.table.GetPeakAllocatedCount(), 4u);
  EXPECT_EQ(f.table.GetAllocatedTotal(), 11u);
}

TEST(HGEntityManagerTest, TheLimitStopsWithTheEntityLimitMessage) {
  TableFixture f(2);
  f.table.AllocateHandle();
  f.table.AllocateHandle();
  EXPECT_EQ(PanicMessageOf([&] { f.table.AllocateHandle(); }),
            "The maximum number of Entity was exceeded. Please increase the number of management by "
            "HGSystemConfig::SetEntityManageNum() or decrease a simultaneous number of use.");
  EXPECT_EQ(f.table.GetAllocatedCount(), 2u);
}

TEST(HGEntityManagerTest, ReleasingAHandleThatDoesNotHoldItsSlotStops) {
  TableFixture f(4);
  const uint32_t stale = f.table.AllocateHandle();
  f.table.ReleaseHandle(stale);
  const uint32_t fresh = f.table.AllocateHandle(); // the same slot, next generation
  ASSERT_EQ(HGHandleIndex(fresh), HGHandleIndex(stale));
  for (uint32_t bad : {stale, 0u, HGHandleIndex(fresh), 0x80000003u, 0x80000004u}) {
    EXPECT_THAT(PanicMessageOf([&] { f.table.ReleaseHandle(bad); }), testing::HasSubstr("does not hold its slot"))
        << std::hex << bad;
  }
  EXPECT_EQ(f.table.GetAllocatedCount(), 1u); // nothing pushed back twice
  f.table.ReleaseHandle(fresh);
  EXPECT_THAT(PanicMessageOf([&] { f.table.ReleaseHandle(fresh); }), testing::HasSubstr("released twice"));
  EXPECT_EQ(f.table.GetAllocatedCount(), 0u);
}

TEST(HGEntityManagerTest, SlotStatesAreCheckedAgainstTheHandle) {
  TableFixture f(4);
  const uint32_t handle = f.table.AllocateHandle();
  EXPECT_EQ(f.table.GetSlotState(handle), HGSlotState::Reserved);
  EXPECT_EQ(f.table.GetSlotState(handle + 0x01000000), HGSlotState::Invalid); // another generation
  EXPECT_EQ(f.table.GetSlotState(handle & ~kHGHandleValidBit), HGSlotState::Invalid);
  EXPECT_EQ(f.table.GetSlotState(0x80000001u), HGSlotState::Free);
  EXPECT_EQ(f.table.GetSlotState(0x80000004u), HGSlotState::Invalid); // out of range
  EXPECT_TRUE(f.table.StoreEntity(handle, nullptr));
  EXPECT_EQ(f.table.GetSlotState(handle), HGSlotState::Failed);
  EXPECT_EQ(f.table.GetEntity(handle), nullptr);
  EXPECT_FALSE(f.table.StoreEntity(handle, nullptr)); // only a reserved slot takes its entity
}

TEST(HGEntityManagerTest, AllocationAndReleaseOnTwoThreadsNeverShareASlot) {
  constexpr uint32_t kCapacity = 64;
  constexpr int kRounds = 20000;
  TableFixture f(kCapacity);
  // The main thread allocates and hands handles over; the other releases them.
  std::atomic<uint32_t> ring[kCapacity] = {};
  std::atomic<bool> done{false};
  std::atomic<int> duplicates{0};
  std::thread releaser([&] {
    for (;;) {
      bool any = false;
      for (auto& entry : ring) {
        const uint32_t handle = entry.exchange(0);
        if (!handle) continue;
        any = true;
        if (f.table.GetSlotState(handle) != HGSlotState::Reserved) ++duplicates;
        f.table.ReleaseHandle(handle);
      }
      if (!any && done.load()) return;
      if (!any) std::this_thread::yield();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    while (f.table.GetAllocatedCount() == kCapacity)
      std::this_thread::yield();
    const uint32_t handle = f.table.AllocateHandle();
    ASSERT_NE(handle, 0u);
    std::atomic<uint32_t>& entry = ring[HGHandleIndex(handle)];
    uint32_t expected = 0;
    if (!entry.compare_exchange_strong(expected, handle)) ++duplicates;
  }
  done = true;
  releaser.join();
  EXPECT_EQ(duplicates.load(), 0);
  EXPECT_EQ(f.table.GetAllocatedCount(), 0u);
}

} // namespace
