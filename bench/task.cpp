// The scheduler's update over six lines of trivial steps against a baseline
// that stable-sorts a vector of the same items each update and makes the same
// calls; and a run-again cycle hitting the 128-call cap against 128 indexed
// member-function calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "game/task/Step.h"
#include "game/task/TaskManImp.h"

namespace NS_PYRN {

// One state that stays where it is.
class IdleStep : public Step<IdleStep> {
public:
  static const StateFunc kStateTable[1];
  void Stay(float, TaskItem*) { ++counter; }
};
const IdleStep::StateFunc IdleStep::kStateTable[1] = {&IdleStep::Stay};

// Two states that hand over to each other within the update.
class CycleStep : public Step<CycleStep> {
public:
  static const StateFunc kStateTable[2];
  void Flip(float, TaskItem*) {
    ++counter;
    state ^= 1;
    runAgain = 1;
  }
};
const CycleStep::StateFunc CycleStep::kStateTable[2] = {&CycleStep::Flip, &CycleStep::Flip};

} // namespace NS_PYRN

namespace {

using namespace NS_PYRN;

constexpr float kFrame = 1.0f / 60.0f;

uint32_t PriorityOf(int64_t index, bool distinct) { return distinct ? static_cast<uint32_t>(index * 7 % 10) : 0u; }

void BM_TaskManUpdate(benchmark::State& state) {
  const int64_t perLine = state.range(0);
  const bool distinct = state.range(1) != 0;
  TaskManImp man;
  for (int32_t line = 0; line < TaskManImp::kLineCount; ++line) {
    man.SetLine(line, KSNewObject<TaskLine>(GetTaskAllocator()));
    for (int64_t i = 0; i < perLine; ++i)
      man.AddTask(line, KSNewObject<IdleStep>(GetTaskAllocator()), PriorityOf(i, distinct));
  }
  man.Update(kFrame);
  for (auto _ : state)
    man.Update(kFrame);
  state.SetItemsProcessed(state.iterations() * perLine * TaskManImp::kLineCount);
}
BENCHMARK(BM_TaskManUpdate)->ArgsProduct({{4, 32, 256}, {0, 1}});

void BM_StableSortedVectorUpdate(benchmark::State& state) {
  const int64_t perLine = state.range(0);
  const bool distinct = state.range(1) != 0;
  std::vector<std::vector<TaskItem*>> lines(TaskManImp::kLineCount);
  for (int32_t line = 0; line < TaskManImp::kLineCount; ++line)
    for (int64_t i = 0; i < perLine; ++i)
      lines[line].push_back(KSNewObject<TaskItem>(GetTaskAllocator(), line, KSNewObject<IdleStep>(GetTaskAllocator()),
                                                  PriorityOf(i, distinct)));
  const auto byPriority = [](const TaskItem* a, const TaskItem* b) { return a->priority < b->priority; };
  for (auto _ : state) {
    for (auto& line : lines) {
      std::stable_sort(line.begin(), line.end(), byPriority);
      for (TaskItem* item : line)
        item->Update(kFrame);
    }
    benchmark::ClobberMemory();
  }
  for (auto& line : lines)
    for (TaskItem* item : line)
      item->Release();
  state.SetItemsProcessed(state.iterations() * perLine * TaskManImp::kLineCount);
}
BENCHMARK(BM_StableSortedVectorUpdate)->ArgsProduct({{4, 32, 256}, {0, 1}});

void BM_StepRunAgainCap(benchmark::State& state) {
  CycleStep* step = KSNewObject<CycleStep>(GetTaskAllocator());
  for (auto _ : state)
    benchmark::DoNotOptimize(step->ExecuteNoItem(kFrame));
  benchmark::DoNotOptimize(step->counter);
  step->Release();
}
BENCHMARK(BM_StepRunAgainCap);

// The baseline: 128 calls through an indexed member-function table.
struct Indexed {
  using Func = void (Indexed::*)();
  void Flip() {
    ++counter;
    index ^= 1;
  }
  int32_t counter = 0;
  int32_t index = 0;
};

void BM_IndexedMemberCalls(benchmark::State& state) {
  static const Indexed::Func table[2] = {&Indexed::Flip, &Indexed::Flip};
  Indexed target;
  for (auto _ : state) {
    for (int32_t call = 0; call < CycleStep::kMaxStateCalls; ++call)
      (target.*table[target.index])();
    benchmark::DoNotOptimize(target.counter);
  }
}
BENCHMARK(BM_IndexedMemberCalls);

} // namespace
