// Tests of the dynamic heap with KSBiHeapStrategy over the robust heap, the bi-heap and a small-object
// wrapper.
#include "tests/engine/kernel/heap/DynamicHeapSuite.h"

#include <gtest/gtest.h>

namespace dynamic_heap_test {
namespace {

using BiConfigs = ::testing::Types<Config<KSBiHeapStrategy<KSRobustHeap, MT>, 0x73, true, true, true>,
                                   Config<KSBiHeapStrategy<KSBiHeap, MT>, 0x73, true, true, true>,
                                   Config<KSBiHeapStrategy<Wrapper2048, MT>, 0x73, true, true, false>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Bi, DynamicHeapTest, BiConfigs);

} // namespace
} // namespace dynamic_heap_test
