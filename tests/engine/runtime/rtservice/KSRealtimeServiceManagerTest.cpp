#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/KSPropertyTable.h"
#include "platform/os/thread/ThreadControl.h"
#include "tests/engine/runtime/rtservice/ManualRealtimeClock.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

using KSSY::KSRealtimeServiceSettings;
using KSSYD::KSRealtimeServiceManagerImpl;
using KSSYD::RealtimeTaskDispatcher;
using Clock = ManualRealtimeClock;

KSRealtimeServiceSettings Settings(float frequency, uint8_t workgroups = 0xFF, uint8_t stackSizeId = 1,
                                   bool dedicated = false) {
  KSRealtimeServiceSettings settings;
  settings.frequency = frequency;
  settings.workgroups = workgroups;
  settings.stackSizeId = stackSizeId;
  settings.dedicated = dedicated ? 1 : 0;
  return settings;
}

// Dispatchers call services from their own threads, and a test's services are
// locals that die before the fixture's TearDown: a dying service first stops
// the manager, so no dispatcher can reach it half destroyed.
void (*g_stopManagerBeforeServiceDies)() = nullptr;
void StopManagerBeforeServiceDies() {
  if (g_stopManagerBeforeServiceDies) g_stopManagerBeforeServiceDies();
}

// A service that counts its runs. It can stand for work by moving the clock
// on, and can be told to finish.
class CountingService : public KSSY::KSRealtimeService {
public:
  explicit CountingService(std::u16string name, Clock* clock = nullptr) : name_(std::move(name)), clock_(clock) {}
  ~CountingService() override { StopManagerBeforeServiceDies(); }

  const char16_t* GetName() override { return name_.c_str(); }
  int32_t Update(int64_t elapsedTicks) override {
    lastElapsed = elapsedTicks;
    if (runs.load() == 0) {
      char name[16] = {};
      platform::os::GetCurrentThreadName(name, sizeof name);
      threadName = name;
    }
    if (clock_ && workingRuns.load() > 0) {
      workingRuns.fetch_sub(1);
      clock_->Advance(workTicks);
    }
    runs.fetch_add(1);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ran_.notify_all();
    }
    return finish.load() ? KSSY::KSRealtimeService::kFinished : 0;
  }

  // For runs on the real clock: waits for that many runs, generously.
  bool WaitForRuns(int32_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return ran_.wait_for(hold, std::chrono::seconds(30), [&] { return runs.load() >= count; });
  }

  std::atomic<int32_t> runs{0};
  std::atomic<bool> finish{false};
  std::atomic<int32_t> workingRuns{0};
  int64_t workTicks = 0;
  std::atomic<int64_t> lastElapsed{0};
  std::string threadName;

private:
  std::u16string name_;
  Clock* clock_;
  std::mutex mutex_;
  std::condition_variable ran_;
};

class NamelessService : public KSSY::KSRealtimeService {
public:
  ~NamelessService() override { StopManagerBeforeServiceDies(); }
  const char16_t* GetName() override { return nullptr; }
  int32_t Update(int64_t) override { return 0; }
};

class RealtimeServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    current_ = this;
    g_stopManagerBeforeServiceDies = [] {
      if (current_ && current_->manager_) current_->Stop();
    };
  }
  void TearDown() override {
    Stop();
    g_stopManagerBeforeServiceDies = nullptr;
    current_ = nullptr;
  }

  KSRealtimeServiceManagerImpl& Make(const char16_t* maxThread = nullptr, const char16_t* maxService = nullptr) {
    if (maxThread) properties_.SetString(u"Core.System.RealtimeService.MaxThread", maxThread);
    if (maxService) properties_.SetString(u"Core.System.RealtimeService.MaxService", maxService);
    manager_ = std::make_unique<KSRealtimeServiceManagerImpl>(&allocator, &properties_, &clock);
    return *manager_;
  }

  void Destroy() { manager_.reset(); }

  // Lets sleeping dispatchers run free so they see the stop; the clock is
  // stepped by hand again afterwards.
  void Stop() {
    clock.FreeRun();
    manager_.reset();
    clock.Hold();
  }

  RealtimeTaskDispatcher* DispatcherOf(int32_t index) { return manager_->GetTaskDispatcher(index); }

  // Registers and waits until every dispatcher sleeps again. A new dispatcher
  // runs the service at once; a running one takes it on at once and runs it
  // a sixtieth of a second later, at the earliest.
  int32_t Add(KSSY::KSRealtimeService* service, const KSRealtimeServiceSettings* settings = nullptr) {
    const int32_t index = settings ? manager_->RegisterService(service, *settings) : manager_->RegisterService(service);
    clock.Settle(*manager_);
    return index;
  }
  int32_t Add(KSSY::KSRealtimeService* service, const KSRealtimeServiceSettings& settings) {
    return Add(service, &settings);
  }

  Clock clock;
  TestAllocator allocator;
  TestAllocator propertiesHeap_;
  KSSY::KSPropertyTable properties_{&propertiesHeap_};
  // Last, so that it goes before the clock and heaps it uses.
  std::unique_ptr<KSRealtimeServiceManagerImpl> manager_;
  static inline RealtimeServiceTest* current_ = nullptr;
};

TEST_F(RealtimeServiceTest, NoThreadUntilAServiceIsRegisteredThenOneNamedDispatcherRunsBoth) {
  KSRealtimeServiceManagerImpl& manager = Make();
  EXPECT_EQ(manager.GetDispatcherCount(), 0u);
  CountingService a(u"A");
  CountingService b(u"B");
  EXPECT_EQ(Add(&a), 0);
  EXPECT_EQ(Add(&b), 1);
  ASSERT_EQ(manager.GetDispatcherCount(), 1u);
  RealtimeTaskDispatcher* dispatcher = manager.GetDispatcher(0);
  EXPECT_EQ(DispatcherOf(0), dispatcher);
  EXPECT_EQ(DispatcherOf(1), dispatcher);
  EXPECT_EQ(dispatcher->GetWorkgroup(), 0x01);
  EXPECT_EQ(dispatcher->GetStackSizeId(), 1);
  EXPECT_EQ(RealtimeTaskDispatcher::StackSizeOf(dispatcher->GetStackSizeId()), 65536u);
  EXPECT_FALSE(dispatcher->IsDedicated());
  EXPECT_STREQ(dispatcher->GetThreadName(), "Core.System.RTService");
  clock.Step(manager, 2);
  EXPECT_EQ(a.runs, 1);
  EXPECT_EQ(b.runs, 1);
  EXPECT_EQ(a.threadName, "Core.System.RTS"); // the kernel keeps 15 bytes
  EXPECT_LT(dispatcher->GetLoad(), 1.0f);
}

TEST_F(RealtimeServiceTest, ServicesRunAtTheirFrequencyAndNoMoreThanSixtyTimesASecond) {
  struct Case {
    float frequency;
    int32_t runsInThreeSeconds; // after the first run, which comes at once
    int64_t elapsedBetweenRuns;
  } cases[] = {
      {10.0f, 30, 6 * Clock::kPass},
      {1000.0f, 180, Clock::kPass},
      {0.5f, 1, 120 * Clock::kPass},
      {0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    Make();
    CountingService service(u"rate");
    ASSERT_EQ(Add(&service, Settings(c.frequency)), 0);
    const int32_t first = service.runs;
    EXPECT_EQ(first, c.frequency > 0 ? 1 : 0);
    clock.Step(*manager_, 180);
    EXPECT_EQ(service.runs - first, c.runsInThreeSeconds);
    if (c.runsInThreeSeconds > 0) {
      EXPECT_EQ(service.lastElapsed, c.elapsedBetweenRuns);
    }
    Stop();
  }
}

TEST_F(RealtimeServiceTest, RunsKeepToTheirScheduleWhenPassesComeLate) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService service(u"steady");
  ASSERT_EQ(Add(&service, Settings(10.0f)), 0);
  // Time moves in steps a little longer than the 0.1 s period: each run is
  // late, but the next one is still due a period after the last was due.
  const int64_t step = Clock::kFrequency / 10 + Clock::kFrequency / 100;
  for (int32_t i = 0; i < 30; ++i) {
    clock.Settle(manager);
    clock.Advance(step);
  }
  clock.Settle(manager);
  // 3.3 s: 33 periods; a run every step, plus one catching up after the
  // lateness added to a whole period.
  EXPECT_EQ(service.runs, 1 + 30);
}

TEST_F(RealtimeServiceTest, AnIdleDispatcherSleepsUntilItsNextTaskIsDue) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService service(u"slow");
  ASSERT_EQ(Add(&service, Settings(1.0f)), 0);
  const int64_t sleeps = clock.Sleeps();
  clock.Step(manager, 120);
  EXPECT_EQ(service.runs, 3);
  EXPECT_EQ(clock.Sleeps() - sleeps, 2);
  // With its only service finished it still looks in once a second.
  service.finish = true;
  clock.Step(manager, 60);
  const int64_t idle = clock.Sleeps();
  clock.Step(manager, 180);
  EXPECT_EQ(clock.Sleeps() - idle, 3);
}

TEST_F(RealtimeServiceTest, AFinishedServiceFreesItsSlotAndItsNameRegistersAgainInTheSameSlot) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService first(u"job");
  CountingService other(u"other");
  CountingService sameName(u"job");
  ASSERT_EQ(Add(&other), 0);
  ASSERT_EQ(Add(&first, Settings(30.0f)), 1);
  EXPECT_EQ(Add(&sameName), -1); // the name is taken
  EXPECT_EQ(Add(&first), -1);
  first.finish = true;
  clock.Step(manager, 2);
  EXPECT_EQ(first.runs, 1);
  EXPECT_EQ(DispatcherOf(1), nullptr);
  clock.Step(manager, 4);
  EXPECT_EQ(first.runs, 1);
  // Name and settings stay with the slot.
  EXPECT_EQ(manager.GetServiceSettings(1).frequency, 30.0f);
  EXPECT_EQ(Add(&sameName), 1);
  EXPECT_EQ(manager.GetTaskCount(), 2u);
  EXPECT_EQ(DispatcherOf(1), DispatcherOf(0));
  clock.Step(manager, 2);
  EXPECT_GE(sameName.runs, 1);
  EXPECT_EQ(first.runs, 1);
}

TEST_F(RealtimeServiceTest, ServiceWithoutObjectOrNameIsRefused) {
  KSRealtimeServiceManagerImpl& manager = Make();
  NamelessService nameless;
  EXPECT_EQ(Add(nullptr), -1);
  EXPECT_EQ(Add(nullptr, Settings(5.0f)), -1);
  EXPECT_EQ(Add(&nameless), -1);
  EXPECT_EQ(manager.GetTaskCount(), 0u);
  EXPECT_EQ(manager.GetDispatcherCount(), 0u);
}

TEST_F(RealtimeServiceTest, AFullTableRefusesNewNamesAndAnswersLikeAnIndexOutsideIt) {
  KSRealtimeServiceManagerImpl& manager = Make(nullptr, u"2");
  CountingService a(u"a");
  CountingService b(u"b");
  CountingService c(u"c");
  EXPECT_EQ(Add(&a), 0);
  EXPECT_EQ(Add(&b), 1);
  EXPECT_EQ(Add(&c), -1);
  const KSRealtimeServiceSettings outside[] = {
      manager.GetServiceSettings(u"c"),
      manager.GetServiceSettings(static_cast<const char16_t*>(nullptr)),
      manager.GetServiceSettings(2),
      manager.GetServiceSettings(-1),
  };
  for (const KSRealtimeServiceSettings& settings : outside) {
    EXPECT_EQ(settings.frequency, 0.0f);
    EXPECT_EQ(settings.workgroups, 0xFF);
    EXPECT_EQ(settings.stackSizeId, 1);
    EXPECT_EQ(settings.dedicated, 0);
  }
  EXPECT_FALSE(manager.SetServiceSettings(2, Settings(3.0f)));
  EXPECT_FALSE(manager.SetServiceSettings(-1, Settings(3.0f)));
  EXPECT_FALSE(manager.SetServiceSettings(u"c", Settings(3.0f)));
  EXPECT_EQ(manager.GetTaskCount(), 2u);
}

TEST_F(RealtimeServiceTest, SettingsGivenByNameBeforeRegistrationAreTheOnesUsed) {
  KSRealtimeServiceManagerImpl& manager = Make();
  EXPECT_EQ(manager.GetServiceSettings(u"early").frequency, 1.0f); // a new slot's defaults
  ASSERT_TRUE(manager.SetServiceSettings(u"late", Settings(7.0f, 0x04, 2)));
  EXPECT_EQ(manager.GetTaskCount(), 2u);
  CountingService late(u"late");
  ASSERT_EQ(Add(&late), 1);
  RealtimeTaskDispatcher* dispatcher = DispatcherOf(1);
  ASSERT_NE(dispatcher, nullptr);
  EXPECT_EQ(dispatcher->GetWorkgroup(), 0x04);
  EXPECT_EQ(dispatcher->GetStackSizeId(), 2);
  EXPECT_EQ(dispatcher->GetFrequency(), 7.0f);
  EXPECT_TRUE(manager.SetServiceSettings(1, Settings(9.0f, 0x04, 2)));
  EXPECT_EQ(manager.GetServiceSettings(u"late").frequency, 9.0f);
}

TEST_F(RealtimeServiceTest, DedicatedServicesGetDispatchersOfTheirOwnInTheLeastUsedWorkgroup) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService first(u"d1");
  CountingService second(u"d2");
  CountingService ordinary(u"o1");
  CountingService ordinary2(u"o2");
  ASSERT_EQ(Add(&first, Settings(1.0f, 0x02, 1, true)), 0);
  ASSERT_EQ(Add(&second, Settings(1.0f, 0x06, 1, true)), 1);
  ASSERT_NE(DispatcherOf(0), DispatcherOf(1));
  EXPECT_EQ(DispatcherOf(0)->GetWorkgroup(), 0x02);
  EXPECT_EQ(DispatcherOf(1)->GetWorkgroup(), 0x04);
  EXPECT_TRUE(DispatcherOf(1)->IsDedicated());
  // Ordinary services never join a dedicated dispatcher; with the same masks
  // they share one new dispatcher.
  ASSERT_EQ(Add(&ordinary, Settings(1.0f, 0x02)), 2);
  ASSERT_EQ(Add(&ordinary2, Settings(1.0f, 0x06)), 3);
  EXPECT_EQ(manager.GetDispatcherCount(), 3u);
  EXPECT_EQ(DispatcherOf(2), DispatcherOf(3));
  EXPECT_EQ(DispatcherOf(2)->GetWorkgroup(), 0x02);
  EXPECT_FALSE(DispatcherOf(2)->IsDedicated());
  clock.Step(manager, 2);
  EXPECT_EQ(first.runs + second.runs + ordinary.runs + ordinary2.runs, 4);
}

TEST_F(RealtimeServiceTest, RegistrationFailsWhenNoDispatcherCanBeHad) {
  KSRealtimeServiceManagerImpl& manager = Make(u"1");
  CountingService dedicated(u"alone");
  CountingService ordinary(u"crowd");
  CountingService nowhere(u"nowhere");
  ASSERT_EQ(Add(&dedicated, Settings(1.0f, 0xFF, 1, true)), 0);
  // The only thread is taken by a dedicated dispatcher.
  EXPECT_EQ(Add(&ordinary, Settings(4.0f)), -1);
  EXPECT_EQ(DispatcherOf(1), nullptr);
  EXPECT_EQ(manager.GetServiceSettings(1).frequency, 1.0f); // the slot's own settings again
  // No workgroup in the mask.
  EXPECT_EQ(Add(&nowhere, Settings(1.0f, 0xC0)), -1);
  EXPECT_EQ(manager.GetDispatcherCount(), 1u);
  clock.Step(manager, 3);
  EXPECT_EQ(ordinary.runs, 0);
  EXPECT_EQ(nowhere.runs, 0);
  EXPECT_EQ(dedicated.runs, 1);
}

TEST_F(RealtimeServiceTest, ChangedSettingsMoveATaskToADispatcherThatFits) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService mover(u"mover");
  CountingService stayer(u"stayer");
  ASSERT_EQ(Add(&mover, Settings(60.0f)), 0);
  ASSERT_EQ(Add(&stayer, Settings(60.0f)), 1);
  RealtimeTaskDispatcher* first = DispatcherOf(0);
  clock.Step(manager, 2);
  ASSERT_TRUE(manager.SetServiceSettings(0, Settings(60.0f, 0x08)));
  clock.Step(manager, 1);
  RealtimeTaskDispatcher* second = DispatcherOf(0);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetWorkgroup(), 0x08);
  EXPECT_EQ(DispatcherOf(1), first);
  const int32_t before = mover.runs;
  clock.Step(manager, 5);
  EXPECT_EQ(mover.runs, before + 5); // once a pass, not twice
  EXPECT_EQ(stayer.runs, 8);

  // A bigger stack than the dispatcher's moves it too.
  ASSERT_TRUE(manager.SetServiceSettings(1, Settings(60.0f, 0xFF, 3)));
  clock.Step(manager, 2);
  ASSERT_NE(DispatcherOf(1), first);
  EXPECT_EQ(DispatcherOf(1)->GetStackSizeId(), 3);
  EXPECT_EQ(manager.GetDispatcherCount(), 3u);
}

TEST_F(RealtimeServiceTest, AtTheThreadLimitATaskThatNoLongerFitsStaysAndRuns) {
  KSRealtimeServiceManagerImpl& manager = Make(u"1");
  CountingService service(u"stuck");
  ASSERT_EQ(Add(&service, Settings(60.0f)), 0);
  RealtimeTaskDispatcher* only = DispatcherOf(0);
  clock.Step(manager, 2);
  ASSERT_TRUE(manager.SetServiceSettings(0, Settings(60.0f, 0x02)));
  clock.Step(manager, 3);
  EXPECT_EQ(DispatcherOf(0), only);
  EXPECT_EQ(manager.GetDispatcherCount(), 1u);
  EXPECT_EQ(service.runs, 6);
}

TEST_F(RealtimeServiceTest, AFasterServiceRaisesItsDispatchersFrequency) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService slow(u"slow");
  CountingService fast(u"fast");
  ASSERT_EQ(Add(&slow, Settings(1.0f)), 0);
  ASSERT_EQ(Add(&fast, Settings(20.0f)), 1);
  RealtimeTaskDispatcher* dispatcher = DispatcherOf(0);
  EXPECT_EQ(dispatcher->GetFrequency(), 1.0f);
  clock.Step(manager, 2);
  EXPECT_EQ(dispatcher->GetFrequency(), 20.0f);
}

TEST_F(RealtimeServiceTest, AServiceThatOutgrowsASharedDispatcherMovesToANewOne) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService heavy(u"heavy", &clock);
  CountingService light(u"light");
  heavy.workTicks = 7 * Clock::kFrequency / 10; // longer than its own period
  heavy.workingRuns = 3;
  ASSERT_EQ(Add(&light, Settings(1.0f)), 0);
  ASSERT_EQ(Add(&heavy, Settings(10.0f)), 1);
  RealtimeTaskDispatcher* shared = DispatcherOf(0);
  ASSERT_EQ(DispatcherOf(1), shared);
  clock.Step(manager, 3);
  // The shared dispatcher measured itself as full and let the heavy service
  // go; the light one stays.
  EXPECT_GE(shared->GetLoad(), 1.0f);
  ASSERT_NE(DispatcherOf(1), shared);
  EXPECT_EQ(DispatcherOf(0), shared);
  EXPECT_EQ(manager.GetDispatcherCount(), 2u);
  const int32_t before = heavy.runs;
  clock.Step(manager, 12);
  EXPECT_EQ(heavy.runs, before + 2);
  // Once a whole quiet second has been measured the load is back down.
  clock.Step(manager, 120);
  EXPECT_LT(shared->GetLoad(), 0.01f);
}

TEST_F(RealtimeServiceTest, SteadyPassesAllocateNothing) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService services[] = {CountingService(u"s0"), CountingService(u"s1"), CountingService(u"s2")};
  const float frequencies[] = {60.0f, 10.0f, 1.0f};
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(Add(&services[i], Settings(frequencies[i])), i);
  clock.Step(manager, 3);
  const size_t allocations = allocator.allocations;
  clock.Step(manager, 120);
  EXPECT_EQ(allocator.allocations, allocations);
  EXPECT_EQ(services[0].runs, 124);
  EXPECT_EQ(services[2].runs, 3);
}

TEST_F(RealtimeServiceTest, DestroyingTheManagerStopsEveryDispatcher) {
  KSRealtimeServiceManagerImpl& manager = Make();
  CountingService a(u"a");
  CountingService b(u"b");
  ASSERT_EQ(Add(&a, Settings(60.0f, 0x01, 1, true)), 0);
  ASSERT_EQ(Add(&b, Settings(60.0f, 0x02, 1, true)), 1);
  clock.Step(manager, 2);
  // Sleeping dispatchers are woken by the stop; the clock does not move.
  Destroy();
  EXPECT_EQ(KSRealtimeServiceManagerImpl::GetStaticInstance(), nullptr);
  const int32_t runs = a.runs + b.runs;
  clock.Advance(Clock::kFrequency);
  EXPECT_EQ(a.runs + b.runs, runs);
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

TEST(RealtimeServiceSystemClockTest, ADispatcherOnTheRealClockRunsAndStops) {
  TestAllocator allocator;
  CountingService service(u"real");
  {
    KSRealtimeServiceManagerImpl manager(&allocator, nullptr);
    ASSERT_EQ(manager.RegisterService(&service, Settings(1000.0f)), 0);
    EXPECT_TRUE(service.WaitForRuns(3));
  }
  const int32_t runs = service.runs;
  EXPECT_GE(runs, 3);
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

TEST_F(RealtimeServiceTest, MisuseStops) {
  KSRealtimeServiceManagerImpl& manager = Make();
  EXPECT_EQ(PanicMessageOf([&] { manager.ReassignTask(nullptr); }), "given task is null.");
  KSSYD::RealtimeTask task(&allocator);
  task.SetName(u"once");
  EXPECT_EQ(PanicMessageOf([&] { task.SetName(u"twice"); }), "Task cannot be renamed.");
  EXPECT_TRUE(task.HasName(u"once"));
  EXPECT_EQ(PanicMessageOf([&] { RealtimeTaskDispatcher bad(&allocator, Settings(1.0f), 0x40, &clock, &manager); }),
            "Logical error. Selected workgroup is");
  CountingService hugeStack(u"huge");
  EXPECT_EQ(PanicMessageOf([&] { manager.RegisterService(&hugeStack, Settings(1.0f, 0xFF, 7)); }),
            "Logical error. Given stacksize identifier is unknown.");
}

} // namespace
