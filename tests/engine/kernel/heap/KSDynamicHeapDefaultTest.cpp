// Tests of the dynamic heap with KSDefaultHeapStrategy over the regular heap (both threading policies) and
// over a small-object wrapper.
#include "tests/engine/kernel/heap/DynamicHeapSuite.h"

#include <gtest/gtest.h>

namespace dynamic_heap_test {
namespace {

using DefaultConfigs = ::testing::Types<Config<KSDefaultHeapStrategy<KSRegularHeap, MT>, 0x73, false, false, true>,
                                        Config<KSDefaultHeapStrategy<KSRegularHeap, ST>, 0x63, false, false, true>,
                                        Config<KSDefaultHeapStrategy<Wrapper4096, MT>, 0x73, false, false, false>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Default, DynamicHeapTest, DefaultConfigs);

TEST(DynamicHeap, ConstructedHeapsGetDistinctIdsAndInitializeOnce) {
  KSDynamicHeap<KSDefaultHeapStrategy<KSRegularHeap, MT>> first;
  KSDynamicHeap<KSDefaultHeapStrategy<KSRegularHeap, MT>> second;
  EXPECT_GE(first.GetId(), KS_HEAP_ID_DYNAMIC_FIRST);
  EXPECT_GE(second.GetId(), KS_HEAP_ID_DYNAMIC_FIRST);
  EXPECT_NE(first.GetId(), second.GetId());
  alignas(16) static unsigned char area[8192];
  ASSERT_TRUE(first.Initialize(area, sizeof area, 0));
  EXPECT_FALSE(first.Initialize(area, sizeof area, 0));
  EXPECT_FALSE(second.Initialize(nullptr, sizeof area, 0));
  EXPECT_EQ(KSFindHeapOfAddress(area + 100), first.GetAllocator());
}

} // namespace
} // namespace dynamic_heap_test
