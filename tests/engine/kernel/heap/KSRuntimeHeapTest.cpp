#include <gtest/gtest.h>

#include <cstring>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

TEST(KSRuntimeHeap, ReportsItsFixedIdentity) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  EXPECT_EQ(heap, KSGetRuntimeHeapAllocator());
  EXPECT_EQ(heap->GetHeapId(), 1025);
  EXPECT_EQ(heap->GetAllocatorId(), -1);
  EXPECT_EQ(heap->GetCapabilities(0), 0x3bu);
  EXPECT_EQ(heap->GetCapabilities(1), 0x3bu);
  EXPECT_EQ(heap->GetTotalSize(), ~size_t(0));
  EXPECT_EQ(heap->GetAllocatedBlockCount(), 0u);
  KSKR::KSHeapBlockInfo info;
  EXPECT_FALSE(heap->GetNextBlockInfo(&info));
  static int somewhere;
  EXPECT_TRUE(heap->Contains(&somewhere));
  EXPECT_TRUE(heap->CheckHeap());
}

TEST(KSRuntimeHeap, ReallocationRulesOnBothEnds) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  using Realloc = void* (KSKR::KSAllocator::*)(void*, size_t);
  using Free = void (KSKR::KSAllocator::*)(void*);
  struct End {
    Realloc realloc;
    Free free;
  } ends[] = {{&KSKR::KSAllocator::Reallocate, &KSKR::KSAllocator::Free},
              {&KSKR::KSAllocator::ReallocateBack, &KSKR::KSAllocator::FreeBack}};
  for (const End& end : ends) {
    void* p = (heap->*end.realloc)(nullptr, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    std::memset(p, 0x5a, 64);
    void* q = (heap->*end.realloc)(p, 4096);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(q)[63], 0x5a);
    EXPECT_EQ((heap->*end.realloc)(q, 0), nullptr);
    (heap->*end.free)(nullptr);
  }
  void* aligned = heap->AllocateAligned(10, 4096);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
  heap->Free(aligned);
}

TEST(KSRuntimeHeap, OwnsItsBlocksAndPlainAllocations) {
  void* block = KSGetRuntimeHeapAllocator()->Allocate(32);
  EXPECT_EQ(KSFindHeapOfAddress(block), KSGetRuntimeHeapAllocator());
  KSDelete(block);
  int* plain = new int(7);
  EXPECT_EQ(KSFindHeapOfAddress(plain), KSGetRuntimeHeapAllocator());
  delete plain;
  static int staticStorage;
  EXPECT_EQ(KSFindHeapOfAddress(&staticStorage), KSGetRuntimeHeapAllocator());
}
