#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/container/KSContainers.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

TEST(KSContainersTest, NodesComeFromTheContainersHeapAndCopiesKeepIt) {
  TestAllocator heap;
  {
    KSUT::KSMap<int32_t, int32_t> map(&heap);
    KSUT::KSList<int32_t> list(&heap);
    KSUT::KSHashMap<int32_t, int32_t> hash(&heap);
    KSUT::KSDeque<int32_t> deque(&heap);
    for (int32_t i = 0; i < 100; ++i) {
      map[i] = i;
      list.push_back(i);
      hash[i] = i;
      deque.push_back(i);
    }
    EXPECT_GE(heap.liveBlocks, 300u);
    KSUT::KSMap<int32_t, int32_t> copy(map);
    EXPECT_EQ(copy.get_allocator().GetAllocator(), &heap);
    EXPECT_EQ(copy, map);
  }
  EXPECT_EQ(heap.liveBlocks, 0u);
  EXPECT_EQ(KSUT::KSSet<int32_t>().get_allocator().GetAllocator(), KSGetRuntimeHeapAllocator());
}

TEST(KSContainersTest, AFailedNodeAllocationInsideATransactionChangesNothing) {
  TestAllocator heap;
  KSUT::KSMap<int32_t, std::string> map(&heap);
  KSUT::KSList<int32_t> list(&heap);
  map[1] = "one";
  list.push_back(1);
  heap.budget = 0;
  EXPECT_FALSE(KSKR::KSAllocationTransaction::Run([&] { map[2] = "two"; }));
  EXPECT_FALSE(KSKR::KSAllocationTransaction::Run([&] { list.push_front(0); }));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(1), "one");
  EXPECT_EQ(list, KSUT::KSList<int32_t>({1}));
  EXPECT_EQ(PanicMessageOf([&] { list.push_back(2); }), "Transaction failed. See above message for detail.");
  TestAllocator noContainers(7001, 0x11);
  EXPECT_EQ(PanicMessageOf([&] { KSUT::KSList<int32_t> refused(&noContainers); }),
            "Tried to create container with incompatible heap.");
}

} // namespace
