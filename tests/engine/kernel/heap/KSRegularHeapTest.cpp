#include "engine/kernel/heap/KSRegularHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/HeapTestTools.h"

namespace {

using KSKR::KSHeapBlockInfo;
using KSKR::KSRegularHeap;

using heap_test::Address;
using heap_test::Block;
using heap_test::Buffer;
using heap_test::Pointer;
using heap_test::Snapshot;
using heap_test::Take;
using heap_test::Walk;
uintptr_t RoundUp16(uintptr_t a) { return (a + 15) & ~uintptr_t{15}; }
size_t Rounded(size_t n) { return n <= 24 ? 24 : ((n - 9) / 16) * 16 + 24; }

constexpr const char* kImproper = "given memory block seems to be improper or freed already.";

template <class F> std::string PanicText(F&& body) {
  try {
    body();
  } catch (const kestrane2::KSPanicException& e) {
    return e.GetMessage();
  }
  return "(no panic)";
}

// Everything that must hold between two operations. `live` maps the data
// address of every block the test holds to its usable size. Returns an empty
// text when the heap is sound.
std::string Validate(const KSRegularHeap& heap, uintptr_t firstHeader, const std::map<uintptr_t, size_t>& live) {
  const std::vector<Block> blocks = Walk(heap);
  if (blocks.empty()) return "empty walk";
  if (blocks.front().header != firstHeader) return "walk does not start at the first header";
  uintptr_t expected = firstHeader;
  size_t freeBytes = 0;
  size_t used = 0;
  size_t largest = 0;
  bool previousFree = false;
  for (const Block& b : blocks) {
    const std::string at = " at header " + std::to_string(b.header - firstHeader);
    if (b.header != expected) return "walk skips or overlaps" + at;
    if (b.size < 16 || b.size % 16 != 0) return "bad block size" + at;
    if (b.data != b.header + 16 || b.usable != b.size - 8) return "bad walk record" + at;
    if (b.free && previousFree) return "two adjacent free blocks" + at;
    if (b.free && b.size >= 32) largest = std::max(largest, b.usable);
    if (b.free) freeBytes += b.size;
    if (!b.free) {
      ++used;
      auto it = live.find(b.data);
      if (it == live.end()) return "block in use that nobody holds" + at;
      if (it->second != b.usable) return "usable size changed" + at;
    }
    if (heap.CheckBlock(Pointer(b.data)) != nullptr) return "CheckBlock reports damage" + at;
    if (heap.Contains(Pointer(b.data)) == b.free) return "Contains disagrees" + at;
    if (!b.free && heap.GetBlockSize(Pointer(b.data)) != b.usable) return "GetBlockSize disagrees" + at;
    previousFree = b.free;
    expected = b.header + b.size;
  }
  if (expected - firstHeader != heap.GetTotalSize()) return "walk does not cover the area";
  if (heap.Contains(Pointer(expected + 16))) return "terminator counted as a block";
  if (used != live.size()) return "a held block is missing from the walk";
  if (used != heap.GetAllocatedBlockCount()) return "allocated count is off";
  if (freeBytes != heap.GetFreeSize()) return "free bytes are off";
  if (largest != heap.GetLargestFreeBlockSize()) return "largest free block is off";
  uintptr_t previousEnd = 0;
  for (const auto& [data, usable] : live) {
    if (data < previousEnd) return "live blocks overlap";
    previousEnd = data + usable;
  }
  return "";
}

class KSRegularHeapTest : public ::testing::Test {
protected:
  static constexpr size_t kAreaOffset = 8; // the area itself is not 16-aligned
  static constexpr size_t kAreaSize = 64 * 1024;

  void SetUp() override {
    KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
    Init(kAreaOffset, kAreaSize);
  }
  void TearDown() override { heap_.Finalize(); }

  void Init(size_t offset, size_t size) {
    heap_.Finalize();
    start_ = Address(buffer_.At(offset));
    ASSERT_TRUE(heap_.Initialize(Pointer(start_), size));
    first_ = RoundUp16(start_ + 8) - 16;
    live_.clear();
  }

  void* Alloc(size_t n) {
    void* p = heap_.Allocate(n);
    if (p) live_[Address(p)] = heap_.GetBlockSize(p);
    return p;
  }
  void* AllocAligned(size_t n, size_t alignment) {
    void* p = heap_.AllocateAligned(n, alignment);
    if (p) live_[Address(p)] = heap_.GetBlockSize(p);
    return p;
  }
  void Release(void* p) {
    heap_.Free(p);
    live_.erase(Address(p));
  }
  std::string Check() const { return Validate(heap_, first_, live_); }
  uintptr_t End() const { return first_ + heap_.GetTotalSize() + 16; }
  void ExpectOneFreeBlock() {
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].free);
    EXPECT_EQ(heap_.GetFreeSize(), heap_.GetTotalSize());
    EXPECT_EQ(heap_.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap_.GetLargestFreeBlockSize(), heap_.GetTotalSize() - 8);
  }

  Buffer buffer_{256 * 1024};
  KSRegularHeap heap_;
  uintptr_t start_ = 0;
  uintptr_t first_ = 0;
  std::map<uintptr_t, size_t> live_;
};

// --- set-up ---------------------------------------------------------------

TEST(KSRegularHeapInitialize, AlignsTheAreaAndNeedsSixtyFourBytes) {
  struct Case {
    size_t offset;
    size_t size;
    bool ok;
    size_t total;
  };
  const Case cases[] = {
      {0, 88, true, 64}, {0, 87, false, 0}, {8, 80, true, 64},  {8, 79, false, 0},
      {1, 87, true, 64}, {1, 86, false, 0}, {15, 89, true, 64}, {15, 88, false, 0},
      {0, 0, false, 0},  {0, 7, false, 0},  {8, 96, true, 80},  {0, 4096, true, 4064},
  };
  Buffer buffer(8192);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    KSRegularHeap heap;
    const uintptr_t start = Address(buffer.At(c.offset));
    EXPECT_EQ(heap.Initialize(Pointer(start), c.size), c.ok);
    EXPECT_EQ(heap.IsInitialized(), c.ok);
    EXPECT_EQ(heap.GetTotalSize(), c.total);
    EXPECT_EQ(heap.GetFreeSize(), c.total);
    if (c.ok) {
      const uintptr_t first = RoundUp16(start + 8) - 16;
      EXPECT_EQ(Validate(heap, first, {}), "");
      EXPECT_EQ(heap.GetLargestFreeBlockSize(), c.total - 8);
      EXPECT_EQ(Walk(heap), (std::vector<Block>{{first, first + 16, c.total, c.total - 8, true}}));
      // The first header may lie below the area; nothing writes before it.
      EXPECT_GE(first + 8, start);
      EXPECT_LE(first + c.total + 16 + 8, start + c.size);
    } else {
      EXPECT_EQ(heap.Allocate(0), nullptr);
    }
    heap.Finalize();
  }
}

TEST(KSRegularHeapInitialize, FailureClearsCountersThatFinalizeKept) {
  KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
  Buffer buffer(4096);
  KSRegularHeap heap(buffer.At(0), 4096);
  ASSERT_TRUE(heap.IsInitialized());
  ASSERT_NE(heap.Allocate(100), nullptr);
  const size_t freeBytes = heap.GetFreeSize();

  EXPECT_TRUE(heap.Finalize());
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 1u);
  EXPECT_EQ(heap.GetFreeSize(), freeBytes);
  EXPECT_EQ(heap.GetTotalSize(), 4064u);

  EXPECT_FALSE(heap.Initialize(buffer.At(0), 80));
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetFreeSize(), 0u);
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.Allocate(0), nullptr);

  // A finalised heap can be laid again and starts afresh.
  ASSERT_TRUE(heap.Initialize(buffer.At(0), 4096));
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetFreeSize(), 4064u);
  heap.Finalize();
}

TEST(KSRegularHeapInitialize, DefaultHeapHandsOutNothing) {
  KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
  KSRegularHeap heap;
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetFreeSize(), 0u);
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap.Allocate(0), nullptr);
  EXPECT_EQ(heap.AllocateAligned(0, 64), nullptr);
  EXPECT_FALSE(heap.Contains(nullptr));
  KSHeapBlockInfo info{};
  EXPECT_FALSE(heap.GetNextBlockInfo(&info));
  heap.Free(nullptr);
  alignas(16) static uint8_t stray[32];
  EXPECT_THAT(PanicText([&] { heap.Free(stray + 16); }),
              testing::StartsWith("given memory block does not seem to belong here.(Begin 0x"));
}

// --- allocation -----------------------------------------------------------

TEST_F(KSRegularHeapTest, RoundsRequestsToUsableSizes) {
  struct Case {
    size_t request;
    size_t usable;
  };
  const Case cases[] = {{0, 24},    {1, 24},    {24, 24},   {25, 40},     {40, 40},    {41, 56},
                        {100, 104}, {104, 104}, {105, 120}, {1000, 1000}, {1001, 1016}};
  for (const Case& c : cases) {
    for (size_t alignment : {size_t{0}, size_t{16}, size_t{64}, size_t{2048}}) {
      SCOPED_TRACE(testing::Message() << "request " << c.request << " alignment " << alignment);
      const size_t freeBefore = heap_.GetFreeSize();
      void* p = alignment == 0 ? Alloc(c.request) : AllocAligned(c.request, alignment);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Address(p) % std::max<size_t>(alignment, 16), 0u);
      EXPECT_EQ(heap_.GetBlockSize(p), c.usable);
      EXPECT_EQ(freeBefore - heap_.GetFreeSize(), c.usable + 8);
      EXPECT_EQ(heap_.GetAllocatedBlockCount(), 1u);
      EXPECT_EQ(Check(), "");
      Release(p);
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSRegularHeapTest, TakesTheWholeHeapAndNoMore) {
  const size_t total = heap_.GetTotalSize();
  EXPECT_EQ(heap_.Allocate(total - 7), nullptr);
  void* p = Alloc(total - 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Address(p), first_ + 16);
  EXPECT_EQ(heap_.GetFreeSize(), 0u);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap_.Allocate(0), nullptr);
  EXPECT_EQ(Check(), "");
  Release(p);
  ExpectOneFreeBlock();
}

TEST_F(KSRegularHeapTest, TakesTheLowerLargerClassFirstAndReusesItsRemainder) {
  void* a = Alloc(200); // block 208, class 7
  Alloc(0);
  void* b = Alloc(1000); // block 1008, class 9
  Alloc(0);
  Release(a);
  Release(b);
  void* p = Alloc(24);
  EXPECT_EQ(p, a);
  // The remainder went to the front of its list and is taken next.
  void* q = Alloc(24);
  EXPECT_EQ(Address(q), Address(a) + 32);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRegularHeapTest, SearchesItsOwnClassFirstFit) {
  // Exactly four blocks: 64 (free) 32 112 (free) 32, nothing else.
  const size_t usable[] = {56, 24, 104, 24};
  const size_t area = KSRegularHeap::GetRequiredAreaSize(56 + 24 + 104 + 24, 4, buffer_.At(kAreaOffset));
  Init(kAreaOffset, area);
  void* blocks[4];
  for (int i = 0; i < 4; ++i)
    ASSERT_NE(blocks[i] = Alloc(usable[i]), nullptr);
  EXPECT_EQ(heap_.GetFreeSize(), 0u);
  Release(blocks[2]);
  Release(blocks[0]); // list order: 64, 112
  ASSERT_EQ(Check(), "");

  EXPECT_EQ(heap_.Allocate(105), nullptr) << "needs 128 bytes; no free block has them";
  EXPECT_EQ(Alloc(100), blocks[2]) << "the 112-byte block is the first that fits";
  EXPECT_EQ(heap_.Allocate(57), nullptr) << "needs 80 bytes; the 64-byte block is too small";
  EXPECT_EQ(Alloc(56), blocks[0]);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRegularHeapTest, OnlyBlockFreedRestoresTheFreshHeap) {
  const Snapshot fresh = Take(heap_);
  void* p = Alloc(100);
  ASSERT_NE(p, nullptr);
  Release(p);
  ExpectOneFreeBlock();
  EXPECT_EQ(Take(heap_), fresh);
}

TEST_F(KSRegularHeapTest, AdjacentBlocksMergeInEveryFreeOrder) {
  int order[] = {0, 1, 2};
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    void* blocks[3] = {Alloc(40), Alloc(100), Alloc(300)};
    for (int i : order) {
      Release(blocks[i]);
      ASSERT_EQ(Check(), "");
    }
    ExpectOneFreeBlock();
  } while (std::next_permutation(std::begin(order), std::end(order)));
}

TEST_F(KSRegularHeapTest, SixteenByteFragmentStaysUnlistedUntilANeighbourFrees) {
  for (bool freeFrontFirst : {true, false}) {
    SCOPED_TRACE(freeFrontFirst ? "front first" : "back first");
    void* a = Alloc(56); // block 64
    void* b = Alloc(0);
    Release(a);
    void* front = Alloc(40); // block 48 out of 64: 16 bytes left over
    ASSERT_EQ(front, a);
    const uintptr_t fragment = Address(front) - 16 + 48;
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[1], (Block{fragment, fragment + 16, 16, 8, true}));
    EXPECT_EQ(heap_.GetFreeSize(), heap_.GetTotalSize() - 48 - 32);
    EXPECT_EQ(heap_.GetLargestFreeBlockSize(), heap_.GetTotalSize() - 48 - 32 - 16 - 8);
    ASSERT_EQ(Check(), "");
    // A fresh request of the fragment's size does not find it.
    void* c = Alloc(0);
    EXPECT_NE(Address(c), fragment + 16);
    Release(c);

    Release(freeFrontFirst ? front : b);
    ASSERT_EQ(Check(), "");
    EXPECT_EQ(Walk(heap_).size(), freeFrontFirst ? 3u : 2u);
    Release(freeFrontFirst ? b : front);
    ExpectOneFreeBlock();
  }
}

// --- aligned allocation ---------------------------------------------------

TEST_F(KSRegularHeapTest, AlignedBlocksLeaveTheLeadingPartFree) {
  for (size_t alignment : {32, 64, 128, 512, 1024, 2048, 4096, 16384}) {
    for (size_t n : {1, 100, 1000, 5000}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " alignment " << alignment);
      void* small = Alloc(0); // the next data address is aligned to 16 only
      void* p = AllocAligned(n, alignment);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Address(p) % alignment, 0u);
      EXPECT_EQ(heap_.GetBlockSize(p), Rounded(n));
      EXPECT_EQ(heap_.GetAllocatedBlockCount(), 2u);
      EXPECT_EQ(heap_.GetTotalSize() - heap_.GetFreeSize(), 32 + Rounded(n) + 8);
      ASSERT_EQ(Check(), "");
      Release(small);
      Release(p);
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSRegularHeapTest, AlignedRequestWithoutFitChangesNothing) {
  // 2 KiB starting 64 bytes past a 4096 boundary: no 4096-aligned address.
  Init(4096 + 64 - 8, 2048);
  Alloc(100);
  Alloc(300);
  const Snapshot before = Take(heap_);
  EXPECT_EQ(heap_.AllocateAligned(16, 4096), nullptr);
  EXPECT_EQ(heap_.AllocateAligned(16, 8192), nullptr);
  EXPECT_EQ(Take(heap_), before);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRegularHeapTest, RefusesImpossibleRequests) {
  Alloc(100);
  const Snapshot before = Take(heap_);
  struct Case {
    size_t size;
    bool aligned;
    size_t alignment;
  };
  const Case cases[] = {
      {SIZE_MAX, false, 0},
      {SIZE_MAX - 8, false, 0},
      {SIZE_MAX - 24, false, 0},
      {SIZE_MAX / 2 + 1, false, 0},
      {kAreaSize, false, 0},
      {SIZE_MAX, true, 16},
      {SIZE_MAX, true, 32},
      {SIZE_MAX - 1000, true, 512},
      {SIZE_MAX - 15, true, 4096},
      {64, true, size_t{1} << 63},
      {64, true, size_t{1} << 40},
      // alignments that are not powers of two
      {64, true, 0},
      {64, true, 3},
      {64, true, 24},
      {64, true, 48},
      {64, true, 1000},
      {64, true, 4095},
      {64, true, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    void* p = c.aligned ? heap_.AllocateAligned(c.size, c.alignment) : heap_.Allocate(c.size);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Take(heap_), before);
  }
}

TEST_F(KSRegularHeapTest, SmallAlignmentsAllocateLikeAllocate) {
  for (size_t alignment : {1, 2, 4, 8, 16}) {
    void* p = AllocAligned(33, alignment);
    EXPECT_EQ(Address(p), first_ + 16) << alignment;
    EXPECT_EQ(heap_.GetBlockSize(p), 40u);
    Release(p);
  }
}

// --- queries --------------------------------------------------------------

TEST_F(KSRegularHeapTest, ContainsOnlyLiveData) {
  void* a = Alloc(100);
  void* freed = Alloc(100);
  void* c = Alloc(100);
  Release(freed);
  std::memset(a, 0, heap_.GetBlockSize(a));
  struct Case {
    const char* what;
    uintptr_t address;
    bool expected;
  };
  const Case cases[] = {
      {"live", Address(a), true},
      {"last live", Address(c), true},
      {"freed", Address(freed), false},
      {"trailing free block", Address(c) + 112, false},
      {"terminator data", End(), false},
      {"misaligned", Address(a) + 8, false},
      {"inside a live block", Address(a) + 16, false},
      {"below the area", first_, false},
      {"past the area", End() + 16, false},
      {"null", 0, false},
  };
  for (const Case& x : cases)
    EXPECT_EQ(heap_.Contains(Pointer(x.address)), x.expected) << x.what;
}

TEST_F(KSRegularHeapTest, WalkDescribesEveryBlockInOrder) {
  EXPECT_FALSE(heap_.GetNextBlockInfo(nullptr));
  Alloc(24);
  void* b = Alloc(100);
  void* c = Alloc(0);
  Release(b);
  const size_t total = heap_.GetTotalSize();
  const std::vector<Block> expected = {
      {first_, first_ + 16, 32, 24, false},
      {first_ + 32, first_ + 48, 112, 104, true},
      {first_ + 144, first_ + 160, 32, 24, false},
      {first_ + 176, first_ + 192, total - 176, total - 184, true},
  };
  EXPECT_EQ(Walk(heap_), expected);
  EXPECT_EQ(Address(c), first_ + 160);

  KSHeapBlockInfo info{};
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(heap_.GetNextBlockInfo(&info));
  EXPECT_EQ(Address(info.next), first_ + total);
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
}

TEST_F(KSRegularHeapTest, LargestFreeBlockSearchesTheWholeTopList) {
  // 3008 and 2064 bytes, both class 11; the smaller is first in its list.
  const size_t usable[] = {3000, 24, 2056, 24};
  Init(kAreaOffset, KSRegularHeap::GetRequiredAreaSize(3000 + 24 + 2056 + 24, 4, buffer_.At(kAreaOffset)));
  void* blocks[4];
  for (int i = 0; i < 4; ++i)
    ASSERT_NE(blocks[i] = Alloc(usable[i]), nullptr);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u);
  Release(blocks[0]);
  Release(blocks[2]);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 3000u);
  EXPECT_EQ(Check(), "");
}

TEST(KSRegularHeapRequiredAreaSize, HoldsExactlyTheGivenBlocks) {
  EXPECT_EQ(KSRegularHeap::GetRequiredAreaSize(104, 1, Pointer(0x1000)), 144u);
  EXPECT_EQ(KSRegularHeap::GetRequiredAreaSize(104, 1, Pointer(0x1008)), 136u);
  EXPECT_EQ(KSRegularHeap::GetRequiredAreaSize(104, 1, Pointer(0x1001)), 143u);

  const std::vector<std::vector<size_t>> layouts = {{56, 24}, {24, 24, 24}, {1000, 24, 40}, {4088, 8, 24, 24, 104}};
  Buffer buffer(8192);
  for (size_t offset : {0, 1, 8, 9, 15}) {
    for (const std::vector<size_t>& layout : layouts) {
      size_t bytes = 0;
      for (size_t n : layout)
        bytes += Rounded(n);
      SCOPED_TRACE(testing::Message() << "offset " << offset << " bytes " << bytes);
      const size_t area = KSRegularHeap::GetRequiredAreaSize(bytes, layout.size(), buffer.At(offset));
      for (size_t shortBy : {size_t{0}, size_t{16}}) {
        KSRegularHeap heap;
        ASSERT_TRUE(heap.Initialize(buffer.At(offset), area - shortBy));
        bool all = true;
        for (size_t n : layout)
          all = heap.Allocate(n) != nullptr && all;
        EXPECT_EQ(all, shortBy == 0);
        if (shortBy == 0) {
          EXPECT_EQ(heap.GetFreeSize(), 0u);
        }
        heap.Finalize();
      }
    }
  }
}

// --- misuse ---------------------------------------------------------------

TEST_F(KSRegularHeapTest, FreeOfNullDoesNothing) {
  Alloc(100);
  const Snapshot before = Take(heap_);
  heap_.Free(nullptr);
  EXPECT_EQ(Take(heap_), before);
}

TEST_F(KSRegularHeapTest, FreeOutsideTheAreaNamesTheRange) {
  void* p = Alloc(100);
  const uintptr_t begin = first_ + 16;
  const uintptr_t end = End();
  for (uintptr_t address : {begin - 16, end, end + 4096, uintptr_t{16}}) {
    // The engine prints %p as 16 hexadecimal digits, as Windows did.
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "given memory block does not seem to belong here.(Begin 0x%016" PRIxPTR " End 0x%016" PRIxPTR
                  " Address 0x%016" PRIxPTR ")",
                  begin, end, address);
    EXPECT_EQ(PanicText([&] { heap_.Free(Pointer(address)); }), expected);
  }
  EXPECT_EQ(Address(p), begin);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRegularHeapTest, SecondFreeIsCaughtWhereverTheBlockWent) {
  enum Setup { kNeighboursLive, kMergedForward, kMergedIntoFreePredecessor, kMergedIntoFragment };
  for (Setup setup : {kNeighboursLive, kMergedForward, kMergedIntoFreePredecessor, kMergedIntoFragment}) {
    SCOPED_TRACE(testing::Message() << "setup " << setup);
    void* a = Alloc(56);
    void* b = Alloc(100);
    void* c = Alloc(0);
    if (setup == kMergedForward) Release(c);
    if (setup == kMergedIntoFreePredecessor) Release(a);
    if (setup == kMergedIntoFragment) {
      Release(a);
      ASSERT_EQ(Alloc(40), a); // leaves a 16-byte fragment right before b
    }
    Release(b);
    ASSERT_EQ(Check(), "");
    const Snapshot before = Take(heap_);
    EXPECT_EQ(PanicText([&] { heap_.Free(b); }), kImproper);
    EXPECT_EQ(Take(heap_), before);
    EXPECT_FALSE(heap_.Contains(b));
    for (auto it = live_.begin(); it != live_.end();)
      heap_.Free(Pointer((it++)->first));
    live_.clear();
    ExpectOneFreeBlock();
  }
}

// A block that merged into its free predecessor leaves its header inside the
// merged block. Once the merged block is handed out again whole, a stale
// second Free of the absorbed block must still be caught: its old header
// would otherwise pass for live (the next block sees its predecessor in use)
// and unlink the live block in front of it.
TEST_F(KSRegularHeapTest, SecondFreeOfABlockAbsorbedBackwardsIsCaughtAfterReuse) {
  void* a = Alloc(56);
  void* b = Alloc(100);
  const size_t merged = heap_.GetBlockSize(a) + 8 + heap_.GetBlockSize(b);
  // Nothing else free: the merged block is the only one that can serve.
  ASSERT_NE(Alloc(heap_.GetLargestFreeBlockSize()), nullptr);
  Release(a);
  Release(b);
  ASSERT_EQ(Alloc(merged), a);
  ASSERT_EQ(heap_.GetBlockSize(a), merged);
  ASSERT_EQ(Check(), "");
  const Snapshot before = Take(heap_);
  EXPECT_EQ(PanicText([&] { heap_.Free(b); }), kImproper);
  EXPECT_EQ(Take(heap_), before);
  EXPECT_EQ(Check(), "");
  EXPECT_TRUE(heap_.Contains(a));
}

TEST_F(KSRegularHeapTest, StrayPointersAreRefused) {
  void* a = Alloc(200);
  Alloc(0);
  // Data that looks like a live header: in use, next header aligned and in
  // range. Only the next header's "previous in use" bit tells it apart.
  const uintptr_t fake = Address(a) + 32;
  std::memset(a, 0, heap_.GetBlockSize(a));
  KSKR::KSRawStore(fake + 8, (fake + 64) | 3);
  const Snapshot before = Take(heap_);
  for (uintptr_t address : {fake + 16, Address(a) + 8, Address(a) + 1, Address(a) + 16}) {
    EXPECT_EQ(PanicText([&] { heap_.Free(Pointer(address)); }), kImproper) << address - Address(a);
  }
  EXPECT_EQ(Take(heap_), before);
  EXPECT_FALSE(heap_.Contains(Pointer(fake + 16)));
}

TEST_F(KSRegularHeapTest, CheckBlockRefusesForeignAddresses) {
  void* p = Alloc(100);
  EXPECT_EQ(PanicText([&] { heap_.CheckBlock(Pointer(Address(p) + 8)); }), "p alignment faild.");
  EXPECT_EQ(PanicText([&] { heap_.CheckBlock(Pointer(Address(p) + 1)); }), "p alignment faild.");
  for (uintptr_t address : {first_, End(), End() + 4096}) {
    EXPECT_EQ(PanicText([&] { heap_.CheckBlock(Pointer(address)); }),
              "given memory block does not seem to belong here.");
  }
}

TEST_F(KSRegularHeapTest, CheckBlockPointsAtTheFirstDamagedWord) {
  // a (live) | b (free, class 6) | c (live) | d (free, class 6) | e (live) | rest
  void* a = Alloc(56);
  void* b = Alloc(100);
  void* c = Alloc(0);
  void* d = Alloc(100);
  Alloc(0);
  Release(b);
  Release(d); // list 6: d, b
  const uintptr_t ah = Address(a) - 16;
  const uintptr_t bh = Address(b) - 16;
  const uintptr_t ch = Address(c) - 16;
  const uintptr_t dh = Address(d) - 16;
  const uintptr_t head6 = KSKR::KSRawLoad(bh + 24); // b is last: its next is the list head
  ASSERT_EQ(KSKR::KSRawLoad(dh + 16), head6);
  ASSERT_EQ(Check(), "");

  struct Case {
    const char* what;
    void* block;
    uintptr_t word;
    uint64_t value;
    uintptr_t expected; // 0: intact
  };
  const uintptr_t bl = KSKR::KSRawLoad(bh + 8);
  const uintptr_t cl = KSKR::KSRawLoad(ch + 8);
  const Case cases[] = {
      {"live: next header misaligned", a, ah + 8, bh | 4 | 3, ah + 8},
      {"live: next header not above", a, ah + 8, ah | 3, ah + 8},
      {"live: next header past the terminator", a, ah + 8, (End() + 16) | 3, ah + 8},
      {"live: header after next broken", a, bh + 8, ch | 8 | 2, bh + 8},
      {"live: next block denies it", a, bh + 8, ch, bh + 8},
      {"free: back link of next", b, ch, bh + 16, ch},
      {"free: next claims previous in use", b, ch + 8, cl | 2, ch + 8},
      {"free: next block free too", b, ch + 8, cl & ~uint64_t{1}, ch + 8},
      {"free: previous link misaligned", b, bh + 16, dh + 8, bh + 16},
      {"free: previous link outside", b, bh + 16, End() + 64, bh + 16},
      {"free: next link to another list", b, bh + 24, head6 + 16, bh + 24},
      {"free: next link outside", b, bh + 24, 64, bh + 24},
      {"free: previous node forgets it", b, dh + 24, ch, dh + 24},
      {"free: list head forgets it", b, head6 + 16, dh, head6 + 16},
      {"free: intact link value", b, bh + 8, bl, 0},
  };
  for (const Case& x : cases) {
    const uint64_t saved = KSKR::KSRawLoad(x.word);
    KSKR::KSRawStore(x.word, x.value);
    EXPECT_EQ(Address(heap_.CheckBlock(x.block)), x.expected) << x.what;
    KSKR::KSRawStore(x.word, saved);
  }
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRegularHeapTest, CheckBlockAcceptsAFragment) {
  void* a = Alloc(56);
  Alloc(0);
  Release(a);
  ASSERT_EQ(Alloc(40), a);
  const uintptr_t fragment = Address(a) + 48;
  EXPECT_EQ(Walk(heap_)[1].size, 16u);
  EXPECT_EQ(heap_.CheckBlock(Pointer(fragment)), nullptr);
  EXPECT_TRUE(heap_.CheckHeap());
}

// --- random churn -----------------------------------------------------------

// Fills a block with a pattern that depends on its seed, so that a block that
// overlaps another or is touched by the heap shows up.
class Patterns {
public:
  Patterns() {
    for (size_t i = 0; i < bytes_.size(); ++i)
      bytes_[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  }
  void Fill(void* p, size_t n, uint32_t seed) const { std::memcpy(p, Source(n, seed), n); }
  bool Intact(const void* p, size_t n, uint32_t seed) const { return std::memcmp(p, Source(n, seed), n) == 0; }

private:
  const uint8_t* Source(size_t n, uint32_t seed) const { return bytes_.data() + (seed % (bytes_.size() - n + 1)); }
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1 << 16);
};

TEST_F(KSRegularHeapTest, RandomChurnKeepsEveryInvariant) {
  Init(kAreaOffset, 128 * 1024 - 4);
  std::mt19937_64 random(20240611);
  const Patterns patterns;
  std::map<uintptr_t, uint32_t> seeds;
  std::vector<uintptr_t> order; // live blocks, for picking one at random
  size_t allocations = 0;
  size_t refusals = 0;

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const bool allocate = order.empty() || random() % 100 < 55;
    if (allocate) {
      const size_t n = static_cast<size_t>(std::exp2(std::uniform_real_distribution<double>(0, 13)(random))) - 1;
      const uint32_t kind = random() % 100;
      size_t alignment = 0;
      if (kind < 25) alignment = size_t{1} << (random() % 13);
      if (kind == 25) alignment = 48 + 16 * (random() % 8); // never a power of two
      const size_t freeBefore = heap_.GetFreeSize();
      const std::vector<Block> before = Walk(heap_);
      void* p = alignment == 0 ? Alloc(n) : AllocAligned(n, alignment);
      if (p == nullptr) {
        ++refusals;
        // Null only when no free block could hold the request.
        const size_t need = Rounded(n);
        const size_t mask = std::max<size_t>(alignment, 16) - 1;
        bool fits = kind != 25 && n <= freeBefore;
        if (fits) {
          fits = false;
          for (const Block& b : before) {
            const uintptr_t data = (b.data + mask) & ~mask;
            fits = fits || (b.free && data < b.header + b.size && b.header + b.size + 8 - data >= need);
          }
        }
        ASSERT_FALSE(fits) << "refused " << n << " at alignment " << alignment;
        ASSERT_EQ(heap_.GetFreeSize(), freeBefore);
      } else {
        ++allocations;
        ASSERT_EQ(Address(p) % std::max<size_t>(alignment, 16), 0u);
        ASSERT_EQ(heap_.GetBlockSize(p), Rounded(n));
        const uint32_t seed = static_cast<uint32_t>(random());
        patterns.Fill(p, heap_.GetBlockSize(p), seed);
        seeds[Address(p)] = seed;
        order.push_back(Address(p));
      }
    } else {
      const size_t index = random() % order.size();
      const uintptr_t victim = order[index];
      order[index] = order.back();
      order.pop_back();
      seeds.erase(victim);
      Release(Pointer(victim));
    }
    for (const auto& [data, seed] : seeds) {
      ASSERT_TRUE(patterns.Intact(Pointer(data), live_.at(data), seed)) << "block at " << data - first_;
    }
    ASSERT_EQ(Check(), "");
  }
  // Both outcomes must have been exercised for the run to mean anything.
  EXPECT_GT(allocations, 1000u);
  EXPECT_GT(refusals, 50u);

  for (uintptr_t p : order)
    Release(Pointer(p));
  ExpectOneFreeBlock();
}

// --- AddressSanitizer -------------------------------------------------------

#ifdef KS_ASAN
TEST_F(KSRegularHeapTest, SanitizerSeesDeadAndForeignBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* live = Alloc(100);
  void* freed = Alloc(100);
  Alloc(0);
  Release(freed);
  volatile uint8_t* liveBytes = static_cast<uint8_t*>(live);
  volatile uint8_t* freedBytes = static_cast<uint8_t*>(freed);
  liveBytes[103] = 1; // the whole usable size is the owner's
  EXPECT_DEATH(freedBytes[0] = 1, "use-after-poison|heap-use-after-free");
  EXPECT_DEATH((void)freedBytes[50], "use-after-poison|heap-use-after-free");
  EXPECT_DEATH(liveBytes[104] = 1, "use-after-poison|heap-use-after-free");
  EXPECT_DEATH((void)liveBytes[-8], "use-after-poison|heap-use-after-free");
  // The unused rest of the heap is poisoned too.
  EXPECT_DEATH((void)static_cast<volatile uint8_t*>(Pointer(End() - 64))[0], "use-after-poison|heap-use-after-free");
}
#endif

} // namespace
