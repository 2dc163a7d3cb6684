// The manager's own heaps: what comes from them, what the caller's allocator
// sees, and that a failed or finished manager gives every byte back.
#include <gtest/gtest.h>

#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/dcx/KSResourceInterpreter.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManager.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/resource/load/LoadTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace {

using loadtest::EraseProperty;
using loadtest::SetProperty;
using loadtest::WaitUntil;

// What the game passes.
constexpr uint64_t kGameResourceHeap = 0x180000;
constexpr uint32_t kGameInfos = 256;

class ResourceManagerHeapTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    // Small work buffers keep the scheduler's share of a small heap small.
    SetProperty(u"Core.Resource.OnceReadSize", u"4096");
  }
  void TearDown() override {
    KSRS::KSResourceManager::Finalize();
    EraseProperty(u"Core.Resource.OnceReadSize");
    iotest::IoTest::TearDown();
  }

  static bool Start(KSKR::KSAllocator* given, uint64_t mainHeap, uint64_t resourceHeap, uint32_t infos) {
    return KSRS::KSResourceManager::Initialize(given, mainHeap, resourceHeap, infos, 256, 10, 0, nullptr, nullptr,
                                               nullptr, nullptr, 0);
  }
  static KSRS::KSResourceManagerImpl* Impl() { return KSRS::KSResourceManager::GetInstance(); }
};

TEST_F(ResourceManagerHeapTest, GameParametersServeInfosQueuesAndInterpretersFromTheResourceHeap) {
  TestAllocator given;
  ASSERT_TRUE(Start(&given, 0, kGameResourceHeap, kGameInfos));
  EXPECT_EQ(given.allocations, 1u) << "the given allocator only gave the heap's area";
  EXPECT_EQ(given.liveBlocks, 1u);
  KSKR::KSAllocator* resource = KSRS::KSResourceManager::GetResourceAllocator();
  ASSERT_NE(resource, &given);
  EXPECT_EQ(resource->GetTotalSize() <= kGameResourceHeap && resource->GetTotalSize() > kGameResourceHeap / 2, true);
  EXPECT_LT(resource->GetFreeSize(), resource->GetTotalSize()) << "infos and the scheduler's parts live in it";
  EXPECT_EQ(KSRS::KSResourceManager::GetMainAllocator(), &given) << "no main heap was asked for";

  KSRS::KSResourceFileLoadEventQueue* queue = KSRS::KSResourceManager::CreateFileLoadEventQueue();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(queue), resource);

  // A request that fails still borrows an info for its handle.
  KSRS::KSResourceFileRequest request((Folder16() + u"absent.bin").c_str(), nullptr);
  KSRS::KSResourceFileHandle handle = queue->RequestFile(request);
  ASSERT_TRUE(handle.IsValid());
  EXPECT_EQ(KSFindHeapOfAddress(handle.GetInfo()), resource);
  ASSERT_TRUE(queue->Flush());
  int32_t result = 0;
  KSRS::KSResourceFileLoadEvent event;
  ASSERT_TRUE(WaitUntil([&] {
    if (!queue->PeekEvent(event)) return false;
    result = event.GetResult();
    event = KSRS::KSResourceFileLoadEvent();
    queue->DiscardEvent();
    return result < 0;
  }));
  EXPECT_EQ(result, -254);

  KSRS::KSResourceInterpreter* interpreter = Impl()->CreateInterpreter(KSRS::KS_RESOURCE_TYPE_DCX);
  ASSERT_NE(interpreter, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(interpreter), resource) << "interpreters come from the back of the resource heap";
  KSDeleteObject(interpreter);

  handle.Reset();
  KSDeleteObject(queue);
  EXPECT_EQ(given.allocations, 1u);
  ASSERT_TRUE(KSRS::KSResourceManager::Finalize());
  EXPECT_EQ(given.liveBlocks, 0u) << "Finalize gives the heap's area back";
}

TEST_F(ResourceManagerHeapTest, EachHeapSizeDecidesWhereItsPartComesFrom) {
  const struct {
    uint64_t mainHeap;
    uint64_t resourceHeap;
  } cases[] = {{0, 0}, {0, kGameResourceHeap}, {0x100000, 0}, {0x100000, kGameResourceHeap}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "main " << c.mainHeap << " resource " << c.resourceHeap);
    // Without a resource heap the given allocator must be one the heap
    // manager can find blocks in.
    KSKR::KSAllocator* given = KSGetRuntimeHeapAllocator();
    TestAllocator counting;
    if (c.resourceHeap) given = &counting;
    ASSERT_TRUE(Start(given, c.mainHeap, c.resourceHeap, 16));
    KSKR::KSAllocator* main = KSRS::KSResourceManager::GetMainAllocator();
    KSKR::KSAllocator* resource = KSRS::KSResourceManager::GetResourceAllocator();
    EXPECT_EQ(main == given, c.mainHeap == 0);
    EXPECT_EQ(resource == given, c.resourceHeap == 0);
    EXPECT_EQ(Impl()->HasMainHeap(), c.mainHeap != 0);
    EXPECT_EQ(Impl()->HasResourceHeap(), c.resourceHeap != 0);
    if (c.resourceHeap) {
      EXPECT_EQ(counting.liveBlocks, c.mainHeap ? 2u : 1u);
    }

    // Long-lived objects go to the back end of the resource allocator.
    void* back = KSRS::KSResourceManager::GetBackAllocator()->Allocate(64);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(KSFindHeapOfAddress(back), c.resourceHeap ? resource : KSGetRuntimeHeapAllocator());
    KSFindHeapOfAddress(back)->Free(back);

    if (c.mainHeap) {
      // The free size is the main heap's, and it moves with what is taken.
      const uint64_t before = KSRS::KSResourceManager::GetFreeSize();
      EXPECT_EQ(before, main->GetFreeSize());
      EXPECT_GT(before, 0u);
      EXPECT_LE(before, c.mainHeap);
      void* block = main->Allocate(0x10000);
      ASSERT_NE(block, nullptr);
      EXPECT_LE(KSRS::KSResourceManager::GetFreeSize(), before - 0x10000);
      main->Free(block);
      EXPECT_EQ(KSRS::KSResourceManager::GetFreeSize(), before);
    }
    ASSERT_TRUE(KSRS::KSResourceManager::Finalize());
    EXPECT_EQ(KSRS::KSResourceManager::GetFreeSize(), 0u);
    if (c.resourceHeap) {
      EXPECT_EQ(counting.liveBlocks, 0u);
    }
  }
}

TEST_F(ResourceManagerHeapTest, AResourceHeapTooSmallForTheInfosFailsCleanlyAndLeavesRoomToRetry) {
  constexpr uint64_t kSmallHeap = 0x40000;
  constexpr uint32_t kManyInfos = 4096;
  static_assert(kManyInfos * sizeof(KSRS::KSResourceInfo) > kSmallHeap, "the infos alone cannot fit");
  TestAllocator given;
  // The same heap holds the scheduler and a few infos: what fails below is
  // the info table, not the rest.
  ASSERT_TRUE(Start(&given, 0, kSmallHeap, 8));
  ASSERT_TRUE(KSRS::KSResourceManager::Finalize());
  ASSERT_EQ(given.liveBlocks, 0u);

  EXPECT_FALSE(Start(&given, 0x20000, kSmallHeap, kManyInfos));
  ASSERT_NE(Impl(), nullptr);
  EXPECT_FALSE(Impl()->IsInitialized());
  EXPECT_EQ(given.liveBlocks, 0u) << "both heap areas went back";
  EXPECT_EQ(KSRS::KSResourceManager::GetFreeSize(), 0u);
  EXPECT_EQ(Impl()->GetTaskManager()->GetThread(), nullptr) << "the scheduler thread was stopped";

  // The caller's allocator refuses the second area: the first goes back.
  given.budget = 0x20000 + 0x1000;
  EXPECT_FALSE(Start(&given, 0x20000, kSmallHeap, 8));
  EXPECT_EQ(given.liveBlocks, 0u);
  given.budget = SIZE_MAX;

  ASSERT_TRUE(Start(&given, 0, kGameResourceHeap, kGameInfos));
  EXPECT_EQ(Impl()->GetInfoCount(), kGameInfos);
  EXPECT_EQ(Impl()->GetFreeInfoCount(), kGameInfos);
  ASSERT_TRUE(KSRS::KSResourceManager::Finalize());
  EXPECT_EQ(given.liveBlocks, 0u);
}

} // namespace
