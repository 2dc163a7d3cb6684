#include "engine/kernel/allocator/KSFastSmallObjectAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace fast_small_object_allocator_test {

namespace {

using SingleThreaded = KSKR::KSFastSmallObjectAllocator<KSKR::KSSingleThreadingPolicy>;
using MultiThreaded = KSKR::KSFastSmallObjectAllocator<KSKR::KSMultiThreadingPolicy>;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

struct Layout {
  size_t chunk, maxObject, minObject, step, maxAlignment;
};
constexpr Layout kSound{4096, 192, 8, 16, 16};

template <class Allocator> Allocator* Make(TestAllocator& backing, const Layout& l) {
  return new Allocator(&backing, l.chunk, l.maxObject, l.minObject, l.step, l.maxAlignment);
}

TEST(KSFastSmallObjectAllocatorLayout, ClassesDescendFromTheLargest) {
  struct Case {
    const char* what;
    Layout layout;
    std::vector<size_t> classes; // class 0 first
  };
  const Case cases[] = {
      {"sound engine", kSound, {192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16}},
      {"zero step and alignment become 8", {4096, 60, 20, 0, 0}, {64, 56, 48, 40, 32, 24, 16}},
      {"smallest size below 8", {4096, 40, 1, 16, 32}, {64, 48, 32, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAllocator backing;
    SingleThreaded allocator(&backing, c.layout.chunk, c.layout.maxObject, c.layout.minObject, c.layout.step,
                             c.layout.maxAlignment);
    ASSERT_EQ(allocator.GetClassCount(), c.classes.size());
    for (size_t i = 0; i < c.classes.size(); ++i) {
      KSKR::KSFastFixedAllocator* sizeClass = allocator.GetClassAllocator(c.classes[i], 1);
      ASSERT_NE(sizeClass, nullptr);
      EXPECT_EQ(sizeClass->GetBlockSize(), c.classes[i]);
      EXPECT_EQ(sizeClass->GetAlignment(), c.classes[i] & (~c.classes[i] + 1));
    }
    EXPECT_EQ(allocator.GetClassAllocator(c.classes[0] + 1, 1), nullptr);
    EXPECT_EQ(backing.liveBlocks, 1u) << "only the class array is taken up front";
  }
}

TEST(KSFastSmallObjectAllocator, RequestsGoToTheClassOfTheirRoundedSize) {
  struct Case {
    size_t size, alignment;
    size_t classSize; // 0: the backing allocator serves it
  };
  const Case cases[] = {
      {10, 8, 16},  {0, 8, 16},    {1, 1, 16},    {16, 16, 16}, {17, 8, 32}, {100, 8, 112}, {150, 64, 192},
      {10, 32, 32}, {177, 8, 192}, {192, 8, 192}, {193, 8, 0},  {200, 8, 0}, {1, 256, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
    TestAllocator backing;
    SingleThreaded allocator(&backing, kSound.chunk, kSound.maxObject, kSound.minObject, kSound.step,
                             kSound.maxAlignment);
    KSKR::KSFastFixedAllocator* sizeClass = allocator.GetClassAllocator(c.size, c.alignment);
    EXPECT_EQ(sizeClass ? sizeClass->GetBlockSize() : 0, c.classSize);
    const size_t before = backing.allocations;
    void* p = allocator.Allocate(c.size, c.alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % c.alignment, 0u);
    std::memset(p, 0x77, c.size);
    EXPECT_EQ(allocator.GetTotalSize(), c.classSize != 0 ? 4096u - 64 - (4096 - 64) % c.classSize + 32 : 0u);
    EXPECT_EQ(backing.allocations, before + 1) << "a chunk or the block itself";
    allocator.Free(p, c.size, c.alignment);
    EXPECT_EQ(backing.liveBlocks, 1u) << "an emptied chunk goes back at once";
  }
}

TEST(KSFastSmallObjectAllocator, BadConstructionStops) {
  struct Case {
    const char* what;
    Layout layout;
    size_t budget;
    std::string panic;
  };
  const size_t arrayBytes = 12 * sizeof(KSKR::KSFastFixedAllocator);
  const Case cases[] = {
      {"smallest above largest", {4096, 64, 65, 16, 16}, SIZE_MAX, "min obj size(65) > max obj size(64)"},
      {"step 12", {4096, 192, 8, 12, 16}, SIZE_MAX, "objStepSize(12)が２の累乗ではありません。"},
      {"maximum alignment 3", {4096, 192, 8, 16, 3}, SIZE_MAX, "maxAlign(3)が２の累乗ではありません。"},
      {"no room for the classes", kSound, 0,
       "固定サイズアロケータ用のバッファ(" + std::to_string(arrayBytes) +
           "[byte])の確保に失敗しました。　heap id = 7000 free size = 0 "},
      {"a chunk too small for the management",
       {64, 32, 8, 8, 8},
       SIZE_MAX,
       "チャンクサイズ(64)"
       "が管理用の構造体のサイズをも下回っています。チャンクサイズはブロックが数十、数百の単位で入るサ"
       "イズにしてください。"},
      // 128 is aligned to itself and needs the whole chunk once the header is
      // added; 120 below it would fit.
      {"a class that no chunk holds",
       {256, 128, 120, 8, 8},
       SIZE_MAX,
       "チャンクのアライメント(256)が小さすぎてブロック(128)が入りません."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAllocator backing;
    backing.budget = c.budget;
    EXPECT_EQ(PanicMessageOf([&] { delete Make<SingleThreaded>(backing, c.layout); }), c.panic);
    EXPECT_EQ(backing.liveBlocks, 0u);
  }
}

TEST(KSFastSmallObjectAllocator, BrokenAlignmentsStop) {
  TestAllocator backing;
  SingleThreaded allocator(&backing, kSound.chunk, kSound.maxObject, kSound.minObject, kSound.step,
                           kSound.maxAlignment);
  void* p = allocator.Allocate(24);
  for (size_t alignment : {size_t{0}, size_t{3}, size_t{24}}) {
    SCOPED_TRACE(alignment);
    EXPECT_EQ(PanicMessageOf([&] { allocator.Allocate(24, alignment); }), "align size is invalid.");
    EXPECT_EQ(PanicMessageOf([&] { allocator.Free(p, 24, alignment); }), "align size is invalid.");
    EXPECT_EQ(PanicMessageOf([&] { allocator.Free(nullptr, 24, alignment); }), "align size is invalid.");
  }
  allocator.Free(nullptr, 24);
  allocator.Free(p, 24);
  EXPECT_EQ(backing.liveBlocks, 1u);
}

TEST(KSFastSmallObjectAllocator, StatisticsCountTheClassesChunks) {
  TestAllocator backing;
  MultiThreaded allocator(&backing, kSound.chunk, kSound.maxObject, kSound.minObject, kSound.step, kSound.maxAlignment);
  EXPECT_EQ(allocator.GetHeapId(), 7000);
  EXPECT_EQ(allocator.GetBackingAllocator(), &backing);
  std::vector<void*> small;
  for (int i = 0; i < 22; ++i)
    small.push_back(allocator.Allocate(190)); // 21 per chunk: two chunks
  small.push_back(allocator.Allocate(16));
  void* large = allocator.Allocate(1000);
  EXPECT_EQ(allocator.GetTotalSize(), 2u * (21 * 192 + 32) + (252 * 16 + 32));
  EXPECT_EQ(allocator.GetFreeSize(true), 20u * 192 + 251 * 16);
  EXPECT_EQ(allocator.GetFreeSize(false), 20u * 192 + 251 * 16); // the test backing reports no free bytes
  for (size_t i = 0; i < 22; ++i)
    allocator.Free(small[i], 190);
  allocator.Free(small[22], 16);
  allocator.Free(large, 1000);
  EXPECT_EQ(allocator.GetTotalSize(), 0u);
  EXPECT_EQ(backing.liveBlocks, 1u);
  EXPECT_TRUE(allocator.CheckHeap());
}

TEST(KSFastSmallObjectAllocator, ThreadsShareOneAllocator) {
  TestAllocator backing;
  MultiThreaded allocator(&backing, kSound.chunk, kSound.maxObject, kSound.minObject, kSound.step, kSound.maxAlignment);
  auto run = [&](uint32_t seed) {
    std::vector<std::pair<void*, size_t>> live;
    uint32_t state = seed;
    for (int step = 0; step < 4000; ++step) {
      state = state * 1664525u + 1013904223u;
      if (live.empty() || (state >> 16) % 2 == 0) {
        const size_t size = 1 + (state >> 8) % 192;
        void* p = allocator.Allocate(size);
        std::memset(p, 1, size);
        live.emplace_back(p, size);
      } else {
        allocator.Free(live.back().first, live.back().second);
        live.pop_back();
      }
    }
    for (const auto& [p, size] : live)
      allocator.Free(p, size);
  };
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < 4; ++i)
    threads.emplace_back(run, i + 1);
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(allocator.GetTotalSize(), 0u);
  EXPECT_EQ(backing.liveBlocks, 1u);
}

#ifdef KS_ASAN
TEST(KSFastSmallObjectAllocator, SanitizerSeesOverruns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestAllocator backing;
  SingleThreaded allocator(&backing, kSound.chunk, kSound.maxObject, kSound.minObject, kSound.step,
                           kSound.maxAlignment);
  // The class block is 48 bytes, but only the 40 asked for are the owner's.
  volatile uint8_t* live = static_cast<uint8_t*>(allocator.Allocate(40));
  live[39] = 1;
  EXPECT_DEATH(live[40] = 1, "use-after-poison");
  allocator.Free(const_cast<uint8_t*>(live), 40);
}
#endif

} // namespace

} // namespace fast_small_object_allocator_test
