// The self-destructible linear heap: counting, the return of its block, its
// registered range and what it refuses.
#include <gtest/gtest.h>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/serialize/heap/SelfDestructibleLinearHeap.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

using KSSZD::SelfDestructibleLinearHeap;

TEST(SelfDestructibleLinearHeapTest, ReturnsItsBlockAtTheFreeThatEndsTheCount) {
  TestAllocator parent;
  SelfDestructibleLinearHeap* heap = SelfDestructibleLinearHeap::Create(&parent, 256);
  ASSERT_NE(heap, nullptr);
  KSKR::KSAllocator* a = heap->GetAllocator();
  EXPECT_EQ(parent.liveBlocks, 1u);
  EXPECT_EQ(a->GetTotalSize(), 256u);
  void* first = a->Allocate(24);
  void* second = a->AllocateAligned(8, 16);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
  EXPECT_EQ(a->GetFreeSize(), 256u - 40u) << "24 bytes, 8 of padding, 8 bytes";

  a->Free(second);
  EXPECT_EQ(parent.liveBlocks, 1u) << "one allocation still counted";
  a->Free(first);
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(SelfDestructibleLinearHeapTest, FailedAllocationsCountAndNeedTheirFree) {
  TestAllocator parent;
  SelfDestructibleLinearHeap* heap = SelfDestructibleLinearHeap::Create(&parent, 0);
  ASSERT_NE(heap, nullptr);
  KSKR::KSAllocator* a = heap->GetAllocator();
  EXPECT_EQ(a->Allocate(1), nullptr);
  EXPECT_EQ(heap->GetAllocationCount(), 1u);
  a->Free(nullptr);
  EXPECT_EQ(parent.liveBlocks, 0u);

  heap = SelfDestructibleLinearHeap::Create(&parent, 64);
  a = heap->GetAllocator();
  void* fits = a->Allocate(64);
  EXPECT_NE(fits, nullptr);
  EXPECT_EQ(a->Allocate(1), nullptr);
  EXPECT_EQ(a->AllocateAligned(1, 3), nullptr) << "alignment must be a power of two";
  a->Free(fits);
  a->Free(nullptr);
  EXPECT_EQ(parent.liveBlocks, 1u);
  a->Free(nullptr);
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(SelfDestructibleLinearHeapTest, EngineDeleteReachesTheHeapThroughItsRange) {
  TestAllocator parent;
  SelfDestructibleLinearHeap* heap = SelfDestructibleLinearHeap::Create(&parent, 128);
  KSKR::KSAllocator* a = heap->GetAllocator();
  void* block = a->Allocate(16);
  EXPECT_EQ(KSFindHeapOfAddress(block), a);
  EXPECT_NE(a->GetHeapId(), 0);
  KSDelete(block);
  EXPECT_EQ(parent.liveBlocks, 0u);
  EXPECT_NE(KSFindHeapOfAddress(block), a) << "the range is unregistered with the block";
}

TEST(SelfDestructibleLinearHeapTest, FreeAllDestroysWhateverTheCount) {
  TestAllocator parent;
  SelfDestructibleLinearHeap* heap = SelfDestructibleLinearHeap::Create(&parent, 128);
  heap->GetAllocator()->Allocate(8);
  heap->GetAllocator()->Allocate(8);
  heap->GetAllocator()->FreeAll();
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(SelfDestructibleLinearHeapTest, ReallocationHandsOutFreshBlocksOnlyAndDoesNotCount) {
  TestAllocator parent;
  SelfDestructibleLinearHeap* heap = SelfDestructibleLinearHeap::Create(&parent, 128);
  KSKR::KSAllocator* a = heap->GetAllocator();
  void* block = a->Reallocate(nullptr, 16);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(a->Reallocate(block, 32), nullptr);
  EXPECT_EQ(a->Reallocate(nullptr, 0), nullptr);
  EXPECT_EQ(heap->GetAllocationCount(), 0u);
  a->FreeAll();
}

TEST(SelfDestructibleLinearHeapTest, NoParentBlockMeansNoHeap) {
  TestAllocator parent;
  parent.budget = 100;
  EXPECT_EQ(SelfDestructibleLinearHeap::Create(&parent, 4096), nullptr);
  EXPECT_EQ(parent.liveBlocks, 0u);
}

TEST(SelfDestructibleLinearHeapTest, RefusesContainersAndForeignBlocks) {
  TestAllocator parent;
  SelfDestructibleLinearHeap* heap = SelfDestructibleLinearHeap::Create(&parent, 128);
  KSKR::KSAllocator* a = heap->GetAllocator();
  EXPECT_EQ(a->GetCapabilities(1), 3u);
  EXPECT_EQ(a->GetCapabilities(0) & KSKR::KS_ALLOCATOR_CAPABILITY_CONTAINER, 0u);
  EXPECT_EQ(PanicMessageOf([&] { KSUT::KSVector<int32_t> v(a); }), "Tried to create container with incompatible heap.");
  int32_t elsewhere = 0;
  EXPECT_NE(PanicMessageOf([&] { a->Free(&elsewhere); }), "");
  a->FreeAll();
}

} // namespace
