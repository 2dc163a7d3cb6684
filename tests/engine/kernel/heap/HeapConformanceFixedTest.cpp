// The fixed and small-object allocators through the shared conformance run.
// None of them is a heap of one area: a fixed allocator serves one size and
// takes no size, the small-object allocators take the size back on release.
// Thin adapters give them the heap shape; the walk checks do not apply, and
// what the run cannot see (chunks given back, counters) is checked after it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "engine/kernel/allocator/KSFastFixedAllocator.h"
#include "engine/kernel/allocator/KSFastSmallObjectAllocator.h"
#include "engine/kernel/allocator/KSFixedAllocator.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSSmallObjectAllocator.h"
#include "tests/support/HeapConformance.h"
#include "tests/support/TestAllocator.h"

namespace {

// Serves requests up to the block size and alignment; refuses the rest.
template <class Fixed> class FixedAsHeap {
public:
  explicit FixedAsHeap(Fixed& fixed) : fixed_(fixed) {}
  void* Allocate(size_t size) { return size <= fixed_.GetBlockSize() ? fixed_.Allocate() : nullptr; }
  void* AllocateAligned(size_t size, size_t alignment) {
    return alignment <= fixed_.GetAlignment() ? Allocate(size) : nullptr;
  }
  void Free(void* block) { fixed_.Deallocate(block); }
  bool CheckHeap() { return fixed_.CheckHeap(); }

private:
  Fixed& fixed_;
};

// Remembers the size and alignment of every block, as the allocator's callers do.
template <class Small> class SmallAsHeap {
public:
  explicit SmallAsHeap(Small& small) : small_(small) {}
  void* Allocate(size_t size) { return Remember(small_.Allocate(size), size, 8); }
  void* AllocateAligned(size_t size, size_t alignment) {
    return Remember(small_.Allocate(size, alignment), size, alignment);
  }
  void Free(void* block) {
    auto it = requests_.find(block);
    ASSERT_NE(it, requests_.end());
    small_.Free(block, it->second.first, it->second.second);
    requests_.erase(it);
  }
  bool CheckHeap() { return small_.CheckHeap(); }

private:
  void* Remember(void* block, size_t size, size_t alignment) {
    if (block != nullptr) requests_[block] = {size, alignment};
    return block;
  }
  Small& small_;
  std::unordered_map<void*, std::pair<size_t, size_t>> requests_;
};

HeapConformanceOptions FixedOptions(size_t blockSize, size_t alignment, uint32_t seed) {
  HeapConformanceOptions o;
  o.seed = seed;
  o.steps = 2000;
  o.maxSize = blockSize;
  o.maxAlignment = alignment * 2; // the largest alignment is refused
  o.minimumAlignment = alignment;
  o.walkAccountsForEverything = false;
  return o;
}

HeapConformanceOptions SmallOptions(uint32_t seed) {
  HeapConformanceOptions o;
  o.seed = seed;
  o.steps = 2000;
  o.maxSize = 512; // classes and the backing allocator both
  o.maxAlignment = 256;
  o.minimumAlignment = 8; // a plain request is 8-aligned
  o.walkAccountsForEverything = false;
  return o;
}

TEST(HeapConformanceFixed, FixedAllocator) {
  struct Case {
    size_t block, chunk, alignment, budget;
  };
  const Case cases[] = {
      {40, 4080, 8, SIZE_MAX},                           // node pools
      {48, 4096, 16, SIZE_MAX}, {24, 3000, 8, SIZE_MAX}, // blocks reach well past the start's stretch
      {64, 160, 64, SIZE_MAX},                           // two blocks per chunk: chunks come and go all the time
      {32, 256, 32, 8 * 312},                            // the parent runs dry
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " chunk " << c.chunk);
    TestAllocator parent;
    parent.budget = c.budget;
    KSKR::KSFixedAllocator fixed;
    fixed.Initialize(&parent, c.block, c.chunk, c.alignment);
    FixedAsHeap<KSKR::KSFixedAllocator> heap(fixed);
    RunHeapConformance(heap, FixedOptions(c.block, c.alignment, seed++));
    EXPECT_EQ(fixed.GetAllocatedBlockCount(), 0u);
    EXPECT_LE(fixed.GetChunkCount(), 1u) << "one empty chunk at most stays in reserve";
    EXPECT_EQ(parent.liveBlocks, fixed.GetChunkCount());
  }
}

TEST(HeapConformanceFixed, FastFixedAllocator) {
  struct Case {
    size_t block, chunk, alignment, budget;
  };
  const Case cases[] = {
      {192, 4096, 64, SIZE_MAX},
      {16, 4096, 16, SIZE_MAX},
      {40, 128, 8, SIZE_MAX}, // one block per chunk
      {48, 512, 16, 4 * 512}, // the parent runs dry
  };
  uint32_t seed = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " chunk " << c.chunk);
    TestAllocator parent;
    parent.budget = c.budget;
    KSKR::KSFastFixedAllocator fast;
    fast.Initialize(&parent, c.block, c.chunk, c.alignment);
    FixedAsHeap<KSKR::KSFastFixedAllocator> heap(fast);
    RunHeapConformance(heap, FixedOptions(c.block, c.alignment, seed++));
    EXPECT_EQ(fast.GetChunkCount(), 0u) << "empty chunks go back at once";
    EXPECT_EQ(parent.liveBlocks, 0u);
  }
}

TEST(HeapConformanceFixed, SmallObjectAllocator) {
  TestAllocator backing;
  {
    KSKR::KSSmallObjectAllocator<KSKR::KSMultiThreadingPolicy> small(&backing, 4096, 128, 8, 16);
    SmallAsHeap<decltype(small)> heap(small);
    RunHeapConformance(heap, SmallOptions(21));
    EXPECT_EQ(small.GetAllocatedBlockCount(true), 0u);
    small.ReleaseEmptyChunks();
    EXPECT_EQ(backing.liveBlocks, 1u) << "only the class array is left";
  }
  EXPECT_EQ(backing.liveBlocks, 0u);
}

TEST(HeapConformanceFixed, SmallObjectAllocatorOverAnEngineHeap) {
  // The system heap poisons what it does not hand out, so this also shows
  // that chunks go back to it in a state it accepts.
  KSKR::KSAllocator* system = KSGetSystemHeapAllocator();
  const size_t blocksBefore = system->GetAllocatedBlockCount();
  {
    KSKR::KSSmallObjectAllocator<KSKR::KSSingleThreadingPolicy> small(system, 2048, 128, 8, 16);
    SmallAsHeap<decltype(small)> heap(small);
    HeapConformanceOptions o = SmallOptions(22);
    o.maxLive = 100;
    RunHeapConformance(heap, o);
  }
  EXPECT_EQ(system->GetAllocatedBlockCount(), blocksBefore);
}

TEST(HeapConformanceFixed, FastSmallObjectAllocator) {
  TestAllocator backing;
  {
    KSKR::KSFastSmallObjectAllocator<KSKR::KSSingleThreadingPolicy> small(&backing, 4096, 192, 8, 16, 16);
    SmallAsHeap<decltype(small)> heap(small);
    RunHeapConformance(heap, SmallOptions(23));
    EXPECT_EQ(small.GetTotalSize(), 0u);
    EXPECT_EQ(backing.liveBlocks, 1u) << "only the class array is left";
  }
  EXPECT_EQ(backing.liveBlocks, 0u);
}

} // namespace
