#include "engine/kernel/allocator/KSFixedAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fixed_allocator_test {

namespace {

using KSKR::KSFixedAllocator;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
void* Pointer(uintptr_t a) { return reinterpret_cast<void*>(a); }

constexpr const char* kNotFound = "failed to find chunk to deallocate.";
constexpr const char* kFreedAlready = "given block has been freed already.";

// Remembers what the fixed allocator asked of its parent.
class RecordingAllocator : public TestAllocator {
public:
  struct Request {
    size_t size;
    size_t alignment;
    void* block;
  };
  std::vector<Request> requests;

  void* AllocateAligned(size_t size, size_t alignment) override {
    void* p = TestAllocator::AllocateAligned(size, alignment);
    requests.push_back({size, alignment, p});
    return p;
  }
};

TEST(KSFixedAllocatorInitialize, RoundsBlocksAndCountsThemPerChunk) {
  struct Case {
    size_t size, chunk, alignment;
    size_t block, perChunk, chunkAllocation, blockAlignment;
    const char* panic;
  };
  const Case cases[] = {
      {4, 16, 8, 8, 2, 72, 8, ""},
      {4, 15, 8, 0, 0, 0, 0, "chunk size is too small. ( chunk 15 block 8)"},
      {0, 64, 8, 8, 8, 120, 8, ""},
      {40, 4080, 8, 40, 102, 4136, 8, ""},
      {48, 4096, 16, 48, 85, 4136, 16, ""},
      {24, 1024, 64, 64, 16, 1080, 64, ""},
      {2048, 4096, 8, 2048, 2, 4152, 8, ""},
      {2048, 4095, 8, 0, 0, 0, 0, "chunk size is too small. ( chunk 4095 block 2048)"},
      // Free blocks hold a link word, so they are never smaller or less
      // aligned than one.
      {9, 100, 1, 16, 6, 152, 8, ""},
      {16, 4096, 0, 0, 0, 0, 0, "align must be 2^n.(align = 0)"},
      {16, 4096, 3, 0, 0, 0, 0, "align must be 2^n.(align = 3)"},
      {16, 4096, 24, 0, 0, 0, 0, "align must be 2^n.(align = 24)"},
      // Sizes that cannot be rounded fit no chunk; %d shows the low 32 bits.
      {SIZE_MAX, 4096, 8, 0, 0, 0, 0, "chunk size is too small. ( chunk 4096 block -8)"},
      {SIZE_MAX - 3, SIZE_MAX, 8, 0, 0, 0, 0, "chunk size is too small. ( chunk -1 block -8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " chunk " << c.chunk << " alignment " << c.alignment);
    TestAllocator parent;
    KSFixedAllocator fixed;
    EXPECT_EQ(PanicMessageOf([&] { fixed.Initialize(&parent, c.size, c.chunk, c.alignment); }), c.panic);
    if (*c.panic != '\0') continue;
    EXPECT_EQ(fixed.GetBlockSize(), c.block);
    EXPECT_EQ(fixed.GetBlocksPerChunk(), c.perChunk);
    EXPECT_EQ(fixed.GetChunkAllocationSize(), c.chunkAllocation);
    EXPECT_EQ(fixed.GetAlignment(), c.blockAlignment);
    EXPECT_EQ(parent.allocations, 0u) << "initialising takes no memory";
  }
}

TEST(KSFixedAllocatorInitialize, RejectedParametersKeepTheCurrentSetUp) {
  TestAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 32, 256, 8);
  void* block = fixed.Allocate();
  ASSERT_NE(block, nullptr);
  EXPECT_NE(PanicMessageOf([&] { fixed.Initialize(&parent, 32, 256, 3); }), "");
  EXPECT_EQ(fixed.GetBlockSize(), 32u);
  EXPECT_TRUE(fixed.CheckHeap());
  fixed.Deallocate(block);
  EXPECT_EQ(fixed.GetAllocatedBlockCount(), 0u);
}

TEST(KSFixedAllocator, CarvesChunksIntoBlocksInAddressOrder) {
  struct Case {
    size_t size, chunk, alignment;
  };
  for (const Case& c : {Case{40, 4080, 8}, Case{24, 1024, 64}, Case{16, 64, 16}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " chunk " << c.chunk << " alignment " << c.alignment);
    RecordingAllocator parent;
    KSFixedAllocator fixed;
    fixed.Initialize(&parent, c.size, c.chunk, c.alignment);
    const size_t block = fixed.GetBlockSize();
    const size_t perChunk = fixed.GetBlocksPerChunk();

    std::vector<void*> blocks;
    for (size_t i = 0; i < perChunk; ++i)
      blocks.push_back(fixed.Allocate());
    ASSERT_EQ(parent.requests.size(), 1u);
    EXPECT_EQ(parent.requests[0].size, fixed.GetChunkAllocationSize());
    EXPECT_EQ(parent.requests[0].alignment, fixed.GetAlignment());
    const uintptr_t start = Address(parent.requests[0].block);
    for (size_t i = 0; i < perChunk; ++i)
      EXPECT_EQ(Address(blocks[i]), start + i * block) << "block " << i;
    EXPECT_EQ(fixed.GetFreeBlockCount(), 0u);

    // The chunk is full: the next block needs a second chunk.
    blocks.push_back(fixed.Allocate());
    ASSERT_EQ(parent.requests.size(), 2u);
    EXPECT_EQ(blocks.back(), parent.requests[1].block);
    EXPECT_EQ(fixed.GetChunkCount(), 2u);
    EXPECT_EQ(fixed.GetFreeBlockCount(), perChunk - 1);
    EXPECT_EQ(fixed.GetAllocatedBlockCount(), perChunk + 1);

    // Every byte of every block belongs to its owner.
    for (void* p : blocks)
      std::fill_n(static_cast<uint8_t*>(p), block, uint8_t{0xA5});
    EXPECT_TRUE(fixed.CheckHeap());
    for (void* p : blocks)
      fixed.Deallocate(p);
    EXPECT_EQ(fixed.GetAllocatedBlockCount(), 0u);
    EXPECT_TRUE(fixed.CheckHeap());
  }
}

TEST(KSFixedAllocator, ReusesTheMostRecentlyFreedBlockFirst) {
  TestAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 16, 256, 16);
  void* a = fixed.Allocate();
  void* b = fixed.Allocate();
  void* c = fixed.Allocate();
  fixed.Deallocate(a);
  fixed.Deallocate(c);
  EXPECT_EQ(fixed.Allocate(), c);
  EXPECT_EQ(fixed.Allocate(), a);
  fixed.Deallocate(nullptr);
  EXPECT_EQ(fixed.GetAllocatedBlockCount(), 3u);
  for (void* p : {a, b, c})
    fixed.Deallocate(p);
}

// A chunk whose blocks all come back stays while it is the only reserve;
// with another chunk's worth of free blocks elsewhere it goes back.
TEST(KSFixedAllocator, KeepsOneEmptyChunkAsReserve) {
  TestAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 16, 64, 16); // 4 blocks per chunk
  std::vector<void*> first, second;
  for (int i = 0; i < 4; ++i)
    first.push_back(fixed.Allocate());
  for (int i = 0; i < 4; ++i)
    second.push_back(fixed.Allocate());
  ASSERT_EQ(parent.liveBlocks, 2u);

  for (void* p : second)
    fixed.Deallocate(p);
  EXPECT_EQ(parent.liveBlocks, 2u) << "the only free blocks are this chunk's";
  EXPECT_EQ(fixed.GetFreeBlockCount(), 4u);

  for (size_t i = 0; i + 1 < first.size(); ++i)
    fixed.Deallocate(first[i]);
  EXPECT_EQ(parent.liveBlocks, 2u);
  fixed.Deallocate(first.back());
  EXPECT_EQ(parent.liveBlocks, 1u) << "another chunk's worth of free blocks remained";
  EXPECT_EQ(fixed.GetChunkCount(), 1u);
  EXPECT_EQ(fixed.GetFreeBlockCount(), 4u);
  EXPECT_TRUE(fixed.CheckHeap());

  // The kept chunk serves again without asking the parent.
  const size_t allocations = parent.allocations;
  for (int i = 0; i < 4; ++i)
    second[i] = fixed.Allocate();
  EXPECT_EQ(parent.allocations, allocations);
  for (void* p : second)
    fixed.Deallocate(p);
}

// Freed in any order, never more than one chunk with all blocks free stays.
TEST(KSFixedAllocator, RandomReleaseLeavesASingleReserveChunk) {
  TestAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 48, 512, 16);
  std::vector<void*> blocks;
  for (size_t i = 0; i < 50 * fixed.GetBlocksPerChunk(); ++i)
    blocks.push_back(fixed.Allocate());
  ASSERT_EQ(fixed.GetChunkCount(), 50u);
  std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
  for (size_t i = 0; i < blocks.size(); ++i) {
    fixed.Deallocate(blocks[i]);
    if (i % 64 == 0) {
      ASSERT_TRUE(fixed.CheckHeap()) << "after " << i << " releases";
    }
  }
  EXPECT_TRUE(fixed.CheckHeap());
  EXPECT_EQ(fixed.GetChunkCount(), 1u);
  EXPECT_EQ(parent.liveBlocks, 1u);
  EXPECT_EQ(fixed.GetFreeBlockCount(), fixed.GetBlocksPerChunk());
}

TEST(KSFixedAllocator, ReleaseEmptyChunksKeepsEveryChunkInUse) {
  TestAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 16, 64, 16); // 4 blocks per chunk
  std::vector<void*> blocks;
  for (int i = 0; i < 12; ++i)
    blocks.push_back(fixed.Allocate());
  // The first chunk empties, the second is half free, the third full.
  for (int i = 0; i < 6; ++i)
    fixed.Deallocate(blocks[i]);
  ASSERT_EQ(parent.liveBlocks, 3u);

  fixed.ReleaseEmptyChunks();
  EXPECT_EQ(parent.liveBlocks, 2u);
  EXPECT_EQ(fixed.GetChunkCount(), 2u);
  EXPECT_EQ(fixed.GetFreeBlockCount(), 2u);
  EXPECT_TRUE(fixed.CheckHeap());
  fixed.ReleaseEmptyChunks();
  EXPECT_EQ(parent.liveBlocks, 2u);

  // What is left is the half-free chunk's blocks.
  const size_t allocations = parent.allocations;
  void* a = fixed.Allocate();
  void* b = fixed.Allocate();
  EXPECT_EQ(parent.allocations, allocations);
  EXPECT_TRUE((a == blocks[4] && b == blocks[5]) || (a == blocks[5] && b == blocks[4]));
  fixed.Deallocate(a);
  fixed.Deallocate(b);
  for (int i = 6; i < 12; ++i)
    fixed.Deallocate(blocks[i]);
  fixed.ReleaseEmptyChunks();
  EXPECT_EQ(parent.liveBlocks, 0u);
  EXPECT_EQ(fixed.GetChunkCount(), 0u);
  EXPECT_TRUE(fixed.CheckHeap());
}

TEST(KSFixedAllocator, FinalizeAndDestructionGiveEveryChunkBack) {
  TestAllocator parent;
  {
    KSFixedAllocator fixed;
    fixed.Initialize(&parent, 32, 128, 8);
    for (int i = 0; i < 40; ++i)
      fixed.Allocate();
    EXPECT_EQ(parent.liveBlocks, 10u);
    fixed.Finalize();
    EXPECT_EQ(parent.liveBlocks, 0u);
    EXPECT_EQ(fixed.GetChunkCount(), 0u);
    EXPECT_TRUE(fixed.CheckHeap());

    fixed.Initialize(&parent, 64, 256, 16);
    void* p = fixed.Allocate();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % 16, 0u);
    EXPECT_EQ(parent.liveBlocks, 1u);
  }
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(KSFixedAllocator, ParentOutOfMemoryGivesNullAndChangesNothing) {
  TestAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 16, 64, 16);
  parent.budget = 0;
  EXPECT_EQ(fixed.Allocate(), nullptr);
  EXPECT_EQ(fixed.GetChunkCount(), 0u);
  EXPECT_EQ(fixed.GetFreeBlockCount(), 0u);

  parent.budget = fixed.GetChunkAllocationSize();
  std::vector<void*> blocks;
  for (int i = 0; i < 4; ++i)
    blocks.push_back(fixed.Allocate());
  EXPECT_EQ(fixed.Allocate(), nullptr);
  EXPECT_EQ(fixed.GetChunkCount(), 1u);
  EXPECT_EQ(fixed.GetAllocatedBlockCount(), 4u);
  EXPECT_TRUE(fixed.CheckHeap());
  fixed.Deallocate(blocks[2]);
  EXPECT_EQ(fixed.Allocate(), blocks[2]);
  for (void* p : blocks)
    fixed.Deallocate(p);
}

TEST(KSFixedAllocator, UninitialisedAllocatorServesNothing) {
  KSFixedAllocator fixed;
  EXPECT_EQ(fixed.Allocate(), nullptr);
  EXPECT_TRUE(fixed.CheckHeap());
  uint64_t word = 0;
  EXPECT_EQ(PanicMessageOf([&] { fixed.Deallocate(&word); }), kNotFound);
}

TEST(KSFixedAllocator, AddressesThatStartNoBlockAreRefused) {
  RecordingAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 24, 240, 8); // 10 blocks per chunk
  std::vector<void*> blocks;
  for (int i = 0; i < 25; ++i)
    blocks.push_back(fixed.Allocate());
  KSFixedAllocator other;
  other.Initialize(&parent, 24, 240, 8);
  void* foreign = other.Allocate();
  TestAllocator unrelated;
  void* heapBlock = unrelated.Allocate(24);

  const uintptr_t start = Address(parent.requests[1].block);
  const uintptr_t header = start + 10 * 24;
  struct Case {
    const char* what;
    uintptr_t address;
  };
  const Case cases[] = {
      {"inside a block", Address(blocks[13]) + 8},
      {"one byte into a block", Address(blocks[0]) + 1},
      {"the chunk header", header},
      {"the last header word", header + 48},
      {"just below a chunk", start - 24},
      {"a block of another allocator", Address(foreign)},
      {"an unrelated heap block", Address(heapBlock)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PanicMessageOf([&] { fixed.Deallocate(Pointer(c.address)); }), kNotFound);
    EXPECT_TRUE(fixed.CheckHeap());
    EXPECT_EQ(fixed.GetAllocatedBlockCount(), 25u);
  }
  for (void* p : blocks)
    fixed.Deallocate(p);
  other.Deallocate(foreign);
  unrelated.Free(heapBlock);
}

TEST(KSFixedAllocator, RepeatedReleaseIsRefused) {
  struct Case {
    const char* what;
    int allocate;              // blocks taken from one fresh chunk of 4
    std::vector<int> releases; // indexes released in order; the last one repeats an earlier release
  };
  std::vector<Case> cases = {
      {"the same block twice in a row", 3, {1, 1}},
      {"a block of a chunk that is already all free", 2, {0, 1, 0}},
  };
#ifdef KS_ASAN
  // Only the sanitizer build knows which blocks are free without a walk.
  cases.push_back({"a block deep in the free list", 4, {0, 1, 2, 0}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAllocator parent;
    KSFixedAllocator fixed;
    fixed.Initialize(&parent, 16, 64, 16);
    std::vector<void*> blocks;
    for (int i = 0; i < c.allocate; ++i)
      blocks.push_back(fixed.Allocate());
    for (size_t i = 0; i + 1 < c.releases.size(); ++i)
      fixed.Deallocate(blocks[c.releases[i]]);
    const size_t freeBlocks = fixed.GetFreeBlockCount();
    EXPECT_EQ(PanicMessageOf([&] { fixed.Deallocate(blocks[c.releases.back()]); }), kFreedAlready);
    EXPECT_EQ(fixed.GetFreeBlockCount(), freeBlocks);
    EXPECT_TRUE(fixed.CheckHeap());
  }
}

#ifdef KS_ASAN
TEST(KSFixedAllocator, SanitizerSeesFreedBlocksAndHeaders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingAllocator parent;
  KSFixedAllocator fixed;
  fixed.Initialize(&parent, 40, 400, 8);
  volatile uint8_t* live = static_cast<uint8_t*>(fixed.Allocate());
  volatile uint8_t* freed = static_cast<uint8_t*>(fixed.Allocate());
  fixed.Deallocate(const_cast<uint8_t*>(freed));
  live[39] = 1;
  EXPECT_DEATH((void)freed[20], "use-after-poison");
  const uintptr_t header = Address(parent.requests[0].block) + 400;
  EXPECT_DEATH((void)*static_cast<volatile uint64_t*>(Pointer(header + 40)), "use-after-poison");
  fixed.Deallocate(const_cast<uint8_t*>(live));
}
#endif

} // namespace

} // namespace fixed_allocator_test
