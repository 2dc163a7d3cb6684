#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"

#include "engine/kernel/KSAsan.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/runtime/text/KSFormat.h"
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
#include <set>
#include <string>
#include <vector>

namespace small_object_heap_wrapper_test {

namespace {

using KSKR::KSHeapBlockInfo;
using KSKR::KSRawLoad;
using KSKR::KSRawStore;
using KSKR::KSRobustHeap;

// The two configurations the game uses.
using StaticWrapper = KSKR::KSSmallObjectHeapWrapper<KSRobustHeap, true, 4096, 128, 16>;
using PipelineWrapper = KSKR::KSSmallObjectHeapWrapper<KSRobustHeap, false, 2048, 128, 16>;

using heap_test::Address;
using heap_test::Buffer;
using heap_test::Pointer;

constexpr const char* kDoubleFree = "使用中ではないブロックがFreeに渡されました。２重解放の可能性があります。(%p)";

std::string Formatted(const char* format, const void* p) {
  char text[256];
  KSSNPrintf(text, sizeof text, format, p);
  return text;
}

struct Entry {
  uintptr_t header;
  uintptr_t data;
  size_t size;
  size_t usable;
  bool free;
  bool operator==(const Entry&) const = default;
};

template <class Heap> std::vector<Entry> Walk(const Heap& heap) {
  std::vector<Entry> entries;
  KSHeapBlockInfo info{};
  while (heap.GetNextBlockInfo(&info)) {
    entries.push_back({Address(info.header), Address(info.data), info.size, info.usableSize, info.isFree != 0});
    if (entries.size() > 1000000) break;
  }
  return entries;
}

// The block of the heap below that holds a pool chunk for `p`, if any: a live
// block of chunk size minus 8 whose data is the chunk-aligned page of `p`.
template <class Wrapper, size_t Z> bool InChunk(const Wrapper& wrapper, const void* p) {
  const uintptr_t chunk = Address(p) & ~uintptr_t{Z - 1};
  for (const Entry& e : Walk(wrapper.GetHeap()))
    if (!e.free && e.data == chunk && e.usable == Z - 8) return true;
  return false;
}

// Everything the wrapper's walk and statistics must agree on. `live` maps
// each block the test holds to its requested size.
template <class Wrapper> std::string Validate(const Wrapper& wrapper, const std::map<uintptr_t, size_t>& live) {
  const std::vector<Entry> entries = Walk(wrapper);
  size_t freeBytes = 0;
  size_t used = 0;
  uintptr_t previous = 0;
  std::set<uintptr_t> usedData;
  for (const Entry& e : entries) {
    const std::string at = " at " + std::to_string(e.data);
    if (e.data <= previous) return "walk goes backwards" + at;
    previous = e.data;
    if (e.free) {
      freeBytes += e.size;
    } else {
      ++used;
      usedData.insert(e.data);
      if (wrapper.GetBlockSize(Pointer(e.data)) != e.usable) return "GetBlockSize disagrees with the walk" + at;
    }
    if (!wrapper.Contains(Pointer(e.data))) return "Contains denies a reported block" + at;
    if (wrapper.CheckBlock(Pointer(e.data)) != nullptr) return "CheckBlock reports damage" + at;
  }
  if (freeBytes != wrapper.GetFreeSize()) return "free bytes are off";
  if (used != wrapper.GetAllocatedBlockCount()) return "allocated count is off";
  std::set<uintptr_t> held;
  uintptr_t end = 0;
  for (const auto& [data, size] : live) {
    held.insert(data);
    if (data < end) return "held blocks overlap";
    if (wrapper.GetBlockSize(Pointer(data)) < size) return "a block is smaller than its request";
    end = data + size;
  }
  if (usedData != held) return "the walk's blocks in use are not the held ones";
  if (!wrapper.CheckHeap()) return "CheckHeap fails";
  return "";
}

template <class Wrapper> class WrapperFixture {
public:
  explicit WrapperFixture(size_t size, size_t offset = 0) : buffer_(size + offset + 64) {
    KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
    ok_ = wrapper_.Initialize(buffer_.At(offset), size);
  }
  ~WrapperFixture() { wrapper_.Finalize(); }

  bool ok_ = false;
  Buffer buffer_;
  Wrapper wrapper_;
  std::map<uintptr_t, size_t> live_;

  void* Keep(void* p, size_t n) {
    if (p) live_[Address(p)] = n;
    return p;
  }
  void* Alloc(size_t n) { return Keep(wrapper_.Allocate(n), n); }
  void* AllocAligned(size_t n, size_t a) { return Keep(wrapper_.AllocateAligned(n, a), n); }
  void Release(void* p) {
    wrapper_.Free(p);
    live_.erase(Address(p));
  }
  void ReleaseAll() {
    for (auto it = live_.begin(); it != live_.end();)
      wrapper_.Free(Pointer((it++)->first));
    live_.clear();
  }
  std::string Check() const { return Validate(wrapper_, live_); }
};

// --- pools ----------------------------------------------------------------------

template <class Wrapper, size_t Z> void ExpectEveryClassFillsOneChunk(const std::vector<size_t>& slots) {
  WrapperFixture<Wrapper> f(256 * 1024);
  ASSERT_TRUE(f.ok_);
  for (size_t c = 0; c < 8; ++c) {
    const size_t slotSize = 16 * (c + 1);
    SCOPED_TRACE(testing::Message() << "chunk " << Z << " slot " << slotSize);
    EXPECT_EQ(Wrapper::SlotsPerChunk(c), slots[c]);
    const size_t heapBlocks = f.wrapper_.GetHeap().GetAllocatedBlockCount();
    std::set<uintptr_t> pages;
    for (size_t i = 0; i < slots[c]; ++i) {
      void* p = f.Alloc(slotSize - 15 + i % 16);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(f.wrapper_.GetBlockSize(p), slotSize);
      pages.insert(Address(p) & ~uintptr_t{Z - 1});
    }
    EXPECT_EQ(pages.size(), 1u) << "one chunk holds them all";
    EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), heapBlocks + 1);
    void* next = f.Alloc(slotSize);
    EXPECT_EQ(pages.count(Address(next) & ~uintptr_t{Z - 1}), 0u) << "the next one opens a second chunk";
    EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), heapBlocks + 2);
  }
  EXPECT_EQ(f.Check(), "");
  f.ReleaseAll();
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), f.wrapper_.GetTotalSize());
}

TEST(KSSmallObjectHeapWrapper, EveryClassFillsOneChunkThenOpensAnother) {
  ExpectEveryClassFillsOneChunk<StaticWrapper, 4096>({253, 126, 84, 63, 50, 42, 36, 31});
  ExpectEveryClassFillsOneChunk<PipelineWrapper, 2048>({125, 62, 41, 31, 25, 20, 17, 15});
}

TEST(KSSmallObjectHeapWrapper, ChunksComeFromTheConfiguredEnd) {
  WrapperFixture<StaticWrapper> back(256 * 1024);
  WrapperFixture<PipelineWrapper> front(256 * 1024);
  ASSERT_TRUE(back.ok_ && front.ok_);
  void* high = back.Alloc(16);
  void* low = front.Alloc(16);
  const uintptr_t backEnd = Address(back.buffer_.At(256 * 1024));
  EXPECT_GT(Address(high), backEnd - 2 * 4096);
  EXPECT_LT(Address(low), Address(front.buffer_.At(0)) + 2 * 2048);
  EXPECT_TRUE((InChunk<StaticWrapper, 4096>(back.wrapper_, high)));
  EXPECT_TRUE((InChunk<PipelineWrapper, 2048>(front.wrapper_, low)));
  // Large requests and back-end requests go to the heap below untouched.
  void* large = back.Alloc(129);
  EXPECT_EQ(back.wrapper_.GetBlockSize(large), 136u);
  EXPECT_FALSE((InChunk<StaticWrapper, 4096>(back.wrapper_, large)));
  void* top = back.Keep(back.wrapper_.AllocateBack(16), 16);
  EXPECT_EQ(back.wrapper_.GetBlockSize(top), 24u);
  EXPECT_FALSE((InChunk<StaticWrapper, 4096>(back.wrapper_, top)));
  void* topAligned = back.Keep(back.wrapper_.AllocateBackAligned(16, 256), 16);
  EXPECT_EQ(Address(topAligned) % 256, 0u);
  EXPECT_EQ(back.Check(), "");
  EXPECT_EQ(front.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, SizesChooseThePoolOrTheHeap) {
  struct Case {
    size_t size;
    size_t alignment; // 0: Allocate
    size_t blockSize;
    bool pooled;
  };
  const Case cases[] = {
      {0, 0, 16, true},
      {1, 0, 16, true},
      {16, 0, 16, true},
      {17, 0, 32, true},
      {20, 0, 32, true},
      {100, 0, 112, true},
      {128, 0, 128, true},
      {129, 0, 136, false},
      {0, 16, 16, true},
      {20, 16, 32, true},
      // A slot is only as aligned as the lowest set bit of its size.
      {24, 64, 24, false},
      {64, 64, 64, true},
      {96, 32, 96, true},
      {100, 32, 104, false},
      {128, 128, 128, true},
      {128, 256, 136, false},
      {48, 8, 48, true},
      {129, 64, 136, false},
  };
  WrapperFixture<StaticWrapper> f(256 * 1024);
  ASSERT_TRUE(f.ok_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    void* p = c.alignment == 0 ? f.Alloc(c.size) : f.AllocAligned(c.size, c.alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % std::max<size_t>(c.alignment, 16), 0u);
    EXPECT_EQ(f.wrapper_.GetBlockSize(p), c.blockSize);
    EXPECT_EQ((InChunk<StaticWrapper, 4096>(f.wrapper_, p)), c.pooled);
  }
  EXPECT_EQ(f.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, RefusesWhatTheHeapBelowRefuses) {
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  f.Alloc(16);
  const size_t freeBefore = f.wrapper_.GetFreeSize();
  const size_t countBefore = f.wrapper_.GetAllocatedBlockCount();
  // Alignments that are not powers of two are refused for small sizes too.
  for (size_t alignment : {size_t{0}, size_t{3}, size_t{24}, size_t{48}, SIZE_MAX}) {
    for (size_t size : {size_t{0}, size_t{16}, size_t{100}, size_t{1000}}) {
      EXPECT_EQ(f.wrapper_.AllocateAligned(size, alignment), nullptr) << size << " at " << alignment;
    }
  }
  EXPECT_EQ(f.wrapper_.Allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(f.wrapper_.Allocate(SIZE_MAX - 8), nullptr);
  EXPECT_EQ(f.wrapper_.AllocateAligned(SIZE_MAX, 64), nullptr);
  EXPECT_EQ(f.wrapper_.AllocateAligned(16, size_t{1} << 63), nullptr);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), freeBefore);
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), countBefore);
  EXPECT_EQ(f.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, FreedSlotsAreReusedAndFullChunksRelisted) {
  WrapperFixture<StaticWrapper> f(256 * 1024);
  ASSERT_TRUE(f.ok_);
  std::vector<void*> first;
  for (int i = 0; i < 253; ++i)
    first.push_back(f.Alloc(16));
  void* second = f.Alloc(16); // a second chunk, now at the front of the list
  ASSERT_NE(Address(second) & ~uintptr_t{4095}, Address(first[0]) & ~uintptr_t{4095});
  // Freeing a slot of the full chunk puts that chunk back at the front.
  f.Release(first[100]);
  EXPECT_EQ(f.Alloc(16), first[100]);
  // Slots come back last in, first out.
  f.Release(first[7]);
  f.Release(first[9]);
  EXPECT_EQ(f.Alloc(16), first[9]);
  EXPECT_EQ(f.Alloc(16), first[7]);
  EXPECT_EQ(f.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, EmptyChunkGoesBackToTheHeapAtOnce) {
  WrapperFixture<StaticWrapper> f(256 * 1024);
  ASSERT_TRUE(f.ok_);
  void* large = f.Alloc(1000);
  const size_t count = f.wrapper_.GetAllocatedBlockCount();
  const size_t freeBytes = f.wrapper_.GetFreeSize();
  const std::vector<Entry> heapBefore = Walk(f.wrapper_.GetHeap());

  void* a = f.Alloc(40);
  void* b = f.Alloc(33);
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), count + 2);
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 2u);
  EXPECT_EQ(f.Check(), "");
  f.Release(a);
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 2u) << "the chunk still holds b";
  f.Release(b);
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), count);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), freeBytes);
  EXPECT_EQ(Walk(f.wrapper_.GetHeap()), heapBefore);
  EXPECT_EQ(f.Check(), "");
  // The class list is empty again: the next request opens a new chunk.
  void* c = f.Alloc(40);
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 2u);
  EXPECT_EQ(f.wrapper_.GetBlockSize(c), 48u);
  f.Release(large);
  EXPECT_EQ(f.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, SmallRequestsFallBackToTheHeapWithoutChunks) {
  // Too small for any 4096-aligned chunk.
  WrapperFixture<StaticWrapper> f(3000, 64);
  ASSERT_TRUE(f.ok_);
  void* p = f.Alloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(f.wrapper_.GetBlockSize(p), 24u);
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 1u);
  void* q = f.AllocAligned(64, 64);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(Address(q) % 64, 0u);
  EXPECT_EQ(f.wrapper_.GetBlockSize(q), 72u);
  // Until the heap below runs out too.
  size_t more = 0;
  while (f.Alloc(16) != nullptr)
    ++more;
  EXPECT_GT(more, 10u);
  EXPECT_EQ(f.wrapper_.Allocate(0), nullptr);
  EXPECT_EQ(f.Check(), "");
  f.ReleaseAll();
  EXPECT_EQ(f.wrapper_.GetFreeSize(), f.wrapper_.GetTotalSize());
}

TEST(KSSmallObjectHeapWrapper, StatisticsCountSlotsNotChunks) {
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  const size_t total = f.wrapper_.GetFreeSize();
  void* a = f.Alloc(48);
  f.Alloc(48);
  f.Alloc(16);
  KSRobustHeap& heap = f.wrapper_.GetHeap();
  // Two chunks of the heap below, three objects; 82 + 252 slots still free.
  EXPECT_EQ(heap.GetAllocatedBlockCount(), 2u);
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), 3u);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), heap.GetFreeSize() + 82 * 48 + 252 * 16);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), total - 2 * 4096 + 82 * 48 + 252 * 16);
  EXPECT_EQ(f.wrapper_.GetLargestFreeBlockSize(), heap.GetLargestFreeBlockSize());
  EXPECT_EQ(f.Check(), "");

  // With no room left below, the largest block is the largest class with a
  // free slot.
  while (const size_t largest = heap.GetLargestFreeBlockSize())
    f.Keep(heap.Allocate(largest), largest);
  EXPECT_EQ(f.wrapper_.GetLargestFreeBlockSize(), 48u);
  EXPECT_EQ(f.wrapper_.Allocate(64), nullptr) << "no chunk and no heap block for a new class";
  f.Release(a);
  EXPECT_EQ(f.wrapper_.GetLargestFreeBlockSize(), 48u);
  EXPECT_EQ(f.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, ContainsAndCheckBlockAnswerForTheChunk) {
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  void* a = f.Alloc(32);
  void* freed = f.Alloc(32);
  f.Release(freed);
  void* large = f.Alloc(500);
  for (void* p : {a, freed, Pointer(Address(a) + 8), Pointer(Address(a) + 16)}) {
    EXPECT_TRUE(f.wrapper_.Contains(p));
    EXPECT_EQ(f.wrapper_.CheckBlock(p), nullptr);
  }
  EXPECT_TRUE(f.wrapper_.Contains(large));
  EXPECT_FALSE(f.wrapper_.Contains(Pointer(Address(large) + 8)));
  EXPECT_EQ(PanicMessageOf([&] { f.wrapper_.CheckBlock(Pointer(Address(large) + 8)); }), "p alignment faild.");
  // Damage to the chunk's own block is what CheckBlock sees for its slots.
  const uintptr_t chunkHeader = (Address(a) & ~uintptr_t{4095}) - 16;
  const uint64_t saved = KSRawLoad(chunkHeader + 8);
  KSRawStore(chunkHeader + 8, chunkHeader | 3);
  EXPECT_EQ(Address(f.wrapper_.CheckBlock(a)), chunkHeader + 8);
  KSRawStore(chunkHeader + 8, saved);
  EXPECT_EQ(f.Check(), "");
}

TEST(KSSmallObjectHeapWrapper, WalkReportsEverySlotOfAChunk) {
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  void* p = f.Alloc(16);
  const uintptr_t chunk = Address(p) & ~uintptr_t{4095};
  const std::vector<Entry> heapEntries = Walk(f.wrapper_.GetHeap());
  const std::vector<Entry> entries = Walk(f.wrapper_);
  ASSERT_EQ(entries.size(), heapEntries.size() - 1 + 253);
  size_t slots = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if ((e.data & ~uintptr_t{4095}) != chunk) continue;
    EXPECT_EQ(e.data, chunk + 16 * slots);
    EXPECT_EQ(e.header, chunk - 16 + 16 * slots);
    EXPECT_EQ(e.size, 16u);
    EXPECT_EQ(e.usable, 16u);
    EXPECT_EQ(e.free, e.data != Address(p)) << slots;
    ++slots;
  }
  EXPECT_EQ(slots, 253u);
  EXPECT_FALSE(f.wrapper_.GetNextBlockInfo(nullptr));
  EXPECT_EQ(f.Check(), "");
}

// --- misuse ----------------------------------------------------------------------

TEST(KSSmallObjectHeapWrapper, DoubleFreeOfASlotIsCaught) {
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  void* a = f.Alloc(16);
  void* b = f.Alloc(16);
  void* c = f.Alloc(16);
  f.Release(b);
  const size_t count = f.wrapper_.GetAllocatedBlockCount();
  const size_t freeBytes = f.wrapper_.GetFreeSize();
  EXPECT_EQ(PanicMessageOf([&] { f.wrapper_.Free(b); }), Formatted(kDoubleFree, b));
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), count);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), freeBytes);
  EXPECT_EQ(f.Check(), "");
  // A live slot whose owner wrote the free mark into it is still live.
  KSRawStore(Address(a) + 8, ~Address(a) & ~uint64_t{15});
  f.Release(a);
  EXPECT_EQ(f.Check(), "");
  // Once the chunk went back to the heap below, that heap catches it.
  f.Release(c);
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 0u);
  for (void* p : {a, b, c}) {
    EXPECT_EQ(PanicMessageOf([&] { f.wrapper_.Free(p); }), Formatted(kDoubleFree, p));
  }
  EXPECT_EQ(f.wrapper_.GetFreeSize(), f.wrapper_.GetTotalSize());
}

TEST(KSSmallObjectHeapWrapper, PointersIntoAChunkThatAreNoSlotAreRefused) {
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  void* small = f.Alloc(16);
  void* wide = f.Alloc(48);
  const uintptr_t smallChunk = Address(small) & ~uintptr_t{4095};
  const uintptr_t wideChunk = Address(wide) & ~uintptr_t{4095};
  const uintptr_t strays[] = {
      Address(small) + 8,    Address(wide) + 16,     Address(wide) + 32,
      smallChunk + 253 * 16, smallChunk + 4096 - 24, wideChunk + 84 * 48,
  };
  const size_t count = f.wrapper_.GetAllocatedBlockCount();
  for (uintptr_t p : strays) {
    EXPECT_EQ(PanicMessageOf([&] { f.wrapper_.Free(Pointer(p)); }), Formatted(kDoubleFree, Pointer(p)))
        << p - (p & ~uintptr_t{4095});
  }
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), count);
  EXPECT_EQ(f.Check(), "");
  f.wrapper_.Free(nullptr);
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), count);
}

// --- set-up ----------------------------------------------------------------------

TEST(KSSmallObjectHeapWrapper, InitializePutsTheBitmapFirst) {
  Buffer buffer(64 * 1024);
  struct Case {
    size_t offset;
    size_t size;
    size_t bitmapBytes; // one bit per 4096-byte page touched, in whole words
  };
  const Case cases[] = {{0, 64 * 1024, 8},      {0, 4096 * 64, 8},     {0, 4096 * 64 + 1, 16}, {3, 4096 * 64, 16},
                        {8, 4096 * 64 + 1, 16}, {4000, 4096 * 64, 16}, {4000, 4096 * 63, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    Buffer area(c.offset + c.size);
    StaticWrapper wrapper;
    ASSERT_TRUE(wrapper.Initialize(area.At(c.offset), c.size));
    const uintptr_t bitmap = (Address(area.At(c.offset)) + 7) & ~uintptr_t{7};
    KSRobustHeap reference;
    ASSERT_TRUE(reference.Initialize(Pointer(bitmap + c.bitmapBytes),
                                     Address(area.At(c.offset)) + c.size - bitmap - c.bitmapBytes));
    EXPECT_EQ(wrapper.GetTotalSize(), reference.GetTotalSize());
    EXPECT_EQ(Walk(wrapper.GetHeap()), Walk(reference));
    reference.Finalize();
    wrapper.Finalize();
  }
  StaticWrapper wrapper;
  EXPECT_FALSE(wrapper.Initialize(nullptr, 4096));
  EXPECT_FALSE(wrapper.Initialize(buffer.At(0), 400));
  EXPECT_FALSE(wrapper.IsInitialized());
  EXPECT_EQ(wrapper.Allocate(16), nullptr);
}

TEST(KSSmallObjectHeapWrapper, ChunksReachTheWholeArea) {
  // An area that starts and ends in the middle of pages: every chunk that
  // fits must be found again by its bit.
  WrapperFixture<StaticWrapper> f(40 * 4096 + 1000, 3000);
  ASSERT_TRUE(f.ok_);
  size_t objects = 0;
  while (f.Alloc(128) != nullptr)
    ++objects;
  EXPECT_GE(objects, 38u * 31u);
  EXPECT_EQ(f.wrapper_.GetAllocatedBlockCount(), objects);
  EXPECT_EQ(f.Check(), "");
  f.ReleaseAll();
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), f.wrapper_.GetTotalSize());
}

TEST(KSSmallObjectHeapWrapper, FinalizeEndsThePools) {
  KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
  Buffer buffer(64 * 1024);
  StaticWrapper wrapper;
  ASSERT_TRUE(wrapper.Initialize(buffer.At(0), 64 * 1024));
  void* p = wrapper.Allocate(16);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(wrapper.Finalize());
  EXPECT_FALSE(wrapper.IsInitialized());
  EXPECT_EQ(wrapper.Allocate(16), nullptr) << "no chunk may be reused from the old area";
  EXPECT_EQ(wrapper.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(wrapper.GetFreeSize(), 0u);
  EXPECT_NE(PanicMessageOf([&] { wrapper.Free(p); }), "");
  ASSERT_TRUE(wrapper.Initialize(buffer.At(0), 64 * 1024));
  EXPECT_EQ(wrapper.Allocate(16), p);
  wrapper.Finalize();
}

// --- random churn --------------------------------------------------------------

template <class Wrapper> void RandomChurn(uint32_t seed) {
  WrapperFixture<Wrapper> f(48 * 1024, 24);
  ASSERT_TRUE(f.ok_);
  std::mt19937 random(seed);
  std::vector<uintptr_t> order;
  std::map<uintptr_t, uint8_t> tags;
  size_t refusals = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (order.empty() || random() % 100 < 56) {
      const size_t n = static_cast<size_t>(std::exp2(std::uniform_real_distribution<double>(0, 10)(random))) - 1;
      const uint32_t kind = random() % 8;
      const size_t alignment = size_t{1} << (random() % 9);
      void* p = kind == 0   ? f.AllocAligned(n, alignment)
                : kind == 1 ? f.Keep(f.wrapper_.AllocateBack(n), n)
                            : f.Alloc(n);
      if (p == nullptr) {
        ++refusals;
        continue;
      }
      ASSERT_EQ(Address(p) % (kind == 0 ? std::max<size_t>(alignment, 16) : 16), 0u);
      const uint8_t tag = static_cast<uint8_t>(random());
      std::memset(p, tag, n);
      tags[Address(p)] = tag;
      order.push_back(Address(p));
    } else {
      const size_t index = random() % order.size();
      const uintptr_t victim = order[index];
      order[index] = order.back();
      order.pop_back();
      const size_t n = f.live_.at(victim);
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(Pointer(victim))[i], tags[victim]) << "block overwritten";
      tags.erase(victim);
      f.Release(Pointer(victim));
    }
    // The full walk reads every chunk's free list for every slot: not after
    // every step.
    if (step % 50 == 0) {
      ASSERT_EQ(f.Check(), "");
    } else {
      ASSERT_TRUE(f.wrapper_.CheckHeap());
    }
  }
  EXPECT_GT(refusals, 0u);
  ASSERT_EQ(f.Check(), "");
  f.ReleaseAll();
  EXPECT_EQ(f.wrapper_.GetHeap().GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(f.wrapper_.GetFreeSize(), f.wrapper_.GetTotalSize());
}

TEST(KSSmallObjectHeapWrapper, RandomChurnKeepsTheBooks) {
  RandomChurn<StaticWrapper>(7);
  RandomChurn<PipelineWrapper>(8);
}

// --- AddressSanitizer -------------------------------------------------------

#ifdef KS_ASAN
TEST(KSSmallObjectHeapWrapperSanitizer, SeesDeadSlotsAndTheChunkHeader) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WrapperFixture<StaticWrapper> f(64 * 1024);
  ASSERT_TRUE(f.ok_);
  auto* live = static_cast<volatile uint8_t*>(f.Alloc(24)); // a 32-byte slot
  auto* freed = static_cast<volatile uint8_t*>(f.Alloc(24));
  f.Release(const_cast<uint8_t*>(freed));
  const uintptr_t chunk = Address(const_cast<uint8_t*>(live)) & ~uintptr_t{4095};
  live[31] = 1; // the whole slot is the owner's
  EXPECT_DEATH((void)freed[20], "use-after-poison");
  EXPECT_DEATH((void)live[64], "use-after-poison");
  EXPECT_DEATH((void)static_cast<volatile uint8_t*>(Pointer(chunk + 4096 - 48))[0], "use-after-poison");
  // The bitmap in front of the heap is bookkeeping too.
  EXPECT_DEATH((void)static_cast<volatile uint8_t*>(Pointer(Address(f.buffer_.At(0))))[0], "use-after-poison");
}
#endif

} // namespace

} // namespace small_object_heap_wrapper_test
