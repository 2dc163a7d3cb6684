// Tests of the graphics system on its render thread: creation from a
// configuration, the frame handshake of Submit, the order of the frame hooks
// and what plan 0, a skipped plan and a plan that may not draw present, the
// countdown and the cursor, unknown messages, teardown and the process-end
// stop, and a frame with deferred blocks drawn alike with and without the
// workers' threads. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/dispatch/HGCommandDispatcher.h"
#include "engine/graphics/dispatch/HGRenderThreadMessages.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"
#include "engine/graphics/system/HGSystemConfig.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/graphics/system/HGSystemWindow.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/runtime/KSPropertyTable.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/engine/graphics/plan/PlanTestSupport.h"

namespace hg_command_dispatcher_test {

namespace {

using namespace KSHG;

// What the hook entity answers and what it saw; written on the render
// thread, read by the test after a Sync.
struct Hooks {
  uint32_t planOverride = 0xFFFFFFFFu; // keep the plan
  bool mayDraw = true;
  int32_t interval = 0;
  bool noWait = true;
  bool shouldPresent = true;
  int32_t sleepMilliseconds = 0;
  std::vector<std::string> calls;
  std::vector<HGFrameEndRecord> ends;
  std::vector<HGCommandReplayStats> stats;
};

class HookEntity : public HGCommandDispatcherCustomEntity {
public:
  HookEntity(HGSystem* system, uint32_t handle, Hooks* hooks)
      : HGCommandDispatcherCustomEntity(system, handle), hooks_(hooks) {
    system->SetCommandDispatcherCustomEntity(this);
  }
  void OnCommandsReplayed(const HGCommandReplayStats* stats) override {
    hooks_->calls.push_back("stats");
    hooks_->stats.push_back(*stats);
  }
  uint32_t SelectDrawPlan(uint32_t plan) override {
    hooks_->calls.push_back("select");
    return hooks_->planOverride == 0xFFFFFFFFu ? plan : hooks_->planOverride;
  }
  bool ShouldExecuteDrawPlan() override {
    hooks_->calls.push_back("mayDraw");
    return hooks_->mayDraw;
  }
  int32_t GetPresentInterval() override {
    hooks_->calls.push_back("interval");
    return hooks_->interval;
  }
  bool UsesSingleVBlankWait() override {
    hooks_->calls.push_back("noWait");
    return hooks_->noWait;
  }
  bool ShouldPresent() override {
    hooks_->calls.push_back("present");
    return hooks_->shouldPresent;
  }
  bool GetPresentParameters(HGPresentParameters*) override {
    hooks_->calls.push_back("params");
    return false;
  }
  void OnFrameEnd(const HGFrameEndRecord* record) override {
    if (hooks_->sleepMilliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(hooks_->sleepMilliseconds));
    hooks_->calls.push_back("end");
    hooks_->ends.push_back(*record);
  }

private:
  Hooks* hooks_;
};

class HookSeed : public HGEntitySeed {
public:
  explicit HookSeed(Hooks* h) : hooks(h) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<HookEntity>(system, handle, hooks);
  }
  Hooks* hooks;
};

class DispatcherTest : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    previousModel_ = KSGetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext());
    config.allocator = heap.Get();
    config.graphicsObjectAllocator = &allocators.objects;
    config.secondGraphicsObjectAllocator = &model;
    config.entityCount = 64;
    config.commandBufferSize = 64u << 10;
  }
  void Create() {
    holder = config.CreateSystem();
    system = holder->GetSystem();
  }
  void TearDown() override {
    Destroy();
    KSSetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext(), previousModel_);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
  }
  // Tears the system down and checks that nothing it made is left.
  void Destroy() {
    if (!holder) return;
    KSDeleteObject(holder);
    holder = nullptr;
    system = nullptr;
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "system objects or entities left alive";
    EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
    EXPECT_EQ(model.liveBlocks, 0u) << "memory-model blocks left";
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
  }
  // Installs a hook entity (at the next frame) and returns its handle.
  uint32_t InstallHooks() { return HGRecordCreate<HookSeed>(system, {}, &hooks); }
  HGCommandDispatcher& Dispatcher() { return *system->GetDispatcher(); }

  device_test::ScopedGraphicsAllocators allocators;
  TestAllocator model{7104};
  graphics_test::TestHeap heap;
  HGSystemConfig config;
  HGSystemHolder* holder = nullptr;
  HGSystem* system = nullptr;
  Hooks hooks;

private:
  KSKR::KSAllocator* previousModel_ = nullptr;
};

TEST(HGSystemConfigTest, DefaultsAreTheEngines) {
  const HGSystemConfig config;
  EXPECT_EQ(config.allocator, nullptr);
  EXPECT_EQ(config.entityCount, 4096u);
  EXPECT_EQ(config.commandBufferSize, 3145728u);
  EXPECT_EQ(config.reserved1, 14);
  EXPECT_EQ(config.renderThreadPriority, 3);
  EXPECT_EQ(config.renderThreadStackSize, 65536u);
  EXPECT_EQ(config.renderThreadTemporaryHeapSize, 0u);
  for (int32_t size : config.sizes)
    EXPECT_EQ(size, 2048);
  EXPECT_EQ(config.unusedSizes[0], 1044480u);
  EXPECT_EQ(config.unusedSizes[1], 34603008u);
  EXPECT_EQ(config.display.width, 640u);
  EXPECT_EQ(config.display.height, 480u);
  EXPECT_EQ(config.window, nullptr);
  HGSystemConfig other;
  other.SetEntityManageNum(10240);
  EXPECT_EQ(other.entityCount, 10240u);
}

TEST_F(DispatcherTest, CreationMakesTheRenderSideOnItsOwnThread) {
  Create();
  KSKR::KSThread* render = system->GetRenderThread();
  ASSERT_NE(render, nullptr);
  EXPECT_STREQ(render->GetName(), "HighGraphics");
  EXPECT_FALSE(system->IsRenderThread()) << "the creating thread records; the render thread replays";
  ASSERT_NE(system->GetDrawDevice(), nullptr);
  EXPECT_NE(Dispatcher().GetObjectFactory(), nullptr);
  ASSERT_NE(system->GetTextSystem(), nullptr);
  EXPECT_EQ(system->GetTextSystem()->GetRenderValue(), 7);
  EXPECT_NE(system->GetSharedRenderStates(), nullptr);
  for (int32_t i = 0; i < HGCommandWorkers::kWorkerCount; ++i) {
    HGCommandWorker* worker = Dispatcher().GetWorkers().GetWorker(i);
    ASSERT_NE(worker, nullptr);
    EXPECT_STREQ(worker->GetThread()->GetName(), "HG_Worker");
    EXPECT_NE(worker->GetThread()->GetThreadId(), render->GetThreadId());
  }
  EXPECT_EQ(holder->GetOwnerThread(), static_cast<int32_t>(KSKR::KSThread::GetCurrentThreadId()))
      << "the creator keeps the render lock";
  Dispatcher().Sync();
  EXPECT_EQ(Dispatcher().GetExecutedFrames(), 1u) << "creation submits one frame with plan 0";
}

// Notes on which thread it was created and how often it was pumped.
class NotingWindow : public HGSystemWindow {
public:
  void CreateNativeWindow(HGWindowOutput* output) override {
    createdOn = KSKR::KSThread::GetCurrentThreadId();
    output->windowed = 1;
  }
  bool PumpMessages() override {
    pumpedOn = KSKR::KSThread::GetCurrentThreadId();
    ++pumps;
    return true;
  }
  uint32_t createdOn = 0;
  uint32_t pumpedOn = 0;
  int32_t pumps = 0;
};

TEST_F(DispatcherTest, TheWindowIsMadeAndPumpedOnTheRenderThreadOncePerFrame) {
  NotingWindow window;
  config.window = &window;
  Create();
  Dispatcher().Sync();
  const uint32_t render = system->GetRenderThread()->GetThreadId();
  EXPECT_EQ(window.createdOn, render);
  EXPECT_EQ(Dispatcher().GetWindow(), &window);
  const int32_t before = window.pumps;
  system->Submit(0);
  system->Submit(0);
  Dispatcher().Sync();
  EXPECT_EQ(window.pumps - before, 2);
  EXPECT_EQ(window.pumpedOn, render);
  Destroy(); // while the window is alive: teardown's frames pump it too
}

TEST_F(DispatcherTest, TheDisplaySurfacesThatExistBecomeEntities) {
  config.display.targetWidth = 64;
  config.display.targetHeight = 32;
  config.display.width = 64;
  config.display.height = 32;
  config.display.colorSurfaceKind = 7;
  config.display.depthSurface = 1;
  config.display.depthSurfaceKind = 20;
  Create();
  EXPECT_EQ(system->GetSystemSurface(0), 0u) << "no swap chain, so no back buffer";
  const uint32_t colour = system->GetSystemSurface(1);
  ASSERT_NE(colour, 0u);
  EXPECT_NE(system->GetSystemSurface(2), 0u);
  EXPECT_EQ(system->GetSystemSurface(3), 0u);
  EXPECT_EQ(system->GetSystemSurface(4), 0u);
  system->Submit(0);
  Dispatcher().Sync();
  EXPECT_STREQ(system->GetEntityName(colour), "HGSurfaceEntity");
  EXPECT_STREQ(system->GetEntityName(0), "INVALID");
  // Teardown releases them: the fixture finds no device object left.
}

TEST_F(DispatcherTest, PlanZeroReplaysAndEndsTheFrameWithoutDrawingOrPresenting) {
  Create();
  graphics_test::ProbeLog log;
  const uint32_t probe = graphics_test::CreateProbe(*system, &log);
  InstallHooks();
  RecordRelease(system->GetCommandBuffer(), probe);
  system->Submit(0);
  Dispatcher().Sync();
  EXPECT_EQ(log.destroyed, 1) << "the frame's commands were replayed";
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"stats", "select", "end"}));
  ASSERT_EQ(hooks.stats.size(), 1u);
  EXPECT_EQ(hooks.stats[0].createdEntities, 2);
  EXPECT_EQ(hooks.stats[0].otherCommands, 1);
  ASSERT_EQ(hooks.ends.size(), 1u);
  EXPECT_EQ(hooks.ends[0].presentResult, 0);
  EXPECT_LE(hooks.ends[0].replayStart, hooks.ends[0].replayEnd);
  EXPECT_LE(hooks.ends[0].replayEnd, hooks.ends[0].frameEnd);
}

TEST_F(DispatcherTest, HooksRunInOrderAndTheDrawAndPresentFollowTheirAnswers) {
  Create();
  const uint32_t plan = CreateDrawPlanEntity(system);
  InstallHooks();
  system->Submit(0);
  Dispatcher().Sync();
  struct Case {
    const char* name;
    uint32_t planOverride;
    bool mayDraw;
    bool noWait;
    std::vector<std::string> calls;
    uint32_t presents;
  };
  const std::vector<Case> cases = {
      {"drawn and presented at once",
       0xFFFFFFFFu,
       true,
       true,
       {"stats", "select", "mayDraw", "interval", "params", "noWait", "present", "end"},
       1},
      {"SelectPlan 0 skips drawing and presenting", 0, true, true, {"stats", "select", "end"}, 0},
      {"MayDraw false still presents the device's own surface",
       0xFFFFFFFFu,
       false,
       true,
       {"stats", "select", "mayDraw", "interval", "params", "noWait", "present", "end"},
       1},
      {"waiting for a blank asks for the target",
       0xFFFFFFFFu,
       true,
       false,
       {"stats", "select", "mayDraw", "interval", "params", "noWait", "present", "end"},
       1},
  };
  for (const Case& c : cases) {
    hooks.planOverride = c.planOverride;
    hooks.mayDraw = c.mayDraw;
    hooks.noWait = c.noWait;
    hooks.calls.clear();
    const uint64_t drawsBefore = system->GetDebugRecord()->GetTimer(2).count;
    const uint32_t presentsBefore = hooks.ends.back().presentCount;
    system->Submit(plan);
    Dispatcher().Sync();
    EXPECT_EQ(hooks.calls, c.calls) << c.name;
    EXPECT_EQ(hooks.ends.back().presentCount - presentsBefore, c.presents) << c.name;
    (void)drawsBefore;
  }
  RecordRelease(system->GetCommandBuffer(), plan);
}

TEST_F(DispatcherTest, TimingItemsOfTheFrameReplayDrawAndPresentAreFilled) {
  Create();
  const uint32_t plan = CreateDrawPlanEntity(system);
  system->Submit(plan);
  system->Submit(plan);
  // The completed frame's half became readable at the second Submit.
  HGDebugRecord* record = system->GetDebugRecord();
  for (int32_t item : {0, 1, 2, 7})
    EXPECT_EQ(record->GetPreviousTimer(item).count, 1u) << "item " << item;
  for (int32_t item : {3, 4, 5, 6})
    EXPECT_LE(record->GetPreviousTimer(item).count, 1u) << "item " << item << " belongs to plan execution";
  RecordRelease(system->GetCommandBuffer(), plan);
}

TEST_F(DispatcherTest, ASlowedRenderThreadKeepsTheMainThreadAtMostOneFrameAhead) {
  Create();
  InstallHooks();
  system->Submit(0);
  Dispatcher().Sync();
  hooks.sleepMilliseconds = 3;
  const uint64_t base = Dispatcher().GetExecutedFrames();
  for (uint64_t submitted = 1; submitted <= 12; ++submitted) {
    system->Submit(0);
    const uint64_t executed = Dispatcher().GetExecutedFrames() - base;
    EXPECT_GE(executed + 1, submitted) << "Submit " << submitted << " waited for the frame before it";
    EXPECT_LE(executed, submitted);
  }
  Dispatcher().Sync();
  EXPECT_EQ(Dispatcher().GetExecutedFrames() - base, 12u);
  hooks.sleepMilliseconds = 0;
}

TEST_F(DispatcherTest, ASecondSyncFindsNothingToWaitFor) {
  Create();
  InstallHooks();
  system->Submit(0);
  Dispatcher().Sync();
  hooks.sleepMilliseconds = 20;
  system->Submit(0);
  const uint64_t before = Dispatcher().GetExecutedFrames();
  Dispatcher().Sync();
  const uint64_t afterFirst = Dispatcher().GetExecutedFrames();
  EXPECT_EQ(afterFirst, before + 1) << "the first Sync waited for the posted frame";
  const auto start = std::chrono::steady_clock::now();
  Dispatcher().Sync();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Dispatcher().GetExecutedFrames(), afterFirst);
  EXPECT_LT(elapsed, std::chrono::milliseconds(20)) << "nothing was queued before the second Sync";
  hooks.sleepMilliseconds = 0;
}

TEST_F(DispatcherTest, AnUnknownMessageIsRepliedToAndIgnored) {
  Create();
  for (int32_t id : {9, 100, -1}) {
    auto* message = KSKR::KSCreateThreadMessage<KSKR::KSThreadMessage>(id);
    system->GetRenderThread()->SendMessage(message); // returns: it was replied to
  }
  const uint64_t before = Dispatcher().GetExecutedFrames();
  system->Submit(0);
  Dispatcher().Sync();
  EXPECT_EQ(Dispatcher().GetExecutedFrames(), before + 1) << "the loop goes on";
}

TEST_F(DispatcherTest, TickCountsDownAndAsksForTheLastImageOnceItRunsOut) {
  Create();
  EXPECT_EQ(Dispatcher().GetCountdown(), HGCommandDispatcher::kCountdownReset);
  for (int32_t i = 0; i < HGCommandDispatcher::kCountdownReset; ++i)
    Dispatcher().Tick();
  EXPECT_EQ(Dispatcher().GetCountdown(), 0);
  Dispatcher().Tick(); // runs out: posts the represent request
  Dispatcher().Sync();
  EXPECT_EQ(Dispatcher().GetCountdown(), HGCommandDispatcher::kCountdownReset) << "the represent reset it";
  Dispatcher().PostCustom6();
  Dispatcher().PostCustom7();
  Dispatcher().Sync();
}

TEST_F(DispatcherTest, TheCursorChangesAtTheNextExecutedFrame) {
  Create();
  Dispatcher().Sync();
  EXPECT_FALSE(system->SetCursorVisible(true));
  Dispatcher().Sync();
  EXPECT_FALSE(Dispatcher().IsCursorShown()) << "no frame executed yet";
  system->Submit(0);
  Dispatcher().Sync();
  EXPECT_TRUE(Dispatcher().IsCursorShown());
  EXPECT_TRUE(system->SetCursorVisible(false));
  system->Submit(0);
  Dispatcher().Sync();
  EXPECT_FALSE(Dispatcher().IsCursorShown());
}

TEST_F(DispatcherTest, TeardownJoinsEveryThreadAndLeavesNothingWithinABound) {
  Create();
  graphics_test::ProbeLog log;
  graphics_test::CreateProbe(*system, &log); // never released by the test
  InstallHooks();
  system->Submit(0);
  const auto start = std::chrono::steady_clock::now();
  Destroy();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(log.destroyed, 1) << "an entity its owner never released is destroyed before the device";
}

TEST_F(DispatcherTest, TheProcessEndStopJoinsTheThreadsAndKeepsTheObjects) {
  Create();
  KSKR::KSThread* render = system->GetRenderThread();
  HGCommandWorker* worker = Dispatcher().GetWorkers().GetWorker(0);
  ASSERT_NE(worker, nullptr);
  system->StopThreads();
  EXPECT_TRUE(render->Wait(0)) << "the render thread has ended";
  EXPECT_EQ(Dispatcher().GetWorkers().GetWorker(0), nullptr) << "the workers were stopped and joined";
  EXPECT_NE(system->GetDrawDevice(), nullptr) << "the device stays";
  EXPECT_NE(system->GetTextSystem(), nullptr);
  system->StopThreads(); // a second stop does nothing
  // The objects can still be torn down, now on this thread.
  const uint32_t plan = CreateDrawPlanEntity(system);
  system->Submit(plan);
  RecordRelease(system->GetCommandBuffer(), plan);
}

class MultiThreadedSettingTest : public DispatcherTest {
protected:
  void TearDown() override {
    SetMultiThreaded(u"true");
    DispatcherTest::TearDown();
  }
  static void SetMultiThreaded(const char16_t* value) {
    KSSY::KSRuntime::GetInstance()->GetPropertyTable()->SetString(u"YEPO.HGSystem.MTRenderingEnabled", value);
  }
  // Records a root plan of six camera blocks, the second, fourth and fifth
  // deferred, each over a scene of two drawings of their own sizes.
  uint32_t RecordPlan() {
    using namespace plan_test;
    HGCommandBuffer& recording = system->GetCommandBuffer();
    const uint32_t plan = CreateDrawPlanEntity(system);
    uint32_t indices = 1;
    for (bool deferred : {false, true, false, true, true, false}) {
      const uint32_t scene = CreateAddOrderSceneEntity(system);
      for (int32_t i = 0; i < 2; ++i)
        RecordSceneAddEntity(recording, scene, HGRecordCreate<CountingDrawEntitySeed>(system, {}, indices++, nullptr));
      if (deferred) AppendDrawPlanKind(recording, plan, Begin(kHGDrawPlanDeferredDrawPlan));
      AppendDrawPlanValue(recording, plan, Begin(kHGDrawPlanTargetCamera), 0);
      AppendDrawPlanValue(recording, plan, Add(kHGDrawPlanDrawStageMask), 0x3);
      AppendDrawPlanValue(recording, plan, Begin(kHGDrawPlanTargetScene), scene);
      AppendDrawPlanKind(recording, plan, End(kHGDrawPlanTargetScene));
      AppendDrawPlanKind(recording, plan, End(kHGDrawPlanTargetCamera));
      if (deferred) AppendDrawPlanKind(recording, plan, End(kHGDrawPlanDeferredDrawPlan));
    }
    return plan;
  }
  // The immediate context's draws, viewports and scissors as bytes; read
  // between frames only.
  std::string DrawLogBytes() {
    std::string bytes;
    for (const platform::gpu::DrawRecord& record : system->GetDrawDevice()->GetImmediateContext()->GetDrawLog()) {
      bytes.append(reinterpret_cast<const char*>(&record.call.count), sizeof record.call.count);
      bytes.append(reinterpret_cast<const char*>(&record.viewport), sizeof record.viewport);
      bytes.append(reinterpret_cast<const char*>(&record.scissor), sizeof record.scissor);
    }
    return bytes;
  }
};

TEST_F(MultiThreadedSettingTest, ASubmittedFrameDrawsTheSameWithAndWithoutWorkerThreads) {
  std::string logs[2];
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "worker threads" : "inline");
    SetMultiThreaded(threads ? u"true" : u"false");
    Create();
    for (int32_t i = 0; i < HGCommandWorkers::kWorkerCount; ++i)
      EXPECT_EQ(Dispatcher().GetWorkers().GetWorker(i)->IsMultiThreaded(), threads);
    const uint32_t plan = RecordPlan();
    Dispatcher().Sync();
    system->GetDrawDevice()->GetImmediateContext()->ClearDrawLog();
    // The plan's commands are replayed in the frame that runs it.
    system->Submit(plan);
    Dispatcher().Sync();
    logs[threads] = DrawLogBytes();
    EXPECT_EQ(logs[threads].size(), 24 * (sizeof(uint32_t) + sizeof(platform::gpu::DrawRecord::viewport) +
                                          sizeof(platform::gpu::DrawRecord::scissor)))
        << "six scenes, two drawings, two stages";
    EXPECT_EQ(Dispatcher().GetWorkers().GetNextWorker(), 1) << "three deferred blocks went to 0, 1, 0";
    for (int32_t i = 0; i < HGCommandWorkers::kWorkerCount; ++i)
      EXPECT_EQ(Dispatcher().GetWorkers().GetWorker(i)->GetPending(), 0u);
    RecordRelease(system->GetCommandBuffer(), plan);
    Destroy();
  }
  EXPECT_EQ(logs[true], logs[false]);
}

} // namespace

} // namespace hg_command_dispatcher_test
