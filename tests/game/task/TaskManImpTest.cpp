// The scheduler: order within a line, the pending list, lifetimes of items
// and tasks, line deletion, misuse and the steady update's heap use.
#include "game/task/TaskManImp.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace task_man_imp_test {

namespace {

using namespace NS_PYRN;

struct Journal {
  std::string runs;
  int32_t destroyed = 0;
};

// Appends its name to the journal on every run; finishes on its Nth run
// when told to; runs an extra action on its first run.
class Probe : public Task {
public:
  Probe(Journal* journal, char name, int32_t finishOnRun = 0) : journal_(journal), name_(name), finish_(finishOnRun) {}
  ~Probe() override { ++journal_->destroyed; }
  void Execute(float frameTime, TaskItem* item) override {
    EXPECT_EQ(frameTime, 1.0f / 60.0f);
    journal_->runs += name_;
    ++runs_;
    if (runs_ == 1 && onFirstRun) onFirstRun();
    if (runs_ == finish_) item->state = kTaskItemFinished;
  }

  std::function<void()> onFirstRun;
  int32_t result = 0;

private:
  Journal* journal_;
  char name_;
  int32_t finish_;
  int32_t runs_ = 0;
};

Probe* NewProbe(Journal& journal, char name, int32_t finishOnRun = 0) {
  return KSNewObject<Probe>(GetTaskAllocator(), &journal, name, finishOnRun);
}

TaskLine* NewLine() { return KSNewObject<TaskLine>(GetTaskAllocator()); }

constexpr float kFrame = 1.0f / 60.0f;

class TaskMan : public ::testing::Test {
protected:
  std::string Frame() {
    journal.runs.clear();
    man.Update(kFrame);
    return journal.runs;
  }

  Journal journal;
  TaskManImp man;
};

TEST_F(TaskMan, EqualPrioritiesReverseEveryUpdateAndNewcomersComeFirst) {
  man.SetLine(1, NewLine());
  for (char name : {'P', 'Q', 'R'})
    man.AddTask(1, NewProbe(journal, name), 0);
  EXPECT_EQ(Frame(), "PQR");
  EXPECT_EQ(Frame(), "RQP");
  EXPECT_EQ(Frame(), "PQR");
  man.AddTask(1, NewProbe(journal, 'S'), 0);
  man.AddTask(1, NewProbe(journal, 'T'), 0);
  EXPECT_EQ(Frame(), "STRQP");
  EXPECT_EQ(Frame(), "PQRTS");
}

TEST_F(TaskMan, PrioritiesRunAscendingAsUnsigned) {
  man.SetLine(3, NewLine());
  const struct {
    char name;
    uint32_t priority;
  } items[] = {{'d', 0x80000000u}, {'c', 5}, {'a', 0}, {'e', 0xFFFFFFFFu}, {'b', 2}};
  for (const auto& item : items)
    man.AddTask(3, NewProbe(journal, item.name), item.priority);
  for (int32_t frame = 0; frame < 4; ++frame)
    EXPECT_EQ(Frame(), "abcde") << "frame " << frame;
}

// Items of mixed priorities arriving over several updates, against a model
// of the line kept as a plain list: placed items go to the front in the order
// they were added, a stable sort by priority gives the run order, and the
// survivors come back in reverse.
TEST_F(TaskMan, MixedArrivalsFollowTheListModel) {
  man.SetLine(2, NewLine());
  const uint32_t priorities[] = {3, 0, 0x80000000u, 1, 3, 0, 2, 1};
  std::vector<std::pair<char, uint32_t>> modelList;
  uint32_t next = 0;
  for (int32_t frame = 0; frame < 12; ++frame) {
    std::vector<std::pair<char, uint32_t>> added;
    for (int32_t n = 0; n < (frame * 5) % 7 + 1; ++n, ++next) {
      const char name = static_cast<char>('!' + next);
      const uint32_t priority = priorities[(next * 5 + frame) % std::size(priorities)];
      man.AddTask(2, NewProbe(journal, name), priority);
      added.emplace_back(name, priority);
    }
    modelList.insert(modelList.begin(), added.begin(), added.end());
    std::stable_sort(modelList.begin(), modelList.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string expected;
    for (const auto& item : modelList)
      expected += item.first;
    std::reverse(modelList.begin(), modelList.end());
    ASSERT_EQ(Frame(), expected) << "frame " << frame;
  }
  EXPECT_GT(next, 40u);
}

TEST_F(TaskMan, LinesRunInIndexOrder) {
  for (int32_t index : {5, 0, 3, 1})
    man.SetLine(index, NewLine());
  const char names[] = "ABCDEF";
  for (int32_t index : {3, 5, 1, 0})
    man.AddTask(index, NewProbe(journal, names[index]), 0);
  EXPECT_EQ(Frame(), "ABDF");
}

TEST_F(TaskMan, TaskAddedDuringAnUpdateFirstRunsInTheNext) {
  man.SetLine(1, NewLine());
  man.SetLine(3, NewLine());
  Probe* starter = NewProbe(journal, 'B');
  starter->onFirstRun = [&] {
    man.AddTask(3, NewProbe(journal, 'L'), 0);
    man.AddTask(1, NewProbe(journal, 'C'), 0);
  };
  man.AddTask(1, starter, 0);
  EXPECT_EQ(Frame(), "B");
  EXPECT_EQ(Frame(), "CBL");
}

TEST_F(TaskMan, ItemWaitsUntilItsLineExists) {
  man.SetLine(1, NewLine());
  man.AddTask(0, NewProbe(journal, 'Z'), 0);
  man.AddTask(4, NewProbe(journal, 'N'), 0);
  man.AddTask(1, NewProbe(journal, 'B'), 0);
  EXPECT_EQ(Frame(), "B");
  EXPECT_EQ(Frame(), "B");
  int32_t waiting = 0;
  for (TaskItem* item = man.pending; item; item = item->next)
    ++waiting;
  EXPECT_EQ(waiting, 2);
  man.SetLine(4, NewLine());
  EXPECT_EQ(Frame(), "BN");
  man.SetLine(0, NewLine());
  EXPECT_EQ(Frame(), "ZBN");
  EXPECT_EQ(man.pending, nullptr);
}

TEST_F(TaskMan, FinishedItemIsReleasedInTheSameUpdate) {
  man.SetLine(2, NewLine());
  KSKR::KSAllocator* heap = GetTaskAllocator();
  const size_t before = heap->GetAllocatedBlockCount();
  man.AddTask(2, NewProbe(journal, 'X', 2), 0);
  EXPECT_EQ(heap->GetAllocatedBlockCount(), before + 2);
  EXPECT_EQ(Frame(), "X");
  EXPECT_EQ(journal.destroyed, 0);
  EXPECT_EQ(Frame(), "X");
  EXPECT_EQ(journal.destroyed, 1);
  EXPECT_EQ(heap->GetAllocatedBlockCount(), before);
  EXPECT_EQ(man.GetLine(2)->head, nullptr);
  EXPECT_EQ(Frame(), "");
}

TEST_F(TaskMan, WatcherKeepsAFinishedItemAndItsTask) {
  man.SetLine(2, NewLine());
  Probe* child = NewProbe(journal, 'X', 1);
  TaskItem* item = man.AddTask(2, child, 0);
  item->AddRef();
  EXPECT_EQ(Frame(), "X");
  EXPECT_EQ(item->state, kTaskItemFinished);
  EXPECT_EQ(item->refCount, 1);
  EXPECT_EQ(journal.destroyed, 0);
  child->result = 7;
  EXPECT_EQ(static_cast<Probe*>(item->task)->result, 7);
  EXPECT_EQ(Frame(), "");
  EXPECT_EQ(item->Release(), 0);
  EXPECT_EQ(journal.destroyed, 1);
}

TEST_F(TaskMan, DeleteLineReleasesOneReferencePerItem) {
  man.DeleteLine(4); // an empty slot: nothing happens
  man.SetLine(4, NewLine());
  TaskItem* watched = man.AddTask(4, NewProbe(journal, 'W'), 0);
  watched->AddRef();
  man.AddTask(4, NewProbe(journal, 'U'), 0);
  EXPECT_EQ(Frame(), "WU");
  man.DeleteLine(4);
  EXPECT_EQ(man.GetLine(4), nullptr);
  EXPECT_EQ(journal.destroyed, 1);
  EXPECT_EQ(watched->state, kTaskItemRunning);
  EXPECT_EQ(watched->refCount, 1);
  EXPECT_EQ(Frame(), "");
  watched->Release();
  EXPECT_EQ(journal.destroyed, 2);
}

TEST_F(TaskMan, TeardownReleasesLinesAndWaitingItems) {
  Journal local;
  {
    TaskManImp scheduler;
    scheduler.SetLine(1, NewLine());
    scheduler.AddTask(1, NewProbe(local, 'A'), 0);
    scheduler.Update(kFrame);
    scheduler.AddTask(1, NewProbe(local, 'B'), 0);
    scheduler.AddTask(5, NewProbe(local, 'C'), 0);
  }
  EXPECT_EQ(local.destroyed, 3);
}

TEST_F(TaskMan, MisuseStops) {
  man.SetLine(1, NewLine());
  const struct {
    const char* what;
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {"line below 0", [&] { man.AddTask(-1, nullptr, 0); }, "outside 0..5"},
      {"line past 5", [&] { man.AddTask(6, nullptr, 0); }, "outside 0..5"},
      {"null task", [&] { man.AddTask(1, nullptr, 0); }, "no task"},
      {"occupied slot", [&] { man.SetLine(1, nullptr); }, "already set"},
      {"slot past 5", [&] { man.SetLine(6, nullptr); }, "outside 0..5"},
      {"delete past 5", [&] { man.DeleteLine(7); }, "outside 0..5"},
  };
  for (const auto& c : cases)
    EXPECT_NE(PanicMessageOf(c.run).find(c.message), std::string::npos) << c.what;
}

TEST_F(TaskMan, DeletingTheLineBeingUpdatedStops) {
  man.SetLine(1, NewLine());
  Probe* probe = NewProbe(journal, 'D');
  probe->onFirstRun = [&] { man.DeleteLine(1); };
  man.AddTask(1, probe, 0);
  man.AddTask(1, NewProbe(journal, 'F'), 5);
  EXPECT_NE(PanicMessageOf([&] { man.Update(kFrame); }).find("being updated"), std::string::npos);
  // The scheduler is still whole: the line and its items are there.
  ASSERT_NE(man.GetLine(1), nullptr);
  man.AddTask(1, NewProbe(journal, 'E'), 1);
  EXPECT_EQ(Frame(), "DEF");
}

// The ordering lives in a container on the thread's temporary heap; a heap
// that cannot hold containers stops the update before any line changes.
TEST_F(TaskMan, ATemporaryHeapWithoutContainersStopsTheUpdate) {
  man.SetLine(1, NewLine());
  man.AddTask(1, NewProbe(journal, 'A'), 1);
  man.AddTask(1, NewProbe(journal, 'B'), 0);
  KSKR::KSBackAllocator& back = KSKR::detail::ThreadTemporaryBlock()->back;
  KSKR::KSAllocator* const temporary = back.GetTarget();
  TestAllocator noContainers(7002, 0x11);
  back.SetTarget(&noContainers);
  const std::string message = PanicMessageOf([&] { man.Update(kFrame); });
  back.SetTarget(temporary);
  EXPECT_EQ(message, "Tried to create container with incompatible heap.");
  EXPECT_EQ(journal.runs, "");
  EXPECT_EQ(noContainers.allocations, 0u);
  EXPECT_EQ(Frame(), "BA");
}

TEST_F(TaskMan, ReleasingAnItemWithNoReferenceStops) {
  man.SetLine(1, NewLine());
  TaskItem* item = man.AddTask(1, NewProbe(journal, 'A'), 0);
  item->refCount = 0;
  EXPECT_NE(PanicMessageOf([&] { item->Release(); }).find("no reference left"), std::string::npos);
  item->refCount = 1;
}

TEST_F(TaskMan, SteadyUpdateTakesNothingFromTheGameHeap) {
  for (int32_t index = 0; index < TaskManImp::kLineCount; ++index) {
    man.SetLine(index, NewLine());
    for (uint32_t n = 0; n < 32; ++n)
      man.AddTask(index, NewProbe(journal, 'x'), n % 3);
  }
  man.Update(kFrame);
  KSKR::KSAllocator* heap = GetTaskAllocator();
  const size_t blocks = heap->GetAllocatedBlockCount();
  for (int32_t frame = 0; frame < 3; ++frame)
    man.Update(kFrame);
  EXPECT_EQ(heap->GetAllocatedBlockCount(), blocks);
}

TEST(TaskManPage, BuiltOnlyUnderTheSystemNode) {
  {
    TaskManImp scheduler;
    EXPECT_EQ(scheduler.debugNode, nullptr);
  }
  DbgMenuStaticLabelNode* system = DbgMenuStaticLabelNode::Create(u"SYSTEM");
  ASSERT_NE(system, nullptr);
  SetSystemDbgMenuNode(system);
  {
    TaskManImp scheduler;
    ASSERT_NE(scheduler.debugNode, nullptr);
    ASSERT_EQ(system->GetChildCount(), 1u);
    EXPECT_EQ(system->GetChild(0), scheduler.debugNode);
    KSTX::KSWString label;
    scheduler.debugNode->GetLabel(label);
    EXPECT_EQ(std::u16string(label.data(), label.size()), u"TASK MAN");
  }
  EXPECT_EQ(system->GetChildCount(), 0u);
  SetSystemDbgMenuNode(nullptr);
  delete system;
}

TEST(TaskRuntimeClasses, NamedWithoutBaseAndDestroyable) {
  for (const char* name : {"Task", "TaskItem", "TaskLine"}) {
    KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(name);
    ASSERT_NE(runtimeClass, nullptr) << name;
    EXPECT_EQ(runtimeClass->GetBaseClass(), nullptr) << name;
  }
  TaskLine* line = NewLine();
  EXPECT_EQ(line->GetRuntimeClass(), KSRF::KSRuntimeClass::FindByName(u"TaskLine"));
  KSRF::KSTypedArg handle{line->GetRuntimeClass(), line};
  KSKR::KSAllocator* heap = GetTaskAllocator();
  const size_t before = heap->GetAllocatedBlockCount();
  line->GetRuntimeClass()->DestroyInstance(handle, nullptr);
  EXPECT_EQ(handle.object, nullptr);
  EXPECT_EQ(heap->GetAllocatedBlockCount(), before - 1);
}

} // namespace

} // namespace task_man_imp_test
