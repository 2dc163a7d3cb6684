#include "engine/kernel/heap/KSSegregatedBiHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace segregated_bi_heap_test {

namespace {

using KSKR::KSHeapBlockInfo;
using KSKR::KSSegregatedBiHeap;

using heap_test::Address;
using heap_test::Buffer;
using heap_test::Pointer;

constexpr const char* kForeign = "Tried to free block where not taken from this heap.";
constexpr const char* kFreedTwice =
    "Requested block not marked as allocated. Check and see if you called Free() twice.";
constexpr const char* kBackFreedTwice = "Requested block not marked as allocated. Check and see if you called "
                                        "BackFree() twice, or called against Alloc()ed block.";
constexpr const char* kContradiction =
    "KSSegregatedBiHeap internal state contradiction. \nMake sure you are not breaking heap's management block, and "
    "please report this to support team.";
// One chunk of the node pool: 102 nodes of 40 bytes and the chunk's header.
constexpr size_t kNodeChunkBytes = 102 * 40 + 56;

// The words of a node as the heap keeps it, for tests that damage one on
// purpose: address, previous, next, previous free, next free.
enum NodeWord { kAddress, kPrevious, kNext, kPreviousFree, kNextFree };
uintptr_t Get(uintptr_t node, NodeWord word) {
  uintptr_t value;
  std::memcpy(&value, Pointer(node + 8 * word), sizeof value);
  return value;
}
void Set(uintptr_t node, NodeWord word, uintptr_t value) {
  std::memcpy(Pointer(node + 8 * word), &value, sizeof value);
}

struct Block {
  uintptr_t address;
  size_t size;
  bool free;
  bool operator==(const Block&) const = default;
};

std::vector<Block> Walk(const KSSegregatedBiHeap& heap) {
  std::vector<Block> blocks;
  KSHeapBlockInfo info{};
  while (heap.GetNextBlockInfo(&info)) {
    blocks.push_back({Address(info.data), info.size, info.isFree != 0});
    if (info.header != info.data || info.size != info.usableSize) return {};
    if (blocks.size() > 1000000) break;
  }
  return blocks;
}

struct Snapshot {
  std::vector<Block> blocks;
  size_t freeBytes;
  size_t count;
  size_t nodes;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const KSSegregatedBiHeap& heap) {
  return {Walk(heap), heap.GetFreeSize(), heap.GetAllocatedBlockCount(), heap.GetNodeCount()};
}

// Everything that must hold between two operations: the blocks tile the area
// from start to end, no two free blocks touch, and the queries agree with the
// walk. `live` maps every block the test holds to its size.
std::string Validate(const KSSegregatedBiHeap& heap, uintptr_t start, uintptr_t end,
                     const std::map<uintptr_t, size_t>& live) {
  if (!heap.CheckHeap()) return "CheckHeap fails";
  const std::vector<Block> blocks = Walk(heap);
  if (blocks.empty()) return "empty or malformed walk";
  uintptr_t expected = start;
  size_t freeBytes = 0;
  size_t largest = 0;
  size_t used = 0;
  bool previousFree = false;
  for (const Block& b : blocks) {
    const std::string at = " at +" + std::to_string(b.address - start);
    if (b.address != expected) return "walk skips or overlaps" + at;
    if (b.size % 16 != 0) return "bad block size" + at;
    if (b.free && previousFree) return "two neighbouring free blocks" + at;
    if (b.free) {
      freeBytes += b.size;
      largest = std::max(largest, b.size);
    } else {
      ++used;
      const auto it = live.find(b.address);
      if (it == live.end()) return "allocated block that nobody holds" + at;
      if (it->second != b.size) return "block size changed" + at;
    }
    // An empty free block shares its address with the block that follows.
    if (b.size != 0 || !b.free) {
      if (heap.Contains(Pointer(b.address)) == b.free) return "Contains disagrees" + at;
      if (heap.GetBlockSize(Pointer(b.address)) != (b.free ? 0 : b.size)) return "GetBlockSize disagrees" + at;
    }
    if (heap.CheckBlock(Pointer(b.address)) != nullptr) return "CheckBlock reports damage" + at;
    previousFree = b.free;
    expected = b.address + b.size;
  }
  if (expected != end || heap.GetTotalSize() != end - start) return "walk does not cover the area";
  if (used != live.size() || used != heap.GetAllocatedBlockCount()) return "allocated count is off";
  if (freeBytes != heap.GetFreeSize()) return "free bytes are off";
  if (largest != heap.GetLargestFreeBlockSize()) return "largest free block is off";
  if (blocks.size() != heap.GetNodeCount()) return "node count is off";
  return "";
}

class KSSegregatedBiHeapTest : public ::testing::Test {
protected:
  // The area starts 8 bytes past a 4096 boundary and ends 8 bytes short of
  // one: start and end are rounded to 16, and the end is not aligned beyond
  // 16.
  static constexpr size_t kAreaOffset = 8;
  static constexpr size_t kAreaSize = 64 * 1024 - 16 * 5;

  void SetUp() override { Init(kAreaOffset, kAreaSize); }
  void TearDown() override { heap_.Finalize(); }

  void Init(size_t offset, size_t size) {
    heap_.Finalize();
    const uintptr_t origin = Address(buffer_.At(offset));
    ASSERT_TRUE(heap_.Initialize(&nodes_, Pointer(origin), size));
    start_ = (origin + 15) & ~uintptr_t{15};
    end_ = start_ + ((size - (start_ - origin)) & ~size_t{15});
    live_.clear();
  }

  void* Remember(void* p) {
    if (p) live_[Address(p)] = heap_.GetBlockSize(p);
    return p;
  }
  void* Front(size_t n) { return Remember(heap_.Allocate(n)); }
  void* FrontAligned(size_t n, size_t alignment) { return Remember(heap_.AllocateAligned(n, alignment)); }
  void* Back(size_t n) { return Remember(heap_.AllocateBack(n)); }
  void* BackAligned(size_t n, size_t alignment) { return Remember(heap_.AllocateBackAligned(n, alignment)); }
  void Release(void* p) {
    heap_.Free(p);
    live_.erase(Address(p));
  }
  void ReleaseBack(void* p) {
    heap_.FreeBack(p);
    live_.erase(Address(p));
  }
  void ReleaseAll() {
    for (const auto& [p, size] : live_)
      heap_.Free(Pointer(p));
    live_.clear();
  }
  std::string Check() const { return Validate(heap_, start_, end_, live_); }
  void ExpectOneFreeBlock() {
    EXPECT_EQ(Walk(heap_), (std::vector<Block>{{start_, end_ - start_, true}}));
    EXPECT_EQ(heap_.GetFreeSize(), end_ - start_);
    EXPECT_EQ(heap_.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap_.GetNodeCount(), 1u);
    EXPECT_EQ(Check(), "");
  }

  Buffer buffer_{64 * 1024};
  TestAllocator nodes_;
  KSSegregatedBiHeap heap_;
  uintptr_t start_ = 0;
  uintptr_t end_ = 0;
  std::map<uintptr_t, size_t> live_;
};

// --- set-up ---------------------------------------------------------------

TEST(KSSegregatedBiHeapInitialize, RoundsTheAreaToSixteen) {
  struct Case {
    size_t offset;
    size_t size;
    bool ok;
    size_t startOffset; // where the first block starts
    size_t total;
  };
  const Case cases[] = {
      {0, 16, true, 0, 16},       {0, 15, false, 0, 0}, {8, 24, true, 16, 16},    {8, 23, false, 0, 0},
      {1, 31, true, 16, 16},      {1, 30, false, 0, 0}, {0, 4095, true, 0, 4080}, {8, 4096, true, 16, 4080},
      {15, 4096, true, 16, 4080}, {0, 0, false, 0, 0},  {8, 7, false, 0, 0},
  };
  Buffer buffer(8192);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    TestAllocator nodes;
    KSSegregatedBiHeap heap;
    EXPECT_EQ(heap.Initialize(&nodes, buffer.At(c.offset), c.size), c.ok);
    EXPECT_EQ(heap.IsInitialized(), c.ok);
    EXPECT_EQ(heap.GetTotalSize(), c.total);
    EXPECT_EQ(heap.GetFreeSize(), c.total);
    EXPECT_EQ(nodes.liveBlocks, c.ok ? 1u : 0u) << "one chunk of nodes";
    if (c.ok) {
      const uintptr_t start = Address(buffer.At(c.startOffset));
      EXPECT_EQ(Validate(heap, start, start + c.total, {}), "");
      EXPECT_EQ(heap.GetLargestFreeBlockSize(), c.total);
    }
    heap.Finalize();
    EXPECT_EQ(nodes.liveBlocks, 0u);
  }
}

TEST(KSSegregatedBiHeapInitialize, RefusesWhatItCannotManage) {
  Buffer buffer(4096);
  TestAllocator nodes;
  KSSegregatedBiHeap heap;
  EXPECT_FALSE(heap.Initialize(nullptr, buffer.At(0), 4096)) << "no node allocator";
  EXPECT_FALSE(heap.Initialize(&nodes, nullptr, 4096)) << "no area";
  EXPECT_FALSE(heap.Initialize(&nodes, buffer.At(0), SIZE_MAX)) << "an area past the address space";
  nodes.budget = kNodeChunkBytes - 1;
  EXPECT_FALSE(heap.Initialize(&nodes, buffer.At(0), 4096)) << "no node for the first block";
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.Allocate(16), nullptr);
  EXPECT_EQ(nodes.liveBlocks, 0u);

  nodes.budget = SIZE_MAX;
  ASSERT_TRUE(heap.Initialize(&nodes, buffer.At(0), 4096));
  void* p = heap.Allocate(100);
  const Snapshot before = Take(heap);
  EXPECT_FALSE(heap.Initialize(&nodes, buffer.At(0), 2048)) << "already initialised";
  EXPECT_EQ(Take(heap), before);
  EXPECT_TRUE(heap.Contains(p));
  heap.Finalize();

  EXPECT_EQ(PanicMessageOf([&] { KSSegregatedBiHeap broken(&nodes, buffer.At(0), 8); }),
            "KSSegregatedBiHeap initialization failed inside constructor.");
  EXPECT_EQ(nodes.liveBlocks, 0u);
}

TEST(KSSegregatedBiHeapInitialize, FinalizeGivesTheNodesBackAndKeepsTheCounters) {
  Buffer buffer(8192);
  TestAllocator nodes;
  KSSegregatedBiHeap heap(&nodes, buffer.At(0), 4096);
  void* p = heap.Allocate(100);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(nodes.liveBlocks, 1u);
  EXPECT_TRUE(heap.Finalize());
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(nodes.liveBlocks, 0u);
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 1u);
  EXPECT_EQ(heap.GetFreeSize(), 4096u - 112);
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetNodeCount(), 0u);
  EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap.Allocate(16), nullptr);
  EXPECT_FALSE(heap.Contains(p));
  EXPECT_TRUE(heap.CheckHeap());
  KSHeapBlockInfo info{};
  EXPECT_FALSE(heap.GetNextBlockInfo(&info));
  EXPECT_EQ(PanicMessageOf([&] { heap.Free(p); }), kForeign);

  ASSERT_TRUE(heap.Initialize(&nodes, buffer.At(4096), 4096));
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(Validate(heap, Address(buffer.At(4096)), Address(buffer.At(8192)), {}), "");
}

TEST(KSSegregatedBiHeapInitialize, DestructionGivesTheNodesBack) {
  Buffer buffer(4096);
  TestAllocator nodes;
  {
    KSSegregatedBiHeap heap(&nodes, buffer.At(0), 4096);
    for (int i = 0; i < 150; ++i)
      heap.AllocateBack(16);
    EXPECT_EQ(nodes.liveBlocks, 2u);
  }
  EXPECT_EQ(nodes.liveBlocks, 0u);
}

// The area may be memory that must not be touched for bookkeeping: here an
// address range with nothing behind it, where any access would crash.
TEST(KSSegregatedBiHeapArea, ManagesMemoryItCannotTouch) {
  const uintptr_t nowhere = uintptr_t{0x5a0000000000};
  TestAllocator nodes;
  KSSegregatedBiHeap heap(&nodes, Pointer(nowhere + 8), 1 << 20);
  std::map<uintptr_t, size_t> live;
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    if (live.empty() || random() % 3 != 0) {
      const size_t n = 1 + random() % 5000;
      void* p = random() % 2 ? heap.AllocateBack(n) : heap.AllocateAligned(n, size_t{16} << (random() % 6));
      if (p) live[Address(p)] = heap.GetBlockSize(p);
    } else {
      auto it = live.begin();
      std::advance(it, random() % live.size());
      heap.Free(Pointer(it->first));
      live.erase(it);
    }
  }
  EXPECT_EQ(Validate(heap, nowhere + 16, nowhere + 16 + ((1 << 20) - 16), live), "");
}

// --- placement --------------------------------------------------------------

TEST_F(KSSegregatedBiHeapTest, FrontStartsAtTheBottomAndBackAtTheTop) {
  void* front = Front(100);
  void* back = Back(100);
  EXPECT_EQ(Address(front), start_);
  EXPECT_EQ(Address(back), end_ - 112);
  void* front2 = Front(1);
  void* back2 = Back(1);
  EXPECT_EQ(Address(front2), start_ + 112);
  EXPECT_EQ(Address(back2), end_ - 128);
  EXPECT_EQ(heap_.GetNodeCount(), 5u);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, RoundsRequestsToMultiplesOfSixteen) {
  struct Case {
    size_t request;
    size_t size;
  };
  // An empty request still takes a block of its own.
  const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}, {1000, 1008}};
  enum Kind { kFront, kBack, kFrontAligned, kBackAligned };
  for (const Case& c : cases) {
    for (Kind kind : {kFront, kBack, kFrontAligned, kBackAligned}) {
      SCOPED_TRACE(testing::Message() << "request " << c.request << " kind " << kind);
      const size_t freeBefore = heap_.GetFreeSize();
      void* p = kind == kFront          ? Front(c.request)
                : kind == kBack         ? Back(c.request)
                : kind == kFrontAligned ? FrontAligned(c.request, 256)
                                        : BackAligned(c.request, 256);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Address(p) % (kind >= kFrontAligned ? 256 : 16), 0u);
      EXPECT_EQ(heap_.GetBlockSize(p), c.size);
      EXPECT_EQ(freeBefore - heap_.GetFreeSize(), c.size);
      EXPECT_EQ(Check(), "");
      Release(p);
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSSegregatedBiHeapTest, ZeroByteBlocksNeverShareAnAddress) {
  void* a = Front(0);
  void* b = Front(0);
  void* c = Front(16);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(Check(), "");
  Release(b);
  EXPECT_TRUE(heap_.Contains(c));
  EXPECT_EQ(heap_.GetBlockSize(c), 16u);
}

TEST_F(KSSegregatedBiHeapTest, SmallAlignmentsPlaceLikePlainRequests) {
  for (size_t alignment : {1, 2, 4, 8, 16}) {
    SCOPED_TRACE(alignment);
    void* front = FrontAligned(17, alignment);
    void* back = BackAligned(17, alignment);
    EXPECT_EQ(Address(front), start_);
    EXPECT_EQ(Address(back), end_ - 32);
    EXPECT_EQ(heap_.GetNodeCount(), 3u);
    Release(front);
    Release(back);
  }
}

TEST_F(KSSegregatedBiHeapTest, AlignedBackLeavesTheUnusableTailFree) {
  ASSERT_NE(end_ % 256, 0u);
  for (size_t alignment : {128, 256, 4096}) {
    SCOPED_TRACE(alignment);
    void* p = BackAligned(100, alignment);
    ASSERT_NE(p, nullptr);
    const uintptr_t tail = (end_ - 112) % alignment;
    ASSERT_NE(tail, 0u);
    EXPECT_EQ(Address(p), end_ - 112 - tail);
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1], (Block{Address(p), 112, false}));
    EXPECT_EQ(blocks[2], (Block{end_ - tail, tail, true}));
    EXPECT_EQ(Check(), "");
    ReleaseBack(p);
    ExpectOneFreeBlock();
  }
}

TEST_F(KSSegregatedBiHeapTest, AlignedFrontLeavesTheLeadFree) {
  void* pin = Front(16); // the free rest starts 32 bytes past a 4096 boundary
  for (size_t alignment : {64, 256, 4096}) {
    SCOPED_TRACE(alignment);
    const uintptr_t lowest = start_ + 16;
    const uintptr_t expected = (lowest + alignment - 1) & ~uintptr_t{alignment - 1};
    void* p = FrontAligned(100, alignment);
    EXPECT_EQ(Address(p), expected);
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1], (Block{lowest, expected - lowest, true}));
    EXPECT_EQ(blocks[2], (Block{expected, 112, false}));
    EXPECT_EQ(Check(), "");
    Release(p);
    EXPECT_EQ(heap_.GetNodeCount(), 2u);
  }
  Release(pin);
  ExpectOneFreeBlock();
}

TEST_F(KSSegregatedBiHeapTest, ExactFitsAreTakenWhole) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "back" : "front");
    const size_t total = end_ - start_;
    EXPECT_EQ(back ? heap_.AllocateBack(total + 1) : heap_.Allocate(total + 1), nullptr);
    void* p = back ? Back(total) : Front(total);
    EXPECT_EQ(Address(p), start_);
    EXPECT_EQ(heap_.GetNodeCount(), 1u);
    EXPECT_EQ(heap_.GetFreeSize(), 0u);
    EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u);
    EXPECT_EQ(heap_.Allocate(1), nullptr);
    EXPECT_EQ(heap_.AllocateBack(1), nullptr);
    EXPECT_EQ(Check(), "");
    Release(p);
    ExpectOneFreeBlock();
  }
}

TEST_F(KSSegregatedBiHeapTest, FrontTakesTheLowestFitAndBackTheHighest) {
  // Holes of 48, 128 and 48 bytes between blocks in use, the top filled.
  const size_t sizes[] = {16, 48, 16, 128, 16, 48, 16};
  void* blocks[7];
  for (int i = 0; i < 7; ++i)
    blocks[i] = Front(sizes[i]);
  ASSERT_NE(Back(heap_.GetLargestFreeBlockSize()), nullptr);
  Release(blocks[1]);
  Release(blocks[3]);
  Release(blocks[5]);
  EXPECT_EQ(Back(40), blocks[5]);
  EXPECT_EQ(Front(100), blocks[3]);
  EXPECT_EQ(Front(1), blocks[1]);
  EXPECT_EQ(Back(16), Pointer(Address(blocks[3]) + 112)) << "the highest free block is the rest of the middle hole";
  EXPECT_EQ(Check(), "");
}

// --- freeing ----------------------------------------------------------------

TEST_F(KSSegregatedBiHeapTest, FreeBetweenTwoFreeBlocksLeavesOne) {
  void* a = Front(64);
  void* b = Front(64);
  void* c = Front(64);
  Front(16);
  Release(a);
  Release(c);
  ASSERT_EQ(Check(), "");
  const size_t nodes = heap_.GetNodeCount();
  const size_t count = heap_.GetAllocatedBlockCount();
  Release(b);
  EXPECT_EQ(heap_.GetAllocatedBlockCount(), count - 1);
  EXPECT_EQ(heap_.GetNodeCount(), nodes - 2);
  EXPECT_EQ(Walk(heap_)[0], (Block{start_, 3 * 64, true}));
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, NeighboursMergeInEveryFreeOrder) {
  for (bool back : {false, true}) {
    int order[] = {0, 1, 2};
    do {
      SCOPED_TRACE(testing::Message() << (back ? "back " : "front ") << order[0] << order[1] << order[2]);
      void* blocks[3];
      for (size_t i = 0; i < 3; ++i)
        blocks[i] = back ? Back(40 + 100 * i) : Front(40 + 100 * i);
      for (int i : order) {
        Release(blocks[i]);
        ASSERT_EQ(Check(), "");
      }
      ExpectOneFreeBlock();
    } while (std::next_permutation(std::begin(order), std::end(order)));
  }
}

TEST_F(KSSegregatedBiHeapTest, FreeWithoutFreeNeighboursKeepsTheListInAddressOrder) {
  Init(0, 8 * 64);
  void* blocks[8];
  for (void*& p : blocks)
    ASSERT_NE(p = Front(64), nullptr);
  ASSERT_EQ(heap_.GetFreeSize(), 0u);
  for (int i : {3, 7, 1, 5}) {
    Release(blocks[i]);
    ASSERT_EQ(Check(), "") << i;
  }
  EXPECT_EQ(Front(1), blocks[1]);
  EXPECT_EQ(Back(1), Pointer(Address(blocks[7]) + 48));
  EXPECT_EQ(Front(64), blocks[3]);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, FreeTakesEitherEndAndFreeBackOnlyTheBack) {
  void* front = Front(100);
  void* back = Back(100);
  const Snapshot before = Take(heap_);
  EXPECT_EQ(PanicMessageOf([&] { heap_.FreeBack(front); }), kBackFreedTwice);
  EXPECT_EQ(Take(heap_), before);
  Release(back);
  EXPECT_EQ(Check(), "");
  void* back2 = Back(100);
  ReleaseBack(back2);
  Release(front);
  ExpectOneFreeBlock();
}

TEST_F(KSSegregatedBiHeapTest, SecondFreeIsCaughtAfterAnyMerge) {
  enum Setup { kNeighboursLive, kMergedWithTheNext, kMergedIntoThePrevious, kMergedBothWays };
  for (bool back : {false, true}) {
    for (Setup setup : {kNeighboursLive, kMergedWithTheNext, kMergedIntoThePrevious, kMergedBothWays}) {
      SCOPED_TRACE(testing::Message() << (back ? "back " : "front ") << "setup " << setup);
      void* a = back ? Back(64) : Front(64);
      void* b = back ? Back(64) : Front(64);
      void* c = back ? Back(64) : Front(64);
      void* lower = back ? c : a;
      void* upper = back ? a : c;
      if (setup == kMergedWithTheNext || setup == kMergedBothWays) Release(upper);
      if (setup == kMergedIntoThePrevious || setup == kMergedBothWays) Release(lower);
      if (back) {
        ReleaseBack(b);
      } else {
        Release(b);
      }
      ASSERT_EQ(Check(), "");
      const Snapshot before = Take(heap_);
      EXPECT_EQ(PanicMessageOf([&] { heap_.Free(b); }), kFreedTwice);
      EXPECT_EQ(PanicMessageOf([&] { heap_.FreeBack(b); }), kBackFreedTwice);
      EXPECT_EQ(Take(heap_), before);
      EXPECT_FALSE(heap_.Contains(b));
      ReleaseAll();
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSSegregatedBiHeapTest, StrayAddressesAreRefused) {
  void* a = Front(200);
  Back(64);
  const Snapshot before = Take(heap_);
  struct Case {
    uintptr_t address;
    const char* expected;
  };
  const Case cases[] = {
      {Address(a) + 16, kFreedTwice},
      {Address(a) + 1, kFreedTwice},
      {end_ - 1, kFreedTwice},
      {start_ + 4096, kFreedTwice},
      {start_ - 16, kForeign},
      {end_, kForeign},
      {16, kForeign},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanicMessageOf([&] { heap_.Free(Pointer(c.address)); }), c.expected) << c.address - start_;
  }
  EXPECT_EQ(PanicMessageOf([&] { heap_.FreeBack(Pointer(end_)); }), kForeign);
  EXPECT_EQ(Take(heap_), before);
}

TEST_F(KSSegregatedBiHeapTest, RefusesImpossibleRequests) {
  Front(100);
  Back(100);
  const Snapshot before = Take(heap_);
  struct Case {
    size_t size;
    size_t alignment; // 0: the plain form
  };
  const Case cases[] = {
      {SIZE_MAX, 0},  {SIZE_MAX - 15, 0},     {SIZE_MAX / 2 + 1, 0}, {kAreaSize, 0},
      {SIZE_MAX, 64}, {SIZE_MAX - 1000, 512}, {64, size_t{1} << 63}, {64, size_t{1} << 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    EXPECT_EQ(c.alignment == 0 ? heap_.Allocate(c.size) : heap_.AllocateAligned(c.size, c.alignment), nullptr);
    EXPECT_EQ(c.alignment == 0 ? heap_.AllocateBack(c.size) : heap_.AllocateBackAligned(c.size, c.alignment), nullptr);
    EXPECT_EQ(Take(heap_), before);
  }
  for (size_t alignment : {size_t{0}, size_t{3}, size_t{24}, size_t{48}, size_t{1000}, SIZE_MAX}) {
    SCOPED_TRACE(alignment);
    EXPECT_EQ(heap_.AllocateAligned(64, alignment), nullptr);
    EXPECT_EQ(heap_.AllocateBackAligned(64, alignment), nullptr);
    EXPECT_EQ(Take(heap_), before);
  }
}

// --- node pool ----------------------------------------------------------------

TEST_F(KSSegregatedBiHeapTest, NodesComeInChunksOfOneHundredAndTwo) {
  EXPECT_EQ(nodes_.liveBlocks, 1u);
  while (heap_.GetNodeCount() < 102)
    ASSERT_NE(Back(16), nullptr);
  EXPECT_EQ(nodes_.liveBlocks, 1u);
  Back(16);
  EXPECT_EQ(nodes_.liveBlocks, 2u);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, WithoutNodesABlockIsHandedOutWhole) {
  nodes_.budget = 0; // the pool keeps its one chunk of 102 nodes and gets no other
  std::vector<void*> blocks;
  while (heap_.GetNodeCount() < 102) {
    blocks.push_back(Front(16));
    ASSERT_NE(blocks.back(), nullptr);
  }
  const uintptr_t restStart = start_ + blocks.size() * 16;
  const size_t rest = end_ - restStart;
  ASSERT_EQ(heap_.GetLargestFreeBlockSize(), rest);
  void* whole = Front(16);
  EXPECT_EQ(Address(whole), restStart);
  EXPECT_EQ(heap_.GetBlockSize(whole), rest);
  EXPECT_EQ(heap_.GetFreeSize(), 0u);
  EXPECT_EQ(Check(), "");

  Release(whole);
  ASSERT_EQ(heap_.GetNodeCount(), 102u);
  void* top = Back(16);
  EXPECT_EQ(Address(top), restStart) << "taken whole: no node to split the top off";
  EXPECT_EQ(heap_.GetBlockSize(top), rest);
  ReleaseBack(top);

  // Two neighbours that merge give one node back, and splitting works again.
  Release(blocks[10]);
  Release(blocks[11]);
  ASSERT_EQ(heap_.GetNodeCount(), 101u);
  EXPECT_EQ(Address(Back(16)), end_ - 16);
  EXPECT_EQ(heap_.GetNodeCount(), 102u);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, AlignedRequestsWithoutNodesNeverLoseBytes) {
  nodes_.budget = 0;
  while (heap_.GetNodeCount() < 101)
    ASSERT_NE(Front(16), nullptr);
  // The free rest starts 80 bytes past a multiple of 256: the request takes
  // the last node for the lead and gets the rest whole.
  const uintptr_t restStart = start_ + 100 * 16;
  ASSERT_EQ(restStart % 256, 80u);
  void* front = FrontAligned(16, 256);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(Address(front), restStart + 176);
  EXPECT_EQ(heap_.GetBlockSize(front), end_ - restStart - 176);
  EXPECT_EQ(heap_.GetFreeSize(), 176u);
  EXPECT_EQ(Check(), "");

  // The lead fits 16 bytes at 64 but starts unaligned: without a node for the
  // bytes in front, the request fails from either end instead of losing them.
  const Snapshot before = Take(heap_);
  EXPECT_EQ(heap_.AllocateAligned(16, 64), nullptr);
  EXPECT_EQ(heap_.AllocateBackAligned(16, 64), nullptr);
  EXPECT_EQ(Take(heap_), before);
  void* whole = Back(16);
  EXPECT_EQ(Address(whole), restStart) << "aligned at 16 it can be taken whole";
  EXPECT_EQ(heap_.GetBlockSize(whole), 176u);
  EXPECT_EQ(Check(), "");
  ReleaseAll();
  ExpectOneFreeBlock();
}

TEST_F(KSSegregatedBiHeapTest, AlignedBackWithoutANodeForTheTailKeepsItInTheBlock) {
  nodes_.budget = 0;
  while (heap_.GetNodeCount() < 101)
    ASSERT_NE(Front(16), nullptr);
  // One node left: it becomes the back block, the tail stays with it.
  void* p = BackAligned(100, 4096);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Address(p) % 4096, 0u);
  EXPECT_EQ(heap_.GetBlockSize(p), end_ - Address(p));
  EXPECT_EQ(Check(), "");
  ReleaseBack(p);
  ReleaseAll();
  ExpectOneFreeBlock();
}

// --- queries ------------------------------------------------------------------

TEST_F(KSSegregatedBiHeapTest, QueriesAnswerOnlyForTheStartOfAnAllocatedBlock) {
  void* a = Front(100);
  void* freed = Front(100);
  void* back = Back(40);
  Front(16);
  Release(freed);
  struct Case {
    const char* what;
    uintptr_t address;
    size_t size; // 0: not a block
  };
  const Case cases[] = {
      {"front block", Address(a), 112},     {"back block", Address(back), 48},
      {"freed block", Address(freed), 0},   {"inside a block", Address(a) + 16, 0},
      {"misaligned", Address(a) + 1, 0},    {"end", end_, 0},
      {"before the start", start_ - 16, 0}, {"null", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heap_.GetBlockSize(Pointer(c.address)), c.size) << c.what;
    EXPECT_EQ(heap_.Contains(Pointer(c.address)), c.size != 0) << c.what;
    EXPECT_EQ(heap_.CheckBlock(Pointer(c.address)), nullptr) << c.what;
  }
}

TEST_F(KSSegregatedBiHeapTest, WalkDescribesEachBlockOnceInAddressOrder) {
  void* a = Front(100);
  void* b = Back(40);
  const std::vector<Block> expected = {
      {start_, 112, false},
      {start_ + 112, end_ - 48 - start_ - 112, true},
      {end_ - 48, 48, false},
  };
  EXPECT_EQ(Walk(heap_), expected);
  EXPECT_EQ(Address(a), start_);
  EXPECT_EQ(Address(b), end_ - 48);
  KSHeapBlockInfo info{};
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(nullptr));
}

// The walk hands out the following node as its cursor: the tests reach the
// nodes through it to damage them.
std::vector<uintptr_t> Nodes(const KSSegregatedBiHeap& heap) {
  std::vector<uintptr_t> nodes;
  KSHeapBlockInfo info{};
  while (heap.GetNextBlockInfo(&info)) {
    if (nodes.empty()) nodes.push_back(Get(Address(info.next), kPrevious));
    nodes.push_back(Address(info.next));
  }
  nodes.pop_back(); // the terminator
  return nodes;
}

TEST_F(KSSegregatedBiHeapTest, CheckHeapFindsDamagedNodes) {
  // a (front) | hole | b (front) | rest | c (back) | hole | d (back)
  Front(64);
  void* hole1 = Front(64);
  Front(64);
  Back(64);
  void* hole2 = Back(64);
  Back(64);
  Release(hole1);
  ReleaseBack(hole2);
  ASSERT_EQ(Check(), "");
  const std::vector<uintptr_t> n = Nodes(heap_);
  ASSERT_EQ(n.size(), 7u);
  ASSERT_EQ(Get(n[1], kAddress), Address(hole1));
  const uintptr_t terminator = Get(n[6], kNext);

  struct Case {
    const char* what;
    uintptr_t node;
    NodeWord word;
    uintptr_t value;
  };
  const Case cases[] = {
      {"geographic cycle", n[3], kNext, n[1]},
      {"geographic back link", n[2], kPrevious, n[0]},
      {"geographic null", n[4], kNext, 0},
      {"address order", n[2], kAddress, Get(n[4], kAddress)},
      {"free list cycle", n[3], kNextFree, n[1]},
      {"free list back link", n[5], kPreviousFree, terminator},
      {"free node skipped by the list", n[1], kNextFree, n[5]},
      {"allocated node marked free", n[2], kPreviousFree, n[1]},
      {"front list cycle", n[2], kNextFree, n[2]},
      {"back list cycle", n[4], kNextFree, n[4]},
      {"free bytes", n[1], kAddress, Get(n[1], kAddress) + 16},
      {"terminator address", terminator, kAddress, Get(terminator, kAddress) + 16},
      {"terminator link", terminator, kNextFree, 0},
  };
  for (const Case& c : cases) {
    const uintptr_t saved = Get(c.node, c.word);
    Set(c.node, c.word, c.value);
    EXPECT_FALSE(heap_.CheckHeap()) << c.what;
    Set(c.node, c.word, saved);
    ASSERT_TRUE(heap_.CheckHeap()) << c.what;
  }

  // A free list whose links all agree but run out of address order:
  // terminator, hole, hole, rest instead of terminator, hole, rest, hole.
  const uintptr_t h1 = n[1], rest = n[3], h2 = n[5];
  const std::vector<std::pair<uintptr_t, NodeWord>> words = {{h1, kNextFree},   {h2, kPreviousFree},
                                                             {h2, kNextFree},   {rest, kPreviousFree},
                                                             {rest, kNextFree}, {terminator, kPreviousFree}};
  std::vector<uintptr_t> saved;
  for (const auto& [node, word] : words)
    saved.push_back(Get(node, word));
  const uintptr_t reordered[] = {h2, h1, rest, h2, terminator, rest};
  for (size_t i = 0; i < words.size(); ++i)
    Set(words[i].first, words[i].second, reordered[i]);
  EXPECT_FALSE(heap_.CheckHeap()) << "free list out of address order";
  for (size_t i = 0; i < words.size(); ++i)
    Set(words[i].first, words[i].second, saved[i]);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, FreeOfAnUnknownBlockTellsDamageFromMisuse) {
  void* a = Front(64);
  Front(64);
  const uintptr_t inside = Address(a) + 16;
  EXPECT_EQ(PanicMessageOf([&] { heap_.Free(Pointer(inside)); }), kFreedTwice);
  const std::vector<uintptr_t> n = Nodes(heap_);
  const uintptr_t saved = Get(n[1], kAddress);
  Set(n[1], kAddress, Get(n[2], kAddress) + 16); // out of order
  EXPECT_EQ(PanicMessageOf([&] { heap_.Free(Pointer(inside)); }), kContradiction);
  EXPECT_EQ(PanicMessageOf([&] { heap_.FreeBack(Pointer(inside)); }), kContradiction);
  Set(n[1], kAddress, saved);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSSegregatedBiHeapTest, DamageMetWhileAllocatingStops) {
  Front(64);
  const std::vector<uintptr_t> n = Nodes(heap_);
  ASSERT_EQ(n.size(), 2u);
  const uintptr_t saved = Get(n[1], kNext);
  Set(n[1], kNext, 0); // the free rest loses its geographic successor
  const char* broken = "Data structure broken. Geographically next blocks must exist.";
  EXPECT_EQ(PanicMessageOf([&] { heap_.Allocate(16); }), broken);
  EXPECT_EQ(PanicMessageOf([&] { heap_.AllocateBack(16); }), broken);
  EXPECT_EQ(PanicMessageOf([&] { heap_.GetLargestFreeBlockSize(); }), broken);
  Set(n[1], kNext, saved);
  EXPECT_EQ(Check(), "");
}

// --- random churn ---------------------------------------------------------------

TEST_F(KSSegregatedBiHeapTest, RandomChurnKeepsEveryInvariant) {
  Init(kAreaOffset, 24 * 1024 - 40);
  std::mt19937_64 random(20240612);
  std::vector<std::pair<uintptr_t, bool>> order; // block, from the back
  size_t allocations = 0;
  size_t refusals = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (order.empty() || random() % 100 < 55) {
      const size_t n = static_cast<size_t>(std::exp2(std::uniform_real_distribution<double>(0, 11)(random))) - 1;
      const bool back = random() % 2 == 0;
      const size_t alignment = random() % 4 == 0 ? size_t{1} << (random() % 12) : 0;
      const std::vector<Block> before = Walk(heap_);
      void* p = alignment == 0 ? (back ? Back(n) : Front(n))
                               : (back ? BackAligned(n, alignment) : FrontAligned(n, alignment));
      const size_t rounded = n == 0 ? 16 : (n + 15) & ~size_t{15};
      const size_t mask = std::max<size_t>(alignment, 16) - 1;
      if (p == nullptr) {
        ++refusals;
        for (const Block& b : before) {
          const uintptr_t data = (b.address + mask) & ~mask;
          ASSERT_FALSE(b.free && data <= b.address + b.size && b.address + b.size - data >= rounded)
              << "refused " << n << " at " << alignment;
        }
      } else {
        ++allocations;
        ASSERT_EQ(Address(p) & mask, 0u);
        ASSERT_EQ(heap_.GetBlockSize(p), rounded);
        order.push_back({Address(p), back});
      }
    } else {
      const size_t index = random() % order.size();
      const auto [victim, back] = order[index];
      order[index] = order.back();
      order.pop_back();
      if (back && random() % 2 == 0) {
        ReleaseBack(Pointer(victim));
      } else {
        Release(Pointer(victim));
      }
    }
    ASSERT_EQ(Check(), "");
  }
  EXPECT_GT(allocations, 800u);
  EXPECT_GT(refusals, 30u);
  ReleaseAll();
  ExpectOneFreeBlock();
}

// --- AddressSanitizer -----------------------------------------------------------

#ifdef KS_ASAN
TEST_F(KSSegregatedBiHeapTest, SanitizerSeesDeadAndForeignBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* live = Front(100);
  void* freed = Front(100);
  void* back = Back(64);
  Front(16);
  Release(freed);
  volatile uint8_t* liveBytes = static_cast<uint8_t*>(live);
  volatile uint8_t* freedBytes = static_cast<uint8_t*>(freed);
  volatile uint8_t* backBytes = static_cast<uint8_t*>(back);
  liveBytes[111] = 1; // the whole block is the owner's
  backBytes[63] = 1;
  EXPECT_DEATH(freedBytes[0] = 1, "use-after-poison");
  EXPECT_DEATH((void)backBytes[-8], "use-after-poison"); // the free middle of the area
}

TEST(KSSegregatedBiHeapSanitizer, FinalizeAndDestructionHandTheAreaBack) {
  Buffer buffer(8192);
  TestAllocator nodes;
  volatile uint8_t* bytes = buffer.At(0);
  {
    KSSegregatedBiHeap heap(&nodes, buffer.At(0), 4096);
    heap.Allocate(100);
    heap.Finalize();
    bytes[1000] = 1;
    ASSERT_TRUE(heap.Initialize(&nodes, buffer.At(0), 4096));
    heap.AllocateBack(100);
  }
  bytes[2000] = 1;
  bytes[4000] = 1;
}
#endif

} // namespace

} // namespace segregated_bi_heap_test
