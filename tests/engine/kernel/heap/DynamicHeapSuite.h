#pragma once
// The checks every dynamic heap strategy passes, as a typed suite that each
// strategy's test file instantiates with what that strategy is expected to do.
#include "engine/kernel/heap/KSDynamicHeap.h"

#include "engine/kernel/heap/KSBiHeap.h"
#include "engine/kernel/heap/KSBiHeapStrategy.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSSegregatedBiHeapStrategy.h"
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"
#include "tests/support/HeapConformance.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace dynamic_heap_test {

using namespace KSKR;
using MT = KSMultiThreadingPolicy;
using ST = KSSingleThreadingPolicy;
using Wrapper4096 = KSSmallObjectHeapWrapper<KSRobustHeap, true, 4096, 128, 16>;
using Wrapper2048 = KSSmallObjectHeapWrapper<KSRobustHeap, false, 2048, 128, 16>;

// What each strategy is expected to do, besides what every heap does.
template <class S, uint32_t Caps, bool KeepsLargeEnough, bool HasBackEnd, bool WalkTiles> struct Config {
  using Strategy = S;
  static constexpr uint32_t kCapabilities = Caps;
  static constexpr bool kKeepsLargeEnough = KeepsLargeEnough;
  static constexpr bool kHasBackEnd = HasBackEnd;
  static constexpr bool kWalkTiles = WalkTiles;
};

// A dynamic heap with its area: a buffer of ours, or for the segregated
// strategy a block of a parent allocator with the records on a pool.
template <class S> struct Harness {
  static constexpr bool kSegregated = S::kTakesNodeAllocator;
  explicit Harness(size_t areaSize = 256 * 1024) : size(areaSize) {
    if constexpr (kSegregated) {
      initialized = heap.Initialize(&pool, &parent, size, 0);
    } else {
      buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, size));
      initialized = heap.Initialize(buffer, size, 0);
    }
  }
  ~Harness() {
    heap.Finalize();
    std::free(buffer);
  }
  KSAllocator& A() { return *heap.GetAllocator(); }

  size_t size;
  TestAllocator pool{7001};
  TestAllocator parent{7002};
  unsigned char* buffer = nullptr;
  KSDynamicHeap<S> heap;
  bool initialized = false;
};

template <class C> class DynamicHeapTest : public ::testing::Test {};
TYPED_TEST_SUITE_P(DynamicHeapTest);

TYPED_TEST_P(DynamicHeapTest, ConformsThroughTheAdapter) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  HeapConformanceOptions o;
  o.steps = 1500;
  o.maxLive = 80;
  o.maxAlignment = 1024;
  o.walkAccountsForEverything = TypeParam::kWalkTiles;
  RunHeapConformance(h.A(), o);
}

TYPED_TEST_P(DynamicHeapTest, ReportsItsCapabilitiesAndIsFoundByAddress) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  EXPECT_EQ(h.A().GetCapabilities(0), TypeParam::kCapabilities);
  EXPECT_EQ(h.A().GetCapabilities(1), TypeParam::kCapabilities);
  EXPECT_EQ(h.A().GetHeapId(), h.heap.GetId());
  EXPECT_GE(h.heap.GetId(), KS_HEAP_ID_DYNAMIC_FIRST);
  void* block = h.A().Allocate(200);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(block), &h.A());
  const size_t count = h.A().GetAllocatedBlockCount();
  KSDelete(block);
  EXPECT_EQ(h.A().GetAllocatedBlockCount(), count - 1);
  void* area = h.heap.GetArea();
  ASSERT_TRUE(h.heap.Finalize());
  EXPECT_EQ(KSFindHeapOfAddress(area), KSGetRuntimeHeapAllocator());
  if constexpr (TypeParam::Strategy::kTakesNodeAllocator) {
    EXPECT_EQ(h.parent.liveBlocks, 0u) << "the area goes back to the parent";
    EXPECT_EQ(h.pool.liveBlocks, 0u);
  }
}

TYPED_TEST_P(DynamicHeapTest, ReallocationFollowsTheStrategysPolicy) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  KSAllocator& a = h.A();
  EXPECT_EQ(a.Reallocate(nullptr, 0), nullptr);
  EXPECT_EQ(a.ReallocateBack(nullptr, 0), nullptr);

  auto* block = static_cast<unsigned char*>(a.Allocate(100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i)
    block[i] = static_cast<unsigned char>(i);
  auto* shrunk = static_cast<unsigned char*>(a.Reallocate(block, 40));
  ASSERT_NE(shrunk, nullptr);
  if (TypeParam::kKeepsLargeEnough)
    EXPECT_EQ(shrunk, block);
  else
    EXPECT_NE(shrunk, block);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(shrunk[i], i);

  // A size the heap cannot supply leaves the block where and as it was.
  EXPECT_EQ(a.Reallocate(shrunk, h.size * 2), nullptr);
  EXPECT_EQ(a.Reallocate(shrunk, SIZE_MAX), nullptr);
  EXPECT_EQ(a.ReallocateAligned(shrunk, 64, 0), nullptr);
  EXPECT_EQ(a.ReallocateAligned(shrunk, 64, 3), nullptr);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(shrunk[i], i);
  EXPECT_EQ(a.CheckBlock(shrunk), nullptr);

  // A block kept in place must still honour the alignment asked for.
  void* aligned = a.ReallocateAligned(shrunk, 40, 256);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(static_cast<unsigned char*>(aligned)[i], i);

  const size_t count = a.GetAllocatedBlockCount();
  EXPECT_EQ(a.Reallocate(aligned, 0), nullptr);
  EXPECT_EQ(a.GetAllocatedBlockCount(), count - 1);
}

TYPED_TEST_P(DynamicHeapTest, BackReallocationUsesTheBackEnd) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  KSAllocator& a = h.A();
  void* front = a.Allocate(3000);
  void* back = a.AllocateBack(64);
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  std::memset(back, 0x5A, 64);
  auto* moved = static_cast<unsigned char*>(a.ReallocateBack(back, 5000));
  ASSERT_NE(moved, nullptr);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(moved[i], 0x5A);
  if (TypeParam::kHasBackEnd)
    EXPECT_GT(moved, static_cast<unsigned char*>(front) + 3000) << "placed from the back end";
  else
    EXPECT_EQ(a.GetBlockSize(moved) >= 5000, true);
  a.FreeBack(moved);
  a.Free(front);
  EXPECT_EQ(a.GetAllocatedBlockCount(), 0u);
}

TYPED_TEST_P(DynamicHeapTest, DoubleFreeStopsAndLeavesTheHeapUnlocked) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  KSAllocator& a = h.A();
  for (size_t size : {size_t{48}, size_t{600}}) {
    void* block = a.Allocate(size);
    ASSERT_NE(block, nullptr);
    a.Free(block);
    EXPECT_NE(PanicMessageOf([&] { a.Free(block); }), "") << size;
  }
  // Another thread can still take the lock: the panic did not leave it held.
  int32_t taken = -1;
  std::thread other([&] {
    taken = h.heap.GetStrategy().GetSyncObject().TryLock();
    if (taken == 0) h.heap.GetStrategy().GetSyncObject().Unlock();
  });
  other.join();
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(PanicMessageOf([&] { a.FreeAll(); }), "Operation unsupported");
}

TYPED_TEST_P(DynamicHeapTest, RefusesBadRequestsWithNull) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  KSAllocator& a = h.A();
  struct Case {
    const char* what;
    size_t size;
    size_t alignment; // 0: plain form
    bool back;
  };
  const Case cases[] = {
      {"alignment 0", 16, 0, false},
      {"alignment 3", 16, 3, false},
      {"back alignment 0", 16, 0, true},
      {"back alignment 3", 16, 3, true},
      {"SIZE_MAX", SIZE_MAX, 0, false},
      {"SIZE_MAX - 15", SIZE_MAX - 15, 0, false},
      {"aligned near SIZE_MAX", SIZE_MAX - 100, 64, false},
      {"back SIZE_MAX - 15", SIZE_MAX - 15, 0, true},
      {"back aligned near SIZE_MAX", SIZE_MAX - 100, 64, true},
      {"alignment 2^63", 16, size_t{1} << 63, false},
  };
  for (const Case& c : cases) {
    void* p;
    if (c.back)
      p = c.alignment || c.size == 16 ? a.AllocateBackAligned(c.size, c.alignment) : a.AllocateBack(c.size);
    else
      p = c.alignment || c.size == 16 ? a.AllocateAligned(c.size, c.alignment) : a.Allocate(c.size);
    EXPECT_EQ(p, nullptr) << c.what;
  }
  EXPECT_EQ(a.GetAllocatedBlockCount(), 0u);
  // A zero-byte request gets a block of its own, freed like any other.
  void* empty = a.Allocate(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(a.Contains(empty));
  a.Free(empty);
  EXPECT_EQ(a.GetAllocatedBlockCount(), 0u);
}

TYPED_TEST_P(DynamicHeapTest, KeepsItsHighWaterMark) {
  Harness<typename TypeParam::Strategy> h;
  ASSERT_TRUE(h.initialized);
  const uint64_t empty = h.heap.GetHighWaterMark();
  void* big = h.A().Allocate(100000);
  ASSERT_NE(big, nullptr);
  const uint64_t peak = h.heap.GetHighWaterMark();
  EXPECT_GE(peak, empty + 100000);
  h.A().Free(big);
  EXPECT_EQ(h.heap.GetHighWaterMark(), peak) << "a mark does not fall when blocks go back";
  h.heap.GetStrategy().ResetHighWaterMark();
  EXPECT_LT(h.heap.GetHighWaterMark(), peak);
}

TYPED_TEST_P(DynamicHeapTest, AnAreaTooSmallIsRefusedAndNothingIsRegistered) {
  using S = typename TypeParam::Strategy;
  KSDynamicHeap<S> heap;
  alignas(64) static unsigned char tiny[16];
  TestAllocator pool, parent;
  bool ok;
  if constexpr (S::kTakesNodeAllocator)
    ok = heap.Initialize(&pool, &parent, 0, 0);
  else
    ok = heap.Initialize(tiny, sizeof tiny, 0);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(KSFindHeapOfAddress(tiny), KSGetRuntimeHeapAllocator());
  EXPECT_EQ(parent.liveBlocks, 0u);
  // A heap without an area hands out nothing and owns nothing.
  EXPECT_EQ(heap.GetAllocator()->Allocate(16), nullptr);
  EXPECT_EQ(heap.GetAllocator()->AllocateBack(16), nullptr);
  EXPECT_EQ(heap.GetAllocator()->GetTotalSize(), 0u);
  EXPECT_EQ(heap.GetAllocator()->GetFreeSize(), 0u);
  heap.GetAllocator()->Free(nullptr);
  EXPECT_NE(PanicMessageOf([&] { heap.GetAllocator()->Free(tiny); }), "");
}

TYPED_TEST_P(DynamicHeapTest, RefusedRegistrationFailsTheInitialization) {
  using S = typename TypeParam::Strategy;
  KSDynamicHeap<S> heap;
  TestAllocator pool, parent;
  unsigned char* buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, 65536));
  // The manager refuses an allocator's second area right above its first.
  ASSERT_TRUE(KSRegisterHeapArea(heap.GetAllocator(), buffer, 64));
  bool ok;
  if constexpr (S::kTakesNodeAllocator) {
    // The parent hands out the rest of our buffer.
    struct Parent : TestAllocator {
      unsigned char* next;
      void* Allocate(size_t) override { return next; }
      void Free(void* block) override { freed = block; }
      void* freed = nullptr;
    } high;
    high.next = buffer + 4096;
    ok = heap.Initialize(&pool, &high, 65536 - 4096, 0);
    EXPECT_EQ(high.freed, buffer + 4096) << "the parent's block is given back";
  } else {
    ok = heap.Initialize(buffer + 4096, 65536 - 4096, 0);
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(heap.IsInitialized());
  EXPECT_EQ(KSFindHeapOfAddress(buffer + 8192), KSGetRuntimeHeapAllocator());
  KSUnregisterHeapArea(heap.GetAllocator());
  std::free(buffer);
}

REGISTER_TYPED_TEST_SUITE_P(DynamicHeapTest, ConformsThroughTheAdapter, ReportsItsCapabilitiesAndIsFoundByAddress,
                            ReallocationFollowsTheStrategysPolicy, BackReallocationUsesTheBackEnd,
                            DoubleFreeStopsAndLeavesTheHeapUnlocked, RefusesBadRequestsWithNull, KeepsItsHighWaterMark,
                            AnAreaTooSmallIsRefusedAndNothingIsRegistered, RefusedRegistrationFailsTheInitialization);

} // namespace dynamic_heap_test
