// Tests of the frame-pacing entity and its policies: the mode command, the
// installation and the limiter per display mode, the forwarding of the frame
// hooks, the late-flag and MH1 policies, and whole frames on the virtual
// clock driven as the render thread's frame drives the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "game/render/PyrnFlipper.h"
#include "game/sys/PcOptionData.h"
#include "platform/os/time/Clock.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace PyrnFramePacingTest_test {
namespace {

namespace os = platform::os;
using namespace NS_PYRN;
using KSHG::HGFrameEndRecord;

int g_window;

struct Frame {
  bool drawn = false;
  bool presented = false;
  int32_t result = 0;
};

class FramePacingTest : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    os::ClockConfig clock;
    clock.mode = os::ClockMode::Virtual;
    ASSERT_TRUE(os::SetClockConfig(clock));
    GetPcOptionData()->LoadDefaults();
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    ASSERT_TRUE(device->Setup(nullptr));
    KSGR::KSDrawDeviceParams params = device_test::ZeroParams();
    params.width = 16;
    params.height = 8;
    params.colorSurfaceKind = 6;
    params.window = &g_window;
    params.paced = 1;
    params.presentIntervalMode = 1;
    params.refreshRate = 60;
    params.secondPresentFlag = 1; // the display configuration's vertical sync
    ASSERT_TRUE(device->Initialize(params));
    system.emplace(heap.Get(), 64, 64u << 10);
    system->SetDrawDevice(device);
  }

  void TearDown() override {
    system.reset();
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "entities or policies left alive";
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
    GetPcOptionData()->LoadDefaults();
    EXPECT_TRUE(os::SetClockConfig(os::ClockConfig()));
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u);
    EXPECT_EQ(allocators.objects.liveBlocks, 0u);
  }

  KSHG::HGSystem& System() { return *system; }
  KSGR::KSPresentSystem* Limiter() { return KSGR::KSPresentSystem::Get(); }

  // Creates the entity as the graphics manager does and replays it.
  PyrnCommandDispatcherCustomEntity* CreateEntity() {
    handle = CreatePyrnCommandDispatcherCustomEntity(&System());
    System().SubmitFrame();
    return KSHG::HGFindEntity<PyrnCommandDispatcherCustomEntity>(&System(), handle);
  }
  void SendMode(int32_t mode) {
    RecordFrameRateMode(System().GetCommandBuffer(), handle, mode);
    System().SubmitFrame();
  }
  void SetDisplay(int32_t windowMode, int32_t refresh) {
    GetPcOptionData()->SetPcOption(kPcOptionWindowMode, windowMode);
    GetPcOptionData()->SetPcOption(kPcOptionRefreshRate, refresh);
  }

  // One frame from the replay's end on, in the order the dispatcher asks the
  // installed entity (none: its own defaults).
  Frame RunFrame(uint32_t plan = 1) {
    KSHG::HGCommandDispatcherCustomEntity* hooks = System().GetCommandDispatcherCustomEntity();
    const auto replay = static_cast<uint64_t>(os::PerformanceCounter());
    Frame frame;
    if (hooks) {
      const KSHG::HGCommandReplayStats stats = {replay, replay, 0, 0};
      hooks->OnFrameStats(&stats);
      plan = hooks->SelectPlan(plan);
    }
    if (plan != 0) {
      frame.drawn = !hooks || hooks->MayDraw();
      const int32_t interval = hooks ? hooks->PresentInterval() : 0;
      KSHG::HGPresentParameters parameters;
      std::memset(&parameters, 0, sizeof parameters);
      const void* block = hooks && hooks->PresentParams(&parameters) ? &parameters : nullptr;
      if (interval != 0) {
        frame.result = device->PresentPaced(interval, nullptr, block);
      } else {
        if (!hooks || hooks->NoWait()) {
          device->WaitForVerticalBlank();
        } else {
          const uint32_t target = hooks->TargetVblank(static_cast<uint32_t>(device->GetVerticalBlankCount()));
          if (static_cast<int32_t>(target - static_cast<uint32_t>(device->GetVerticalBlankCount())) > 0)
            Limiter()->WaitUntilVerticalBlank(static_cast<int32_t>(target));
        }
        if (hooks && !hooks->ShouldPresent()) return frame;
        device->PresentPaced(0, nullptr, block);
      }
      frame.presented = true;
    }
    if (hooks) {
      const HGFrameEndRecord record = {replay,
                                       replay,
                                       static_cast<uint64_t>(os::PerformanceCounter()),
                                       static_cast<uint32_t>(device->GetVerticalBlankCount()),
                                       device->GetPresentCount(),
                                       frame.result};
      hooks->OnFrameEnd(&record);
    }
    return frame;
  }

  device_test::ScopedGraphicsAllocators allocators;
  graphics_test::TestHeap heap;
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  std::optional<KSHG::HGSystem> system;
  uint32_t handle = 0;
};

enum class Policy { LateFlag30, MH1, NoSkip30, NoSkip60, LateFlag60, LateFlag140 };

bool IsPolicy(PyrnFlipper* flipper, Policy policy) {
  switch (policy) {
  case Policy::LateFlag30:
    return dynamic_cast<PyrnFlipper_30FPS*>(flipper) != nullptr;
  case Policy::MH1:
    return dynamic_cast<PyrnFlipper_30FPS_MH1*>(flipper) != nullptr;
  case Policy::NoSkip30:
    return dynamic_cast<PyrnFlipper_30FPS_NoSkip*>(flipper) != nullptr;
  case Policy::NoSkip60:
    return dynamic_cast<PyrnFlipper_60FPS_NoSkip*>(flipper) != nullptr;
  case Policy::LateFlag60:
    return dynamic_cast<PyrnFlipper_60FPS*>(flipper) != nullptr;
  case Policy::LateFlag140:
    return dynamic_cast<PyrnFlipper_140FPS*>(flipper) != nullptr;
  }
  return false;
}

TEST_F(FramePacingTest, CreationInstallsModeFourAtSixty) {
  Limiter()->SetRefreshRate(75, false);
  Limiter()->ClearPresentOption();
  PyrnCommandDispatcherCustomEntity* entity = CreateEntity();
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetFrameRateMode(), 4);
  EXPECT_TRUE(entity->IsInstalled());
  EXPECT_EQ(entity->GetReferenceCount(), 2) << "the handle's and the system's";
  EXPECT_EQ(Limiter()->GetRefreshRate(), 60u);
  EXPECT_TRUE(Limiter()->GetPresentOption());
  EXPECT_TRUE(IsPolicy(entity->GetFlipper(), Policy::LateFlag60));
  EXPECT_STREQ(entity->GetRuntimeClass()->GetName(), "PyrnCommandDispatcherCustomEntity");
  EXPECT_TRUE(entity->GetRuntimeClass()->IsDerivedFrom(
      KSRF::KSRuntimeClassImpl<KSHG::HGCommandDispatcherCustomEntity>::GetInstance()));
  PyrnCommandDispatcherCustomEntitySeed seed;
  EXPECT_STREQ(seed.GetRuntimeClass()->GetName(), "PyrnCommandDispatcherCustomEntitySeed");
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

struct ModeRow {
  int32_t mode;
  int32_t display; // the PC option's window mode
  bool installed;
  uint32_t rate;     // the limiter's after the change
  bool presentCount; // the limiter's present count survives (no restart)
  bool vsync;
  Policy policy;
};

// Before each change the limiter runs at 75 with its vertical sync off and
// one present counted, so an untouched limiter shows.
constexpr ModeRow kModeRows[] = {
    {0, 0, true, 30, false, false, Policy::LateFlag30},   {1, 0, true, 60, false, true, Policy::MH1},
    {2, 0, false, 50, false, false, Policy::NoSkip30},    {3, 0, false, 50, false, false, Policy::NoSkip60},
    {5, 0, true, 140, false, false, Policy::LateFlag140}, {-1, 0, false, 50, false, false, Policy::LateFlag30},
    {7, 0, false, 50, false, false, Policy::LateFlag30},  {0x7FFFFFFF, 0, false, 50, false, false, Policy::LateFlag30},
    {0, 1, true, 75, true, false, Policy::LateFlag30},    {1, 1, true, 75, true, false, Policy::MH1},
    {2, 2, false, 75, true, false, Policy::NoSkip30},     {3, 1, false, 75, true, false, Policy::NoSkip60},
    {5, 2, true, 75, true, false, Policy::LateFlag140},   {7, 1, false, 75, true, false, Policy::LateFlag30},
    {1, 3, true, 75, true, false, Policy::MH1}, // window mode 3 is not full screen
};

TEST_F(FramePacingTest, ModeSetsInstallationLimiterAndPolicy) {
  for (const ModeRow& row : kModeRows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + " display " + std::to_string(row.display));
    SetDisplay(0, 60);
    const size_t systemBlocks = heap.LiveBlocks();
    PyrnCommandDispatcherCustomEntity* entity = CreateEntity();
    ASSERT_NE(entity, nullptr);
    SetDisplay(row.display, 50);
    Limiter()->SetRefreshRate(75, false);
    Limiter()->ClearPresentOption();
    device->PresentPaced(1, nullptr, nullptr);
    ASSERT_EQ(Limiter()->GetPresentCount(), 1u);

    SendMode(row.mode);
    EXPECT_EQ(entity->GetFrameRateMode(), row.mode);
    EXPECT_EQ(entity->IsInstalled(), row.installed);
    EXPECT_EQ(entity->GetReferenceCount(), row.installed ? 2 : 1);
    EXPECT_EQ(Limiter()->GetRefreshRate(), row.rate);
    EXPECT_EQ(Limiter()->GetPresentCount(), row.presentCount ? 1u : 0u);
    EXPECT_EQ(Limiter()->GetPresentOption(), row.vsync);
    EXPECT_TRUE(IsPolicy(entity->GetFlipper(), row.policy));
    KSHG::RecordRelease(System().GetCommandBuffer(), handle);
    if (row.installed) System().SetCommandDispatcherCustomEntity(nullptr);
    System().SubmitFrame();
    EXPECT_EQ(heap.LiveBlocks(), systemBlocks) << "the last release destroys the entity and its policy";
  }
}

TEST_F(FramePacingTest, SameModeAgainChangesNothingAndFourReinstalls) {
  PyrnCommandDispatcherCustomEntity* entity = CreateEntity();
  SendMode(5);
  PyrnFlipper* policy = entity->GetFlipper();
  device->PresentPaced(1, nullptr, nullptr);
  ASSERT_EQ(Limiter()->GetPresentCount(), 1u);
  SendMode(5);
  EXPECT_EQ(entity->GetFlipper(), policy);
  EXPECT_EQ(Limiter()->GetPresentCount(), 1u) << "no limiter restart";

  SendMode(3);
  EXPECT_FALSE(entity->IsInstalled());
  EXPECT_EQ(entity->GetReferenceCount(), 1);
  device->PresentPaced(1, nullptr, nullptr);
  SendMode(4);
  EXPECT_TRUE(entity->IsInstalled());
  EXPECT_EQ(Limiter()->GetRefreshRate(), 60u);
  EXPECT_EQ(Limiter()->GetPresentCount(), 0u);
  EXPECT_EQ(Limiter()->GetClockBase(), 0) << "the virtual vertical blank restarts";
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

TEST_F(FramePacingTest, OtherCustomKindsAndShortPayloadsAreNotTakenAsModes) {
  PyrnCommandDispatcherCustomEntity* entity = CreateEntity();
  KSHG::HGCommandBuffer& buffer = System().GetCommandBuffer();
  buffer.BeginCommand(0x8002, handle);
  buffer.Write(int32_t{0}, 4);
  buffer.EndCommand();
  buffer.BeginCommand(kPyrnCommandFrameRateMode, handle); // no payload
  buffer.EndCommand();
  System().SubmitFrame();
  EXPECT_EQ(entity->GetFrameRateMode(), 4);
  KSHG::HGCommandBuffer reader;
  EXPECT_FALSE(entity->ExecuteCustomCommand(0x8002, reader));
  KSHG::RecordRelease(buffer, handle);
}

// Notes each hook it is asked and answers unlike the base.
class LogFlipper : public PyrnFlipper {
public:
  explicit LogFlipper(std::vector<std::string>* log) : log_(log) {}
  void OnFrameStats(const KSHG::HGCommandReplayStats* stats) override {
    log_->push_back("OnFrameStats " + std::to_string(stats->createdEntities));
  }
  uint32_t SelectPlan(uint32_t plan) override {
    log_->push_back("SelectPlan");
    return plan + 1;
  }
  bool MayDraw() override {
    log_->push_back("MayDraw");
    return false;
  }
  int32_t PresentInterval() override {
    log_->push_back("PresentInterval");
    return 3;
  }
  bool NoWait() override {
    log_->push_back("NoWait");
    return false;
  }
  uint32_t TargetVblank(uint32_t counter) override {
    log_->push_back("TargetVblank");
    return counter + 7;
  }
  bool ShouldPresent() override {
    log_->push_back("ShouldPresent");
    return false;
  }
  bool PresentParams(KSHG::HGPresentParameters* parameters) override {
    log_->push_back("PresentParams");
    parameters->bytes[0] = 9;
    return true;
  }
  void OnFrameEnd(const HGFrameEndRecord* record) override {
    log_->push_back("OnFrameEnd " + std::to_string(record->presentResult));
  }

private:
  std::vector<std::string>* log_;
};

TEST_F(FramePacingTest, HooksGoToThePolicyOrGetTheBaseAnswers) {
  PyrnCommandDispatcherCustomEntity* entity = CreateEntity();
  std::vector<std::string> log;
  entity->AdoptFlipper(KSNewObject<LogFlipper>(System().GetAllocator(), &log));
  const KSHG::HGCommandReplayStats stats = {1, 2, 5, 6};
  const HGFrameEndRecord record = {1, 2, 3, 4, 5, 2};
  KSHG::HGPresentParameters parameters = {};
  entity->OnFrameStats(&stats);
  EXPECT_EQ(entity->SelectPlan(10), 11u);
  EXPECT_FALSE(entity->MayDraw());
  EXPECT_EQ(entity->PresentInterval(), 3);
  EXPECT_FALSE(entity->NoWait());
  EXPECT_EQ(entity->TargetVblank(100), 107u);
  EXPECT_FALSE(entity->ShouldPresent());
  EXPECT_TRUE(entity->PresentParams(&parameters));
  EXPECT_EQ(parameters.bytes[0], 9);
  entity->OnFrameEnd(&record);
  EXPECT_EQ(log, (std::vector<std::string>{"OnFrameStats 5", "SelectPlan", "MayDraw", "PresentInterval", "NoWait",
                                           "TargetVblank", "ShouldPresent", "PresentParams", "OnFrameEnd 2"}));

  entity->AdoptFlipper(nullptr);
  EXPECT_EQ(entity->SelectPlan(10), 10u);
  EXPECT_TRUE(entity->MayDraw());
  EXPECT_EQ(entity->PresentInterval(), 0);
  EXPECT_TRUE(entity->NoWait());
  EXPECT_EQ(entity->TargetVblank(100), 100u);
  EXPECT_TRUE(entity->ShouldPresent());
  EXPECT_FALSE(entity->PresentParams(&parameters));
  entity->OnFrameEnd(&record);
  EXPECT_EQ(log.size(), 9u);
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

TEST_F(FramePacingTest, LateFlagPoliciesLeaveOutOneFrameAfterAMissedSlot) {
  for (const int32_t mode : {0, 4, 5}) {
    for (const int32_t result : {1, 2}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " result " + std::to_string(result));
      PyrnFlipper* flipper = CreatePyrnFlipper(mode, System().GetAllocator(), Limiter());
      EXPECT_EQ(flipper->PresentInterval(), 1);
      EXPECT_TRUE(flipper->NoWait());
      HGFrameEndRecord record = {};
      flipper->OnFrameEnd(&record);
      EXPECT_TRUE(flipper->MayDraw()) << "a frame on time keeps drawing";
      record.presentResult = result;
      flipper->OnFrameEnd(&record);
      EXPECT_FALSE(flipper->MayDraw());
      flipper->OnFrameEnd(&record); // the undrawn frame misses its slot too
      EXPECT_TRUE(flipper->MayDraw()) << "never two undrawn frames in a row";
      KSDeleteObject(flipper);
    }
  }
}

TEST_F(FramePacingTest, AfterResultTwoTheNextFrameIsPresentedUndrawnAndTheOneAfterDrawn) {
  CreateEntity();
  RunFrame(); // starts the limiter's clock
  ASSERT_TRUE(RunFrame().drawn);
  // Two and a half blanks of work make the next present miss its slot.
  os::AdvanceClock(os::PerformanceFrequency() * 5 / 120);
  const Frame missed = RunFrame();
  ASSERT_EQ(missed.result, 2);
  const Frame after = RunFrame();
  EXPECT_TRUE(after.presented);
  EXPECT_FALSE(after.drawn);
  EXPECT_TRUE(RunFrame().drawn);
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

// MH1 on records made by hand: frame ends at chosen counter values.
class MH1Test : public FramePacingTest {
protected:
  void SetUp() override {
    FramePacingTest::SetUp();
    flipper = KSNewObject<PyrnFlipper_30FPS_MH1>(System().GetAllocator(), Limiter());
    now = os::PerformanceCounter();
    frame = os::PerformanceFrequency() / 60;
  }
  void TearDown() override {
    KSDeleteObject(flipper);
    FramePacingTest::TearDown();
  }
  // The smallest tick count that is the given hundredths of a 60 Hz frame.
  int64_t Ticks(int64_t hundredths) const { return (hundredths * frame + 99) / 100; }
  // One frame: asks whether to draw, then ends `elapsed` ticks after the
  // last end with the counter at its target plus `drift`.
  bool Feed(int64_t elapsed, int32_t drift = 0) {
    const bool drawn = flipper->MayDraw();
    now += elapsed;
    const HGFrameEndRecord record = {0, 0, static_cast<uint64_t>(now), flipper->GetHistory(0).target + drift, 0, 0};
    flipper->OnFrameEnd(&record);
    return drawn;
  }
  // From the empty history to frames on time, two blanks apart.
  void WarmUp() {
    for (int32_t i = 0; i < 6; ++i)
      Feed(2 * frame);
    ASSERT_EQ(flipper->GetHistory(0).late, 0);
    ASSERT_TRUE(Feed(2 * frame));
  }

  PyrnFlipper_30FPS_MH1* flipper = nullptr;
  int64_t now = 0;
  int64_t frame = 0;
};

TEST_F(MH1Test, LateAfterMoreThan218HundredthsOfAFrame) {
  WarmUp();
  Feed(Ticks(218));
  EXPECT_EQ(flipper->GetHistory(0).late, 0);
  Feed(Ticks(219));
  EXPECT_EQ(flipper->GetHistory(0).late, 1);
  EXPECT_FALSE(Feed(frame)) << "the frame after a late one is skipped";
}

TEST_F(MH1Test, AfterASkipTwoFramesOver420HundredthsStayLate) {
  // 421 rounds down to 420 and catches up; 422 stays late.
  for (const auto& [total, late] : {std::pair{421, 0}, std::pair{422, 1}}) {
    SCOPED_TRACE(total);
    WarmUp();
    Feed(Ticks(219));
    ASSERT_EQ(flipper->GetHistory(0).late, 1);
    const int64_t lateEnd = now;
    // The skipped frame ends `total` hundredths after the frame before the late one.
    const int64_t sinceTwoBack = Ticks(total) - Ticks(219);
    const uint32_t counter = flipper->GetHistory(0).target + 3;
    ASSERT_FALSE(Feed(sinceTwoBack, 3));
    ASSERT_EQ(now, lateEnd + sinceTwoBack);
    EXPECT_EQ(flipper->GetHistory(1).skipped, 1);
    EXPECT_EQ(flipper->GetHistory(0).late, late);
    EXPECT_EQ(flipper->GetHistory(0).target, counter + 2) << "after a skip the target follows the counter";
    EXPECT_TRUE(Feed(2 * frame)) << "never two skips in a row";
  }
}

TEST_F(MH1Test, NeverTwoSkipsInARowWhenEveryFrameIsLate) {
  WarmUp();
  bool lastDrawn = true;
  int32_t skipped = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const bool drawn = Feed(10 * frame);
    EXPECT_TRUE(drawn || lastDrawn) << "frame " << i;
    skipped += drawn ? 0 : 1;
    lastDrawn = drawn;
  }
  EXPECT_EQ(skipped, 10);
}

TEST_F(MH1Test, TargetDriftOfSixIsReset) {
  struct Row {
    int32_t counterPastTarget; // the counter at the frame's end, from the target
    int32_t nextFromTarget;    // the next target, from the current one
  };
  // Without lateness the next target is the current + 2; a counter 4 past
  // the target leaves it 2 behind, 8 past leaves it 6 behind (reset to the
  // counter + 2); -3 leaves it 5 ahead, -4 leaves it 6 ahead (reset).
  const Row rows[] = {{4, 2}, {7, 2}, {8, 10}, {-3, 2}, {-4, -2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.counterPastTarget);
    WarmUp();
    const uint32_t target = flipper->GetHistory(0).target;
    Feed(2 * frame, row.counterPastTarget);
    EXPECT_EQ(flipper->GetHistory(0).target, target + static_cast<uint32_t>(row.nextFromTarget));
  }
}

TEST_F(MH1Test, TargetVblankWaitsOnlyForATargetAtMostFiveAhead) {
  WarmUp();
  const uint32_t target = flipper->GetHistory(0).target;
  EXPECT_EQ(flipper->TargetVblank(target), target);
  EXPECT_EQ(flipper->TargetVblank(target - 5), target);
  EXPECT_EQ(flipper->TargetVblank(target - 6), target - 6);
  EXPECT_EQ(flipper->TargetVblank(target + 1), target + 1) << "a counter past the target waits for nothing";
  EXPECT_FALSE(flipper->NoWait());
  EXPECT_EQ(flipper->PresentInterval(), 0);
  Limiter()->SetRefreshRate(0, false);
  EXPECT_EQ(flipper->TargetVblank(target - 2), target - 2) << "a standing counter is never waited for";
}

// Whole frames on the virtual clock.
using PacedFrameTest = FramePacingTest;

TEST_F(PacedFrameTest, ModeFourReachesBlank59After60PacedPresents) {
  CreateEntity();
  RunFrame(); // the plain present that starts the limiter's clock
  for (int32_t i = 0; i < 60; ++i)
    EXPECT_TRUE(RunFrame().presented);
  EXPECT_GE(device->GetVerticalBlankCount(), 59);
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

TEST_F(PacedFrameTest, ModesZeroAndFivePresentAtTheirRates) {
  for (const auto& [mode, rate] : {std::pair{0, 30}, std::pair{5, 140}}) {
    SCOPED_TRACE(mode);
    CreateEntity();
    SendMode(mode);
    RunFrame();
    RunFrame();
    const int64_t start = os::PerformanceCounter();
    const int32_t blank = device->GetVerticalBlankCount();
    for (int32_t i = 0; i < rate; ++i)
      ASSERT_TRUE(RunFrame().drawn);
    EXPECT_EQ(device->GetVerticalBlankCount() - blank, rate);
    const int64_t elapsed = os::PerformanceCounter() - start;
    EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(os::PerformanceFrequency()), 2.0)
        << "one second of presents";
    KSHG::RecordRelease(System().GetCommandBuffer(), handle);
    System().SetCommandDispatcherCustomEntity(nullptr);
    System().SubmitFrame();
  }
}

TEST_F(PacedFrameTest, ModeOneMovesTheCounterTwoPerFrame) {
  CreateEntity();
  SendMode(1);
  for (int32_t i = 0; i < 6; ++i)
    RunFrame();
  for (int32_t i = 0; i < 30; ++i) {
    const int32_t before = device->GetVerticalBlankCount();
    EXPECT_TRUE(RunFrame().drawn) << "frame " << i;
    EXPECT_EQ(device->GetVerticalBlankCount() - before, 2) << "frame " << i;
  }
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

TEST_F(PacedFrameTest, ModeOneAfterAStallDoesNotWaitAndCatchesUp) {
  CreateEntity();
  SendMode(1);
  for (int32_t i = 0; i < 8; ++i)
    RunFrame();
  // Ten blanks of stall leave the counter eight past the target.
  os::AdvanceClock(os::PerformanceFrequency() / 6);
  const int64_t stalled = os::PerformanceCounter();
  RunFrame();
  EXPECT_EQ(os::PerformanceCounter(), stalled) << "a target behind the counter is not waited for";
  for (int32_t i = 0; i < 4; ++i)
    RunFrame();
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t before = device->GetVerticalBlankCount();
    EXPECT_TRUE(RunFrame().drawn) << "frame " << i;
    EXPECT_EQ(device->GetVerticalBlankCount() - before, 2) << "frame " << i;
  }
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

TEST_F(PacedFrameTest, ModeThreeNeverWaits) {
  CreateEntity();
  SendMode(3);
  const int64_t start = os::PerformanceCounter();
  const uint32_t presents = device->GetPresentCount();
  for (int32_t i = 0; i < 100; ++i)
    EXPECT_TRUE(RunFrame().presented);
  EXPECT_EQ(os::PerformanceCounter(), start);
  EXPECT_EQ(device->GetPresentCount() - presents, 100u);
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

TEST_F(PacedFrameTest, RefreshRateZeroCountsNoBlankAndNeverWaits) {
  SetDisplay(0, 0);
  CreateEntity();
  const int64_t start = os::PerformanceCounter();
  for (const int32_t mode : {2, 1}) {
    SendMode(mode);
    // Mode 1 installs the entity again and sets the limiter to 60; put the
    // standing counter back as a zero rate from elsewhere would leave it.
    if (mode == 1) Limiter()->SetRefreshRate(0, false);
    for (int32_t i = 0; i < 10; ++i)
      EXPECT_TRUE(RunFrame().presented);
    EXPECT_EQ(device->GetVerticalBlankCount(), 0);
    EXPECT_EQ(os::PerformanceCounter(), start);
  }
  KSHG::RecordRelease(System().GetCommandBuffer(), handle);
}

} // namespace
} // namespace PyrnFramePacingTest_test
