// The heaps with two ends through the common conformance run.
#include <gtest/gtest.h>

#include <memory>

#include "engine/kernel/heap/KSBiHeap.h"
#include "engine/kernel/heap/KSSegregatedBiHeap.h"
#include "tests/support/HeapConformance.h"
#include "tests/support/TestAllocator.h"

namespace {
struct Area {
  explicit Area(size_t bytesWanted) : bytes(new unsigned char[bytesWanted + 64]), size(bytesWanted) {}
  void* Start(size_t offset = 0) { return bytes.get() + offset; }
  std::unique_ptr<unsigned char[]> bytes;
  size_t size;
};
} // namespace

TEST(HeapConformance, BiHeap) {
  for (size_t misalignment : {0, 8, 31}) {
    Area area(256 * 1024);
    KSKR::KSBiHeap heap;
    ASSERT_TRUE(heap.Initialize(area.Start(misalignment), area.size));
    HeapConformanceOptions o;
    o.seed = static_cast<uint32_t>(misalignment + 1);
    o.steps = 3000;
    o.maxAlignment = 4096;
    o.minimumAlignment = 32;
    o.maxLive = 80; // Contains and the block count walk the chain
    o.allowZeroSize = true;
    RunHeapConformance(heap, o);
    EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
    heap.Finalize();
  }
}

TEST(HeapConformance, BiHeapNearlyFull) {
  Area area(16384);
  KSKR::KSBiHeap heap;
  ASSERT_TRUE(heap.Initialize(area.Start(), area.size));
  HeapConformanceOptions o;
  o.seed = 99;
  o.steps = 3000;
  o.maxSize = 2048;
  o.minimumAlignment = 32;
  o.allowZeroSize = true;
  RunHeapConformance(heap, o);
  heap.Finalize();
}

TEST(HeapConformance, SegregatedBiHeap) {
  for (size_t misalignment : {0, 8, 15}) {
    Area area(256 * 1024);
    TestAllocator nodes;
    KSKR::KSSegregatedBiHeap heap;
    ASSERT_TRUE(heap.Initialize(&nodes, area.Start(misalignment), area.size));
    HeapConformanceOptions o;
    o.seed = static_cast<uint32_t>(misalignment + 7);
    o.steps = 3000;
    o.maxAlignment = 4096;
    o.maxLive = 80; // freeing and Contains search the allocated lists
    o.allowZeroSize = true;
    RunHeapConformance(heap, o);
    EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
    EXPECT_EQ(heap.GetNodeCount(), 1u);
    heap.Finalize();
    EXPECT_EQ(nodes.liveBlocks, 0u);
  }
}

TEST(HeapConformance, SegregatedBiHeapNearlyFull) {
  Area area(16384);
  TestAllocator nodes;
  KSKR::KSSegregatedBiHeap heap;
  ASSERT_TRUE(heap.Initialize(&nodes, area.Start(), area.size));
  HeapConformanceOptions o;
  o.seed = 98;
  o.steps = 3000;
  o.maxSize = 2048;
  o.allowZeroSize = true;
  RunHeapConformance(heap, o);
  heap.Finalize();
}
