// Steps: the run-again loop and its cap, the ways a step finishes, running
// without an item, runtime classes, and the debug display step.
#include "game/task/Step.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/task/DbgDispStep.h"
#include "game/task/TaskManImp.h"
#include "tests/support/ScopedPanicMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NS_PYRN {

// Every filled state runs Move, which records the state and then follows the
// step's script for it. Entry 4 is null; the table is filled to its last
// element (7), with no terminating null.
class Walker : public Step<Walker> {
public:
  struct Move {
    int32_t next;
    bool again;
  };

  static const StateFunc kStateTable[8];

  explicit Walker(std::vector<Move> script) : script_(std::move(script)) {}

  void Run(float, TaskItem* item) {
    calls.push_back(state);
    items.push_back(item);
    const Move move = script_.at(static_cast<size_t>(state));
    state = move.next;
    runAgain = move.again ? 1 : 0;
  }

  std::vector<int32_t> calls;
  std::vector<TaskItem*> items;

private:
  std::vector<Move> script_;
};

const Walker::StateFunc Walker::kStateTable[8] = {&Walker::Run, &Walker::Run, &Walker::Run, &Walker::Run,
                                                  nullptr,      &Walker::Run, &Walker::Run, &Walker::Run};

// A table whose first entry is null.
class Hollow : public Step<Hollow> {
public:
  static const StateFunc kStateTable[2];
  void Run(float, TaskItem*) { ++counter; }
};

const Hollow::StateFunc Hollow::kStateTable[2] = {nullptr, &Hollow::Run};

} // namespace NS_PYRN

PYRN_STEP_RUNTIME_CLASSES(NS_PYRN::Walker, "Walker");
PYRN_STEP_RUNTIME_CLASSES(NS_PYRN::Hollow, "Hollow");

namespace {

using namespace NS_PYRN;
using Moves = std::vector<Walker::Move>;

constexpr float kFrame = 1.0f / 60.0f;

// A step on line 1 of its own scheduler, watched the way a parent does.
template <class T> class Scheduled {
public:
  template <class... Args> explicit Scheduled(Args&&... args) {
    man_.SetLine(1, KSNewObject<TaskLine>(GetTaskAllocator()));
    step = KSNewObject<T>(GetTaskAllocator(), std::forward<Args>(args)...);
    item = man_.AddTask(1, step, 0);
    item->AddRef();
  }
  ~Scheduled() { item->Release(); }
  void Update() { man_.Update(kFrame); }

  T* step;
  TaskItem* item;

private:
  TaskManImp man_;
};

TEST(Step, StateWithoutRunAgainRunsOncePerUpdate) {
  Scheduled<Walker> s(Moves{{1, false}, {2, false}, {-1, false}});
  const std::vector<std::vector<int32_t>> perUpdate = {{0}, {0, 1}, {0, 1, 2}};
  for (const auto& expected : perUpdate) {
    s.Update();
    EXPECT_EQ(s.step->calls, expected);
  }
  EXPECT_EQ(s.item->state, kTaskItemFinished);
  EXPECT_EQ(s.step->items, (std::vector<TaskItem*>{s.item, s.item, s.item}));
}

TEST(Step, RunAgainChainCompletesWithinOneUpdate) {
  Scheduled<Walker> s(Moves{{1, true}, {2, true}, {3, true}, {4, true}});
  s.Update();
  EXPECT_EQ(s.step->calls, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(s.item->state, kTaskItemFinished);
}

TEST(Step, NullEntryReachedWithoutRunAgainFinishesNextUpdate) {
  Scheduled<Walker> s(Moves{{1, true}, {2, true}, {3, true}, {4, false}});
  s.Update();
  EXPECT_EQ(s.item->state, kTaskItemRunning);
  s.Update();
  EXPECT_EQ(s.item->state, kTaskItemFinished);
  EXPECT_EQ(s.step->calls.size(), 4u);
}

TEST(Step, RunAgainCycleStopsAtTheCapAndGoesOnNextUpdate) {
  Scheduled<Walker> s(Moves{{1, true}, {0, true}});
  s.Update();
  ASSERT_EQ(s.step->calls.size(), size_t{Walker::kMaxStateCalls});
  EXPECT_EQ(s.item->state, kTaskItemRunning);
  EXPECT_EQ(s.step->state, 0); // 128 calls alternate 0,1 and leave it at 0
  EXPECT_EQ(s.step->runAgain, 0);
  s.Update();
  EXPECT_EQ(s.step->calls.size(), size_t{2 * Walker::kMaxStateCalls});
}

TEST(Step, NegativeStateFinishesAtOnce) {
  Scheduled<Walker> s(Moves{{5, true}, {0, false}, {0, false}, {0, false}, {0, false}, {-1, true}, {0, true}});
  s.Update();
  EXPECT_EQ(s.step->calls, (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(s.item->state, kTaskItemFinished);
}

TEST(Step, NullFirstEntryFinishesWithoutACall) {
  Scheduled<Hollow> s;
  s.Update();
  EXPECT_EQ(s.item->state, kTaskItemFinished);
  EXPECT_EQ(s.step->counter, 0);
}

TEST(Step, ParentReadsTheResultUntilItReleasesTheItem) {
  Scheduled<Walker> s(Moves{{-1, false}});
  s.step->result = 1;
  s.Update();
  ASSERT_EQ(s.item->state, kTaskItemFinished);
  EXPECT_EQ(static_cast<Walker*>(s.item->task)->result, 1);
  EXPECT_EQ(s.item->task->refCount, 1);
}

TEST(Step, StatePastTheTableStops) {
  Scheduled<Walker> s(Moves{{7, true}, {}, {}, {}, {}, {}, {}, {8, true}});
  EXPECT_NE(PanicMessageOf([&] { s.Update(); }).find("past its table of 8"), std::string::npos);
}

// Owned steps, run without a scheduler.
struct OwnedWalker {
  explicit OwnedWalker(Moves moves) : step(KSNewObject<Walker>(GetTaskAllocator(), std::move(moves))) {}
  ~OwnedWalker() { step->Release(); }
  Walker* step;
};

TEST(StepWithoutItem, AnswersWhetherTheStepStillRuns) {
  OwnedWalker owned(Moves{{1, true}, {1, false}, {0, false}, {-1, false}});
  EXPECT_TRUE(owned.step->ExecuteNoItem(kFrame));
  EXPECT_EQ(owned.step->calls, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(owned.step->ExecuteNoItem(kFrame)); // state 1 waits for its owner
  EXPECT_EQ(owned.step->calls, (std::vector<int32_t>{0, 1, 1}));
  owned.step->state = 3; // the owner moves it on
  EXPECT_FALSE(owned.step->ExecuteNoItem(kFrame));
  const size_t calls = owned.step->calls.size();
  EXPECT_FALSE(owned.step->ExecuteNoItem(kFrame));
  EXPECT_EQ(owned.step->calls.size(), calls);
  for (TaskItem* item : owned.step->items)
    EXPECT_EQ(item, nullptr);
}

TEST(StepWithoutItem, NullEntryAndCapAnswerLikeTheScheduledLoop) {
  OwnedWalker finished(Moves{{4, true}});
  EXPECT_FALSE(finished.step->ExecuteNoItem(kFrame));
  EXPECT_FALSE(finished.step->ExecuteNoItem(kFrame));
  EXPECT_EQ(finished.step->calls.size(), 1u);
  OwnedWalker cycling(Moves{{0, true}});
  EXPECT_TRUE(cycling.step->ExecuteNoItem(kFrame));
  EXPECT_EQ(cycling.step->calls.size(), size_t{Walker::kMaxStateCalls});
}

TEST(StepRuntimeClasses, NamesBasesAndDestruction) {
  const struct {
    const char16_t* name;
    const char* base;
  } cases[] = {{u"Step<Walker>", "Task"},
               {u"Walker", "Step<Walker>"},
               {u"Step<DbgDispStep>", "Task"},
               {u"DbgDispStep", "Step<DbgDispStep>"}};
  for (const auto& c : cases) {
    KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(c.name);
    ASSERT_NE(runtimeClass, nullptr);
    ASSERT_NE(runtimeClass->GetBaseClass(), nullptr);
    EXPECT_STREQ(runtimeClass->GetBaseClass()->GetName(), c.base);
  }
  Walker* step = KSNewObject<Walker>(GetTaskAllocator(), Moves{});
  KSRF::KSRuntimeClass* runtimeClass = step->GetRuntimeClass();
  EXPECT_EQ(runtimeClass, KSRF::KSRuntimeClass::FindByName("Walker"));
  EXPECT_EQ(runtimeClass->GetSize(), static_cast<int32_t>(sizeof(Walker)));
  // Destroyed through a base class of its own; its block goes back.
  KSRF::KSTypedArg handle{runtimeClass, step};
  const size_t blocks = GetTaskAllocator()->GetAllocatedBlockCount();
  KSRF::KSRuntimeClass::FindByName("Step<Walker>")->DestroyInstance(handle, nullptr);
  EXPECT_EQ(handle.object, nullptr);
  EXPECT_EQ(GetTaskAllocator()->GetAllocatedBlockCount(), blocks - 1);
}

TEST(DbgDispStep, ReachesStateOneAndStays) {
  Scheduled<DbgDispStep> s;
  for (int32_t update = 0; update < 5; ++update) {
    s.Update();
    EXPECT_EQ(s.step->state, 1) << "update " << update;
    EXPECT_EQ(s.item->state, kTaskItemRunning);
  }
}

} // namespace
