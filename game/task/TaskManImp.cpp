// The task scheduler's lines, pending list and per-frame update.
#include "game/task/TaskManImp.h"

#include <algorithm>
#include <utility>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "game/sys/diag/PerfMan.h"

namespace NS_PYRN {

TaskManImp* g_TaskMan = nullptr;

void CreateTaskMan() {
  if (g_TaskMan) return;
  g_TaskMan = KSNewObject<TaskManImp>(GetTaskAllocator());
}

void DestroyTaskMan() {
  KSDeleteObject(g_TaskMan);
  g_TaskMan = nullptr;
}

namespace {

constexpr const char* kTaskManSource = "TaskManImp.cpp";
// The section the scheduler's update occupies in each group it brackets.
constexpr int32_t kTaskSection = 0;

struct TemporaryHeapTraits {
  static KSKR::KSAllocator* GetDefaultAllocator() { return KSGetThreadTemporaryAllocator(); }
};

using ItemBuffer = KSUT::KSVector<TaskItem*, TemporaryHeapTraits>;

// Merges two ascending runs, the left one first among equals.
void MergeRuns(TaskItem* const* left, TaskItem* const* middle, TaskItem* const* right, TaskItem** out) {
  TaskItem* const* a = left;
  TaskItem* const* b = middle;
  while (a != middle && b != right)
    *out++ = (*b)->priority < (*a)->priority ? *b++ : *a++;
  out = std::copy(a, middle, out);
  std::copy(b, right, out);
}

// Writes to `out` the items of `list` (in list order) by ascending priority,
// list order kept among equal priorities; `list` is used as scratch. After
// an update a line's list holds its items by falling priority (the reverse
// of the order they ran in), which is ordered by taking the runs of equal
// priority from the back; anything else (newly placed items) is merge-sorted.
void OrderByPriority(TaskItem** list, TaskItem** out, size_t count) {
  bool falling = true;
  for (size_t i = 1; i < count && falling; ++i)
    falling = list[i]->priority <= list[i - 1]->priority;
  if (falling) {
    for (size_t end = count; end > 0;) {
      size_t begin = end - 1;
      while (begin > 0 && list[begin - 1]->priority == list[end - 1]->priority)
        --begin;
      out = std::copy(list + begin, list + end, out);
      end = begin;
    }
    return;
  }
  TaskItem** from = list;
  TaskItem** to = out;
  for (size_t width = 1; width < count; width *= 2) {
    for (size_t left = 0; left < count; left += 2 * width) {
      const size_t middle = std::min(left + width, count);
      const size_t right = std::min(left + 2 * width, count);
      MergeRuns(from + left, from + middle, from + right, to + left);
    }
    std::swap(from, to);
  }
  if (from != out) std::copy(from, from + count, out);
}

// The line's own reference, given back the way TaskItem::Release does.
void DropLineReference(TaskItem* item) { item->Release(); }

void CheckLineIndex(int32_t index, const char* operation) {
  if (index < 0 || index >= TaskManImp::kLineCount)
    KS_PANIC(kTaskManSource, __LINE__, "%s: task line %d is outside 0..5.", operation, index);
}

} // namespace

KSRF::KSRuntimeClass* TaskLine::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<TaskLine>::GetInstance(); }

TaskLine::~TaskLine() {
  TaskItem* item = head;
  head = nullptr;
  while (item) {
    TaskItem* next = item->next;
    item->next = nullptr;
    DropLineReference(item);
    item = next;
  }
}

void TaskLine::Update(float frameTime) {
  size_t count = 0;
  for (TaskItem* item = head; item; item = item->next)
    ++count;
  if (count == 0) return;
  // One block on the thread's temporary heap: the list, then the run order.
  ItemBuffer buffer(KSGetThreadTemporaryAllocator());
  buffer.resize(2 * count);
  TaskItem** list = buffer.data();
  TaskItem** order = list + count;
  size_t at = 0;
  for (TaskItem* item = head; item; item = item->next)
    list[at++] = item;
  OrderByPriority(list, order, count);
  head = nullptr;
  // The rebuilt list holds the survivors in the reverse of their run order,
  // which flips equal priorities every update.
  at = 0;
  try {
    for (; at < count; ++at) {
      TaskItem* item = order[at];
      item->Update(frameTime);
      if (item->state == kTaskItemFinished) {
        item->next = nullptr;
        DropLineReference(item);
      } else {
        AddItem(item);
      }
    }
  } catch (...) {
    // A task that threw keeps its place, and so does everything after it.
    for (; at < count; ++at)
      AddItem(order[at]);
    throw;
  }
}

TaskManImp::TaskManImp() {
  if (DbgMenuItemNode* parent = GetSystemDbgMenuNode()) debugNode = AddDbgMenuStaticLabelNode(parent, u"TASK MAN");
}

TaskManImp::~TaskManImp() {
  for (int32_t index = 0; index < kLineCount; ++index)
    DeleteLine(index);
  // Items still waiting for a line hold their task; give both back.
  TaskItem* item = pending;
  pending = nullptr;
  while (item) {
    TaskItem* next = item->next;
    item->next = nullptr;
    item->Release();
    item = next;
  }
  if (debugNode) debugNode->DetachFromParent();
  debugNode = nullptr;
}

TaskItem* TaskManImp::AddTask(int32_t line, Task* task, uint32_t priority) {
  CheckLineIndex(line, "AddTask");
  if (!task) KS_PANIC(kTaskManSource, __LINE__, "AddTask: no task for line %d (its step could not be made).", line);
  void* block = KSAllocateFrom(sizeof(TaskItem), 8, GetTaskAllocator());
  if (!block) KS_PANIC(kTaskManSource, __LINE__, "AddTask: no room for a task item on line %d.", line);
  auto* item = new (block) TaskItem(line, task, priority);
  item->next = pending;
  pending = item;
  return item;
}

void TaskManImp::SetLine(int32_t index, TaskLine* line) {
  CheckLineIndex(index, "SetLine");
  if (lines[index]) KS_PANIC(kTaskManSource, __LINE__, "SetLine: task line %d is already set.", index);
  lines[index] = line;
}

void TaskManImp::DeleteLine(int32_t index) {
  CheckLineIndex(index, "DeleteLine");
  if (index == updatingLine_) KS_PANIC(kTaskManSource, __LINE__, "DeleteLine: task line %d is being updated.", index);
  TaskLine* line = lines[index];
  if (!line) return;
  lines[index] = nullptr;
  KSDeleteObject(line);
}

TaskLine* TaskManImp::GetLine(int32_t index) const { return index >= 0 && index < kLineCount ? lines[index] : nullptr; }

void TaskManImp::PlacePending() {
  TaskItem* item = pending;
  pending = nullptr;
  while (item) {
    TaskItem* next = item->next;
    const int32_t index = item->line;
    if (TaskLine* line = index >= 0 && index < kLineCount ? lines[index] : nullptr) {
      line->AddItem(item);
    } else {
      item->next = pending;
      pending = item;
    }
    item = next;
  }
}

void TaskManImp::Update(float frameTime) {
  PyrnPerfGroupDbgMenu* const groups[] = {PerfMan::GetTaskCpuGroup(), PerfMan::GetGameCpuGroup(),
                                          PerfMan::GetMenuCpuGroup(), PerfMan::GetEventCpuGroup(),
                                          PerfMan::GetChrCpuGroup()};
  for (int32_t g = 0; g < 5; ++g)
    PerfMarkBegin(groups[g], kTaskSection);
  PlacePending();
  for (int32_t index = 0; index < kLineCount; ++index) {
    if (TaskLine* line = lines[index]) {
      updatingLine_ = index;
      try {
        line->Update(frameTime);
      } catch (...) {
        updatingLine_ = -1;
        throw;
      }
      updatingLine_ = -1;
    }
  }
  for (int32_t g = 4; g >= 0; --g)
    PerfMarkEnd(groups[g], kTaskSection);
}

} // namespace NS_PYRN
