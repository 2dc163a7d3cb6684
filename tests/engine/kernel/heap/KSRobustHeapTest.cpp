#include "engine/kernel/heap/KSRobustHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSPanic.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/ScopedPanicMode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace robust_heap_test {

namespace {

using KSKR::KSHeapBlockInfo;
using KSKR::KSRawLoad;
using KSKR::KSRawStore;
using KSKR::KSRobustHeap;

using heap_test::Address;
using heap_test::Block;
using heap_test::Buffer;
using heap_test::Pointer;
using heap_test::Snapshot;
using heap_test::Take;
using heap_test::Walk;
size_t Rounded(size_t n) { return n < 24 ? 24 : ((n - 9) / 16) * 16 + 24; }

constexpr const char* kDoubleFree = "使用中ではないブロックがFreeに渡されました。２重解放の可能性があります。(%p)";
constexpr const char* kOutside = "ヒープの範囲外のポインタ(0x%p)がFreeに渡されました";

// The message a panic with `format` and `p` carries, printed as the engine
// prints it.
std::string Formatted(const char* format, const void* p) {
  char text[256];
  KSSNPrintf(text, sizeof text, format, p);
  return text;
}

// Where Initialize puts things for an area.
struct Layout {
  uintptr_t table;
  uintptr_t first;
  uintptr_t terminator;
};

Layout LayoutOf(uintptr_t start, size_t size) {
  const uintptr_t table = (start + 127) & ~uintptr_t{127};
  return {table, table + 496, ((start + size) & ~uintptr_t{15}) - 16};
}

// Tree node words at the start of a free block's data.
uintptr_t Left(uintptr_t node) { return KSRawLoad(node); }
uintptr_t Right(uintptr_t node) { return KSRawLoad(node + 8); }
uint64_t ParentLink(uintptr_t node) { return KSRawLoad(node + 16); }
uint64_t Key(uintptr_t node) { return KSRawLoad(node + 24); }

// Collects the tree below `node` in order, checking links, order and colours.
// Returns the black height, or -1 after writing the fault into `fault`.
int CollectTree(uintptr_t node, uintptr_t parent, std::vector<uintptr_t>& nodes, std::string& fault) {
  if (node == 0) return 1;
  if (nodes.size() > 100000) {
    fault = "tree loops";
    return -1;
  }
  if ((ParentLink(node) & ~uint64_t{1}) != parent) {
    fault = "tree parent link is wrong";
    return -1;
  }
  const bool black = (ParentLink(node) & 1) != 0;
  const bool parentRed = parent != 0 && (ParentLink(parent) & 1) == 0;
  if (!black && parentRed) {
    fault = "red node under a red node";
    return -1;
  }
  const int left = CollectTree(Left(node), node, nodes, fault);
  if (left < 0) return -1;
  nodes.push_back(node);
  const int right = CollectTree(Right(node), node, nodes, fault);
  if (right < 0) return -1;
  if (left != right) {
    fault = "black heights differ";
    return -1;
  }
  return left + (black ? 1 : 0);
}

// Every free block of 32 bytes or more must sit in exactly the structure its
// usable size names: list (u - 24) / 16 up to 504 bytes, the size tree above.
std::string CheckFiling(const Layout& layout, const std::vector<Block>& blocks) {
  std::map<uint32_t, std::set<uintptr_t>> expectedLists;
  std::set<uintptr_t> expectedTree;
  for (const Block& b : blocks) {
    if (!b.free || b.usable < 24) continue;
    if (b.usable <= 504) {
      expectedLists[static_cast<uint32_t>((b.usable - 24) / 16)].insert(b.data);
    } else {
      expectedTree.insert(b.data);
    }
  }
  for (uint32_t i = 0; i < 31; ++i) {
    const uintptr_t head = layout.table + 16 * i;
    std::set<uintptr_t> found;
    uintptr_t previous = head;
    for (uintptr_t node = KSRawLoad(head); node != head; node = KSRawLoad(node)) {
      if (KSRawLoad(node + 8) != previous) return "list " + std::to_string(i) + " has a broken back link";
      if (!found.insert(node).second || found.size() > 100000) return "list " + std::to_string(i) + " loops";
      previous = node;
    }
    if (KSRawLoad(head + 8) != previous) return "list " + std::to_string(i) + " head does not name its tail";
    if (found != expectedLists[i]) return "list " + std::to_string(i) + " holds the wrong blocks";
  }
  if (expectedTree.empty()) return "";
  uintptr_t root = *expectedTree.begin();
  for (int steps = 0; (ParentLink(root) & ~uint64_t{1}) != 0; ++steps) {
    root = ParentLink(root) & ~uint64_t{1};
    if (steps > 100000) return "tree parents loop";
  }
  if ((ParentLink(root) & 1) == 0) return "tree root is red";
  std::vector<uintptr_t> nodes;
  std::string fault;
  if (CollectTree(root, 0, nodes, fault) < 0) return fault;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uintptr_t node = nodes[i];
    if (Key(node) != (KSRawLoad(node - 8) & ~uint64_t{3}) - (node - 16) - 8) return "tree key is not the usable size";
    if (i > 0 && Key(nodes[i - 1]) > Key(node)) return "tree is out of order";
  }
  if (std::set<uintptr_t>(nodes.begin(), nodes.end()) != expectedTree) return "tree holds the wrong blocks";
  return "";
}

// Everything that must hold between two operations. `live` maps the data
// address of every block the test holds to its usable size. Returns an empty
// text when the heap is sound.
std::string Validate(const KSRobustHeap& heap, const Layout& layout, const std::map<uintptr_t, size_t>& live) {
  const std::vector<Block> blocks = Walk(heap);
  if (blocks.empty()) return "empty walk";
  uintptr_t expected = layout.first;
  size_t freeBytes = 0;
  size_t used = 0;
  size_t largest = 0;
  bool previousFree = false;
  for (const Block& b : blocks) {
    const std::string at = " at header +" + std::to_string(b.header - layout.first);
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
      if (heap.GetBlockSize(Pointer(b.data)) != b.usable) return "GetBlockSize disagrees" + at;
    }
    if (heap.CheckBlock(Pointer(b.data)) != nullptr) return "CheckBlock reports damage" + at;
    if (!heap.Contains(Pointer(b.data))) return "Contains denies a block" + at;
    previousFree = b.free;
    expected = b.header + b.size;
  }
  if (expected != layout.terminator) return "walk does not end at the terminator";
  if (layout.terminator - layout.first != heap.GetTotalSize()) return "total size is off";
  if (used != live.size()) return "a held block is missing from the walk";
  if (used != heap.GetAllocatedBlockCount()) return "allocated count is off";
  if (freeBytes != heap.GetFreeSize()) return "free bytes are off";
  if (largest != heap.GetLargestFreeBlockSize()) return "largest free block is off";
  if (!heap.CheckHeap()) return "CheckHeap fails";
  return CheckFiling(layout, blocks);
}

class KSRobustHeapTest : public ::testing::Test {
protected:
  static constexpr size_t kAreaSize = 64 * 1024;

  void SetUp() override {
    KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
    Init(0, kAreaSize);
  }
  void TearDown() override { heap_.Finalize(); }

  void Init(size_t offset, size_t size) {
    heap_.Finalize();
    const uintptr_t start = Address(buffer_.At(offset));
    ASSERT_TRUE(heap_.Initialize(Pointer(start), size));
    layout_ = LayoutOf(start, size);
    live_.clear();
  }

  void* Keep(void* p) {
    if (p) live_[Address(p)] = heap_.GetBlockSize(p);
    return p;
  }
  void* Alloc(size_t n) { return Keep(heap_.Allocate(n)); }
  void* AllocAligned(size_t n, size_t alignment) { return Keep(heap_.AllocateAligned(n, alignment)); }
  void* AllocBack(size_t n) { return Keep(heap_.AllocateBack(n)); }
  void* AllocBackAligned(size_t n, size_t alignment) { return Keep(heap_.AllocateBackAligned(n, alignment)); }
  void Release(void* p) {
    heap_.Free(p);
    live_.erase(Address(p));
  }
  void ReleaseAll() {
    for (auto it = live_.begin(); it != live_.end();)
      heap_.Free(Pointer((it++)->first));
    live_.clear();
  }
  std::string Check() const { return Validate(heap_, layout_, live_); }
  uintptr_t First() const { return layout_.first; }
  uintptr_t Terminator() const { return layout_.terminator; }
  Block BlockAt(uintptr_t data) const {
    for (const Block& b : Walk(heap_))
      if (b.data == data) return b;
    return {};
  }
  void ExpectOneFreeBlock() {
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].free);
    EXPECT_EQ(heap_.GetFreeSize(), heap_.GetTotalSize());
    EXPECT_EQ(heap_.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(heap_.GetLargestFreeBlockSize(), heap_.GetTotalSize() - 8);
    EXPECT_EQ(Check(), "");
  }

  Buffer buffer_{256 * 1024};
  KSRobustHeap heap_;
  Layout layout_{};
  std::map<uintptr_t, size_t> live_;
};

// --- set-up ---------------------------------------------------------------

TEST(KSRobustHeapInitialize, PlacesTheTableAndNeedsRoomForOneBlock) {
  struct Case {
    size_t offset;
    size_t size;
    bool ok;
  };
  const Case cases[] = {
      {0, 504, false},  {0, 505, false},  {0, 622, false}, {0, 623, true},    {0, 0, false},
      {8, 742, false},  {8, 743, true},   {1, 749, false}, {1, 750, true},    {127, 623, false},
      {127, 624, true}, {128, 623, true}, {0, 4096, true}, {40, 65536, true},
  };
  Buffer buffer(128 * 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    KSRobustHeap heap;
    const uintptr_t start = Address(buffer.At(c.offset));
    EXPECT_EQ(heap.Initialize(Pointer(start), c.size), c.ok);
    EXPECT_EQ(heap.IsInitialized(), c.ok);
    if (c.ok) {
      const Layout layout = LayoutOf(start, c.size);
      EXPECT_EQ(heap.GetTotalSize(), layout.terminator - layout.first);
      EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
      EXPECT_EQ(heap.GetLargestFreeBlockSize(), heap.GetTotalSize() - 8);
      EXPECT_EQ(Walk(heap), (std::vector<Block>{{layout.first, layout.first + 16, heap.GetTotalSize(),
                                                 heap.GetTotalSize() - 8, true}}));
      EXPECT_EQ(Validate(heap, layout, {}), "");
      // Nothing is written outside the area.
      EXPECT_GE(layout.table, start);
      EXPECT_LE(layout.terminator + 16, start + c.size);
    } else {
      EXPECT_EQ(heap.GetTotalSize(), 0u);
      EXPECT_EQ(heap.Allocate(0), nullptr);
    }
    heap.Finalize();
  }
  KSRobustHeap heap;
  EXPECT_FALSE(heap.Initialize(nullptr, 4096));
  EXPECT_FALSE(heap.Initialize(Pointer(UINTPTR_MAX - 4095), 8192));
}

TEST(KSRobustHeapInitialize, FinalizeEmptiesTheHeapForGood) {
  KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
  Buffer buffer(8192);
  KSRobustHeap heap(buffer.At(0), 8192);
  ASSERT_TRUE(heap.IsInitialized());
  void* p = heap.Allocate(100);
  ASSERT_NE(p, nullptr);

  EXPECT_TRUE(heap.Finalize());
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetFreeSize(), 0u);
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
  // The list table in the area is cleared.
  for (size_t i = 0; i < 62; ++i)
    EXPECT_EQ(KSRawLoad(Address(buffer.At(8 * i))), 0u) << i;
  // Nothing reaches into the area once it is handed back.
  EXPECT_EQ(heap.Allocate(0), nullptr);
  EXPECT_EQ(heap.AllocateAligned(0, 64), nullptr);
  EXPECT_EQ(heap.AllocateBack(0), nullptr);
  EXPECT_EQ(heap.AllocateBackAligned(0, 64), nullptr);
  KSHeapBlockInfo info{};
  EXPECT_FALSE(heap.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap.Contains(p));
  EXPECT_TRUE(heap.CheckHeap());
  EXPECT_EQ(PanicMessageOf([&] { heap.Free(p); }), Formatted(kOutside, p));
  EXPECT_EQ(PanicMessageOf([&] { heap.CheckBlock(p); }), "given memory block does not seem to belong here.");

  ASSERT_TRUE(heap.Initialize(buffer.At(0), 8192));
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(heap.GetFreeSize(), heap.GetTotalSize());
  EXPECT_EQ(heap.Allocate(100), p);
  heap.Finalize();
}

TEST(KSRobustHeapInitialize, DefaultHeapHandsOutNothing) {
  KSRobustHeap heap;
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap.Allocate(0), nullptr);
  EXPECT_EQ(heap.AllocateBack(0), nullptr);
  EXPECT_FALSE(heap.Contains(nullptr));
  EXPECT_TRUE(heap.CheckHeap());
  heap.Free(nullptr);
  alignas(16) static uint8_t stray[32];
  EXPECT_EQ(PanicMessageOf([&] { heap.Free(stray + 16); }), Formatted(kOutside, stray + 16));
}

// --- front allocation -------------------------------------------------------

TEST_F(KSRobustHeapTest, RoundsRequestsToUsableSizes) {
  struct Case {
    size_t request;
    size_t usable;
  };
  const Case cases[] = {{0, 24},    {1, 24},    {23, 24},   {24, 24},   {25, 40},   {40, 40},     {41, 56},
                        {100, 104}, {104, 104}, {105, 120}, {504, 504}, {505, 520}, {1000, 1000}, {1001, 1016}};
  for (const Case& c : cases) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "request " << c.request << " kind " << kind);
      const size_t freeBefore = heap_.GetFreeSize();
      void* p = kind == 0   ? Alloc(c.request)
                : kind == 1 ? AllocAligned(c.request, 256)
                : kind == 2 ? AllocBack(c.request)
                            : AllocBackAligned(c.request, 256);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Address(p) % (kind % 2 == 0 ? 16 : 256), 0u);
      EXPECT_EQ(heap_.GetBlockSize(p), c.usable);
      EXPECT_EQ(freeBefore - heap_.GetFreeSize(), c.usable + 8);
      EXPECT_EQ(heap_.GetAllocatedBlockCount(), 1u);
      EXPECT_EQ(Check(), "");
      Release(p);
      ExpectOneFreeBlock();
    }
  }
}

TEST_F(KSRobustHeapTest, FrontAllocationCarvesTheStartOfTheArea) {
  void* a = Alloc(100);
  void* b = Alloc(600);
  EXPECT_EQ(Address(a), First() + 16);
  EXPECT_EQ(Address(b), First() + 16 + 112);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, ExactListIsReusedLastInFirstOut) {
  void* a = Alloc(100);
  Alloc(0);
  void* b = Alloc(100);
  Alloc(0);
  Release(a);
  Release(b);
  ASSERT_EQ(Check(), "");
  // Both are 104-byte blocks in the same list; the one freed last comes first.
  EXPECT_EQ(Alloc(100), b);
  EXPECT_EQ(Alloc(90), a);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, SmallRequestSplitsTheNextLargerListBeforeTheTree) {
  void* a = Alloc(200); // 208-byte block, list 11
  Alloc(0);
  void* big = Alloc(1000); // tree block
  Alloc(0);
  Release(big);
  Release(a);
  ASSERT_EQ(Check(), "");
  void* p = Alloc(24);
  EXPECT_EQ(p, a);
  // The 176-byte remainder went to its exact list and serves the next fit.
  EXPECT_EQ(BlockAt(Address(a) + 32), (Block{Address(a) + 16, Address(a) + 32, 176, 168, true}));
  EXPECT_EQ(Alloc(168), Pointer(Address(a) + 32));
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, SmallRequestFromTheTreeTakesTheSmallestBlock) {
  void* small = Alloc(600); // the smallest tree block once freed
  Alloc(0);
  void* large = Alloc(3000);
  Alloc(0);
  Release(small);
  Release(large);
  ASSERT_EQ(Check(), "");

  // 608 - 48 leaves 560 bytes, still a tree block: it stays in the node's
  // place, which the filing check confirms.
  void* p = Alloc(40);
  EXPECT_EQ(p, small);
  EXPECT_EQ(BlockAt(Address(small) + 48).size, 560u);
  EXPECT_EQ(Check(), "");
  // 560 - 48 leaves 512 bytes: a list block (usable 504).
  void* q = Alloc(40);
  EXPECT_EQ(Address(q), Address(small) + 48);
  EXPECT_EQ(BlockAt(Address(small) + 96), (Block{Address(small) + 80, Address(small) + 96, 512, 504, true}));
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, LargeRequestIsBestFitFromTheTree) {
  void* blocks[4];
  const size_t sizes[] = {1500, 700, 2500, 800};
  for (int i = 0; i < 4; ++i) {
    blocks[i] = Alloc(sizes[i]);
    Alloc(0);
  }
  for (void* b : blocks)
    Release(b);
  ASSERT_EQ(Check(), "");
  struct Case {
    size_t request;
    void* expected;
  };
  // 505 rounds to 520 and is a large request: the smallest tree block that
  // holds it, never a list.
  const Case cases[] = {{505, blocks[1]}, {776, blocks[3]}, {1400, blocks[0]}, {2000, blocks[2]}};
  for (const Case& c : cases) {
    EXPECT_EQ(Alloc(c.request), c.expected) << c.request;
    ASSERT_EQ(Check(), "");
  }
}

TEST_F(KSRobustHeapTest, LargeRequestTakesAnExactKeyWhole) {
  void* a = Alloc(1000);
  Alloc(0);
  void* b = Alloc(2000);
  Alloc(0);
  Release(a);
  Release(b);
  const size_t freeBefore = heap_.GetFreeSize();
  EXPECT_EQ(Alloc(1000), a);
  EXPECT_EQ(freeBefore - heap_.GetFreeSize(), 1008u);
  EXPECT_EQ(BlockAt(Address(a)).size, 1008u);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, TakesTheWholeHeapAndNoMore) {
  const size_t total = heap_.GetTotalSize();
  EXPECT_EQ(heap_.Allocate(total - 7), nullptr);
  void* p = Alloc(total - 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Address(p), First() + 16);
  EXPECT_EQ(heap_.GetFreeSize(), 0u);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u);
  EXPECT_EQ(heap_.Allocate(0), nullptr);
  EXPECT_EQ(heap_.AllocateBack(0), nullptr);
  EXPECT_EQ(heap_.AllocateAligned(0, 64), nullptr);
  EXPECT_EQ(Check(), "");
  Release(p);
  ExpectOneFreeBlock();
}

// --- aligned allocation -------------------------------------------------------

TEST_F(KSRobustHeapTest, AlignedBlockLeavesAFileableFrontPart) {
  // Data at First() + 16: for a 4096-aligned area First() is start + 496.
  void* p = AllocAligned(100, 4096);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Address(p) % 4096, 0u);
  const std::vector<Block> blocks = Walk(heap_);
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_TRUE(blocks[0].free);
  EXPECT_GE(blocks[0].size, 32u);
  EXPECT_EQ(blocks[1].data, Address(p));
  EXPECT_TRUE(blocks[2].free);
  EXPECT_EQ(Check(), "");

  // A free block whose data lies 16 bytes below an aligned address cannot
  // place the request there: the front part would be a bare header. It goes
  // one alignment step further.
  Init(3072, 32 * 1024); // the table at 3072, the first data at 3584
  void* filler = Alloc(480);
  ASSERT_EQ(Address(filler), Address(buffer_.At(3584)));
  void* q = AllocAligned(100, 4096);
  EXPECT_EQ(q, buffer_.At(8192));
  EXPECT_EQ(BlockAt(Address(buffer_.At(4080))).size, 8192u - 16 - 4064);
  EXPECT_EQ(Check(), "");

  // An already aligned free block is carved from its start.
  Init(3584, 32 * 1024);
  ASSERT_EQ((First() + 16) % 4096, 0u);
  EXPECT_EQ(Address(AllocAligned(100, 4096)), First() + 16);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, AlignedSmallRequestTakesAnExactBlockOnlyWhenAligned) {
  // Two 104-byte free blocks of which only one has 64-aligned data.
  std::vector<void*> fillers;
  void* aligned = nullptr;
  void* unaligned = nullptr;
  while (aligned == nullptr || unaligned == nullptr) {
    void* p = Alloc(100);
    fillers.push_back(Alloc(0));
    if (Address(p) % 64 == 0 && aligned == nullptr) {
      aligned = p;
    } else if (Address(p) % 64 != 0 && unaligned == nullptr) {
      unaligned = p;
    }
  }
  Release(aligned);
  Release(unaligned);
  ASSERT_EQ(Check(), "");
  EXPECT_EQ(AllocAligned(100, 64), aligned);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, SmallAlignmentsAllocateLikeAllocate) {
  for (size_t alignment : {1, 2, 4, 8, 16}) {
    void* p = AllocAligned(33, alignment);
    EXPECT_EQ(Address(p), First() + 16) << alignment;
    EXPECT_EQ(heap_.GetBlockSize(p), 40u);
    Release(p);
  }
}

TEST_F(KSRobustHeapTest, AlignedRequestWithNoFitChangesNothing) {
  Init(0, 2048);
  Alloc(100);
  const Snapshot before = Take(heap_);
  EXPECT_EQ(heap_.AllocateAligned(16, 4096), nullptr);
  EXPECT_EQ(heap_.AllocateAligned(1100, 1024), nullptr);
  EXPECT_EQ(heap_.AllocateBackAligned(16, 4096), nullptr);
  EXPECT_EQ(Take(heap_), before);
  EXPECT_EQ(Check(), "");
}

// --- back allocation ------------------------------------------------------------

TEST_F(KSRobustHeapTest, BackAllocationEndsAtTheTerminator) {
  for (size_t n : {size_t{0}, size_t{100}, size_t{505}, size_t{3000}}) {
    SCOPED_TRACE(n);
    void* p = AllocBack(n);
    EXPECT_EQ(Address(p), Terminator() - (Rounded(n) + 8) + 16);
    const std::vector<Block> blocks = Walk(heap_);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1], (Block{Address(p) - 16, Address(p), Rounded(n) + 8, Rounded(n), false}));
    EXPECT_EQ(Check(), "");
    Release(p);
    ExpectOneFreeBlock();
  }
}

TEST_F(KSRobustHeapTest, BackAllocationTakesTheHighestBlockThatFits) {
  // low: tree block | high: 208-byte list block | a small hole above it that
  // is too small | the rest of the heap kept busy.
  void* low = Alloc(2000);
  Alloc(0);
  void* high = Alloc(200);
  Alloc(0);
  void* hole = Alloc(40);
  Alloc(0);
  Alloc(heap_.GetFreeSize() - 8);
  Release(low);
  Release(high);
  Release(hole);
  ASSERT_EQ(Check(), "");

  // A small request considers the lists of its size and above and the tree.
  void* p = AllocBack(100);
  EXPECT_EQ(Address(p) - 16 + 112, Address(high) - 16 + 208);
  EXPECT_EQ(BlockAt(Address(high)).size, 208u - 112u);
  // A large request considers only the tree.
  void* q = AllocBack(600);
  EXPECT_EQ(Address(q) - 16 + 608, Address(low) - 16 + 2016);
  // The hole still serves a request that fits it.
  EXPECT_EQ(AllocBack(40), hole);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, AlignedBackAllocationKeepsTheTailFree) {
  const size_t total = heap_.GetTotalSize();
  void* p = AllocBackAligned(100, 4096);
  ASSERT_NE(p, nullptr);
  const uintptr_t expected = (Terminator() + 8 - 104) & ~uintptr_t{4095};
  EXPECT_EQ(Address(p), expected);
  const std::vector<Block> blocks = Walk(heap_);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_TRUE(blocks[0].free);
  EXPECT_EQ(blocks[1].data, expected);
  EXPECT_EQ(blocks[2],
            (Block{expected + 96, expected + 112, Terminator() - expected - 96, Terminator() - expected - 104, true}));
  EXPECT_EQ(heap_.GetFreeSize(), total - 112);
  EXPECT_EQ(Check(), "");
  Release(p);
  ExpectOneFreeBlock();
}

TEST_F(KSRobustHeapTest, AlignedBackAllocationUsesABlockFromItsStartWhenItMust) {
  // Data at First() + 16 is 512-aligned for a 4096-aligned area; the spacer
  // puts the wider block's data 256 bytes above.
  void* exact = Alloc(100);
  Alloc(136);
  void* wider = Alloc(200);
  Alloc(0);
  Alloc(heap_.GetFreeSize() - 8);
  Release(exact);
  ASSERT_EQ(Address(exact) % 512, 0u);
  ASSERT_EQ(Address(wider), Address(exact) + 256);
  // The only candidate is exactly the size: it is taken whole.
  EXPECT_EQ(AllocBackAligned(100, 128), exact);
  Release(wider);
  // Its end cannot be reached at the alignment: it is split from the start.
  EXPECT_EQ(AllocBackAligned(100, 256), wider);
  EXPECT_EQ(BlockAt(Address(wider) + 112), (Block{Address(wider) + 96, Address(wider) + 112, 96, 88, true}));
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, BackAndFrontBlocksShareOneFree) {
  void* front = Alloc(300);
  void* back = AllocBack(300);
  void* alignedBack = AllocBackAligned(700, 512);
  void* alignedFront = AllocAligned(700, 512);
  ASSERT_EQ(Check(), "");
  EXPECT_LT(Address(front), Address(alignedFront));
  EXPECT_LT(Address(alignedFront), Address(alignedBack));
  EXPECT_LT(Address(alignedBack), Address(back));
  for (void* p : {back, front, alignedFront, alignedBack}) {
    Release(p);
    ASSERT_EQ(Check(), "");
  }
  ExpectOneFreeBlock();
}

// --- release --------------------------------------------------------------------

TEST_F(KSRobustHeapTest, AdjacentBlocksMergeInEveryFreeOrder) {
  const std::vector<std::vector<size_t>> layouts = {{40, 100, 300}, {600, 8, 900}, {24, 24, 24}, {200, 200, 200}};
  for (const std::vector<size_t>& sizes : layouts) {
    int order[] = {0, 1, 2};
    do {
      SCOPED_TRACE(testing::Message() << sizes[0] << "/" << sizes[1] << "/" << sizes[2] << " order " << order[0]
                                      << order[1] << order[2]);
      void* blocks[3] = {Alloc(sizes[0]), Alloc(sizes[1]), Alloc(sizes[2])};
      void* guard = Alloc(0);
      for (int i : order) {
        Release(blocks[i]);
        ASSERT_EQ(Check(), "");
      }
      // The three merged into one block filed by its merged size.
      EXPECT_EQ(BlockAt(Address(blocks[0])).size, Rounded(sizes[0]) + Rounded(sizes[1]) + Rounded(sizes[2]) + 24);
      Release(guard);
      ExpectOneFreeBlock();
    } while (std::next_permutation(std::begin(order), std::end(order)));
  }
}

TEST_F(KSRobustHeapTest, SixteenByteFragmentStaysUnfiledUntilANeighbourFrees) {
  void* a = Alloc(56); // block 64
  void* b = Alloc(0);
  Release(a);
  void* front = Alloc(40); // block 48 out of 64: 16 bytes left over
  ASSERT_EQ(front, a);
  const uintptr_t fragment = Address(front) - 16 + 48;
  EXPECT_EQ(BlockAt(fragment + 16), (Block{fragment, fragment + 16, 16, 8, true}));
  EXPECT_EQ(heap_.CheckBlock(Pointer(fragment + 16)), nullptr);
  ASSERT_EQ(Check(), "");
  void* c = Alloc(0);
  EXPECT_NE(Address(c), fragment + 16);
  Release(c);
  Release(b);
  ASSERT_EQ(Check(), "");
  Release(front);
  ExpectOneFreeBlock();
}

TEST_F(KSRobustHeapTest, FreeOfNullDoesNothing) {
  Alloc(100);
  const Snapshot before = Take(heap_);
  heap_.Free(nullptr);
  EXPECT_EQ(Take(heap_), before);
}

TEST_F(KSRobustHeapTest, FreeOutsideTheHeapNamesThePointer) {
  void* p = Alloc(100);
  for (uintptr_t address : {First() - 16, First() - 1, Terminator() + 16, Terminator() + 4096, uintptr_t{16}}) {
    EXPECT_EQ(PanicMessageOf([&] { heap_.Free(Pointer(address)); }), Formatted(kOutside, Pointer(address)));
  }
  EXPECT_EQ(Address(p), First() + 16);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, SecondFreeIsCaughtWhereverTheBlockWent) {
  enum Setup {
    kNeighboursLive,
    kMergedForward,
    kMergedIntoFreePredecessor,
    kMergedIntoFragment,
    kLargeMerged,
    kMergedThenReused,
  };
  for (Setup setup : {kNeighboursLive, kMergedForward, kMergedIntoFreePredecessor, kMergedIntoFragment, kLargeMerged,
                      kMergedThenReused}) {
    SCOPED_TRACE(testing::Message() << "setup " << setup);
    void* a = Alloc(setup == kLargeMerged ? 900 : 56);
    void* b = Alloc(setup == kLargeMerged ? 700 : 100);
    void* c = Alloc(0);
    if (setup == kMergedForward) Release(c);
    if (setup == kMergedIntoFreePredecessor || setup == kLargeMerged || setup == kMergedThenReused) Release(a);
    if (setup == kMergedIntoFragment) {
      Release(a);
      ASSERT_EQ(Alloc(40), a); // leaves a 16-byte fragment right before b
    }
    Release(b);
    // The merged block is handed out again whole: the old header of b lies
    // inside it, and the block behind it is in use again.
    if (setup == kMergedThenReused) {
      ASSERT_EQ(Alloc(168), a);
    }
    ASSERT_EQ(Check(), "");
    const Snapshot before = Take(heap_);
    EXPECT_EQ(PanicMessageOf([&] { heap_.Free(b); }), Formatted(kDoubleFree, b));
    EXPECT_EQ(Take(heap_), before);
    ReleaseAll();
    ExpectOneFreeBlock();
  }
}

TEST_F(KSRobustHeapTest, StrayPointersAreRefused) {
  void* a = Alloc(200);
  Alloc(0);
  // Data that looks like a live header: in use, next header aligned and in
  // range. Only the next header's "previous in use" bit tells it apart.
  const uintptr_t fake = Address(a) + 32;
  std::memset(a, 0, heap_.GetBlockSize(a));
  KSRawStore(fake + 8, (fake + 64) | 3);
  const Snapshot before = Take(heap_);
  for (uintptr_t address : {fake + 16, Address(a) + 8, Address(a) + 1, Address(a) + 16, First(), First() + 8}) {
    EXPECT_EQ(PanicMessageOf([&] { heap_.Free(Pointer(address)); }), Formatted(kDoubleFree, Pointer(address)))
        << address - Address(a);
  }
  EXPECT_EQ(Take(heap_), before);
}

TEST_F(KSRobustHeapTest, RefusesImpossibleRequests) {
  Alloc(100);
  AllocBack(100);
  const Snapshot before = Take(heap_);
  struct Case {
    size_t size;
    size_t alignment; // 0: the plain form
  };
  const Case cases[] = {
      {SIZE_MAX, 0},         {SIZE_MAX - 8, 0},     {SIZE_MAX - 24, 0},    {SIZE_MAX / 2 + 1, 0},
      {kAreaSize, 0},        {SIZE_MAX, 16},        {SIZE_MAX, 32},        {SIZE_MAX - 1000, 512},
      {SIZE_MAX - 15, 4096}, {64, size_t{1} << 63}, {64, size_t{1} << 40}, {0, size_t{1} << 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    EXPECT_EQ(c.alignment == 0 ? heap_.Allocate(c.size) : heap_.AllocateAligned(c.size, c.alignment), nullptr);
    EXPECT_EQ(c.alignment == 0 ? heap_.AllocateBack(c.size) : heap_.AllocateBackAligned(c.size, c.alignment), nullptr);
    EXPECT_EQ(Take(heap_), before);
  }
  // Alignments that are not powers of two, zero included, are refused by
  // both ends.
  for (size_t alignment : {size_t{0}, size_t{3}, size_t{24}, size_t{48}, size_t{1000}, SIZE_MAX}) {
    SCOPED_TRACE(alignment);
    EXPECT_EQ(heap_.AllocateAligned(64, alignment), nullptr);
    EXPECT_EQ(heap_.AllocateBackAligned(64, alignment), nullptr);
    EXPECT_EQ(Take(heap_), before);
  }
}

// --- queries --------------------------------------------------------------------

TEST_F(KSRobustHeapTest, LargestFreeBlockComesFromTheTreeThenTheLists) {
  Init(0, 8192);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), heap_.GetTotalSize() - 8);
  void* a = Alloc(200);
  Alloc(0);
  void* b = Alloc(40);
  Alloc(0);
  void* c = Alloc(700);
  Alloc(0);
  Alloc(heap_.GetFreeSize() - 8);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 0u);
  Release(b);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 40u);
  Release(a);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 200u);
  Release(c);
  EXPECT_EQ(heap_.GetLargestFreeBlockSize(), 712u);
  EXPECT_EQ(Check(), "");
}

TEST_F(KSRobustHeapTest, ContainsLooksAtBlockBoundariesOnly) {
  void* a = Alloc(100);
  void* freed = Alloc(100);
  void* c = Alloc(0);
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
      {"freed block", Address(freed), true}, // the in-use bit is not asked
      {"trailing free block", Address(c) + 32, true},
      {"misaligned", Address(a) + 8, false},
      {"inside a live block of zeros", Address(a) + 16, false},
      {"terminator data", Terminator() + 16, false},
      {"below the blocks", First() - 16, false},
      {"null", 0, false},
  };
  for (const Case& x : cases)
    EXPECT_EQ(heap_.Contains(Pointer(x.address)), x.expected) << x.what;
}

TEST_F(KSRobustHeapTest, WalkDescribesEveryBlockInOrder) {
  EXPECT_FALSE(heap_.GetNextBlockInfo(nullptr));
  Alloc(24);
  void* b = Alloc(100);
  void* c = Alloc(0);
  Release(b);
  void* d = AllocBack(40);
  const size_t total = heap_.GetTotalSize();
  const uintptr_t f = First();
  const std::vector<Block> expected = {
      {f, f + 16, 32, 24, false},
      {f + 32, f + 48, 112, 104, true},
      {f + 144, f + 160, 32, 24, false},
      {f + 176, f + 192, total - 176 - 48, total - 176 - 56, true},
      {f + total - 48, f + total - 32, 48, 40, false},
  };
  EXPECT_EQ(Walk(heap_), expected);
  EXPECT_EQ(Address(c), f + 160);
  EXPECT_EQ(Address(d), f + total - 32);

  KSHeapBlockInfo info{};
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(heap_.GetNextBlockInfo(&info));
  EXPECT_EQ(Address(info.next), Terminator());
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
  EXPECT_FALSE(heap_.GetNextBlockInfo(&info));
}

TEST_F(KSRobustHeapTest, CheckHeapFindsBrokenLinks) {
  void* a = Alloc(100);
  void* b = Alloc(100);
  Alloc(0);
  Release(b);
  ASSERT_TRUE(heap_.CheckHeap());
  const uintptr_t ah = Address(a) - 16;
  const uintptr_t bh = Address(b) - 16;
  const uintptr_t afterB = bh + 112;
  struct Case {
    const char* what;
    uintptr_t word;
    uint64_t value;
  };
  const Case cases[] = {
      {"link misaligned", ah + 8, (bh + 8) | 3},
      {"link backwards", ah + 8, ah | 3},
      {"link past the terminator", ah + 8, (Terminator() + 16) | 3},
      {"free block not named by its successor", afterB, ah},
  };
  for (const Case& x : cases) {
    const uint64_t saved = KSRawLoad(x.word);
    KSRawStore(x.word, x.value);
    EXPECT_FALSE(heap_.CheckHeap()) << x.what;
    KSRawStore(x.word, saved);
  }
  EXPECT_TRUE(heap_.CheckHeap());
}

TEST_F(KSRobustHeapTest, CheckBlockRefusesForeignAddresses) {
  void* p = Alloc(100);
  EXPECT_EQ(PanicMessageOf([&] { heap_.CheckBlock(Pointer(Address(p) + 8)); }), "p alignment faild.");
  EXPECT_EQ(PanicMessageOf([&] { heap_.CheckBlock(Pointer(Address(p) + 1)); }), "p alignment faild.");
  for (uintptr_t address : {First() - 16, Terminator() + 16, Terminator() + 4096}) {
    EXPECT_EQ(PanicMessageOf([&] { heap_.CheckBlock(Pointer(address)); }),
              "given memory block does not seem to belong here.");
  }
}

TEST_F(KSRobustHeapTest, CheckBlockPointsAtTheFirstDamagedWord) {
  // a (live) | b (free, list 5) | c (live) | d (free, list 5) | e (live) |
  // t (free, tree) | f (live) | rest (free, tree)
  void* a = Alloc(56);
  void* b = Alloc(100);
  void* c = Alloc(0);
  void* d = Alloc(100);
  Alloc(0);
  void* t = Alloc(1000);
  Alloc(0);
  Release(b);
  Release(d); // list 5: head, b, d
  Release(t);
  ASSERT_EQ(Check(), "");
  const uintptr_t ah = Address(a) - 16;
  const uintptr_t bh = Address(b) - 16;
  const uintptr_t ch = Address(c) - 16;
  const uintptr_t bd = Address(b);
  const uintptr_t dd = Address(d);
  const uintptr_t td = Address(t);
  const uintptr_t head5 = layout_.table + 16 * 5;
  const uintptr_t head6 = layout_.table + 16 * 6;
  ASSERT_EQ(KSRawLoad(bd), dd);
  ASSERT_EQ(KSRawLoad(bd + 8), head5);

  struct Case {
    const char* what;
    void* block;
    uintptr_t word;
    uint64_t value;
    uintptr_t expected; // 0: intact
  };
  const uint64_t cl = KSRawLoad(ch + 8);
  const Case cases[] = {
      {"live: next header misaligned", a, ah + 8, (bh + 4) | 3, ah + 8},
      {"live: next header not above", a, ah + 8, ah | 3, ah + 8},
      {"live: next header past the terminator", a, ah + 8, (Terminator() + 16) | 3, ah + 8},
      {"live: header after next broken", a, bh + 8, (ch + 8) | 2, bh + 8},
      {"live: next block denies it", a, bh + 8, ch, bh + 8},
      {"free: back link of next", b, ch, bh + 16, ch},
      {"free: next claims previous in use", b, ch + 8, cl | 2, ch + 8},
      {"free: next block free too", b, ch + 8, cl & ~uint64_t{1}, ch + 8},
      {"free: next link is no node", b, bd, 64, bd},
      {"free: next link to another list", b, bd, head6, bd},
      {"free: previous link misaligned", b, bd + 8, head5 + 8, bd + 8},
      {"free: previous link outside", b, bd + 8, Terminator() + 64, bd + 8},
      {"free: next node forgets it", b, dd + 8, head5, dd + 8},
      {"free: list head forgets it", b, head5, dd, head5},
      {"tree: key", t, td + 24, 1016, td + 24},
      {"tree: left child outside", t, td, 8, td},
      {"tree: right child outside", t, td + 8, Terminator() + 16, td + 8},
      {"tree: parent outside", t, td + 16, (Terminator() + 32) | 1, td + 16},
      {"free: intact link value", b, bh + 8, KSRawLoad(bh + 8), 0},
  };
  for (const Case& x : cases) {
    const uint64_t saved = KSRawLoad(x.word);
    KSRawStore(x.word, x.value);
    EXPECT_EQ(Address(heap_.CheckBlock(x.block)), x.expected) << x.what;
    KSRawStore(x.word, saved);
  }
  EXPECT_EQ(Check(), "");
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

// Whether any free block of the walk could hold the request, by the placement
// rules of each end.
bool AnyFit(const std::vector<Block>& blocks, size_t n, size_t alignment, bool back) {
  const uint64_t usable = Rounded(n);
  const uintptr_t mask = std::max<size_t>(alignment, 16) - 1;
  for (const Block& b : blocks) {
    if (!b.free || b.usable < usable) continue;
    const uintptr_t next = b.header + b.size;
    if (back) {
      if (((next + 8 - usable) & ~mask) >= b.data) return true;
    } else if ((b.data & mask) == 0) {
      return true;
    } else {
      const uintptr_t data = (b.header + 48 + mask) & ~mask;
      if (data + usable - 8 <= next) return true;
    }
  }
  return false;
}

TEST_F(KSRobustHeapTest, RandomChurnKeepsEveryInvariant) {
  Init(40, 96 * 1024 - 4);
  std::mt19937_64 random(20240611);
  const Patterns patterns;
  std::map<uintptr_t, uint32_t> seeds;
  std::vector<uintptr_t> order; // live blocks, for picking one at random
  size_t allocations = 0;
  size_t refusals = 0;

  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (order.empty() || random() % 100 < 55) {
      const size_t n = static_cast<size_t>(std::exp2(std::uniform_real_distribution<double>(0, 13)(random))) - 1;
      const uint32_t kind = random() % 100;
      const bool back = random() % 3 == 0;
      size_t alignment = 0;
      if (kind < 25) alignment = size_t{1} << (random() % 13);
      const std::vector<Block> before = Walk(heap_);
      const size_t freeBefore = heap_.GetFreeSize();
      void* p = back ? (alignment == 0 ? AllocBack(n) : AllocBackAligned(n, alignment))
                     : (alignment == 0 ? Alloc(n) : AllocAligned(n, alignment));
      if (p == nullptr) {
        ++refusals;
        ASSERT_FALSE(AnyFit(before, n, alignment, back)) << "refused " << n << " at alignment " << alignment;
        ASSERT_EQ(heap_.GetFreeSize(), freeBefore);
      } else {
        ++allocations;
        ASSERT_EQ(Address(p) % std::max<size_t>(alignment, 16), 0u);
        ASSERT_EQ(heap_.GetBlockSize(p), Rounded(n));
        if (back) {
          // No fitting free block lay above the one that was used.
          std::vector<Block> higher;
          for (const Block& b : before)
            if (b.header > Address(p)) higher.push_back(b);
          ASSERT_FALSE(AnyFit(higher, n, alignment, true));
        }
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
      ASSERT_TRUE(patterns.Intact(Pointer(data), live_.at(data), seed)) << "block at " << data - First();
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
TEST_F(KSRobustHeapTest, SanitizerSeesDeadAndForeignBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* live = Alloc(100);
  void* freed = Alloc(100);
  void* back = AllocBack(600);
  void* freedBack = AllocBack(600);
  Alloc(0);
  Release(freed);
  Release(freedBack);
  volatile uint8_t* liveBytes = static_cast<uint8_t*>(live);
  volatile uint8_t* freedBytes = static_cast<uint8_t*>(freed);
  volatile uint8_t* backBytes = static_cast<uint8_t*>(back);
  volatile uint8_t* freedBackBytes = static_cast<uint8_t*>(freedBack);
  liveBytes[103] = 1; // the whole usable size is the owner's
  backBytes[599] = 1;
  EXPECT_DEATH(freedBytes[50] = 1, "use-after-poison");
  EXPECT_DEATH((void)freedBackBytes[300], "use-after-poison");
  // The block's end and the header behind it are the heap's.
  EXPECT_DEATH(liveBytes[104] = 1, "use-after-poison");
  // The list table at the start of the area is poisoned too.
  EXPECT_DEATH((void)static_cast<volatile uint8_t*>(Pointer(layout_.table))[0], "use-after-poison");
}

TEST(KSRobustHeapSanitizer, FinalizeAndDestructionHandTheAreaBack) {
  Buffer buffer(8192);
  {
    KSRobustHeap heap(buffer.At(0), 8192);
    heap.Allocate(100);
    heap.Finalize();
    std::memset(buffer.At(0), 1, 8192);
  }
  { KSRobustHeap heap(buffer.At(0), 8192); }
  std::memset(buffer.At(0), 2, 8192);
}
#endif

} // namespace

} // namespace robust_heap_test
