#include "engine/kernel/heap/KSBiHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/ScopedPanicMode.h"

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

namespace bi_heap_test {

namespace {

using KSKR::KSBiHeap;
using KSKR::KSHeapBlockInfo;

using heap_test::Address;
using heap_test::Block;
using heap_test::Buffer;
using heap_test::Pointer;
using heap_test::Walk;
uintptr_t RoundUp32(uintptr_t a) { return (a + 31) & ~uintptr_t{31}; }
uint64_t Word(uintptr_t address) { return KSKR::KSRawLoad(address); }

constexpr const char* kForeign = "given memory block does not seem to belong here.";
constexpr const char* kInvalid = "Invalid memory block specified";
constexpr const char* kFreedAlready = "Given Memory block is incorrect or freeed already.";

struct Snapshot {
  std::vector<Block> blocks;
  std::vector<uint64_t> freeLinks;
  size_t freeBytes;
  size_t count;
  size_t largest;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const KSBiHeap& heap) {
  Snapshot s{Walk(heap), {}, heap.GetFreeSize(), heap.GetAllocatedBlockCount(), heap.GetLargestFreeBlockSize()};
  for (const Block& b : s.blocks) {
    s.freeLinks.push_back(Word(b.header + 16));
    s.freeLinks.push_back(Word(b.header + 24));
  }
  return s;
}

// Everything that must hold between two operations: the chain tiles the
// area, the free list holds exactly the free blocks in address order, and the
// queries agree with the walk. `live` maps the data address of every block the
// test holds to its capacity. Returns an empty text when the heap is sound.
std::string Validate(const KSBiHeap& heap, uintptr_t first, const std::map<uintptr_t, size_t>& live) {
  const std::vector<Block> blocks = Walk(heap);
  if (blocks.empty()) return "empty walk";
  if (blocks.front().header != first) return "walk does not start at the first block";
  if (Word(first) != Address(&heap)) return "the first block does not link back to the heap object";
  uintptr_t expected = first;
  uintptr_t previous = Address(&heap);
  size_t freeBytes = 0;
  size_t used = 0;
  size_t largest = 0;
  bool previousFree = false;
  std::vector<uintptr_t> freeHeaders;
  for (const Block& b : blocks) {
    const std::string at = " at block +" + std::to_string(b.header - first);
    if (b.header != expected) return "walk skips or overlaps" + at;
    if (b.size < 32 || b.size % 32 != 0) return "bad block size" + at;
    if (b.data != b.header + 32 || b.usable != b.size - 32) return "bad walk record" + at;
    if (Word(b.header) != previous) return "previous link broken" + at;
    if (b.free && previousFree) return "two adjacent free blocks" + at;
    if (b.free) {
      freeBytes += b.size;
      largest = std::max(largest, b.usable);
      freeHeaders.push_back(b.header);
    } else {
      ++used;
      auto it = live.find(b.data);
      if (it == live.end()) return "block in use that nobody holds" + at;
      if (it->second != b.usable) return "capacity changed" + at;
      if (heap.GetBlockSize(Pointer(b.data)) != b.usable) return "GetBlockSize disagrees" + at;
    }
    if (heap.CheckBlock(Pointer(b.data)) != nullptr) return "CheckBlock reports damage" + at;
    if (heap.Contains(Pointer(b.data)) == b.free) return "Contains disagrees" + at;
    previousFree = b.free;
    previous = b.header;
    expected = b.header + b.size;
  }
  const uintptr_t terminator = expected;
  if (terminator - first != heap.GetTotalSize()) return "walk does not cover the area";
  if (Word(terminator) != previous || Word(terminator + 16) != 0) return "terminator broken";
  if (heap.Contains(Pointer(terminator + 32))) return "terminator counted as a block";
  if (used != live.size()) return "a held block is missing from the walk";
  if (used != heap.GetAllocatedBlockCount()) return "allocated count is off";
  if (freeBytes != heap.GetFreeSize()) return "free bytes are off";
  if (largest != heap.GetLargestFreeBlockSize()) return "largest free block is off";
  if (!freeHeaders.empty()) {
    const uintptr_t head = Word(freeHeaders.front() + 16);
    if (head >= first && head <= terminator) return "free list head lies in the area";
    for (size_t i = 0; i < freeHeaders.size(); ++i) {
      const uintptr_t before = i == 0 ? head : freeHeaders[i - 1];
      const uintptr_t after = i + 1 == freeHeaders.size() ? head : freeHeaders[i + 1];
      const std::string at = " at block +" + std::to_string(freeHeaders[i] - first);
      if (Word(freeHeaders[i] + 16) != before) return "free list out of address order (previous)" + at;
      if (Word(freeHeaders[i] + 24) != after) return "free list out of address order (next)" + at;
    }
  }
  return "";
}

class KSBiHeapTest : public ::testing::Test {
protected:
  // The area starts 8 bytes past a 4096 boundary: the first block lies 24
  // bytes in, and the terminator is an odd multiple of 32 above a 4096
  // boundary, so the top of the area is not aligned beyond 32.
  static constexpr size_t kAreaOffset = 8;
  static constexpr size_t kAreaSize = 32 * 1024;

  void SetUp() override { Init(kAreaOffset, kAreaSize); }
  void TearDown() override { heap_.Finalize(); }

  void Init(size_t offset, size_t size) {
    heap_.Finalize();
    start_ = Address(buffer_.At(offset));
    ASSERT_TRUE(heap_.Initialize(Pointer(start_), size));
    first_ = RoundUp32(start_);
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
  std::string Check() const { return Validate(heap_, first_, live_); }
  uintptr_t Terminator() const { return first_ + heap_.GetTotalSize(); }
  void ExpectOneFreeBlock() {
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].free);
    EXPECT_EQ(heap_.GetFreeSize(), heap_.GetTotalSize());
    EXPECT_EQ(heap_.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap_.GetLargestFreeBlockSize(), heap_.GetTotalSize() - 32);
    EXPECT_EQ(Check(), "");
  }

  Buffer buffer_{64 * 1024};
  KSBiHeap heap_;
  uintptr_t start_ = 0;
  uintptr_t first_ = 0;
  std::map<uintptr_t, size_t> live_;
};

// --- set-up ---------------------------------------------------------------

TEST(KSBiHeapInitialize, AlignsTheAreaAndNeedsSixtyFourBytes) {
  struct Case {
    size_t offset;
    size_t size;
    bool ok;
    size_t total; // first block to terminator
  };
  const Case cases[] = {
      {0, 64, true, 32},     {0, 63, false, 0},     {8, 88, true, 32},     {8, 87, false, 0}, {1, 95, true, 32},
      {1, 94, false, 0},     {31, 65, true, 32},    {31, 64, false, 0},    {0, 0, false, 0},  {8, 20, false, 0},
      {0, 4096, true, 4064}, {8, 4096, true, 4032}, {0, 4127, true, 4064}, {0, 95, true, 32}, {16, 4096, true, 4032},
  };
  Buffer buffer(8192);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    KSBiHeap heap;
    const uintptr_t start = Address(buffer.At(c.offset));
    EXPECT_EQ(heap.Initialize(Pointer(start), c.size), c.ok);
    EXPECT_EQ(heap.IsInitialized(), c.ok);
    EXPECT_EQ(heap.GetTotalSize(), c.total);
    EXPECT_EQ(heap.GetFreeSize(), c.total);
    EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    if (c.ok) {
      const uintptr_t first = RoundUp32(start);
      EXPECT_EQ(Validate(heap, first, {}), "");
      EXPECT_EQ(heap.GetLargestFreeBlockSize(), c.total - 32);
      EXPECT_EQ(Walk(heap), (std::vector<Block>{{first, first + 32, c.total, c.total - 32, true}}));
      // The terminator's header is the last thing written, inside the area.
      EXPECT_LE(first + c.total + 32, start + c.size);
    } else {
      EXPECT_EQ(heap.Allocate(0), nullptr);
      EXPECT_EQ(heap.AllocateBack(0), nullptr);
      EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
    }
    heap.Finalize();
  }
}

TEST(KSBiHeapInitialize, RefusesAreasThatCannotExist) {
  Buffer buffer(4096);
  KSBiHeap heap;
  EXPECT_FALSE(heap.Initialize(nullptr, 4096));
  EXPECT_FALSE(heap.Initialize(buffer.At(0), SIZE_MAX));
  EXPECT_FALSE(heap.Initialize(Pointer(UINTPTR_MAX - 64), 60));
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), 0u);
}

TEST(KSBiHeapInitialize, SecondInitializeStopsUntilFinalized) {
  Buffer buffer(8192);
  KSBiHeap heap(buffer.At(0), 4096);
  ASSERT_TRUE(heap.IsInitialized());
  void* p = heap.Allocate(100);
  ASSERT_NE(p, nullptr);
  const Snapshot before = Take(heap);
  EXPECT_EQ(PanicMessageOf([&] { heap.Initialize(buffer.At(4096), 4096); }), "Heap already initialized");
  EXPECT_EQ(Take(heap), before);

  EXPECT_TRUE(heap.Finalize());
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetFreeSize(), 0u);
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap.Allocate(0), nullptr);
  EXPECT_FALSE(heap.Contains(p));
  EXPECT_EQ(PanicMessageOf([&] { heap.Free(p); }), kForeign);

  ASSERT_TRUE(heap.Initialize(buffer.At(4096), 4096));
  EXPECT_EQ(Validate(heap, Address(buffer.At(4096)), {}), "");
  heap.Finalize();
}

TEST(KSBiHeapInitialize, DefaultHeapHandsOutNothing) {
  KSBiHeap heap;
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetFreeSize(), 0u);
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap.Allocate(0), nullptr);
  EXPECT_EQ(heap.AllocateAligned(0, 64), nullptr);
  EXPECT_EQ(heap.AllocateBack(0), nullptr);
  EXPECT_EQ(heap.AllocateBackAligned(0, 64), nullptr);
  EXPECT_FALSE(heap.Contains(nullptr));
  KSHeapBlockInfo info{};
  EXPECT_FALSE(heap.GetNextBlockInfo(&info));
  heap.Free(nullptr);
  alignas(32) static uint8_t stray[64];
  EXPECT_EQ(PanicMessageOf([&] { heap.Free(stray + 32); }), kForeign);
}

// --- placement --------------------------------------------------------------

TEST_F(KSBiHeapTest, FrontStartsAtTheBottomAndBackAtTheTop) {
  void* front = Front(100);
  void* back = Back(100);
  EXPECT_EQ(Address(front), first_ + 32);
  EXPECT_EQ(Address(back), Terminator() - 128) << "just below the terminator";
  // Each end keeps growing towards the other.
  void* front2 = Front(1);
  void* back2 = Back(1);
  EXPECT_EQ(Address(front2), Address(front) + 128 + 32);
  EXPECT_EQ(Address(back2), Address(back) - 32 - 32);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSBiHeapTest, RoundsRequestsToMultiplesOfThirtyTwo) {
  struct Case {
    size_t request;
    size_t capacity;
  };
  const Case cases[] = {{0, 0}, {1, 32}, {31, 32}, {32, 32}, {33, 64}, {100, 128}, {128, 128}, {1000, 1024}};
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
      EXPECT_EQ(Address(p) % (kind >= kFrontAligned ? 256 : 32), 0u);
      EXPECT_EQ(heap_.GetBlockSize(p), c.capacity);
      EXPECT_EQ(freeBefore - heap_.GetFreeSize(), c.capacity + 32) << "the block and its own header";
      EXPECT_EQ(heap_.GetAllocatedBlockCount(), 1u);
      EXPECT_EQ(Check(), "");
      Release(p);
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSBiHeapTest, ZeroByteBlocksAreDistinctHeaders) {
  void* a = Front(0);
  void* b = Front(0);
  void* c = Back(0);
  EXPECT_EQ(Address(a), first_ + 32);
  EXPECT_EQ(Address(b), first_ + 64);
  EXPECT_EQ(Address(c), Terminator());
  EXPECT_EQ(heap_.GetBlockSize(a), 0u);
  EXPECT_EQ(heap_.GetAllocatedBlockCount(), 3u);
  EXPECT_EQ(Check(), "");
  Release(b);
  Release(c);
  Release(a);
  ExpectOneFreeBlock();
}

TEST_F(KSBiHeapTest, SmallAlignmentsPlaceLikePlainRequests) {
  for (size_t alignment : {1, 2, 4, 8, 16, 32}) {
    SCOPED_TRACE(alignment);
    void* front = FrontAligned(33, alignment);
    void* back = BackAligned(33, alignment);
    EXPECT_EQ(Address(front), first_ + 32);
    EXPECT_EQ(Address(back), Terminator() - 64);
    EXPECT_EQ(Check(), "");
    Release(front);
    Release(back);
  }
}

TEST_F(KSBiHeapTest, AlignedFrontLeavesTheLeadFree) {
  void* pin = Front(0); // the area starts 24 bytes past 4096: first block's data at +64
  for (size_t alignment : {64, 128, 1024, 4096}) {
    SCOPED_TRACE(alignment);
    const uintptr_t lowest = Address(pin) + 32; // data address of the block behind the pin
    void* p = FrontAligned(100, alignment);
    ASSERT_NE(p, nullptr);
    const uintptr_t expected = (lowest + alignment - 1) & ~(alignment - 1);
    EXPECT_EQ(Address(p), expected);
    const std::vector<Block> blocks = Walk(heap_);
    if (expected != lowest) {
      // The lead stays a free block of its own in front of the new one.
      EXPECT_EQ(blocks[1], (Block{lowest - 32, lowest, expected - lowest, expected - lowest - 32, true}));
    }
    EXPECT_EQ(Check(), "");
    Release(p);
    EXPECT_EQ(Walk(heap_).size(), 2u) << "lead, block and rest merged again";
  }
  Release(pin);
  ExpectOneFreeBlock();
}

TEST_F(KSBiHeapTest, AlignedBackLeavesAFreeTailThatMergesBack) {
  const uintptr_t top = Terminator(); // an odd multiple of 32 above a 4096 boundary
  for (size_t alignment : {32, 64, 256, 4096}) {
    SCOPED_TRACE(alignment);
    void* p = BackAligned(100, alignment);
    ASSERT_NE(p, nullptr);
    const uintptr_t tail = (top - 128) % alignment;
    EXPECT_EQ(Address(p), top - 128 - tail);
    const std::vector<Block> blocks = Walk(heap_);
    if (tail == 0) {
      EXPECT_EQ(blocks.back().data, Address(p));
    } else {
      ASSERT_GE(blocks.size(), 3u);
      EXPECT_EQ(blocks.back(), (Block{top - tail, top - tail + 32, tail, tail - 32, true}));
      EXPECT_EQ(blocks[blocks.size() - 2].data, Address(p));
    }
    EXPECT_EQ(Check(), "");
    Release(p);
    ExpectOneFreeBlock();
  }
}

TEST_F(KSBiHeapTest, AlignedBackTakesABlockWholeAndKeepsItsTail) {
  // A free block of 256 bytes between two blocks in use, its data 64-aligned
  // and its top not: a back request of 192 at 64 takes it whole, all but the
  // top 32 bytes, which stay free as a tail.
  void* low = Front(32);
  void* hole = Front(224);
  void* high = Front(0);
  const uintptr_t holeHeader = first_ + 64;
  ASSERT_EQ(Address(hole) - 32, holeHeader);
  Release(hole);
  void* rest = BackAligned(heap_.GetLargestFreeBlockSize(), 32); // fill everything above
  ASSERT_NE(rest, nullptr);
  ASSERT_EQ((holeHeader + 256 - 192) % 64, 32u) << "the hole's top is not 64-aligned";
  void* p = BackAligned(192, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Address(p), holeHeader + 32);
  const std::vector<Block> blocks = Walk(heap_);
  EXPECT_EQ(blocks[1], (Block{holeHeader, holeHeader + 32, 224, 192, false}));
  EXPECT_EQ(blocks[2], (Block{holeHeader + 224, holeHeader + 256, 32, 0, true}));
  EXPECT_EQ(Check(), "");
  Release(p);
  EXPECT_EQ(Walk(heap_)[1], (Block{holeHeader, holeHeader + 32, 256, 224, true}));
  for (void* q : {low, high, rest})
    Release(q);
  ExpectOneFreeBlock();
}

TEST_F(KSBiHeapTest, ExactRemainingCapacityTakesTheBlockWhole) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "back" : "front");
    const size_t capacity = heap_.GetLargestFreeBlockSize();
    const Snapshot before = Take(heap_);
    EXPECT_EQ(back ? heap_.AllocateBack(capacity + 1) : heap_.Allocate(capacity + 1), nullptr);
    EXPECT_EQ(Take(heap_), before);
    void* p = back ? Back(capacity) : Front(capacity);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p), first_ + 32);
    EXPECT_EQ(heap_.GetFreeSize(), 0u);
    EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u);
    EXPECT_EQ(heap_.Allocate(0), nullptr);
    EXPECT_EQ(heap_.AllocateBack(0), nullptr);
    EXPECT_EQ(Check(), "");
    Release(p);
    ExpectOneFreeBlock();
  }
}

TEST_F(KSBiHeapTest, FrontTakesTheLowestFitAndBackTheHighest) {
  // Free holes of 96, 160 and 96 bytes between blocks in use.
  void* blocks[7];
  const size_t sizes[] = {0, 64, 0, 128, 0, 64, 0};
  for (int i = 0; i < 7; ++i)
    blocks[i] = Front(sizes[i]);
  Release(blocks[1]);
  Release(blocks[3]);
  Release(blocks[5]);
  ASSERT_EQ(Check(), "");
  EXPECT_EQ(Address(Back(10)), Terminator() - 32) << "the top of the area is the highest fit";
  ASSERT_NE(Back(heap_.GetLargestFreeBlockSize()), nullptr) << "the rest of the top";
  EXPECT_EQ(Back(60), blocks[5]) << "the highest hole, taken whole";
  EXPECT_EQ(Front(100), blocks[3]) << "the only hole with 128 bytes of room";
  EXPECT_EQ(Front(10), blocks[1]) << "the lowest hole";
  EXPECT_EQ(heap_.AllocateBack(1), nullptr) << "only a bare header is left free";
  EXPECT_EQ(Check(), "");
}

// --- freeing ----------------------------------------------------------------

TEST_F(KSBiHeapTest, NeighboursMergeInEveryFreeOrder) {
  for (bool back : {false, true}) {
    int order[] = {0, 1, 2};
    do {
      SCOPED_TRACE(testing::Message() << (back ? "back " : "front ") << order[0] << order[1] << order[2]);
      // Three neighbours, the outer one next to the free rest of the area.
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

TEST_F(KSBiHeapTest, FreeBetweenTwoFreeBlocksLeavesOne) {
  void* a = Front(64);
  void* b = Front(64);
  void* c = Front(64);
  void* pin = Front(0);
  Release(a);
  Release(c);
  ASSERT_EQ(Check(), "");
  ASSERT_EQ(Walk(heap_).size(), 5u); // a, b, c, pin and the free rest
  const Snapshot before = Take(heap_);
  Release(b);
  EXPECT_EQ(Check(), "");
  const std::vector<Block> blocks = Walk(heap_);
  ASSERT_EQ(blocks.size(), before.blocks.size() - 2);
  EXPECT_EQ(blocks[0], (Block{first_, first_ + 32, 3 * 96, 3 * 96 - 32, true}));
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), before.largest);
  Release(pin);
  ExpectOneFreeBlock();
}

TEST_F(KSBiHeapTest, FreeWithoutFreeNeighboursKeepsTheListInAddressOrder) {
  // Eight blocks that fill the area exactly: nothing free anywhere.
  Init(0, 8 * 64 + 32);
  void* blocks[8];
  for (void*& p : blocks)
    ASSERT_NE(p = Front(32), nullptr);
  ASSERT_EQ(heap_.GetFreeSize(), 0u);
  ASSERT_EQ(Check(), "");
  // No free finds a free neighbour: the first goes into the empty list, then
  // one becomes the last element, one the first and one goes in the middle.
  for (int i : {3, 7, 1, 5}) {
    SCOPED_TRACE(i);
    Release(blocks[i]);
    ASSERT_EQ(Check(), "");
  }
  const std::vector<Block> walk = Walk(heap_);
  ASSERT_EQ(walk.size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(walk[i].free, i % 2 == 1) << i;
  EXPECT_EQ(Front(1), blocks[1]) << "the lowest free block comes first";
  EXPECT_EQ(Back(1), blocks[7]) << "the highest free block comes last";
  EXPECT_EQ(Check(), "");
}

TEST_F(KSBiHeapTest, LargestFreeBlockFollowsEveryChange) {
  const size_t capacity = heap_.GetTotalSize() - 32;
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), capacity);
  void* a = Front(1000);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), capacity - 1024 - 32);
  void* b = Front(0);
  void* rest = Front(heap_.GetLargestFreeBlockSize());
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u) << "no free block at all";
  Release(a);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 1024u);
  void* c = Front(10);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 1024u - 64);
  Release(rest);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), capacity - 1024 - 64);
  Release(b);
  Release(c);
  ExpectOneFreeBlock();
}

// --- misuse -------------------------------------------------------------------

TEST_F(KSBiHeapTest, SecondFreeIsCaughtWhereverTheBlockWent) {
  enum Setup { kNeighboursLive, kAbsorbedTheNext, kMergedIntoPrevious, kMergedBothWays };
  for (bool back : {false, true}) {
    for (Setup setup : {kNeighboursLive, kAbsorbedTheNext, kMergedIntoPrevious, kMergedBothWays}) {
      SCOPED_TRACE(testing::Message() << (back ? "back " : "front ") << "setup " << setup);
      // Three neighbours a b c with b in the middle, from one end.
      void* a = back ? Back(64) : Front(64);
      void* b = back ? Back(64) : Front(64);
      void* c = back ? Back(64) : Front(64);
      void* lower = back ? c : a;
      void* upper = back ? a : c;
      if (setup == kAbsorbedTheNext || setup == kMergedBothWays) Release(upper);
      if (setup == kMergedIntoPrevious || setup == kMergedBothWays) Release(lower);
      Release(b);
      ASSERT_EQ(Check(), "");
      const Snapshot before = Take(heap_);
      const char* expected = setup == kNeighboursLive || setup == kAbsorbedTheNext ? kFreedAlready : kInvalid;
      EXPECT_EQ(PanicMessageOf([&] { heap_.Free(b); }), expected);
      EXPECT_EQ(Take(heap_), before);
      EXPECT_FALSE(heap_.Contains(b));
      for (auto it = live_.begin(); it != live_.end();)
        heap_.Free(Pointer((it++)->first));
      live_.clear();
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSBiHeapTest, StrayAddressesAreRefused) {
  void* a = Front(200);
  void* b = Back(64);
  std::memset(a, 0xA5, heap_.GetBlockSize(a));
  // Data that looks like a header: its neighbour links point at real blocks.
  const uintptr_t fake = Address(a) + 64;
  KSKR::KSRawStore(fake, Address(a) - 32);
  KSKR::KSRawStore(fake + 8, Address(b) - 32);
  KSKR::KSRawStore(fake + 16, 0);
  const Snapshot before = Take(heap_);
  struct Case {
    uintptr_t address;
    const char* expected;
  };
  const Case cases[] = {
      {start_, kInvalid},          // below the first block's data: no header can be read there
      {first_, kInvalid},          // the first block's header
      {first_ + 16, kInvalid},     // misaligned
      {Address(a) + 8, kInvalid},  // inside a block
      {Address(a) + 32, kInvalid}, // aligned, inside a block
      {fake + 32, kInvalid},       // a forged header
      {Terminator() + 32, kInvalid},
      {start_ + kAreaSize - 1, kInvalid},
      {start_ - 8, kForeign},
      {start_ + kAreaSize, kForeign},
      {16, kForeign},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanicMessageOf([&] { heap_.Free(Pointer(c.address)); }), c.expected)
        << "address " << static_cast<intptr_t>(c.address - start_);
  }
  EXPECT_EQ(Take(heap_), before);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSBiHeapTest, RefusesImpossibleRequests) {
  Front(100);
  Back(100);
  const Snapshot before = Take(heap_);
  struct Case {
    size_t size;
    size_t alignment; // 0: the plain form
  };
  const Case cases[] = {
      {SIZE_MAX, 0},  {SIZE_MAX - 31, 0},     {SIZE_MAX / 2 + 1, 0}, {kAreaSize, 0},
      {SIZE_MAX, 64}, {SIZE_MAX - 1000, 512}, {64, size_t{1} << 63}, {64, size_t{1} << 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    EXPECT_EQ(c.alignment == 0 ? heap_.Allocate(c.size) : heap_.AllocateAligned(c.size, c.alignment), nullptr);
    EXPECT_EQ(c.alignment == 0 ? heap_.AllocateBack(c.size) : heap_.AllocateBackAligned(c.size, c.alignment), nullptr);
    EXPECT_EQ(Take(heap_), before);
  }
  // Alignments that are not powers of two give null without a panic.
  for (size_t alignment : {size_t{0}, size_t{3}, size_t{24}, size_t{48}, size_t{1000}, SIZE_MAX}) {
    SCOPED_TRACE(alignment);
    EXPECT_EQ(PanicMessageOf([&] { EXPECT_EQ(heap_.AllocateAligned(64, alignment), nullptr); }), "");
    EXPECT_EQ(PanicMessageOf([&] { EXPECT_EQ(heap_.AllocateBackAligned(64, alignment), nullptr); }), "");
    EXPECT_EQ(Take(heap_), before);
  }
}

// --- queries ------------------------------------------------------------------

TEST_F(KSBiHeapTest, ContainsOnlyTheDataOfBlocksInUse) {
  void* a = Front(100);
  void* freed = Front(100);
  void* c = Front(100);
  void* back = Back(10);
  Release(freed);
  struct Case {
    const char* what;
    uintptr_t address;
    bool expected;
  };
  const Case cases[] = {
      {"front block", Address(a), true},
      {"back block", Address(back), true},
      {"freed block", Address(freed), false},
      {"inside a block", Address(a) + 32, false},
      {"misaligned", Address(c) + 8, false},
      {"header", Address(c) - 32, false},
      {"terminator's data", Terminator() + 32, false},
      {"outside", start_ + 2 * kAreaSize, false},
      {"null", 0, false},
  };
  for (const Case& x : cases)
    EXPECT_EQ(heap_.Contains(Pointer(x.address)), x.expected) << x.what;
}

TEST_F(KSBiHeapTest, WalkDescribesEachBlockOnceInAddressOrder) {
  void* a = Front(100);
  void* b = Back(40);
  const uintptr_t top = Terminator();
  const std::vector<Block> expected = {
      {first_, first_ + 32, 160, 128, false},
      {first_ + 160, first_ + 192, top - 96 - first_ - 160, top - 96 - first_ - 192, true},
      {top - 96, top - 64, 96, 64, false},
  };
  EXPECT_EQ(Walk(heap_), expected);
  EXPECT_EQ(Address(a), expected[0].data);
  EXPECT_EQ(Address(b), expected[2].data);

  KSHeapBlockInfo info{};
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(heap_.GetNextBlockInfo(&info));
  EXPECT_EQ(Address(info.next), top);
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(nullptr));
}

TEST_F(KSBiHeapTest, CheckBlockRefusesForeignAndMisalignedAddresses) {
  void* p = Front(100);
  EXPECT_EQ(PanicMessageOf([&] { heap_.CheckBlock(Pointer(Address(p) + 8)); }), "p alignment faild.");
  EXPECT_EQ(PanicMessageOf([&] { heap_.CheckBlock(Pointer(Address(p) + 1)); }), "p alignment faild.");
  for (uintptr_t address : {start_ - 32, first_, start_ + kAreaSize + 32, uintptr_t{0}}) {
    EXPECT_EQ(PanicMessageOf([&] { heap_.CheckBlock(Pointer(address)); }), kForeign) << address;
  }
  EXPECT_EQ(PanicMessageOf([&] { EXPECT_EQ(heap_.CheckBlock(p), nullptr); }), "");
}

TEST_F(KSBiHeapTest, CheckBlockPointsAtTheFirstDamagedWord) {
  // a (live) | b (free) | c (live) | d (free) | e (live) | rest (free)
  void* a = Front(64);
  void* b = Front(64);
  void* c = Front(0);
  void* d = Front(64);
  void* e = Front(0);
  Release(b);
  Release(d);
  const uintptr_t ah = Address(a) - 32;
  const uintptr_t bh = Address(b) - 32;
  const uintptr_t ch = Address(c) - 32;
  const uintptr_t dh = Address(d) - 32;
  const uintptr_t eh = Address(e) - 32;
  const uintptr_t head = Word(bh + 16); // b is the first free block
  ASSERT_EQ(Word(ah), Address(&heap_));
  ASSERT_EQ(Check(), "");

  struct Case {
    const char* what;
    void* block;
    uintptr_t word;
    uint64_t value;
    uintptr_t expected; // 0: intact
  };
  const Case cases[] = {
      {"live: next misaligned", a, ah + 8, bh + 16, ah + 8},
      {"live: next not above", a, ah + 8, ah, ah + 8},
      {"live: next past the terminator", a, ah + 8, Terminator() + 32, ah + 8},
      {"live: previous is not the heap object", a, ah, ah + 32, ah},
      {"live: previous misaligned", c, ch, bh + 8, ch},
      {"live: previous not below", c, ch, dh, ch},
      {"live: next's previous", c, dh, bh, dh},
      {"live: link after next", c, dh + 8, ch, dh + 8},
      {"live: intact", c, ch + 8, dh, 0},
      {"free: previous free misaligned", d, dh + 16, bh + 8, dh + 16},
      {"free: previous free above", d, dh + 16, eh, dh + 16},
      {"free: next free below", b, bh + 24, ah, bh + 24},
      {"free: next free outside", b, bh + 24, 64, bh + 24},
      {"free: next block claims to be free", b, ch + 16, head, ch + 16},
      {"free: previous block claims to be free", d, ch + 16, bh, ch + 16},
      {"free: previous free forgets it", d, bh + 24, Word(bh + 24) == dh ? eh : dh, bh + 24},
      {"free: list head forgets it", b, head + 24, dh, head + 24},
      {"free: next free forgets it", b, dh + 16, head, dh + 16},
  };
  for (const Case& x : cases) {
    const uint64_t saved = Word(x.word);
    KSKR::KSRawStore(x.word, x.value);
    EXPECT_EQ(Address(heap_.CheckBlock(x.block)), x.expected) << x.what;
    KSKR::KSRawStore(x.word, saved);
  }
  EXPECT_EQ(Check(), "");
}

// --- random churn ---------------------------------------------------------------

TEST_F(KSBiHeapTest, RandomChurnKeepsEveryInvariant) {
  Init(kAreaOffset, 24 * 1024 - 40);
  std::mt19937_64 random(20240611);
  std::map<uintptr_t, uint8_t> tags;
  std::vector<uintptr_t> order;
  size_t allocations = 0;
  size_t refusals = 0;
  uint8_t nextTag = 1;
  // Block contents are cut from one pattern at an offset given by the tag, so
  // that each block can be compared in one go.
  std::vector<uint8_t> pattern(4096 + 256);
  for (size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = static_cast<uint8_t>(i * 13 + (i >> 8));

  for (int step = 0; step < 2500; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (order.empty() || random() % 100 < 55) {
      const size_t n = static_cast<size_t>(std::exp2(std::uniform_real_distribution<double>(0, 11)(random))) - 1;
      const bool back = random() % 2 == 0;
      const size_t alignment = random() % 4 == 0 ? size_t{1} << (random() % 12) : 0;
      const std::vector<Block> before = Walk(heap_);
      void* p = alignment == 0 ? (back ? Back(n) : Front(n))
                               : (back ? BackAligned(n, alignment) : FrontAligned(n, alignment));
      const size_t rounded = (n + 31) & ~size_t{31};
      const size_t mask = std::max<size_t>(alignment, 32) - 1;
      if (p == nullptr) {
        ++refusals;
        // Null only when no free block could hold the request at either end.
        for (const Block& b : before) {
          if (!b.free) continue;
          const uintptr_t next = b.header + b.size;
          const bool frontFits = b.usable >= rounded && b.usable - rounded >= ((0 - b.data) & mask);
          const bool backFits = b.usable >= rounded && b.usable - rounded >= ((next - rounded) & mask);
          ASSERT_FALSE(back ? backFits : frontFits) << "refused " << n << " at " << alignment;
        }
      } else {
        ++allocations;
        ASSERT_EQ(Address(p) & mask, 0u);
        ASSERT_EQ(heap_.GetBlockSize(p), rounded);
        const uint8_t tag = nextTag++;
        std::memcpy(p, pattern.data() + tag, rounded);
        tags[Address(p)] = tag;
        order.push_back(Address(p));
      }
    } else {
      const size_t index = random() % order.size();
      const uintptr_t victim = order[index];
      order[index] = order.back();
      order.pop_back();
      tags.erase(victim);
      Release(Pointer(victim));
    }
    for (const auto& [data, tag] : tags) {
      ASSERT_EQ(std::memcmp(Pointer(data), pattern.data() + tag, live_.at(data)), 0) << "block at +" << data - first_;
    }
    ASSERT_EQ(Check(), "");
  }
  EXPECT_GT(allocations, 800u);
  EXPECT_GT(refusals, 30u);
  for (uintptr_t p : order)
    Release(Pointer(p));
  ExpectOneFreeBlock();
}

// --- AddressSanitizer -----------------------------------------------------------

#ifdef KS_ASAN
TEST_F(KSBiHeapTest, SanitizerSeesDeadAndForeignBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* live = Front(100);
  void* freed = Front(100);
  void* back = Back(64);
  Front(0);
  Release(freed);
  volatile uint8_t* liveBytes = static_cast<uint8_t*>(live);
  volatile uint8_t* freedBytes = static_cast<uint8_t*>(freed);
  volatile uint8_t* backBytes = static_cast<uint8_t*>(back);
  liveBytes[127] = 1; // the whole capacity is the owner's
  backBytes[63] = 1;
  EXPECT_DEATH((void)freedBytes[50], "use-after-poison");
  // The next block's header, and the free middle of the area.
  EXPECT_DEATH(liveBytes[128] = 1, "use-after-poison");
  EXPECT_DEATH((void)static_cast<volatile uint8_t*>(Pointer(Terminator() - 4096))[0], "use-after-poison");
}

TEST(KSBiHeapSanitizer, FinalizeAndDestructionHandTheAreaBack) {
  Buffer buffer(8192);
  volatile uint8_t* bytes = buffer.At(0);
  {
    KSBiHeap heap(buffer.At(0), 4096);
    heap.Allocate(100);
    heap.Finalize();
    bytes[1000] = 1;
    ASSERT_TRUE(heap.Initialize(buffer.At(0), 4096));
    heap.AllocateBack(100);
  }
  bytes[2000] = 1;
  bytes[4000] = 1;
}
#endif

} // namespace

} // namespace bi_heap_test
