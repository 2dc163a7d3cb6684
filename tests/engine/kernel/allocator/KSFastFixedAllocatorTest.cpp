#include "engine/kernel/allocator/KSFastFixedAllocator.h"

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

namespace fast_fixed_allocator_test {

namespace {

using KSKR::KSFastFixedAllocator;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
void* Pointer(uintptr_t a) { return reinterpret_cast<void*>(a); }

constexpr const char* kFreedAlready = "given block has been freed already.";
constexpr const char* kNoChunk = "given block does not belong to any chunk.";

// Remembers what the allocator asked of its parent.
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

std::string TooSmallForManagement(int32_t chunk) {
  return "チャンクサイズ(" + std::to_string(chunk) +
         ")が管理用の構造体のサイズをも下回っています。チャンクサイズはブロックが数十、数百の単位で入るサイズにしてく"
         "ださい。";
}
std::string BadAlignment(int32_t alignment) {
  return "ブロックのアライメント(" + std::to_string(alignment) + ")が２の累乗ではありません";
}
std::string SpanTooSmall(int32_t span, int32_t block) {
  return "チャンクのアライメント(" + std::to_string(span) + ")が小さすぎてブロック(" + std::to_string(block) +
         ")が入りません.";
}
std::string ChunkTooSmall(int32_t chunk, int32_t block) {
  return "チャンクのサイズ(" + std::to_string(chunk) + ")が小さすぎてブロック(" + std::to_string(block) +
         ")が入りません.";
}

TEST(KSFastFixedAllocatorInitialize, SizesChunksToPowersOfTwo) {
  struct Case {
    size_t size, chunk, alignment;
    size_t block, perChunk, span;
    std::string panic;
  };
  const Case cases[] = {
      {192, 4096, 8, 192, 21, 4096, ""},
      {192, 3000, 8, 192, 21, 4096, ""},
      {4, 128, 8, 8, 8, 128, ""},
      {0, 128, 1, 8, 8, 128, ""},
      {16, 65, 8, 16, 4, 128, ""},
      {64, 4096, 1024, 1024, 3, 4096, ""},
      {20, 4096, 16, 32, 126, 4096, ""},
      // One block per chunk still works.
      {40, 128, 8, 40, 1, 128, ""},
      {16, 64, 8, 0, 0, 0, TooSmallForManagement(64)},
      {16, 4096, 0, 0, 0, 0, BadAlignment(0)},
      {16, 4096, 3, 0, 0, 0, BadAlignment(3)},
      {100, 128, 8, 0, 0, 0, SpanTooSmall(128, 104)},
      {16, 128, 512, 0, 0, 0, SpanTooSmall(512, 512)},
      {SIZE_MAX, 4096, 8, 0, 0, 0, SpanTooSmall(4096, -8)},
      // Fits beside the header but not beside the reserve.
      {72, 128, 8, 0, 0, 0, ChunkTooSmall(128, 72)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " chunk " << c.chunk << " alignment " << c.alignment);
    TestAllocator parent;
    KSFastFixedAllocator fast;
    EXPECT_EQ(PanicMessageOf([&] { fast.Initialize(&parent, c.size, c.chunk, c.alignment); }), c.panic);
    if (!c.panic.empty()) continue;
    EXPECT_EQ(fast.GetBlockSize(), c.block);
    EXPECT_EQ(fast.GetBlocksPerChunk(), c.perChunk);
    EXPECT_EQ(fast.GetChunkSpan(), c.span);
    EXPECT_EQ(fast.GetBlockBytesPerChunk(), c.block * c.perChunk);
    EXPECT_EQ(parent.allocations, 0u);
  }
}

TEST(KSFastFixedAllocator, ChunksAreAlignedToTheirSpan) {
  RecordingAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 192, 3000, 8);
  std::vector<void*> blocks;
  for (int i = 0; i < 22; ++i)
    blocks.push_back(fast.Allocate());
  ASSERT_EQ(parent.requests.size(), 2u);
  for (const auto& request : parent.requests) {
    EXPECT_EQ(request.size, 21u * 192 + 32);
    EXPECT_EQ(request.alignment, 4096u);
    EXPECT_EQ(Address(request.block) % 4096, 0u);
  }
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(Address(blocks[i]), Address(parent.requests[0].block) + i * 192u) << "block " << i;
  EXPECT_EQ(blocks[21], parent.requests[1].block);
  EXPECT_EQ(fast.GetChunkCount(), 2u);
  EXPECT_EQ(fast.GetFreeBytes(), 20u * 192);
  for (void* p : blocks)
    std::fill_n(static_cast<uint8_t*>(p), 192, uint8_t{0x5A});
  EXPECT_TRUE(fast.CheckHeap());
  for (void* p : blocks)
    fast.Deallocate(p);
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(KSFastFixedAllocator, FullChunksComeBackAndEmptyOnesGoAtOnce) {
  TestAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 16, 128, 16); // 4 blocks per chunk
  std::vector<void*> first, second;
  for (int i = 0; i < 4; ++i)
    first.push_back(fast.Allocate());
  second.push_back(fast.Allocate());
  ASSERT_EQ(parent.liveBlocks, 2u);
  EXPECT_EQ(fast.GetFreeBytes(), 3u * 16) << "the full chunk has nothing to offer";

  // The full chunk gets a free block and becomes available again, behind the
  // current chunk.
  fast.Deallocate(first[2]);
  EXPECT_EQ(fast.GetFreeBytes(), 4u * 16);
  EXPECT_TRUE(fast.CheckHeap());
  for (int i = 0; i < 3; ++i)
    second.push_back(fast.Allocate());
  EXPECT_EQ(fast.Allocate(), first[2]);
  EXPECT_EQ(parent.liveBlocks, 2u);

  // Both chunks are full; emptying one returns it to the parent at once.
  for (void* p : first)
    fast.Deallocate(p);
  EXPECT_EQ(parent.liveBlocks, 1u);
  EXPECT_EQ(fast.GetChunkCount(), 1u);
  EXPECT_TRUE(fast.CheckHeap());
  for (void* p : second)
    fast.Deallocate(p);
  EXPECT_EQ(parent.liveBlocks, 0u);
  EXPECT_EQ(fast.GetFreeBytes(), 0u);
}

TEST(KSFastFixedAllocator, OneBlockChunksWork) {
  TestAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 40, 128, 8);
  ASSERT_EQ(fast.GetBlocksPerChunk(), 1u);
  void* a = fast.Allocate();
  void* b = fast.Allocate();
  void* c = fast.Allocate();
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a != b && b != c && a != c);
  EXPECT_EQ(parent.liveBlocks, 3u);
  EXPECT_EQ(fast.GetFreeBytes(), 0u);
  EXPECT_TRUE(fast.CheckHeap());
  fast.Deallocate(b);
  EXPECT_EQ(parent.liveBlocks, 2u);
  fast.Deallocate(a);
  fast.Deallocate(c);
  EXPECT_EQ(parent.liveBlocks, 0u);
  EXPECT_TRUE(fast.CheckHeap());
}

TEST(KSFastFixedAllocator, RandomTrafficKeepsTheListsSound) {
  TestAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 48, 512, 16);
  std::mt19937 random(3);
  std::vector<void*> live;
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || random() % 100 < 55) {
      void* p = fast.Allocate();
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(Address(p) % 16, 0u);
      live.push_back(p);
    } else {
      const size_t i = random() % live.size();
      fast.Deallocate(live[i]);
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 50 == 0) {
      ASSERT_TRUE(fast.CheckHeap()) << "step " << step;
    }
  }
  std::sort(live.begin(), live.end());
  EXPECT_EQ(std::adjacent_find(live.begin(), live.end()), live.end()) << "a block was handed out twice";
  for (void* p : live)
    fast.Deallocate(p);
  EXPECT_EQ(parent.liveBlocks, 0u);
  EXPECT_EQ(fast.GetChunkCount(), 0u);
}

TEST(KSFastFixedAllocator, FinalizeAndDestructionGiveEveryChunkBack) {
  TestAllocator parent;
  {
    KSFastFixedAllocator fast;
    fast.Initialize(&parent, 16, 128, 16);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
      blocks.push_back(fast.Allocate());
    fast.Deallocate(blocks[0]); // one chunk in each of full, available, current
    EXPECT_EQ(parent.liveBlocks, 3u);
    fast.Finalize();
    EXPECT_EQ(parent.liveBlocks, 0u);
    EXPECT_EQ(fast.GetChunkCount(), 0u);
    EXPECT_TRUE(fast.CheckHeap());

    fast.Initialize(&parent, 32, 256, 32);
    EXPECT_NE(fast.Allocate(), nullptr);
    EXPECT_EQ(parent.liveBlocks, 1u);
  }
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(KSFastFixedAllocator, ParentOutOfMemoryGivesNullAndChangesNothing) {
  TestAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 16, 128, 16);
  parent.budget = 0;
  EXPECT_EQ(fast.Allocate(), nullptr);
  EXPECT_EQ(fast.GetChunkCount(), 0u);
  EXPECT_TRUE(fast.CheckHeap());

  // A chunk span no parent can give.
  KSFastFixedAllocator huge;
  huge.Initialize(&parent, 16, SIZE_MAX, 16);
  EXPECT_EQ(huge.GetChunkSpan(), size_t{1} << 63);
  parent.budget = SIZE_MAX;
  EXPECT_EQ(huge.Allocate(), nullptr);
  EXPECT_EQ(huge.GetChunkCount(), 0u);
}

TEST(KSFastFixedAllocator, MisplacedAndRepeatedReleasesAreRefused) {
  RecordingAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 24, 256, 8); // 8 blocks of 24 per chunk
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i)
    blocks.push_back(fast.Allocate());
  const uintptr_t start = Address(parent.requests[0].block);
  struct Case {
    const char* what;
    uintptr_t address;
    const char* panic;
  };
  const Case cases[] = {
      {"between two blocks", Address(blocks[2]) + 8, kNoChunk},
      {"the chunk header", start + 8 * 24, kNoChunk},
      {"past the header", start + 8 * 24 + 40, kNoChunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PanicMessageOf([&] { fast.Deallocate(Pointer(c.address)); }), c.panic);
    EXPECT_TRUE(fast.CheckHeap());
  }

  fast.Deallocate(blocks[4]);
  const size_t freeBytes = fast.GetFreeBytes();
  EXPECT_EQ(PanicMessageOf([&] { fast.Deallocate(blocks[4]); }), kFreedAlready);
#ifdef KS_ASAN
  // Deeper in the free list only the sanitizer build can tell.
  fast.Deallocate(blocks[1]);
  EXPECT_EQ(PanicMessageOf([&] { fast.Deallocate(blocks[4]); }), kFreedAlready);
  blocks[1] = fast.Allocate();
#endif
  EXPECT_EQ(fast.GetFreeBytes(), freeBytes);
  EXPECT_TRUE(fast.CheckHeap());
  fast.Deallocate(nullptr);
  for (int i : {0, 1, 2, 3, 5})
    fast.Deallocate(blocks[i]);
  EXPECT_EQ(parent.liveBlocks, 0u);
}

#ifdef KS_ASAN
TEST(KSFastFixedAllocator, SanitizerSeesFreedBlocksAndHeaders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingAllocator parent;
  KSFastFixedAllocator fast;
  fast.Initialize(&parent, 32, 256, 16); // 6 blocks of 32
  volatile uint8_t* live = static_cast<uint8_t*>(fast.Allocate());
  volatile uint8_t* freed = static_cast<uint8_t*>(fast.Allocate());
  fast.Deallocate(const_cast<uint8_t*>(freed));
  live[31] = 1;
  EXPECT_DEATH(freed[0] = 1, "use-after-poison");
  const uintptr_t header = Address(parent.requests[0].block) + 6 * 32;
  EXPECT_DEATH((void)*static_cast<volatile uint64_t*>(Pointer(header + 16)), "use-after-poison");
  fast.Deallocate(const_cast<uint8_t*>(live));
}
#endif

} // namespace

} // namespace fast_fixed_allocator_test
