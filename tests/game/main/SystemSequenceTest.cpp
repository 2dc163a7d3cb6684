// The shell's sequences: the order of initialisation, frame, teardown and
// shutdown pass (whatever steps are wired), the frame time every update
// sees, the root task, the quit request, and start-up that runs out of heap
// or meets a throwing constructor.
#include "game/main/SystemInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSRuntimeImpl.h"
#include "game/main/PyrnSystem.h"
#include "game/main/ShellSteps.h"
#include "game/main/SystemFrame.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/main/WindowDestroyed.h"
#include "game/pad/PadMan.h"
#include "game/res/ResMan.h"
#include "game/sys/GameProperty.h"
#include "game/sys/MemMan.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/ScriptDebugRegistry.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "game/sys/SystemReady.h"
#include "game/sys/diag/DbgMenuMan.h"
#include "game/sys/diag/PerfMan.h"
#include "game/sys/diag/PyrnLoggerMan.h"
#include "game/sys/frame/DelayDeleteMan.h"
#include "game/task/TaskManImp.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/steam/SteamClient.h"
#include "tests/game/main/PadInputManagerScope.h"

namespace system_sequence_test {

namespace {

using namespace NS_PYRN;

constexpr uint32_t kFrameTimeBits = 0x3C888889u;

struct Trace {
  std::vector<ShellTraceEvent> events;

  static void Hook(const ShellTraceEvent& event, void* context) {
    static_cast<Trace*>(context)->events.push_back(event);
  }
  std::vector<int32_t> Steps(ShellPhase phase) const {
    std::vector<int32_t> steps;
    for (const ShellTraceEvent& e : events)
      if (e.phase == phase) steps.push_back(e.step);
    return steps;
  }
};

bool StrictlyIncreasing(const std::vector<int32_t>& steps) {
  for (size_t i = 1; i < steps.size(); ++i)
    if (steps[i] <= steps[i - 1]) return false;
  return true;
}

// Every manager global the sequences own; all null outside a run.
std::vector<const void*> ManagerGlobals() {
  return {g_MemMan,     g_LoggerMan, g_DelayDeleteMan,      g_PerfMan, g_PyrnSystem,
          g_DbgMenuMan, g_ResMan,    PadMan::GetInstance(), g_TaskMan, g_ScriptDebugRegistry};
}

bool NoManager() {
  for (const void* global : ManagerGlobals())
    if (global) return false;
  return true;
}

// Runs its item for a number of updates, recording the frame time each one
// received, then finishes.
class FrameProbe : public Task {
public:
  static inline std::vector<uint32_t> seen;
  static inline int32_t finishOnRun = 0;
  static inline int32_t live = 0;

  FrameProbe() { ++live; }
  ~FrameProbe() override { --live; }
  void Execute(float frameTime, TaskItem* item) override {
    seen.push_back(std::bit_cast<uint32_t>(frameTime));
    if (static_cast<int32_t>(seen.size()) == finishOnRun) item->state = kTaskItemFinished;
  }
};

Task* MakeFrameProbe() { return KSNewObject<FrameProbe>(GetTaskAllocator()); }

class SystemSequence : public ::testing::Test {
protected:
  void SetUp() override {
    if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
    ASSERT_TRUE(NoManager());
    ClearWindowDestroyed();
    ASSERT_TRUE(platform::steam::SteamInit());
    FrameProbe::seen.clear();
    FrameProbe::finishOnRun = 0;
    // The main window object makes the game property table before start-up
    // and the teardown takes it; tests that want it make it themselves.
    DestroyGamePropertyTable();
    mainBlocks_ = g_MemoryDomainAllocator[MD_MAIN]->GetAllocatedBlockCount();
    SetShellTraceHook(&Trace::Hook, &trace);
  }
  void TearDown() override {
    SetShellTraceHook(nullptr, nullptr);
    SetRootTaskMaker(nullptr);
    FinalizeSystem();
    platform::steam::SteamShutdown();
    ClearWindowDestroyed();
    EXPECT_TRUE(NoManager());
    EXPECT_EQ(FrameProbe::live, 0);
    EXPECT_EQ(g_MemoryDomainAllocator[MD_MAIN]->GetAllocatedBlockCount(), mainBlocks_)
        << "the teardown gives back every block the sequences took";
  }

  // One frame's trace and answer.
  std::vector<int32_t> Frame(bool* answer = nullptr) {
    trace.events.clear();
    const bool result = UpdateSystemFrame();
    if (answer) *answer = result;
    return trace.Steps(ShellPhase::Frame);
  }

  test::ScopedPadInputManager padInput_;
  Trace trace;

private:
  size_t mainBlocks_ = 0;
};

TEST_F(SystemSequence, ThePadManagerLivesFromItsStepToItsTeardownStepAndRunsInTheFrame) {
  InitializeSystem(nullptr);
  ASSERT_NE(PadMan::GetPad(0), nullptr);
  const std::vector<int32_t> init = trace.Steps(ShellPhase::Init);
  EXPECT_NE(std::find(init.begin(), init.end(), static_cast<int32_t>(InitStep::PadMan)), init.end());
  PadMan::MarkWorldInput();
  const std::vector<int32_t> frame = Frame();
  EXPECT_NE(std::find(frame.begin(), frame.end(), static_cast<int32_t>(FrameStep::PadMan)), frame.end());
  EXPECT_FALSE(PadMan::IsWorldInputMarked()) << "the frame updated the pads";
  EXPECT_FALSE(PadMan::IsWindowActive()) << "no window: the background";
  trace.events.clear();
  FinalizeSystem();
  EXPECT_EQ(PadMan::GetPad(0), nullptr);
  const std::vector<int32_t> teardown = trace.Steps(ShellPhase::Finalize);
  EXPECT_NE(std::find(teardown.begin(), teardown.end(), static_cast<int32_t>(FinalizeStep::PadMan)), teardown.end());
}

TEST_F(SystemSequence, EachPhaseRunsItsStepsInOrderAndInitialisesOnce) {
  CreateGamePropertyTable();
  InitializeSystem(nullptr);
  const std::vector<int32_t> init = trace.Steps(ShellPhase::Init);
  ASSERT_FALSE(init.empty());
  EXPECT_TRUE(StrictlyIncreasing(init));
  EXPECT_LE(init.back(), kInitStepCount);
  EXPECT_EQ(trace.events.size(), init.size()) << "initialisation traces nothing but its own steps";
  for (const void* global : ManagerGlobals())
    EXPECT_NE(global, nullptr);
  EXPECT_EQ(GetSystemReadyFlag(), 1);

  trace.events.clear();
  InitializeSystem(nullptr);
  EXPECT_TRUE(trace.events.empty()) << "a second initialisation does nothing";

  bool answer = false;
  int32_t handedOn = 0;
  const std::vector<int32_t> first = Frame(&answer);
  EXPECT_TRUE(answer);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(StrictlyIncreasing(first));
  EXPECT_EQ(first.back(), static_cast<int32_t>(FrameStep::Answer));
  for (int32_t n = 0; n < 3; ++n) {
    std::vector<int32_t> again = Frame(&answer);
    EXPECT_EQ(again, first) << "frame " << n + 2;
    EXPECT_TRUE(answer);
    for (const ShellTraceEvent& e : trace.events) {
      if (!e.hasFrameTime) continue;
      ++handedOn;
      EXPECT_EQ(std::bit_cast<uint32_t>(e.frameTime), kFrameTimeBits) << "step " << e.step;
    }
  }
  EXPECT_GT(handedOn, 0) << "the scheduler at least gets the frame time";

  trace.events.clear();
  EXPECT_FALSE(ShutdownSystemStep());
  const std::vector<int32_t> shutdown = trace.Steps(ShellPhase::Shutdown);
  ASSERT_FALSE(shutdown.empty());
  EXPECT_TRUE(StrictlyIncreasing(shutdown));
  EXPECT_LE(shutdown.back(), kShutdownStepCount);

  trace.events.clear();
  FinalizeSystem();
  const std::vector<int32_t> finalize = trace.Steps(ShellPhase::Finalize);
  ASSERT_FALSE(finalize.empty());
  EXPECT_TRUE(StrictlyIncreasing(finalize));
  EXPECT_LE(finalize.back(), kFinalizeStepCount);
  EXPECT_TRUE(NoManager());
  EXPECT_EQ(GetSystemReadyFlag(), 0);
  EXPECT_EQ(GetGamePropertyTable(), nullptr);
}

// Start-up and the pass run on a helper thread, as the runtime's own tests
// do, so this thread's floating-point mode and engine-thread mark stay.
TEST_F(SystemSequence, TheShutdownPassStopsTheEngineRuntime) {
  auto* runtime = static_cast<KSSY::KSRuntimeImpl*>(KSSY::KSRuntime::GetInstance());
  static int32_t exitCalls = 0;
  exitCalls = 0;
  bool answer = true;
  std::thread([&] {
    const char* const arguments[] = {"morvath"};
    KSStartRuntime(1, arguments);
    ASSERT_TRUE(runtime->IsStarted());
    runtime->AddExitFunction([] { ++exitCalls; }, 0);
    answer = ShutdownSystemStep();
  }).join();
  EXPECT_FALSE(answer);
  EXPECT_FALSE(runtime->IsStarted());
  EXPECT_EQ(exitCalls, 1);
}

TEST_F(SystemSequence, TheWiredFrameStepsAreExactlyWhatAFrameRuns) {
  InitializeSystem(nullptr);
  int32_t count = 0;
  const FrameStep* wired = GetWiredFrameSteps(&count);
  std::vector<int32_t> listed;
  for (int32_t i = 0; i < count; ++i)
    listed.push_back(static_cast<int32_t>(wired[i]));
  EXPECT_EQ(Frame(), listed);
  EXPECT_LE(count, kFrameStepCount);
}

TEST_F(SystemSequence, ThePlatformTickComesFirstInEveryFrame) {
  InitializeSystem(nullptr);
  struct Probe {
    Trace* trace;
    std::vector<size_t> eventsBefore;
  } probe{&trace, {}};
  const uint32_t id = platform::os::SubscribeFrameTick(
      [](void* context) {
        auto* p = static_cast<Probe*>(context);
        p->eventsBefore.push_back(p->trace->events.size());
      },
      &probe);
  Frame();
  Frame();
  platform::os::UnsubscribeFrameTick(id);
  EXPECT_EQ(probe.eventsBefore, (std::vector<size_t>{0, 0}));
}

TEST_F(SystemSequence, TheFrameThatSeesTheDestroyedWindowRunsWholeThenAnswersFalse) {
  InitializeSystem(nullptr);
  const std::vector<int32_t> normal = Frame();
  // The window goes during the third frame's tick, as the close knob of the
  // window stand-in does it.
  int32_t ticks = 0;
  const uint32_t id = platform::os::SubscribeFrameTick(
      [](void* context) {
        if (++*static_cast<int32_t*>(context) == 3) SetWindowDestroyed();
      },
      &ticks);
  bool answer = false;
  EXPECT_EQ(Frame(&answer), normal);
  EXPECT_TRUE(answer);
  EXPECT_EQ(Frame(&answer), normal);
  EXPECT_TRUE(answer);
  EXPECT_FALSE(IsQuitRequested());
  EXPECT_EQ(Frame(&answer), normal);
  EXPECT_FALSE(answer);
  EXPECT_TRUE(IsQuitRequested());
  platform::os::UnsubscribeFrameTick(id);
}

TEST_F(SystemSequence, LineOneComesOnceAndTasksGetTheConstantFrameTime) {
  InitializeSystem(nullptr);
  EXPECT_EQ(g_TaskMan->GetLine(1), nullptr) << "line 1 waits for the first frame";
  bool answer = false;
  Frame(&answer);
  EXPECT_TRUE(answer) << "no boot step yet: nothing to wait for";
  TaskLine* line = g_TaskMan->GetLine(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->head, nullptr) << "no stand-in boot step";
  g_TaskMan->AddTask(1, MakeFrameProbe(), 0);
  for (int32_t n = 0; n < 5; ++n) {
    Frame(&answer);
    EXPECT_TRUE(answer);
  }
  EXPECT_EQ(g_TaskMan->GetLine(1), line) << "later frames leave the line as it is";
  EXPECT_EQ(FrameProbe::seen, std::vector<uint32_t>(5, kFrameTimeBits));
}

TEST_F(SystemSequence, TheFrameThatFindsTheRootTaskFinishedRunsWholeThenAnswersFalse) {
  SetRootTaskMaker(&MakeFrameProbe);
  FrameProbe::finishOnRun = 3;
  InitializeSystem(nullptr);
  bool answer = false;
  const std::vector<int32_t> normal = Frame(&answer);
  ASSERT_NE(g_PyrnSystem->rootItem, nullptr);
  EXPECT_EQ(g_PyrnSystem->rootItem->refCount, 2) << "the line's reference and the root object's";
  for (int32_t n = 0; n < 2; ++n) {
    EXPECT_EQ(Frame(&answer), normal);
    EXPECT_TRUE(answer);
  }
  // The third run finished the task; its line let go of it at once.
  EXPECT_EQ(FrameProbe::seen.size(), 3u);
  ASSERT_NE(g_PyrnSystem->rootItem, nullptr);
  EXPECT_EQ(g_PyrnSystem->rootItem->refCount, 1);
  EXPECT_EQ(FrameProbe::live, 1) << "the root object's reference keeps the item and its task";
  EXPECT_EQ(Frame(&answer), normal);
  EXPECT_FALSE(answer);
  EXPECT_EQ(g_PyrnSystem->rootItem, nullptr);
  EXPECT_EQ(g_TaskMan->GetLine(1), nullptr);
  EXPECT_EQ(FrameProbe::live, 0);
}

TEST_F(SystemSequence, ARootTaskStillRunningIsGivenBackByTheTeardown) {
  SetRootTaskMaker(&MakeFrameProbe);
  InitializeSystem(nullptr);
  Frame();
  EXPECT_EQ(FrameProbe::live, 1);
  FinalizeSystem();
  EXPECT_EQ(FrameProbe::live, 0);
}

TEST_F(SystemSequence, FinalizeWithoutInitialiseDoesNothing) {
  FinalizeSystem();
  EXPECT_TRUE(trace.events.empty());
  EXPECT_TRUE(NoManager());
  InitializeSystem(nullptr);
  FinalizeSystem();
  trace.events.clear();
  FinalizeSystem();
  EXPECT_TRUE(trace.events.empty()) << "a second teardown does nothing";
}

// The main heap as it is, except that one allocation, counted from the
// start, comes back empty or throws.
class FailingMainHeap : public KSKRD::HeapAllocator<KSKR::KSAllocator> {
public:
  struct Failure : std::runtime_error {
    Failure() : std::runtime_error("injected") {}
  };

  FailingMainHeap(KSKR::KSAllocator* real, size_t failAt, bool throws)
      : HeapAllocator(real), failAt_(failAt), throws_(throws) {}

  void* Allocate(size_t size) override { return Fail() ? nullptr : HeapAllocator::Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    return Fail() ? nullptr : HeapAllocator::AllocateAligned(size, alignment);
  }

  size_t count = 0;

private:
  bool Fail() {
    if (++count != failAt_) return false;
    if (throws_) throw Failure();
    return true;
  }

  size_t failAt_;
  bool throws_;
};

class ScopedDomainHeap {
public:
  explicit ScopedDomainHeap(KSKR::KSAllocator* heap, int32_t domain = MD_MAIN)
      : domain_(domain), previous_(g_MemoryDomainAllocator[domain]) {
    g_MemoryDomainAllocator[domain] = heap;
  }
  ~ScopedDomainHeap() { g_MemoryDomainAllocator[domain_] = previous_; }
  ScopedDomainHeap(const ScopedDomainHeap&) = delete;
  ScopedDomainHeap& operator=(const ScopedDomainHeap&) = delete;

private:
  int32_t domain_;
  KSKR::KSAllocator* previous_;
};

TEST_F(SystemSequence, AnExhaustedHeapStopsStartUpNamingTheManagerAndLeavesNothing) {
  KSKR::KSAllocator* real = g_MemoryDomainAllocator[MD_MAIN];
  size_t total = 0;
  for (int32_t pass = 0; pass < 2; ++pass) { // the second pass counts without first-use set-ups
    FailingMainHeap counting(real, 0, false);
    ScopedDomainHeap scope(&counting);
    InitializeSystem(nullptr);
    total = counting.count;
    FinalizeSystem();
  }
  ASSERT_GT(total, 0u);
  CreateGamePropertyTable();
  KSSY::KSPropertyTable* table = GetGamePropertyTable();
  const size_t blocks = real->GetAllocatedBlockCount();
  std::set<std::string> named;
  for (size_t failAt = 1; failAt <= total; ++failAt) {
    FailingMainHeap failing(real, failAt, false);
    ScopedDomainHeap scope(&failing);
    try {
      InitializeSystem(nullptr);
      // The allocation was not a manager's: start-up went on.
      FinalizeSystem();
      CreateGamePropertyTable();
      table = GetGamePropertyTable();
    } catch (const SystemStartupError& e) {
      const std::string text = e.what();
      const size_t open = text.find('('), close = text.find(')');
      ASSERT_NE(open, std::string::npos) << text;
      named.insert(text.substr(open + 1, close - open - 1));
      EXPECT_NE(text.find("MAIN heap has no room"), std::string::npos) << text;
    }
    EXPECT_TRUE(NoManager()) << "failing allocation " << failAt;
    EXPECT_EQ(real->GetAllocatedBlockCount(), blocks) << "failing allocation " << failAt;
    EXPECT_EQ(GetSystemReadyFlag(), 0);
    EXPECT_EQ(GetGamePropertyTable(), table) << "the window's table outlives a failed start-up";
  }
  DestroyGamePropertyTable();
  const std::set<std::string> wired{"MemMan",  "PyrnLoggerManImp", "DelayDeleteManImp",
                                    "PerfMan", "PyrnSystem",       "DbgMenuMan",
                                    "ResMan",  "TaskManImp",       "ScriptDebugRegistry"};
  EXPECT_TRUE(std::includes(named.begin(), named.end(), wired.begin(), wired.end()));
}

TEST_F(SystemSequence, AThrowingAllocationOrConstructorGoesOnToTheCallerAfterTheUndo) {
  KSKR::KSAllocator* real = g_MemoryDomainAllocator[MD_MAIN];
  size_t total = 0;
  for (int32_t pass = 0; pass < 2; ++pass) { // the second pass counts without first-use set-ups
    FailingMainHeap counting(real, 0, false);
    ScopedDomainHeap scope(&counting);
    InitializeSystem(nullptr);
    total = counting.count;
    FinalizeSystem();
  }
  const size_t blocks = real->GetAllocatedBlockCount();
  for (size_t failAt = 1; failAt <= total; ++failAt) {
    FailingMainHeap failing(real, failAt, true);
    ScopedDomainHeap scope(&failing);
    EXPECT_THROW(InitializeSystem(nullptr), FailingMainHeap::Failure) << "throwing allocation " << failAt;
    EXPECT_TRUE(NoManager()) << "throwing allocation " << failAt;
    EXPECT_EQ(real->GetAllocatedBlockCount(), blocks) << "throwing allocation " << failAt;
  }
}

// With a "SYSTEM" node the managers build their pages on the debug heap, the
// scheduler from inside its constructor; whichever allocation throws, the
// manager being made gives its block back and start-up undoes the rest.
TEST_F(SystemSequence, AThrowingConstructorGivesItsBlockBackAndGoesOnToTheCaller) {
  DbgMenuStaticLabelNode* system = DbgMenuStaticLabelNode::Create(u"SYSTEM");
  ASSERT_NE(system, nullptr);
  SetSystemDbgMenuNode(system);
  KSKR::KSAllocator* debug = g_MemoryDomainAllocator[MD_DEBUG];
  size_t total = 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    FailingMainHeap counting(debug, 0, false);
    ScopedDomainHeap scope(&counting, MD_DEBUG);
    InitializeSystem(nullptr);
    EXPECT_GE(system->GetChildCount(), 4u) << "MEM MAN, PERF MAN, the logger's page and TASK MAN at least";
    total = counting.count;
    FinalizeSystem();
  }
  const size_t blocks = g_MemoryDomainAllocator[MD_MAIN]->GetAllocatedBlockCount();
  for (size_t failAt = 1; failAt <= total; ++failAt) {
    FailingMainHeap failing(debug, failAt, true);
    ScopedDomainHeap scope(&failing, MD_DEBUG);
    EXPECT_THROW(InitializeSystem(nullptr), FailingMainHeap::Failure) << "throwing allocation " << failAt;
    EXPECT_TRUE(NoManager()) << "throwing allocation " << failAt;
    EXPECT_EQ(system->GetChildCount(), 0u) << "throwing allocation " << failAt;
    EXPECT_EQ(g_MemoryDomainAllocator[MD_MAIN]->GetAllocatedBlockCount(), blocks) << "throwing allocation " << failAt;
  }
  SetSystemDbgMenuNode(nullptr);
  delete system;
}

} // namespace

} // namespace system_sequence_test
