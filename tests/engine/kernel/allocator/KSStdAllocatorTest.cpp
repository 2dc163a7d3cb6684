#include <gtest/gtest.h>

#include <vector>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

using KSKR::KSAllocationTransaction;
using IntVector = std::vector<int, KSKR::KSStdAllocator<int>>;

TEST(KSStdAllocator, RefusesAnAllocatorWithoutTheContainerBit) {
  TestAllocator noContainers(7001, 0x11);
  EXPECT_EQ(PanicMessageOf([&] { IntVector v{KSKR::KSStdAllocator<int>(&noContainers)}; }),
            "Tried to create container with incompatible heap.");
  TestAllocator containers(7002, 0x33);
  EXPECT_EQ(PanicMessageOf([&] { IntVector v{KSKR::KSStdAllocator<int>(&containers)}; }), "");
}

TEST(KSStdAllocator, DefaultsToTheRuntimeHeapAndCopiesKeepTheAllocator) {
  IntVector a;
  EXPECT_EQ(a.get_allocator().GetAllocator(), KSGetRuntimeHeapAllocator());
  TestAllocator heap;
  IntVector b{KSKR::KSStdAllocator<int>(&heap)};
  b.assign({1, 2, 3});
  IntVector c(b);
  EXPECT_EQ(c.get_allocator().GetAllocator(), &heap);
  EXPECT_EQ(heap.liveBlocks, 2u);
}

TEST(KSAllocationTransaction, FailedGrowthInsideReportsFalseAndKeepsTheContainer) {
  TestAllocator heap;
  IntVector v{KSKR::KSStdAllocator<int>(&heap)};
  v.assign({1, 2, 3});
  v.shrink_to_fit();
  heap.budget = 0;
  bool ok = KSAllocationTransaction::Run([&] { v.push_back(4); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(v.capacity(), 3u);
  heap.budget = SIZE_MAX;
  EXPECT_TRUE(KSAllocationTransaction::Run([&] { v.push_back(4); }));
  EXPECT_EQ(v.size(), 4u);
}

TEST(KSAllocationTransaction, FailedGrowthOutsideStops) {
  TestAllocator heap;
  IntVector v{KSKR::KSStdAllocator<int>(&heap)};
  heap.budget = 0;
  EXPECT_EQ(PanicMessageOf([&] { v.push_back(1); }), "Transaction failed. See above message for detail.");
  // A finished transaction leaves nothing open behind it.
  EXPECT_TRUE(KSAllocationTransaction::Run([] {}));
  EXPECT_EQ(PanicMessageOf([&] { v.push_back(1); }), "Transaction failed. See above message for detail.");
}

TEST(KSAllocationTransaction, AnInnerTransactionClosesTheThreadsOneFlag) {
  TestAllocator heap;
  IntVector v{KSKR::KSStdAllocator<int>(&heap)};
  heap.budget = 0;
  std::string message;
  bool outer = KSAllocationTransaction::Run([&] {
    EXPECT_TRUE(KSAllocationTransaction::Run([] {}));
    message = PanicMessageOf([&] { v.push_back(1); });
  });
  EXPECT_TRUE(outer);
  EXPECT_EQ(message, "Transaction failed. See above message for detail.");
}
