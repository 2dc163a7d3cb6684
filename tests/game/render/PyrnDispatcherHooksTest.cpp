// Tests of the game's frame-pacing entity inside a running graphics system:
// the render thread's dispatcher asks the entity's policy the frame hooks in
// its fixed order, whichever way the policy answers, and the default policy
// paces whole frames. Runs threads (the render thread and its workers) on
// the virtual clock; run under the thread sanitizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/dispatch/HGCommandDispatcher.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGSystemConfig.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/kernel/allocator/KSNew.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "game/render/PyrnFlipper.h"
#include "game/sys/PcOptionData.h"
#include "platform/os/time/Clock.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace pyrn_dispatcher_hooks_test {

namespace {

namespace os = platform::os;
using namespace NS_PYRN;

int g_window;

// What a policy answers; the dispatcher's questions are noted in order.
struct Answers {
  uint32_t plan = 0xFFFFFFFFu; // keep the plan
  bool mayDraw = true;
  int32_t interval = 0;
  bool noWait = true;
  uint32_t aheadOfCounter = 0; // TargetVblank: the counter plus this
  bool shouldPresent = true;
};

class NotingFlipper : public PyrnFlipper {
public:
  NotingFlipper(const Answers* answers, std::vector<std::string>* log) : answers_(answers), log_(log) {}
  void OnFrameStats(const KSHG::HGCommandReplayStats*) override { log_->push_back("OnFrameStats"); }
  uint32_t SelectPlan(uint32_t plan) override {
    log_->push_back("SelectPlan");
    return answers_->plan == 0xFFFFFFFFu ? plan : answers_->plan;
  }
  bool MayDraw() override {
    log_->push_back("MayDraw");
    return answers_->mayDraw;
  }
  int32_t PresentInterval() override {
    log_->push_back("PresentInterval");
    return answers_->interval;
  }
  bool PresentParams(KSHG::HGPresentParameters*) override {
    log_->push_back("PresentParams");
    return false;
  }
  bool NoWait() override {
    log_->push_back("NoWait");
    return answers_->noWait;
  }
  uint32_t TargetVblank(uint32_t counter) override {
    log_->push_back("TargetVblank");
    return counter + answers_->aheadOfCounter;
  }
  bool ShouldPresent() override {
    log_->push_back("ShouldPresent");
    return answers_->shouldPresent;
  }
  void OnFrameEnd(const KSHG::HGFrameEndRecord*) override { log_->push_back("OnFrameEnd"); }

private:
  const Answers* answers_;
  std::vector<std::string>* log_;
};

class DispatcherHooksTest : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    os::ClockConfig clock;
    clock.mode = os::ClockMode::Virtual;
    ASSERT_TRUE(os::SetClockConfig(clock));
    GetPcOptionData()->LoadDefaults();
    previousModel_ = KSGetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext());
    config.allocator = heap.Get();
    config.graphicsObjectAllocator = &allocators.objects;
    config.secondGraphicsObjectAllocator = &model;
    config.entityCount = 64;
    config.commandBufferSize = 64u << 10;
    // A paced swap chain on a 60 Hz display, as the game's configuration
    // makes it.
    config.display.width = 16;
    config.display.height = 8;
    config.display.colorSurfaceKind = 6;
    config.display.window = &g_window;
    config.display.paced = 1;
    config.display.presentIntervalMode = 1;
    config.display.refreshRate = 60;
    config.display.secondPresentFlag = 1;
    holder = config.CreateSystem();
    system = holder->GetSystem();
    pacing = CreatePyrnCommandDispatcherCustomEntity(system);
    plan = KSHG::CreateDrawPlanEntity(system);
    system->Submit(0);
    system->GetDispatcher()->Sync();
  }
  void TearDown() override {
    KSHG::RecordRelease(system->GetCommandBuffer(), plan);
    KSHG::RecordRelease(system->GetCommandBuffer(), pacing);
    KSDeleteObject(holder);
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "entities or policies left alive";
    EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u);
    KSSetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext(), previousModel_);
    GetPcOptionData()->LoadDefaults();
    EXPECT_TRUE(os::SetClockConfig(os::ClockConfig()));
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
  }

  // Read between frames only, while the render thread waits for a message.
  PyrnCommandDispatcherCustomEntity* Pacing() {
    return KSHG::HGFindEntity<PyrnCommandDispatcherCustomEntity>(system, pacing);
  }
  // One submitted frame, executed before this returns.
  void Frame(uint32_t root) {
    system->Submit(root);
    system->GetDispatcher()->Sync();
  }

  device_test::ScopedGraphicsAllocators allocators;
  TestAllocator model{7104};
  graphics_test::TestHeap heap;
  KSHG::HGSystemConfig config;
  KSHG::HGSystemHolder* holder = nullptr;
  KSHG::HGSystem* system = nullptr;
  uint32_t pacing = 0;
  uint32_t plan = 0;
  // A policy made by a test keeps answering the teardown's frames, so what
  // it reads and writes lives as long as the system.
  Answers answers;
  std::vector<std::string> log;

private:
  KSKR::KSAllocator* previousModel_ = nullptr;
};

TEST_F(DispatcherHooksTest, TheDispatcherAsksThePolicyInTheFramesOrder) {
  PyrnCommandDispatcherCustomEntity* entity = Pacing();
  ASSERT_NE(entity, nullptr);
  ASSERT_TRUE(entity->IsInstalled()) << "mode 4 keeps the entity installed";
  ASSERT_EQ(system->GetCommandDispatcherCustomEntity(), entity);
  entity->AdoptFlipper(KSNewObject<NotingFlipper>(system->GetAllocator(), &answers, &log));

  struct Case {
    const char* name;
    Answers answers;
    std::vector<std::string> calls;
    uint32_t presents;
  };
  const Case cases[] = {
      {"a paced present asks no wait questions",
       {.interval = 2},
       {"OnFrameStats", "SelectPlan", "MayDraw", "PresentInterval", "PresentParams", "OnFrameEnd"},
       1},
      {"a waited present asks for the target, then whether to present",
       {.noWait = false, .aheadOfCounter = 2},
       {"OnFrameStats", "SelectPlan", "MayDraw", "PresentInterval", "PresentParams", "NoWait", "TargetVblank",
        "ShouldPresent", "OnFrameEnd"},
       1},
      {"no wait: straight to whether to present",
       {},
       {"OnFrameStats", "SelectPlan", "MayDraw", "PresentInterval", "PresentParams", "NoWait", "ShouldPresent",
        "OnFrameEnd"},
       1},
      {"a present left out",
       {.shouldPresent = false},
       {"OnFrameStats", "SelectPlan", "MayDraw", "PresentInterval", "PresentParams", "NoWait", "ShouldPresent",
        "OnFrameEnd"},
       0},
      {"an undrawn frame is still asked the present questions",
       {.mayDraw = false},
       {"OnFrameStats", "SelectPlan", "MayDraw", "PresentInterval", "PresentParams", "NoWait", "ShouldPresent",
        "OnFrameEnd"},
       1},
      {"plan 0 chosen: straight to the frame's end", {.plan = 0}, {"OnFrameStats", "SelectPlan", "OnFrameEnd"}, 0},
  };
  KSGR::KSDrawDevice* device = system->GetDrawDevice();
  for (const Case& c : cases) {
    answers = c.answers;
    log.clear();
    const uint32_t presents = device->GetPresentCount();
    Frame(plan);
    EXPECT_EQ(log, c.calls) << c.name;
    EXPECT_EQ(device->GetPresentCount() - presents, c.presents) << c.name;
  }

  // A root plan of 0 from the main thread: the same as the policy choosing it.
  answers = {};
  log.clear();
  Frame(0);
  EXPECT_EQ(log, (std::vector<std::string>{"OnFrameStats", "SelectPlan", "OnFrameEnd"}));
}

TEST_F(DispatcherHooksTest, TheWaitedPresentWaitsForThePolicysTarget) {
  answers = {.noWait = false, .aheadOfCounter = 3};
  Pacing()->AdoptFlipper(KSNewObject<NotingFlipper>(system->GetAllocator(), &answers, &log));
  KSGR::KSDrawDevice* device = system->GetDrawDevice();
  Frame(plan); // starts the limiter's clock
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t before = device->GetVerticalBlankCount();
    Frame(plan);
    EXPECT_GE(device->GetVerticalBlankCount() - before, 3) << "frame " << i;
  }
}

TEST_F(DispatcherHooksTest, TheDefaultPolicyPresentsEveryFrameOnTheSixtyHertzBlank) {
  ASSERT_EQ(Pacing()->GetFrameRateMode(), kPyrnDefaultFrameRateMode);
  KSGR::KSDrawDevice* device = system->GetDrawDevice();
  Frame(plan); // starts the limiter's clock
  const uint32_t presents = device->GetPresentCount();
  const int64_t start = os::PerformanceCounter();
  for (int32_t i = 0; i < 60; ++i)
    Frame(plan);
  EXPECT_EQ(device->GetPresentCount() - presents, 60u);
  EXPECT_GE(device->GetVerticalBlankCount(), 59);
  EXPECT_NEAR(static_cast<double>(os::PerformanceCounter() - start), static_cast<double>(os::PerformanceFrequency()),
              static_cast<double>(os::PerformanceFrequency()) / 60.0)
      << "a second of virtual time, give or take a blank";
}

} // namespace

} // namespace pyrn_dispatcher_hooks_test
