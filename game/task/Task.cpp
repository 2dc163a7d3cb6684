// The task and item lifetimes, and the runtime classes of the scheduler's
// own classes.
#include "game/task/Task.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "game/sys/MemoryDomain.h"
#include "game/task/TaskManImp.h"

KS_RUNTIME_CLASS(NS_PYRN::Task, "Task");
KS_RUNTIME_CLASS(NS_PYRN::TaskItem, "TaskItem");
KS_RUNTIME_CLASS(NS_PYRN::TaskLine, "TaskLine");

namespace NS_PYRN {

namespace {
constexpr const char* kSource = "Task.cpp";
} // namespace

KSKR::KSAllocator* GetTaskAllocator() { return g_MemoryDomainAllocator[MD_MAIN]; }

KSRF::KSRuntimeClass* Task::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<Task>::GetInstance(); }

Task::~Task() = default;

void Task::Execute(float, TaskItem*) {}

int32_t Task::Release() {
  const int32_t count = --refCount;
  if (count == 0) KSDeleteObject(this);
  return count;
}

KSRF::KSRuntimeClass* TaskItem::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<TaskItem>::GetInstance(); }

TaskItem::~TaskItem() {
  if (task) task->Release();
  task = nullptr;
}

void TaskItem::Update(float frameTime) {
  if (task && (state == 1 || state == 2)) task->Execute(frameTime, this);
}

int32_t TaskItem::Release() {
  if (refCount <= 0) KS_PANIC(kSource, __LINE__, "Task item released with no reference left (%d).", refCount);
  const int32_t count = --refCount;
  if (count == 0) KSDeleteObject(this);
  return count;
}

} // namespace NS_PYRN
