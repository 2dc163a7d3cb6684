// The robust heap and the small-object wrapper over it through the common
// conformance run.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"
#include "tests/support/HeapConformance.h"

namespace heap_conformance_robust_test {

namespace {

struct Area {
  explicit Area(size_t bytesWanted) : bytes(new unsigned char[bytesWanted + 256]), size(bytesWanted) {}
  void* Start(size_t offset = 0) { return bytes.get() + offset; }
  std::unique_ptr<unsigned char[]> bytes;
  size_t size;
};

template <class Heap> void RunWrapper(uint32_t seed, size_t misalignment) {
  {
    SCOPED_TRACE(testing::Message() << "misalignment " << misalignment);
    Area area(1 << 20);
    Heap heap;
    ASSERT_TRUE(heap.Initialize(area.Start(misalignment), area.size));
    HeapConformanceOptions o;
    o.seed = seed + static_cast<uint32_t>(misalignment);
    o.maxSize = 1024; // most requests land in the pools
    o.maxAlignment = 4096;
    o.allowZeroSize = true;
    // Slots are reported without their chunk's header and slack, so the walk
    // does not tile the heap; the wrapper's own tests check its accounting.
    o.walkAccountsForEverything = false;
    RunHeapConformance(heap, o);
    EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
    heap.Finalize();
  }
}

} // namespace

TEST(HeapConformance, RobustHeap) {
  for (size_t misalignment : {8, 100}) {
    SCOPED_TRACE(testing::Message() << "misalignment " << misalignment);
    Area area(1 << 20);
    KSKR::KSRobustHeap heap;
    ASSERT_TRUE(heap.Initialize(area.Start(misalignment), area.size));
    HeapConformanceOptions o;
    o.seed = static_cast<uint32_t>(misalignment + 11);
    o.steps = 2500;
    o.maxAlignment = 4096;
    o.allowZeroSize = true;
    RunHeapConformance(heap, o);
    EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
    heap.Finalize();
  }
}

TEST(HeapConformance, RobustHeapNearlyFull) {
  Area area(16384);
  KSKR::KSRobustHeap heap;
  ASSERT_TRUE(heap.Initialize(area.Start(), area.size));
  HeapConformanceOptions o;
  o.seed = 98;
  o.maxSize = 2048;
  RunHeapConformance(heap, o);
  heap.Finalize();
}

TEST(HeapConformance, SmallObjectHeapWrapperWithBackEndChunks) {
  RunWrapper<KSKR::KSSmallObjectHeapWrapper<KSKR::KSRobustHeap, true, 4096, 128, 16>>(31, 100);
}

TEST(HeapConformance, SmallObjectHeapWrapperWithFrontEndChunks) {
  RunWrapper<KSKR::KSSmallObjectHeapWrapper<KSKR::KSRobustHeap, false, 2048, 128, 16>>(57, 8);
}

} // namespace heap_conformance_robust_test
