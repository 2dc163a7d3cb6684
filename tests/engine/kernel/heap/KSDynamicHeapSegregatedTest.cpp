// Tests of the dynamic heap with KSSegregatedBiHeapStrategy, whose area is a block of a parent allocator.
#include "tests/engine/kernel/heap/DynamicHeapSuite.h"

#include <gtest/gtest.h>

namespace dynamic_heap_test {
namespace {

using SegregatedConfigs = ::testing::Types<Config<KSSegregatedBiHeapStrategy<MT>, 0x33, true, true, true>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Segregated, DynamicHeapTest, SegregatedConfigs);

TEST(DynamicHeap, SegregatedHeapNeedsBothAllocatorsAndAParentBlock) {
  KSDynamicHeap<KSSegregatedBiHeapStrategy<MT>> heap;
  TestAllocator pool, parent;
  EXPECT_FALSE(heap.Initialize(nullptr, &parent, 4096, 0));
  EXPECT_FALSE(heap.Initialize(&pool, nullptr, 4096, 0));
  parent.budget = 1024;
  EXPECT_FALSE(heap.Initialize(&pool, &parent, 4096, 0));
  EXPECT_EQ(parent.liveBlocks, 0u);
  parent.budget = SIZE_MAX;
  ASSERT_TRUE(heap.Initialize(&pool, &parent, 4096, 0));
  EXPECT_EQ(heap.GetParent(), &parent);
  // Back blocks go back through the back end only.
  void* back = heap.GetAllocator()->AllocateBack(64);
  ASSERT_NE(back, nullptr);
  void* moved = heap.GetAllocator()->ReallocateBack(back, 2000);
  ASSERT_NE(moved, nullptr);
  heap.GetAllocator()->FreeBack(moved);
  EXPECT_EQ(heap.GetAllocator()->GetAllocatedBlockCount(), 0u);
  EXPECT_TRUE(heap.Finalize());
  EXPECT_EQ(parent.liveBlocks, 0u);
  EXPECT_EQ(heap.GetParent(), nullptr);
}

} // namespace
} // namespace dynamic_heap_test
