#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "tests/engine/logging/LoggingTestSupport.h"
#include "tests/support/TestAllocator.h"

using namespace logtest;

namespace {

class KSLogManagerTest : public ::testing::Test {
protected:
  void SetUp() override { KSLG::KSLoggingEnabled.store(true); }
  void TearDown() override {
    Manager()->Finalize();
    KSLG::KSLoggingEnabled.store(false);
  }
};

TEST(KSLogManagerDisabledTest, HandsOutNothingAndHandlesStayUnresolved) {
  KSLG::KSLoggingEnabled.store(false);
  const uint32_t generation = KSLG::KSLogConfigGeneration.load();
  KSLG::KSLogManagerImpl* manager = Manager();
  EXPECT_EQ(manager->GetCategoryRepository(), nullptr);
  EXPECT_EQ(manager->GetLoggingStrategy(), nullptr);
  EXPECT_EQ(manager->GetLoggingAllocator(), nullptr);
  EXPECT_EQ(manager->GetMessageAllocator(), nullptr);
  EXPECT_FALSE(manager->SetAllocator(KSGetRuntimeHeapAllocator()));
  EXPECT_FALSE(manager->SetHeapSize(1));
  EXPECT_FALSE(manager->Initialize(nullptr));
  KSLG::KSLogManagerSettings settings;
  settings.heapSize = 77;
  manager->GetSettings(&settings);
  EXPECT_EQ(settings.heapSize, 77u);
  EXPECT_EQ(manager->GetLoggingHeapAllocator(), nullptr);

  KSLG::KSLogHandle handle(u"Game");
  KSLG::Fatal(handle, u"%d", 1);
  KSLG::FatalA(handle, "%d", 1);
  EXPECT_EQ(KSLG::MakeFatalEvent(handle, u"x"), nullptr);
  EXPECT_EQ(KSLG::MakeEventA(handle, 5, "x"), nullptr);
  EXPECT_EQ(handle.generation.load(), 0u);
  EXPECT_EQ(manager->GetLoggingHeapAllocator(), nullptr);
  EXPECT_EQ(KSLG::KSLogConfigGeneration.load(), generation);
}

TEST_F(KSLogManagerTest, FirstUseBuildsTheDefaultService) {
  Manager()->Finalize();
  KSLG::KSCategoryRepository* repository = Manager()->GetCategoryRepository();
  ASSERT_NE(repository, nullptr);
  EXPECT_STREQ(repository->GetRuntimeClass()->GetName(), "KSHierarchy");
  EXPECT_STREQ(Manager()->GetLoggingStrategy()->GetRuntimeClass()->GetName(), "KSBackgroundStrategy");
  EXPECT_EQ(Manager()->GetHeapSize(), 131072u);
  EXPECT_EQ(Manager()->GetMessageHeapSize(), 66560u);
  EXPECT_EQ(Manager()->GetLoggingStrategy()->GetBufferSize(), 64u);

  KSKR::KSAllocator* logging = Manager()->GetLoggingHeapAllocator();
  KSKR::KSAllocator* messages = Manager()->GetMessageHeapAllocator();
  ASSERT_NE(logging, nullptr);
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(Manager()->GetLoggingAllocator(), logging);
  EXPECT_EQ(Manager()->GetMessageAllocator(), messages);
  EXPECT_EQ(Manager()->GetAllocator(), KSGetRuntimeHeapAllocator());
  // The message heap lies inside the logging heap, whose objects it holds.
  EXPECT_TRUE(logging->Contains(messages->Allocate(16)));
  EXPECT_TRUE(logging->Contains(repository));
  EXPECT_LE(messages->GetTotalSize(), 66560u);
  EXPECT_GT(messages->GetTotalSize(), 66560u - 128);
}

TEST_F(KSLogManagerTest, SettingsAreRaisedToTheirMinimums) {
  struct Case {
    uint8_t bufferSize;
    uint32_t messageHeapSize;
    uint32_t expectedBuffer;
    uint32_t expectedMessageHeap;
  } cases[] = {{10, 4096, 64, 66560}, {200, 70000, 200, 70000}, {0, 0, 64, 66560}};
  for (const Case& c : cases) {
    KSLG::KSLogManagerSettings settings;
    settings.bufferSize = c.bufferSize;
    settings.messageHeapSize = c.messageHeapSize;
    settings.heapSize = 0x30000;
    ASSERT_TRUE(Manager()->Initialize(&settings));
    EXPECT_EQ(Manager()->GetLoggingStrategy()->GetBufferSize(), c.expectedBuffer);
    EXPECT_EQ(Manager()->GetMessageHeapSize(), c.expectedMessageHeap);
    KSLG::KSLogManagerSettings read;
    Manager()->GetSettings(&read);
    EXPECT_EQ(read.bufferSize, c.expectedBuffer);
    EXPECT_EQ(read.heapSize, 0x30000u);
    EXPECT_STREQ(read.strategyClassName, "KSBackgroundStrategy");
    EXPECT_STREQ(read.repositoryClassName, "KSHierarchy");
  }
}

TEST_F(KSLogManagerTest, HeapSizeZeroTakesEverythingFromTheBase) {
  TestAllocator base;
  KSLG::KSLogManagerSettings settings;
  settings.allocator = &base;
  settings.heapSize = 0;
  settings.strategyClassName = "KSForegroundStrategy";
  ASSERT_TRUE(Manager()->Initialize(&settings));
  EXPECT_EQ(Manager()->GetLoggingAllocator(), &base);
  EXPECT_EQ(Manager()->GetMessageAllocator(), &base);
  EXPECT_EQ(Manager()->GetLoggingHeapAllocator(), nullptr);
  EXPECT_GT(base.allocations, 0u);
  Manager()->Finalize();
}

TEST_F(KSLogManagerTest, UnusableClassNamesFallBackToTheDefaults) {
  const char* names[] = {"NoSuchClass", "KSHierarchy", "KSSimpleLayout", "KSLoggingStrategy"};
  for (const char* name : names) {
    KSLG::KSLogManagerSettings settings;
    settings.heapSize = 0x20000;
    settings.repositoryClassName = name;
    settings.strategyClassName = name;
    ASSERT_TRUE(Manager()->Initialize(&settings)) << name;
    EXPECT_STREQ(Manager()->GetCategoryRepository()->GetRuntimeClass()->GetName(), "KSHierarchy") << name;
    EXPECT_STREQ(Manager()->GetLoggingStrategy()->GetRuntimeClass()->GetName(), "KSBackgroundStrategy") << name;
  }
  const char* strategies[] = {"KSForegroundStrategy", "KSPollingStrategy", "KSAsyncPollingStrategy"};
  for (const char* name : strategies) {
    KSLG::KSLogManagerSettings settings;
    settings.strategyClassName = name;
    settings.heapSize = 0x20000;
    ASSERT_TRUE(Manager()->Initialize(&settings));
    EXPECT_STREQ(Manager()->GetLoggingStrategy()->GetRuntimeClass()->GetName(), name);
  }
}

TEST_F(KSLogManagerTest, SettersWorkOnlyBeforeInitialisationAndFinalizeResets) {
  Manager()->Finalize();
  EXPECT_TRUE(Manager()->SetAllocator(KSGetRuntimeHeapAllocator()));
  EXPECT_EQ(Manager()->GetMessageAllocator(), KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(Manager()->SetHeapSize(4096));
  EXPECT_TRUE(Manager()->SetMessageHeapSize(4096));
  ASSERT_NE(Manager()->GetCategoryRepository(), nullptr);
  EXPECT_EQ(Manager()->GetHeapSize(), 131072u) << "the lazy start takes the defaults";
  EXPECT_FALSE(Manager()->SetHeapSize(1));
  EXPECT_FALSE(Manager()->SetAllocator(nullptr));

  const uint32_t before = KSLG::KSLogConfigGeneration.load();
  Manager()->Finalize();
  // The categories and the repository advance it as they go, and the
  // manager once more at the end.
  EXPECT_GT(KSLG::KSLogConfigGeneration.load(), before);
  EXPECT_EQ(KSLG::KSLogConfigGeneration.load() & 1u, 1u);
  EXPECT_EQ(Manager()->GetHeapSize(), 0u);
  EXPECT_EQ(Manager()->GetMessageHeapSize(), 0u);
  ASSERT_NE(Manager()->GetCategoryRepository(), nullptr);
  EXPECT_EQ(Manager()->GetHeapSize(), 131072u);
}

TEST_F(KSLogManagerTest, FinalisationLeavesNothingInThePrivateHeaps) {
  KSLG::KSLogManagerSettings settings;
  settings.heapSize = 0x20000;
  ASSERT_TRUE(Manager()->Initialize(&settings));
  MemoryAppender* appender = AddMemoryAppender(u"mem", u"Game");
  KSLG::KSLogHandle handle(u"Game.Field");
  for (int32_t i = 0; i < 200; ++i)
    KSLG::Info(handle, u"event %d", i);
  KSLG::KSLogEvent* built = KSLG::MakeInfoEvent(handle, u"built");
  ASSERT_NE(built, nullptr);
  KSLG::KSDestroyLogEvent(built);
  Manager()->Flush();
  EXPECT_TRUE(appender->records.WaitFor(200));
  Manager()->Finalize();
  const KSLG::KSLogManagerImpl::HeapLeftovers leftovers = Manager()->GetLastHeapLeftovers();
  EXPECT_TRUE(leftovers.messageHeap);
  EXPECT_EQ(leftovers.messageBlocks, 0u);
  EXPECT_EQ(leftovers.loggingBlocks, 1u) << "only the message heap's own block";
}

TEST_F(KSLogManagerTest, LogWithoutAStrategyDestroysTheEvent) {
  TestAllocator empty;
  empty.budget = 0;
  KSLG::KSLogManagerSettings settings;
  settings.allocator = &empty;
  settings.heapSize = 0;
  ASSERT_TRUE(Manager()->Initialize(&settings));
  EXPECT_EQ(Manager()->GetCategoryRepository(), nullptr);
  EXPECT_EQ(Manager()->GetLoggingStrategy(), nullptr);
  void* record = KSAllocateFrom(sizeof(KSLG::KSLogEvent), 8, KSGetRuntimeHeapAllocator());
  const KSFormatDetail::Argument none[1] = {};
  KSLG::KSLogEvent* event = KSLG::detail::InitLogEventRecorded(record, 1, nullptr, u"x", u"text", none, 0);
  ASSERT_NE(event, nullptr);
  Manager()->Log(event); // the sanitizer build reports a leak if it is kept
  Manager()->Finalize();
}

TEST_F(KSLogManagerTest, OutputMutexIsAlwaysThere) {
  KSLG::KSLogMutex* lock = Manager()->GetOutputMutex();
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->IsCreated());
}

} // namespace
