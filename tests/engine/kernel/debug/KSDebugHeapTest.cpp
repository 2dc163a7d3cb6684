// The debug heap: its two modes, its adapters, its dumps and its refusals.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/debug/KSDebugHeap.h"
#include "tests/engine/kernel/debug/DebuggerTestHooks.h"
#include "tests/support/HeapConformance.h"
#include "tests/support/HeapTestTools.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using debugger_test::MessageLog;
using heap_test::Address;

constexpr const char* kExhausted =
    "メモリデバッガ用のヒープが枯渇しました。\n"
    "以降のメモリ監視動作は保障されないため、メモリデバッガによるメッセージの出力を停止します。\n";
constexpr const char* kRuntimeLine = "Debug heap is using run-time heap. Printing information ommited.";
constexpr size_t kAreaSize = 1 << 20;

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  EXPECT_EQ(start, text.size()) << "text ends with a line end";
  return lines;
}

std::string Hex(uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIx64, static_cast<uint64_t>(value));
  return text;
}

std::string Padded(size_t value, int width) {
  std::string digits = std::to_string(value);
  return std::string(width > static_cast<int>(digits.size()) ? width - digits.size() : 0, ' ') + digits;
}

// A debug heap over its own area, finalised (and the area released) at the end.
class OwnAreaHeap {
public:
  explicit OwnAreaHeap(size_t size = kAreaSize, int32_t id = 1028) : buffer(size), heap(id) {
    heap.Initialize(buffer.At(0), size);
  }
  ~OwnAreaHeap() {
    if (heap.IsInitialized()) heap.Finalize();
  }
  heap_test::Buffer buffer;
  KSKR::KSDebugHeap heap;
};

// The debug heap in runtime mode offers no block sizes and no walk; the
// conformance run sees only what it does offer.
struct RuntimeModeView {
  KSKR::KSAllocator* a;
  void* Allocate(size_t size) { return a->Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) { return a->AllocateAligned(size, alignment); }
  void* AllocateBack(size_t size) { return a->AllocateBack(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return a->AllocateBackAligned(size, alignment); }
  void* Reallocate(void* block, size_t size) { return a->Reallocate(block, size); }
  void* ReallocateBack(void* block, size_t size) { return a->ReallocateBack(block, size); }
  void Free(void* block) { a->Free(block); }
  void FreeBack(void* block) { a->FreeBack(block); }
  bool CheckHeap() { return a->CheckHeap(); }
};

class DebugHeapTest : public ::testing::Test {
protected:
  void SetUp() override { debugger_test::ResetDebuggerState(); }
  void TearDown() override { debugger_test::ResetDebuggerState(); }
};

TEST_F(DebugHeapTest, WithoutABufferItRunsOnTheRuntimeHeap) {
  KSKR::KSDebugHeap heap(1027);
  heap.Initialize(nullptr, 0);
  EXPECT_TRUE(heap.IsUsingRuntimeHeap());
  EXPECT_TRUE(heap.IsInitialized());
  EXPECT_EQ(heap.GetTotalSize(), ~size_t{0});
  EXPECT_TRUE(heap.CheckHeap());

  std::ostringstream used;
  heap.PrintUsedBlocks(used);
  EXPECT_EQ(used.str(), std::string(kRuntimeLine) + "\n");
  std::ostringstream all;
  heap.PrintBlocks(all, KSKR::KS_DEBUG_HEAP_DUMP_CSV);
  EXPECT_EQ(all.str(), std::string(kRuntimeLine) + "\n");
  char bytes[256] = {};
  KSIO::KSMemoryOutputStream stream(bytes, sizeof bytes);
  heap.PrintUsedBlocks(&stream);
  EXPECT_EQ(std::string(bytes), std::string(kRuntimeLine) + "\r\n");

  void* block = heap.AllocateAligned(100, 256);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Address(block) % 256, 0u);
  heap.Free(block);
  heap.Finalize();
  EXPECT_FALSE(heap.IsInitialized());
}

TEST_F(DebugHeapTest, HalfGivenOrRefusedAreasStopTheProgram) {
  heap_test::Buffer buffer(4096);
  struct Case {
    void* buffer;
    size_t size;
  };
  const Case cases[] = {{buffer.At(0), 0}, {nullptr, 4096}, {buffer.At(0), 40}};
  for (const Case& c : cases) {
    KSKR::KSDebugHeap heap(1027);
    EXPECT_EQ(PanicMessageOf([&] { heap.Initialize(c.buffer, c.size); }),
              "Debug heap is tried to be initialized with bad parameters.")
        << c.size;
    EXPECT_FALSE(heap.IsInitialized());
    // The lock was let go on the way out.
    heap.Initialize(nullptr, 0);
    EXPECT_TRUE(heap.IsUsingRuntimeHeap());
  }
}

TEST_F(DebugHeapTest, InitialisingTwiceOrFinalisingUninitialisedContradicts) {
  constexpr const char* kContradicted = "Debug heap initialization condition is contradicted.";
  OwnAreaHeap own;
  EXPECT_EQ(PanicMessageOf([&] { own.heap.Initialize(own.buffer.At(0), kAreaSize); }), kContradicted);
  EXPECT_EQ(PanicMessageOf([&] { own.heap.Initialize(nullptr, 0); }), kContradicted);

  KSKR::KSDebugHeap runtime(1027);
  runtime.Initialize(nullptr, 0);
  EXPECT_EQ(PanicMessageOf([&] { runtime.Initialize(nullptr, 0); }), kContradicted);

  KSKR::KSDebugHeap never(1027);
  EXPECT_EQ(PanicMessageOf([&] { never.Finalize(); }), kContradicted);
}

TEST_F(DebugHeapTest, AnAllocationThatFailsReportsExhaustion) {
  OwnAreaHeap own(64 * 1024);
  MessageLog log;
  EXPECT_EQ(own.heap.Allocate(1 << 20), nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, kExhausted);
}

TEST_F(DebugHeapTest, WhileAllocationsAreOffOnlyFreeingWorks) {
  for (bool runtimeMode : {false, true}) {
    OwnAreaHeap own;
    KSKR::KSDebugHeap runtime(1027);
    if (runtimeMode) runtime.Initialize(nullptr, 0);
    KSKR::KSDebugHeap& heap = runtimeMode ? runtime : own.heap;
    KSKR::KSAllocator* allocator = heap.GetAllocator();
    auto* kept = static_cast<uint8_t*>(heap.Allocate(64));
    void* freedByReallocation = heap.Allocate(64);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 0x5A, 64);

    MessageLog log;
    heap.SetAllocationsOff();
    EXPECT_EQ(heap.Allocate(16), nullptr);
    EXPECT_EQ(allocator->AllocateAligned(16, 64), nullptr);
    EXPECT_EQ(allocator->AllocateBack(16), nullptr);
    EXPECT_EQ(allocator->Reallocate(kept, 4096), nullptr);
    EXPECT_EQ(allocator->ReallocateBackAligned(nullptr, 32, 32), nullptr);
    ASSERT_EQ(log.messages.size(), 1u) << "output stops after the first report";
    EXPECT_EQ(log.messages[0].text, kExhausted);
    for (size_t i = 0; i < 64; ++i)
      ASSERT_EQ(kept[i], 0x5A);

    EXPECT_EQ(allocator->Reallocate(freedByReallocation, 0), nullptr);
    heap.SetAllocationsOn();
    void* again = allocator->Reallocate(kept, 4096);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(again)[63], 0x5A);
    allocator->Free(again);
    if (!runtimeMode) {
      EXPECT_EQ(heap.GetAllocatedBlockCount(), 0u);
    }
  }
}

// Kept short: the sanitizer build checks every live byte after every step.
TEST_F(DebugHeapTest, ItPassesTheConformanceRunInBothModes) {
  {
    OwnAreaHeap own;
    HeapConformanceOptions o;
    o.steps = 1500;
    o.maxAlignment = 1024;
    RunHeapConformance(own.heap, o);
    EXPECT_EQ(own.heap.GetAllocatedBlockCount(), 0u);
  }
  {
    OwnAreaHeap own;
    HeapConformanceOptions o;
    o.seed = 5;
    o.steps = 800;
    o.maxLive = 60;
    RunHeapConformance(*own.heap.GetAllocator(), o);
    RunHeapConformance(*own.heap.GetInnerAllocator(), o);
    EXPECT_EQ(own.heap.GetFreeSize(), own.heap.GetTotalSize());
  }
  {
    KSKR::KSDebugHeap runtime(1027);
    runtime.Initialize(nullptr, 0);
    RuntimeModeView view{runtime.GetAllocator()};
    HeapConformanceOptions o;
    o.seed = 9;
    o.steps = 800;
    o.maxLive = 60;
    RunHeapConformance(view, o);
  }
}

TEST_F(DebugHeapTest, AdaptersAnswerTheHeapsIdentity) {
  OwnAreaHeap own(kAreaSize, 1028);
  for (KSKR::KSAllocator* allocator : {own.heap.GetAllocator(), own.heap.GetInnerAllocator()}) {
    EXPECT_EQ(allocator->GetHeapId(), 1028);
    EXPECT_EQ(allocator->GetAllocatorId(), -1);
    EXPECT_EQ(allocator->GetCapabilities(0), 0x63u);
    EXPECT_EQ(allocator->GetCapabilities(1), 0x63u);
    EXPECT_EQ(PanicMessageOf([&] { allocator->FreeAll(); }), "Operation unsupported");
  }
  // The outer lock is the heap's own, re-entrant for its holder.
  own.heap.GetAllocator()->Lock();
  void* block = own.heap.Allocate(10);
  own.heap.GetAllocator()->Unlock();
  EXPECT_EQ(own.heap.GetBlockSize(block), 24u);
  EXPECT_TRUE(own.heap.Contains(block));
  own.heap.Free(block);
  EXPECT_FALSE(own.heap.Contains(block));
}

TEST_F(DebugHeapTest, InTheRuntimeModeEveryOperationReachesTheRuntimeHeap) {
  KSKR::KSDebugHeap heap(1027);
  heap.Initialize(nullptr, 0);
  KSKR::KSAllocator* allocator = heap.GetAllocator();
  auto* block = static_cast<uint8_t*>(allocator->AllocateBack(40));
  ASSERT_NE(block, nullptr);
  std::memset(block, 7, 40);
  block = static_cast<uint8_t*>(allocator->ReallocateAligned(block, 5000, 64));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Address(block) % 64, 0u);
  EXPECT_EQ(block[39], 7);
  EXPECT_EQ(allocator->GetFreeSize(), ~size_t{0});
  KSKR::KSHeapBlockInfo info{};
  EXPECT_FALSE(allocator->GetNextBlockInfo(&info));
  allocator->FreeBack(block);
}

TEST_F(DebugHeapTest, BlockTablesNumberFromOneAndShowTheManagementBytes) {
  OwnAreaHeap own(64 * 1024);
  void* first = own.heap.Allocate(100);
  void* second = own.heap.Allocate(10);
  own.heap.Free(first);
  const uintptr_t h1 = Address(first) - 16;
  const uintptr_t h2 = Address(second) - 16;
  const uintptr_t h3 = h2 + 32;
  const size_t last = own.heap.GetTotalSize() - 112 - 32;

  std::ostringstream table;
  own.heap.PrintBlocks(table, KSKR::KS_DEBUG_HEAP_DUMP_TABLE);
  const std::vector<std::string> expected = {
      "[00000001] free " + Hex(h1) + " - " + Hex(h2) + " size=" + Padded(112, 8) + " bytes, align/mng   16 bytes",
      "[00000002] used " + Hex(h2) + " - " + Hex(h3) + " size=" + Padded(32, 8) + " bytes, align/mng   16 bytes",
      "[00000003] free " + Hex(h3) + " - " + Hex(h3 + last) + " size=" + Padded(last, 8) +
          " bytes, align/mng   16 bytes",
  };
  EXPECT_EQ(Lines(table.str(), "\n"), expected);

  char bytes[1024] = {};
  KSIO::KSMemoryOutputStream stream(bytes, sizeof bytes);
  own.heap.PrintBlocks(&stream, KSKR::KS_DEBUG_HEAP_DUMP_CSV);
  const std::vector<std::string> csv = {
      "block number,address,size,status",
      "1," + Hex(h1) + "," + Hex(h1 + 16) + ",112,free",
      "2," + Hex(h2) + "," + Hex(h2 + 16) + ",32,used",
      "3," + Hex(h3) + "," + Hex(h3 + 16) + "," + std::to_string(last) + ",free",
  };
  EXPECT_EQ(Lines(bytes, "\r\n"), csv);

  std::ostringstream used;
  own.heap.PrintUsedBlocks(used);
  EXPECT_EQ(used.str(), "Block " + Hex(h2) + " : Heap=[Debug] Size=32\n");

  std::ostringstream other;
  own.heap.PrintBlocks(other, 4);
  EXPECT_EQ(other.str(), "");
  own.heap.Free(second);
}

// Block headers lie in ranges the heap keeps poisoned; the tests damage them
// the way a stray write would, past the sanitizer.
class DamagedHeader {
public:
  DamagedHeader(void* block, uint64_t link) : word_(Address(block) - 8), saved_(KSKR::KSRawLoad(word_)) {
    KSKR::KSRawStore(word_, link);
  }
  ~DamagedHeader() { KSKR::KSRawStore(word_, saved_); }
  DamagedHeader(const DamagedHeader&) = delete;
  DamagedHeader& operator=(const DamagedHeader&) = delete;
  uintptr_t Word() const { return word_; }

private:
  uintptr_t word_;
  uint64_t saved_;
};

TEST_F(DebugHeapTest, ADamagedHeaderIsReportedNotFollowed) {
  OwnAreaHeap own(64 * 1024);
  void* first = own.heap.Allocate(100);
  void* second = own.heap.Allocate(100);
  const uint64_t farAway = (Address(first) - 16 + (uint64_t{1} << 40)) | 3;
  {
    DamagedHeader damaged(first, farAway);
    const std::string report =
        "Block list damaged at 0x" + debugger_test::PointerText(heap_test::Pointer(damaged.Word()));
    std::ostringstream table;
    own.heap.PrintBlocks(table, KSKR::KS_DEBUG_HEAP_DUMP_TABLE);
    EXPECT_EQ(Lines(table.str(), "\n"), std::vector<std::string>{report});
    std::ostringstream used;
    own.heap.PrintUsedBlocks(used);
    EXPECT_EQ(Lines(used.str(), "\n"), std::vector<std::string>{report});

    // The claimed size would copy a terabyte.
    EXPECT_EQ(PanicMessageOf([&] { own.heap.Reallocate(first, 4000); }),
              "given memory block seems to be improper or freed already.");
    EXPECT_EQ(own.heap.GetBlockSize(first), 0u);
  }
  {
    // The block's own header holds, its neighbour's does not.
    DamagedHeader damaged(second, 0x10 | 3);
    EXPECT_EQ(PanicMessageOf([&] { own.heap.GetAllocator()->ReallocateBack(first, 4000); }),
              "Debug heap block 0x" + debugger_test::PointerText(first) + " is damaged at 0x" +
                  debugger_test::PointerText(heap_test::Pointer(damaged.Word())) + ".");
  }
  EXPECT_EQ(PanicMessageOf([&] { own.heap.Reallocate(heap_test::Pointer(Address(first) + 16), 10); }),
            "given memory block seems to be improper or freed already.");
  own.heap.Free(first);
  own.heap.Free(second);
}

TEST_F(DebugHeapTest, ThreadsShareTheHeapThroughItsLock) {
  OwnAreaHeap own;
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&own, t] {
      KSKR::KSAllocator* allocator = own.heap.GetAllocator();
      std::vector<uint8_t*> mine;
      for (int i = 0; i < kRounds; ++i) {
        auto* block = static_cast<uint8_t*>(allocator->Allocate(16 + (i % 7) * 24));
        if (block) {
          block[0] = static_cast<uint8_t>(t);
          mine.push_back(block);
        }
        if (mine.size() > 8) {
          uint8_t* old = mine.front();
          mine.erase(mine.begin());
          if (old[0] != t) std::abort();
          old = static_cast<uint8_t*>(allocator->Reallocate(old, 200));
          if (old) allocator->Free(old);
        }
      }
      for (uint8_t* block : mine)
        allocator->Free(block);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(own.heap.GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(own.heap.GetFreeSize(), own.heap.GetTotalSize());
}

TEST_F(DebugHeapTest, DestroyingAnInitialisedHeapGivesTheAreaBackWhole) {
  heap_test::Buffer buffer(64 * 1024);
  {
    KSKR::KSDebugHeap heap(1027);
    heap.Initialize(buffer.At(0), 64 * 1024);
    heap.Allocate(100);
  }
  // The whole area is plain memory again; a poisoned byte would stop here.
  std::memset(buffer.At(0), 1, 64 * 1024);
  EXPECT_EQ(*buffer.At(64 * 1024 - 1), 1);
}

#ifdef KS_ASAN
TEST_F(DebugHeapTest, FreedBlocksArePoisoned) {
  OwnAreaHeap own;
  void* block = own.heap.Allocate(64);
  EXPECT_EQ(__asan_address_is_poisoned(block), 0);
  own.heap.Free(block);
  EXPECT_NE(__asan_address_is_poisoned(static_cast<uint8_t*>(block) + 32), 0);
}
#endif

} // namespace
