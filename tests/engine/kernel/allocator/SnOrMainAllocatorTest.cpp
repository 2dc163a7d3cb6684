#include "engine/kernel/allocator/SnOrMainAllocator.h"

#include "engine/kernel/allocator/KSBackAllocator.h"
#include "engine/kernel/heap/KSBiHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSBiHeapStrategy<KSKR::KSRobustHeap, KSKR::KSMultiThreadingPolicy>>;

struct Pair {
  Pair() {
    EXPECT_TRUE(sound.Initialize(soundArea, sizeof soundArea, 0));
    EXPECT_TRUE(main.Initialize(mainArea, sizeof mainArea, 0));
  }
  alignas(16) unsigned char soundArea[16384];
  alignas(16) unsigned char mainArea[65536];
  Heap sound;
  Heap main;
};

TEST(SnOrMainAllocator, AnswersForTheSoundHeapAndAllocatesFromTheMainHeap) {
  Pair heaps;
  SnOrMainAllocator a(heaps.sound.GetAllocator(), heaps.main.GetAllocator());
  EXPECT_EQ(a.GetHeapId(), heaps.sound.GetId());
  EXPECT_EQ(a.GetTotalSize(), heaps.sound.GetAllocator()->GetTotalSize());
  EXPECT_NE(a.GetTotalSize(), heaps.main.GetAllocator()->GetTotalSize());
  EXPECT_EQ(a.GetCapabilities(0), 0x73u);
  void* block = a.Allocate(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(block), heaps.main.GetAllocator());
  void* back = a.AllocateBack(100);
  ASSERT_NE(back, nullptr);
  EXPECT_GT(back, block) << "a front block of the main heap, right after the first";
  EXPECT_LT(static_cast<unsigned char*>(back), heaps.mainArea + 1024);
  EXPECT_EQ(a.GetAllocatedBlockCount(), 0u) << "statistics are the sound heap's";
  EXPECT_EQ(a.CheckBlock(block), nullptr);
  KSDelete(block);
  KSDelete(back);
  EXPECT_EQ(heaps.main.GetAllocator()->GetAllocatedBlockCount(), 0u);
  EXPECT_EQ(a.Allocate(1 << 20), nullptr);
}

TEST(SnOrMainAllocator, EverythingButAllocationStops) {
  Pair heaps;
  SnOrMainAllocator a(heaps.sound.GetAllocator(), heaps.main.GetAllocator());
  void* block = a.Allocate(16);
  KSKR::KSHeapBlockInfo info{};
  const std::function<void()> calls[] = {
      [&] { a.Free(block); },
      [&] { a.FreeBack(block); },
      [&] { a.FreeAll(); },
      [&] { a.Reallocate(block, 32); },
      [&] { a.ReallocateBack(block, 8); },
      [&] { a.ReallocateAligned(block, 8, 16); },
      [&] { a.CheckHeap(); },
      [&] { a.Contains(block); },
      [&] { a.GetNextBlockInfo(&info); },
      [&] { a.Lock(); },
      [&] { a.Unlock(); },
  };
  for (const auto& call : calls)
    EXPECT_EQ(PanicMessageOf(call), "???");
  EXPECT_EQ(PanicMessageOf([&] { SnOrMainAllocator broken(nullptr, heaps.main.GetAllocator()); }),
            "SnOrMainAllocator needs both of its heaps.");
  KSDelete(block);
}

} // namespace
