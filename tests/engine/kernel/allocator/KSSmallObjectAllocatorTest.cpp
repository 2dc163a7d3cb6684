#include "engine/kernel/allocator/KSSmallObjectAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace small_object_allocator_test {

namespace {

using MultiThreaded = KSKR::KSSmallObjectAllocator<KSKR::KSMultiThreadingPolicy>;
using SingleThreaded = KSKR::KSSmallObjectAllocator<KSKR::KSSingleThreadingPolicy>;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

constexpr const char* kNotFound = "failed to find chunk to deallocate.";

// A backing allocator with statistics of its own, so that forwarding shows.
class BackingAllocator : public TestAllocator {
public:
  BackingAllocator() : TestAllocator(4321) {}
  size_t GetTotalSize() override { return 1000000; }
  size_t GetFreeSize() override { return 5000; }
};

struct Layout {
  size_t chunk, maxObject, minObject, step;
};
constexpr Layout kGame{4096, 128, 8, 16};

// The block sizes and alignments of the classes, found by asking which class
// serves each size at byte alignment.
template <class Allocator> std::vector<std::pair<size_t, size_t>> Classes(Allocator& allocator, size_t upTo) {
  std::vector<std::pair<size_t, size_t>> classes;
  for (size_t size = 1; size <= upTo; ++size) {
    KSKR::KSFixedAllocator* sizeClass = allocator.GetClassAllocator(size, 1);
    if (sizeClass == nullptr) break;
    std::pair<size_t, size_t> entry{sizeClass->GetBlockSize(), sizeClass->GetAlignment()};
    if (classes.empty() || classes.back() != entry) classes.push_back(entry);
  }
  return classes;
}

TEST(KSSmallObjectAllocatorLayout, ClassesFollowTheParameters) {
  using Classes_ = std::vector<std::pair<size_t, size_t>>;
  struct Case {
    const char* what;
    Layout layout;
    Classes_ classes;
  };
  const Classes_ game = {{16, 16}, {32, 32}, {48, 16}, {64, 64}, {80, 16}, {96, 32}, {112, 16}, {128, 128}};
  const Case cases[] = {
      {"game", kGame, game},
      {"scripts", {8192, 128, 8, 16}, game},
      {"effects",
       {4096, 84, 4, 4},
       {{8, 8}, {16, 16}, {24, 8}, {32, 32}, {40, 8}, {48, 16}, {56, 8}, {64, 64}, {72, 8}, {80, 16}, {88, 8}}},
      {"sound pool", {256, 64, 8, 16}, {{16, 16}, {32, 32}, {48, 16}, {64, 64}}},
      {"menu", {4096, 200, 200, 0}, {{200, 8}}},
      {"step 12 becomes 16", {4096, 128, 8, 12}, game},
      {"step 4 becomes 8", {4096, 32, 8, 4}, {{8, 8}, {16, 16}, {24, 8}, {32, 32}}},
      {"no smallest size", {4096, 48, 0, 16}, {{16, 16}, {32, 32}, {48, 16}}},
      {"smallest above largest", {4096, 48, 100, 16}, {{48, 16}}},
      {"largest off the step grid", {4096, 120, 64, 64}, {{64, 64}, {120, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAllocator backing;
    MultiThreaded allocator(&backing, c.layout.chunk, c.layout.maxObject, c.layout.minObject, c.layout.step);
    EXPECT_EQ(Classes(allocator, 4096), c.classes);
    EXPECT_EQ(allocator.GetClassCount(), c.classes.size());
    EXPECT_EQ(allocator.GetClassAllocator(c.classes.back().first + 1, 1), nullptr);
    for (const auto& [size, alignment] : c.classes)
      EXPECT_EQ(allocator.GetClassAllocator(size, 1)->GetBlocksPerChunk(), c.layout.chunk / size);
    EXPECT_EQ(backing.liveBlocks, 1u) << "only the class array is taken up front";
  }
}

TEST(KSSmallObjectAllocator, RequestsGoToTheClassOfTheirRoundedSize) {
  struct Case {
    Layout layout;
    size_t size, alignment;
    size_t classSize; // 0: the backing allocator serves it
  };
  const Case cases[] = {
      {kGame, 1, 8, 16},
      {kGame, 16, 8, 16},
      {kGame, 17, 8, 32},
      {kGame, 100, 8, 112},
      {kGame, 113, 8, 128},
      {kGame, 128, 8, 128},
      {kGame, 129, 8, 0},
      {kGame, 20, 32, 32},
      {kGame, 65, 64, 128},
      {kGame, 1, 128, 128},
      {kGame, 1, 256, 0},
      {kGame, 5000, 8, 0},
      {kGame, 33, 1, 48},
      {kGame, 3, 2, 16},
      // The last class is only 8-aligned: a stricter request goes to the
      // backing allocator rather than come back misaligned.
      {{4096, 120, 64, 64}, 80, 8, 120},
      {{4096, 120, 64, 64}, 80, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment << " max "
                                    << c.layout.maxObject);
    TestAllocator backing;
    MultiThreaded allocator(&backing, c.layout.chunk, c.layout.maxObject, c.layout.minObject, c.layout.step);
    KSKR::KSFixedAllocator* sizeClass = allocator.GetClassAllocator(c.size, c.alignment);
    EXPECT_EQ(sizeClass ? sizeClass->GetBlockSize() : 0, c.classSize);

    const size_t before = backing.allocations;
    void* p = allocator.Allocate(c.size, c.alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % c.alignment, 0u);
    std::memset(p, 0x3C, c.size);
    if (c.classSize != 0) {
      EXPECT_TRUE(sizeClass->Owns(p));
      EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 1u);
    } else {
      EXPECT_EQ(backing.allocations, before + 1);
      EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 0u);
    }
    allocator.Free(p, c.size, c.alignment);
    EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 0u);
    EXPECT_EQ(backing.liveBlocks, c.classSize != 0 ? 2u : 1u) << "a class keeps its last chunk";
  }
}

TEST(KSSmallObjectAllocator, DefaultAlignmentIsEight) {
  TestAllocator backing;
  SingleThreaded allocator(&backing, 4096, 84, 4, 4);
  void* p = allocator.Allocate(4);
  EXPECT_TRUE(allocator.GetClassAllocator(4, 8)->Owns(p));
  EXPECT_EQ(allocator.GetClassAllocator(4, 8)->GetBlockSize(), 8u);
  allocator.Free(p, 4);
  EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 0u);
}

TEST(KSSmallObjectAllocator, BadConstructionStopsBeforeTakingMemory) {
  struct Case {
    const char* what;
    Layout layout;
    size_t budget;
    std::string panic;
  };
  const Case cases[] = {
      {"chunk of twice the largest object",
       {256, 128, 8, 16},
       SIZE_MAX,
       "chunk size is too small. ( chunkSize 256 maxObjectSize 128)"},
      {"chunk of zero", {0, 0, 8, 16}, SIZE_MAX, "chunk size is too small. ( chunkSize 0 maxObjectSize 0)"},
      {"chunk one byte larger", {257, 128, 8, 16}, SIZE_MAX, ""},
      // The largest object is rounded up to 88, which two of do not fit.
      {"largest class too large for the chunk",
       {170, 84, 4, 4},
       SIZE_MAX,
       "chunk size is too small. ( chunk 170 block 88)"},
      {"no room for the classes", kGame, 0,
       "failed to allocate size classes.(" + std::to_string(8 * sizeof(KSKR::KSFixedAllocator)) +
           "[byte]) heap id = 7000 free size = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAllocator backing;
    backing.budget = c.budget;
    EXPECT_EQ(PanicMessageOf([&] {
                MultiThreaded allocator(&backing, c.layout.chunk, c.layout.maxObject, c.layout.minObject,
                                        c.layout.step);
              }),
              c.panic);
    EXPECT_EQ(backing.liveBlocks, 0u);
  }
}

TEST(KSSmallObjectAllocator, BadRequestsStop) {
  TestAllocator backing;
  MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
  void* p = allocator.Allocate(24);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* panic;
  };
  const Case cases[] = {
      {"allocate nothing", [&] { allocator.Allocate(0); }, "Block size must be bigger than 0."},
      {"alignment 0", [&] { allocator.Allocate(8, 0); }, "align size is invalid."},
      {"alignment 3", [&] { allocator.Allocate(8, 3); }, "align size is invalid."},
      {"alignment 24", [&] { allocator.Allocate(8, 24); }, "align size is invalid."},
      {"free at alignment 3", [&] { allocator.Free(p, 24, 3); }, "align size is invalid."},
      {"free of size 0", [&] { allocator.Free(p, 0); }, "Block size must be bigger than 0."},
      {"free null at any alignment", [&] { allocator.Free(nullptr, 0, 3); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PanicMessageOf(c.call), c.panic);
  }
  allocator.Free(p, 24);
  EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 0u);
}

TEST(KSSmallObjectAllocator, FreeingWithAnotherSizeStops) {
  struct Case {
    size_t size, alignment;         // as allocated
    size_t freeSize, freeAlignment; // as given back
  };
  const Case cases[] = {
      {20, 8, 10, 8},  // a smaller class
      {20, 8, 60, 8},  // a larger class
      {20, 8, 200, 8}, // the backing allocator
      {200, 8, 20, 8}, // a class, for a block of the backing allocator
      {20, 8, 20, 64}, // the alignment moves it to another class
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.alignment << " freed as " << c.freeSize << "/"
                                    << c.freeAlignment);
    TestAllocator backing;
    MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
    // Every class has a chunk, so the search has something to look through.
    std::vector<void*> others;
    for (size_t size = 16; size <= 128; size += 16)
      others.push_back(allocator.Allocate(size));
    void* p = allocator.Allocate(c.size, c.alignment);
    EXPECT_EQ(PanicMessageOf([&] { allocator.Free(p, c.freeSize, c.freeAlignment); }), kNotFound);
    EXPECT_TRUE(allocator.CheckHeap());
    // The class lock was let go on the way out of the panic.
    std::thread([&] { allocator.Free(allocator.Allocate(8), 8); }).join();
    allocator.Free(p, c.size, c.alignment);
    for (size_t i = 0; i < others.size(); ++i)
      allocator.Free(others[i], 16 * (i + 1));
    EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 0u);
  }
}

TEST(KSSmallObjectAllocator, AClassOutOfMemoryDoesNotFallBack) {
  TestAllocator backing;
  MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
  backing.budget = 0;
  const size_t allocations = backing.allocations;
  EXPECT_EQ(allocator.Allocate(16), nullptr);
  EXPECT_EQ(allocator.Allocate(300), nullptr);
  EXPECT_EQ(backing.allocations, allocations);
  backing.budget = SIZE_MAX;
  void* p = allocator.Allocate(16);
  EXPECT_NE(p, nullptr);
  allocator.Free(p, 16);
}

TEST(KSSmallObjectAllocator, StatisticsAddTheBackingAllocators) {
  BackingAllocator backing;
  MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
  EXPECT_EQ(allocator.GetHeapId(), 4321);
  EXPECT_EQ(allocator.GetTotalSize(), 1000000u);
  EXPECT_EQ(allocator.GetBackingAllocator(), &backing);

  void* small[3] = {allocator.Allocate(10), allocator.Allocate(16), allocator.Allocate(40)};
  void* large = allocator.Allocate(500);
  // Blocks: three small objects, and besides the two chunks the backing
  // allocator holds the class array and the large block.
  EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 3u);
  EXPECT_EQ(allocator.GetAllocatedBlockCount(false), 5u);
  const size_t smallFree = (256 - 2) * 16 + (85 - 1) * 48;
  EXPECT_EQ(allocator.GetFreeSize(true), smallFree);
  EXPECT_EQ(allocator.GetFreeSize(false), smallFree + 5000);

  allocator.Free(small[0], 10);
  allocator.Free(small[1], 16);
  allocator.Free(small[2], 40);
  allocator.Free(large, 500);
  EXPECT_EQ(allocator.GetAllocatedBlockCount(false), 1u);
  EXPECT_EQ(allocator.GetFreeSize(true), 256u * 16 + 85 * 48);
}

TEST(KSSmallObjectAllocator, EmptyChunksAndTheDestructorReturnMemory) {
  TestAllocator backing;
  {
    MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i)
      blocks.push_back(allocator.Allocate(1 + i % 128));
    const size_t held = backing.liveBlocks;
    for (int i = 0; i < 600; ++i)
      allocator.Free(blocks[i], 1 + i % 128);
    EXPECT_LT(backing.liveBlocks, held);
    EXPECT_GT(backing.liveBlocks, 1u) << "each class keeps one empty chunk";
    allocator.ReleaseEmptyChunks();
    EXPECT_EQ(backing.liveBlocks, 1u);
    EXPECT_EQ(allocator.GetFreeSize(true), 0u);

    // Whatever is still live when the allocator goes is reclaimed with it.
    allocator.Allocate(50);
    allocator.Allocate(70);
  }
  EXPECT_EQ(backing.liveBlocks, 0u);
}

TEST(KSSmallObjectAllocator, ThreadsShareOneAllocator) {
  TestAllocator backing;
  MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
  struct Block {
    uint8_t* p;
    size_t size;
    uint8_t tag;
  };
  std::mutex handOverLock;
  std::vector<Block> handOver; // blocks one thread allocates and another frees
  constexpr int kThreads = 4;
  std::vector<std::string> faults(kThreads);
  auto run = [&](int index) {
    std::mt19937 random(static_cast<uint32_t>(index + 1));
    std::vector<Block> mine;
    auto intact = [](const Block& b) {
      for (size_t i = 0; i < b.size; ++i)
        if (b.p[i] != b.tag) return false;
      return true;
    };
    for (int step = 0; step < 4000; ++step) {
      const uint32_t action = random() % 10;
      if (action < 5 || mine.empty()) {
        const size_t size = 1 + random() % 128;
        Block b{static_cast<uint8_t*>(allocator.Allocate(size)), size, static_cast<uint8_t>(random())};
        std::memset(b.p, b.tag, size);
        mine.push_back(b);
      } else {
        const size_t i = random() % mine.size();
        Block b = mine[i];
        mine[i] = mine.back();
        mine.pop_back();
        if (action == 9) {
          std::lock_guard<std::mutex> guard(handOverLock);
          handOver.push_back(b);
          if (handOver.size() < 8) continue;
          b = handOver.front();
          handOver.erase(handOver.begin());
        }
        if (!intact(b)) faults[index] = "a block was overwritten";
        allocator.Free(b.p, b.size);
      }
    }
    for (const Block& b : mine) {
      if (!intact(b)) faults[index] = "a block was overwritten";
      allocator.Free(b.p, b.size);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back(run, i);
  for (std::thread& t : threads)
    t.join();
  for (const Block& b : handOver)
    allocator.Free(b.p, b.size);
  for (const std::string& fault : faults)
    EXPECT_EQ(fault, "");
  EXPECT_EQ(allocator.GetAllocatedBlockCount(true), 0u);
  EXPECT_TRUE(allocator.CheckHeap());
}

#ifdef KS_ASAN
TEST(KSSmallObjectAllocator, SanitizerSeesFreedBlocksAndOverruns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestAllocator backing;
  MultiThreaded allocator(&backing, kGame.chunk, kGame.maxObject, kGame.minObject, kGame.step);
  volatile uint8_t* live = static_cast<uint8_t*>(allocator.Allocate(20));
  volatile uint8_t* freed = static_cast<uint8_t*>(allocator.Allocate(20));
  allocator.Free(const_cast<uint8_t*>(freed), 20);
  live[19] = 1;
  EXPECT_DEATH(freed[0] = 1, "use-after-poison");
  // The class block is 32 bytes, but only the 20 asked for are the owner's.
  EXPECT_DEATH(live[20] = 1, "use-after-poison");
  allocator.Free(const_cast<uint8_t*>(live), 20);
}
#endif

} // namespace

} // namespace small_object_allocator_test
