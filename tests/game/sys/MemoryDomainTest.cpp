#include "game/sys/MemoryDomain.h"

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/kernel/allocator/SnOrMainAllocator.h"
#include "game/sys/MemMan.h"
#include "game/sys/VramHeapStrategy.h"
#include "platform/os/process/ProcessMemory.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// This binary sets the domains up itself, after measuring the memory.
bool NS_PYRN::ShouldInitializeMemoryDomainsAtStartup() { return false; }

namespace {

using namespace NS_PYRN;

uint64_t g_residentGrowth = 0;
bool g_initializedHere = false;

// Runs before every test, so the measurement does not depend on test order.
class MemoryDomainEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    g_initializedHere = !AreMemoryDomainsInitialized();
    const uint64_t before = platform::os::GetResidentMemoryBytes();
    InitializeMemoryDomains();
    CreateMemMan();
    const uint64_t after = platform::os::GetResidentMemoryBytes();
    g_residentGrowth = after > before ? after - before : 0;
  }
};
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new MemoryDomainEnvironment);

uint64_t TotalDomainBytes() {
  uint64_t total = GetSnWaveHeapSize();
  for (int32_t d = 0; d < MD_COUNT; ++d)
    if (d < MD_SERVER || d > MD_TWSYS) total += GetMemoryDomainAreaSize(d);
  return total;
}

TEST(MemoryDomain, LargeAreasStayUncommitted) {
  ASSERT_TRUE(g_initializedHere);
  ASSERT_GT(TotalDomainBytes(), uint64_t{600} << 20);
  uint64_t allowed = uint64_t{8} << 20;
#ifdef KS_SANITIZE
  // The sanitizer marks every free byte of every heap in its shadow memory,
  // one shadow byte per eight.
  allowed += TotalDomainBytes() / 8;
#endif
  EXPECT_LT(g_residentGrowth, allowed) << "resident memory grew by " << (g_residentGrowth >> 10) << " KiB";
}

TEST(MemoryDomain, PublishesEveryDomainWithItsId) {
  for (int32_t d = 0; d < MD_COUNT; ++d) {
    ASSERT_NE(g_MemoryDomainAllocator[d], nullptr) << GetMemoryDomainName(d);
    const int32_t expected = d >= MD_SERVER && d <= MD_TWSYS ? MD_PYRNNET : d;
    EXPECT_EQ(g_MemoryDomainAllocator[d]->GetHeapId(), expected) << GetMemoryDomainName(d);
    EXPECT_EQ(g_MemoryDomainAllocator[d]->GetCapabilities(0), 0x73u) << GetMemoryDomainName(d);
  }
  for (int32_t d : {MD_SERVER, MD_NETWORK, MD_TWSYS})
    EXPECT_EQ(g_MemoryDomainAllocator[d], g_MemoryDomainAllocator[MD_PYRNNET]);
  EXPECT_STREQ(GetMemoryDomainName(MD_TEMP), "TEMP");
  EXPECT_STREQ(GetMemoryDomainName(MD_DEBUG), "DEBUG");
  EXPECT_EQ(GetMemoryDomainName(MD_COUNT), nullptr);
  EXPECT_EQ(GetMemoryDomainAreaSize(MD_MAIN), uint64_t{0x19000000});
  EXPECT_EQ(GetMemoryDomainAreaSize(MD_TEMP), uint64_t{0xE0000});
  // Each domain's blocks find their way home.
  for (int32_t d = 0; d < MD_COUNT; ++d) {
    void* block = KSAllocateFrom(200, 16, g_MemoryDomainAllocator[d]);
    ASSERT_NE(block, nullptr) << GetMemoryDomainName(d);
    EXPECT_EQ(KSFindHeapOfAddress(block), g_MemoryDomainAllocator[d]) << GetMemoryDomainName(d);
    KSDelete(block);
  }
}

TEST(MemoryDomain, BackViewsAndTheSoundOrMainAllocator) {
  void* front = g_MemoryDomainAllocator[MD_SN]->Allocate(64);
  void* back = g_SoundBackAllocator->Allocate(64);
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_GT(back, front) << "the sound back view takes from the back end";
  g_SoundBackAllocator->Free(back);
  g_MemoryDomainAllocator[MD_SN]->Free(front);

  ASSERT_NE(g_SnOrMainAllocator, nullptr);
  EXPECT_EQ(g_SnOrMainAllocator->GetHeapId(), MD_SN);
  void* block = g_SnOrMainAllocator->Allocate(128);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(block), g_MemoryDomainAllocator[MD_MAIN]);
  EXPECT_EQ(PanicMessageOf([&] { g_SnOrMainAllocator->Free(block); }), "???");
  KSDelete(block);
  EXPECT_EQ(g_MainBackAllocator->GetHeapId(), MD_MAIN);
}

TEST(MemoryDomain, ThreadTemporaryHeapsComeFromTheBackOfTemp) {
  KSKR::KSAllocator* temp = g_MemoryDomainAllocator[MD_TEMP];
  const size_t freeBefore = temp->GetFreeSize();
  const size_t blocksBefore = temp->GetAllocatedBlockCount();
  void* inHeap = nullptr;
  size_t freeDuring = 0;
  std::thread worker([&] {
    KSSetThreadTemporaryHeapSize(16384);
    inHeap = KSGetThreadTemporaryAllocator()->Allocate(32);
    freeDuring = temp->GetFreeSize();
    EXPECT_EQ(temp->GetAllocatedBlockCount(), blocksBefore + 1);
    KSDestroyThreadTemporaryHeap();
  });
  worker.join();
  ASSERT_NE(inHeap, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(inHeap), temp) << "the thread's heap lay in TEMP's area";
  EXPECT_LE(freeDuring + 16384, freeBefore);
  EXPECT_EQ(temp->GetFreeSize(), freeBefore) << "the space goes back when the thread's heap does";
  EXPECT_GT(GetMemoryDomainHighWaterMark(MD_TEMP), 16384u);
}

TEST(MemoryDomain, DynamicHeapsAndTheSharedSmallObjectAllocator) {
  ASSERT_NE(GetLocalHeap(), nullptr);
  ASSERT_NE(GetMappedHeap(), nullptr);
  ASSERT_NE(GetSnWaveHeap(), nullptr);
  EXPECT_GE(GetLocalHeap()->GetId(), KSKR::KS_HEAP_ID_DYNAMIC_FIRST);
  EXPECT_NE(GetLocalHeap()->GetId(), GetMappedHeap()->GetId());
  EXPECT_NE(GetMappedHeap()->GetId(), GetSnWaveHeap()->GetId());
  EXPECT_EQ(GetLocalHeapSize(), uint64_t{0x7D00000});
  EXPECT_EQ(GetMappedHeapSize(), uint64_t{0x300000});
  EXPECT_EQ(GetGraphicsConfigSize(), uint64_t{0x5FF000});
  EXPECT_EQ(GetLocalBackAllocator()->GetHeapId(), GetLocalHeap()->GetId());
  // "LOCAL" and "MAPPED" wait for the graphics set-up; "SN_WAVE" is the manager's.
  EXPECT_FALSE(GetLocalHeap()->IsInitialized());
  EXPECT_EQ(GetLocalHeap()->GetAllocator()->Allocate(16), nullptr);
  ASSERT_NE(g_MemMan, nullptr);
  EXPECT_TRUE(g_MemMan->HasSnWaveHeap());
  void* wave = GetSnWaveHeapAllocator()->Allocate(1 << 20);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(wave), GetSnWaveHeapAllocator());
  KSDelete(wave);

  SharedSmallObjectAllocator* small = GetSmallObjectAllocator();
  ASSERT_NE(small, nullptr);
  void* object = small->Allocate(40, 8);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(object), g_MemoryDomainAllocator[MD_DEBUG]);
  small->Free(object, 40, 8);
}

TEST(MemoryDomain, HeapLabelsAndTheReport) {
  char label[256];
  FormatHeapLabel(label, sizeof label, "X", nullptr);
  EXPECT_STREQ(label, "unknown");

  // A heap of 1 MiB with a quarter free.
  struct Quarter : KSKR::KSAllocator {
    int32_t GetHeapId() override { return 42; }
    KSKR::KSAllocatorCapabilities GetCapabilities(int32_t) override { return 0; }
    size_t GetTotalSize() override { return 1 << 20; }
    size_t GetFreeSize() override { return 256 << 10; }
    size_t GetLargestFreeBlockSize() override { return 200 << 10; }
    size_t GetAllocatedBlockCount() override { return 7; }
    size_t GetBlockSize(void*) override { return 0; }
    void* Allocate(size_t) override { return nullptr; }
    void* AllocateAligned(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t) override { return nullptr; }
    void* ReallocateAligned(void*, size_t, size_t) override { return nullptr; }
    void Free(void*) override {}
    void FreeAll() override {}
    void* AllocateBack(size_t) override { return nullptr; }
    void* AllocateBackAligned(size_t, size_t) override { return nullptr; }
    void* ReallocateBack(void*, size_t) override { return nullptr; }
    void* ReallocateBackAligned(void*, size_t, size_t) override { return nullptr; }
    void FreeBack(void*) override {}
    bool CheckHeap() override { return true; }
    bool Contains(void*) override { return false; }
    bool GetNextBlockInfo(KSKR::KSHeapBlockInfo*) override { return false; }
    void Lock() override {}
    void Unlock() override {}
    void* CheckBlock(void*) override { return nullptr; }
  } quarter;
  FormatHeapLabel(label, sizeof label, "SN", &quarter);
  EXPECT_STREQ(label, "SN> FREE:256/1024[25.0%]  MAX:200  NUM:7  ID:42");
  ReportMemoryDomains();
}

TEST(MemoryDomain, ScalingAppliesToHeapsNotYetCreated) {
  EXPECT_EQ(GetMemoryDomainScalePercent(), 100u);
  SetMemoryDomainScalePercent(150);
  EXPECT_EQ(GetLocalHeapSize(), (uint64_t{0x7D00000} * 3 / 2 + 4095) & ~uint64_t{4095});
  EXPECT_EQ(GetMemoryDomainAreaSize(MD_MAIN), uint64_t{0x19000000}) << "domain heaps already exist";
  SetMemoryDomainScalePercent(1);
  EXPECT_EQ(GetMappedHeapSize(), uint64_t{(0x300000 / 100 + 4095) & ~4095});
  SetMemoryDomainScalePercent(0);
  EXPECT_EQ(GetMemoryDomainScalePercent(), 100u);
}

TEST(MemMan, ReportsAFailedWaveHeapAndDestroysThroughItsHeap) {
  ASSERT_NE(g_MemMan, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(g_MemMan), g_MemoryDomainAllocator[MD_MAIN]);
  EXPECT_EQ(g_MemMan->GetReportOption(), 1);
  const size_t before = g_MemoryDomainAllocator[MD_MAIN]->GetAllocatedBlockCount();
  DestroyMemMan();
  EXPECT_EQ(g_MemMan, nullptr);
  EXPECT_EQ(g_MemoryDomainAllocator[MD_MAIN]->GetAllocatedBlockCount(), before - 1);
  // Already set up: a second manager keeps the heap it has.
  CreateMemMan();
  ASSERT_NE(g_MemMan, nullptr);
  EXPECT_TRUE(g_MemMan->HasSnWaveHeap());
}

TEST(MemMan, AWaveHeapThatCannotBeSetUpIsReported) {
  // A wave heap that cannot have its area: the runtime heap refuses the size.
  SnWaveHeap* heap = GetSnWaveHeap();
  void* area = heap->GetArea();
  ASSERT_TRUE(heap->Finalize());
  KSGetRuntimeHeapAllocator()->Free(area);
  SetMemoryDomainScalePercent(UINT32_MAX);
  MemMan* manager = new MemMan;
  EXPECT_FALSE(manager->HasSnWaveHeap());
  EXPECT_EQ(GetSnWaveHeapAllocator()->Allocate(64), nullptr);
  delete manager;
  SetMemoryDomainScalePercent(100);
  MemMan again;
  EXPECT_TRUE(again.HasSnWaveHeap());
}

TEST(VramHeapStrategy, IsADefaultStrategyOverARobustHeap) {
  VramHeapStrategy strategy;
  EXPECT_FALSE(strategy.IsInitialized());
  alignas(16) static unsigned char area[65536];
  ASSERT_TRUE(strategy.Initialize(area, sizeof area));
  EXPECT_TRUE(strategy.IsInitialized());
  EXPECT_EQ(strategy.GetCapabilities(0), 0x73u);
  void* block = strategy.Allocate(100);
  ASSERT_NE(block, nullptr);
  void* moved = strategy.Reallocate(block, 40);
  EXPECT_NE(moved, block) << "the default strategy always moves";
  EXPECT_EQ(PanicMessageOf([&] { strategy.FreeAll(); }), "Operation unsupported");
  strategy.Free(moved);
  EXPECT_TRUE(strategy.Finalize());
}

} // namespace
