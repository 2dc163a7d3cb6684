// Every heap algorithm through the same conformance run.
#include <gtest/gtest.h>

#include <memory>

#include "engine/kernel/heap/KSRegularHeap.h"
#include "tests/support/HeapConformance.h"

namespace heap_conformance_test {

namespace {
struct Area {
  explicit Area(size_t bytesWanted) : bytes(new unsigned char[bytesWanted + 64]), size(bytesWanted) {}
  void* Start(size_t offset = 0) { return bytes.get() + offset; }
  std::unique_ptr<unsigned char[]> bytes;
  size_t size;
};
} // namespace

TEST(HeapConformance, RegularHeap) {
  for (size_t misalignment : {0, 8, 24}) {
    Area area(1 << 20);
    KSKR::KSRegularHeap heap;
    ASSERT_TRUE(heap.Initialize(area.Start(misalignment), area.size));
    HeapConformanceOptions o;
    o.seed = static_cast<uint32_t>(misalignment + 1);
    o.maxAlignment = 4096;
    RunHeapConformance(heap, o);
    EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
  }
}

TEST(HeapConformance, RegularHeapNearlyFull) {
  Area area(16384);
  KSKR::KSRegularHeap heap;
  ASSERT_TRUE(heap.Initialize(area.Start(), area.size));
  HeapConformanceOptions o;
  o.seed = 99;
  o.maxSize = 2048;
  RunHeapConformance(heap, o);
}

} // namespace heap_conformance_test
