#include "engine/kernel/heap/KSStaticHeap.h"

#include "engine/kernel/heap/KSBiHeap.h"
#include "engine/kernel/heap/KSBiHeapStrategy.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"
#include "tests/support/HeapConformance.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace KSKR;
using MT = KSMultiThreadingPolicy;
using Wrapper4096 = KSSmallObjectHeapWrapper<KSRobustHeap, true, 4096, 128, 16>;

// Ids the game does not use, so nothing else in this binary owns them.
using RobustBiHeap = KSStaticHeap<20, KSBiHeapStrategy<KSRobustHeap, MT>>;
using WrapperHeap = KSStaticHeap<21, KSDefaultHeapStrategy<Wrapper4096, MT>>;
using BiHeapHeap = KSStaticHeap<22, KSBiHeapStrategy<KSBiHeap, MT>>;
using RegularHeap = KSStaticHeap<23, KSDefaultHeapStrategy<KSRegularHeap, MT>>;
using FailingHeap = KSStaticHeap<24, KSBiHeapStrategy<KSRobustHeap, MT>>;
using ReleasedHeap = KSStaticHeap<25, KSDefaultHeapStrategy<KSRegularHeap, MT>>;
using HammeredHeap = KSStaticHeap<26, KSDefaultHeapStrategy<Wrapper4096, MT>>;

template <class H> class StaticHeapTest : public ::testing::Test {};
using Heaps = ::testing::Types<RobustBiHeap, WrapperHeap, BiHeapHeap, RegularHeap>;
TYPED_TEST_SUITE(StaticHeapTest, Heaps);

TYPED_TEST(StaticHeapTest, ConformsAndOwnsItsBlocks) {
  TypeParam::SetAreaSetting(512 * 1024, 2);
  KSAllocator* a = TypeParam::GetAllocator();
  EXPECT_EQ(a->GetHeapId(), TypeParam::GetId());
  EXPECT_EQ(a->GetCapabilities(0), 0x73u);
  EXPECT_LE(a->GetTotalSize(), 512u * 1024);
  EXPECT_GT(a->GetTotalSize(), 500u * 1024);
  void* block = a->Allocate(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(block), a);
  KSDelete(block);

  HeapConformanceOptions o;
  o.steps = 1500;
  o.maxLive = 80;
  o.walkAccountsForEverything = !std::is_same_v<TypeParam, WrapperHeap>;
  RunHeapConformance(*a, o);
  EXPECT_EQ(PanicMessageOf([&] { a->FreeAll(); }), "Operation unsupported");
  EXPECT_GT(TypeParam::GetHighWaterMark(), 1000u);
}

TEST(StaticHeap, AnAreaThatCannotBeHadStopsItsUsersAndIsRetried) {
  FailingHeap::SetAreaSetting(0, 2);
  EXPECT_EQ(FailingHeap::GetInstance(), nullptr);
  EXPECT_EQ(PanicMessageOf([] { FailingHeap::GetAllocator(); }),
            "KSStaticHeap 24 could not obtain its area of 0 bytes from the runtime heap.");
  FailingHeap::SetAreaSetting(uint64_t{1} << 50, 2);
  EXPECT_EQ(FailingHeap::GetInstance(), nullptr);

  // Too small for the heap's own management: no recovery.
  FailingHeap::SetAreaSetting(16, 2);
  EXPECT_EQ(PanicMessageOf([] { FailingHeap::GetInstance(); }),
            "KSStaticHeap can not recover from failure of strategy initialization.");
  EXPECT_FALSE(FailingHeap::IsCreated());

  FailingHeap::SetAreaSetting(65536, 2);
  ASSERT_NE(FailingHeap::GetInstance(), nullptr);
  EXPECT_GT(FailingHeap::GetAllocator()->GetTotalSize(), 60000u);
}

TEST(StaticHeap, ReleaseGivesTheAreaBackAndTheNextUseCreatesItAgain) {
  ReleasedHeap::SetAreaSetting(65536, 2);
  KSAllocator* a = ReleasedHeap::GetAllocator();
  void* block = a->Allocate(64);
  ASSERT_NE(block, nullptr);
  a->Free(block);
  ReleasedHeap::Release();
  EXPECT_FALSE(ReleasedHeap::IsCreated());
  EXPECT_NE(KSFindHeapOfAddress(block), a);
  // The id needs no heap; anything else creates it.
  EXPECT_EQ(a->GetHeapId(), 25);
  EXPECT_FALSE(ReleasedHeap::IsCreated());
  EXPECT_EQ(a->GetCapabilities(0), 0x73u);
  EXPECT_TRUE(ReleasedHeap::IsCreated());
  void* again = a->Allocate(64);
  EXPECT_EQ(KSFindHeapOfAddress(again), a);
  a->Free(again);
}

TEST(StaticHeap, EightThreadsShareOneHeap) {
  HammeredHeap::SetAreaSetting(4 * 1024 * 1024, 2);
  KSAllocator* a = HammeredHeap::GetAllocator();
  constexpr int kThreads = 8;
#ifdef KS_SANITIZE
  constexpr int kRounds = 3000;
#else
  constexpr int kRounds = 20000;
#endif
  std::atomic<int> corrupted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(t + 1));
      std::vector<std::pair<unsigned char*, size_t>> live;
      for (int i = 0; i < kRounds; ++i) {
        if (live.size() < 32 && rng() % 3 != 0) {
          const size_t size = rng() % 2 ? 1 + rng() % 128 : 129 + rng() % 4000;
          auto* p = static_cast<unsigned char*>(rng() % 4 ? a->Allocate(size) : a->AllocateBack(size));
          if (!p) continue;
          std::memset(p, t + 1, size);
          live.emplace_back(p, size);
        } else if (!live.empty()) {
          auto [p, size] = live.back();
          live.pop_back();
          for (size_t k = 0; k < size; ++k)
            if (p[k] != t + 1) {
              ++corrupted;
              break;
            }
          if (rng() % 2)
            a->Free(p);
          else
            KSDelete(p);
        }
      }
      for (auto& [p, size] : live)
        a->Free(p);
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(a->GetAllocatedBlockCount(), 0u);
  EXPECT_TRUE(a->CheckHeap());
}

} // namespace
