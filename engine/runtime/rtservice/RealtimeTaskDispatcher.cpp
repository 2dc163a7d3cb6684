// Implements RealtimeTaskDispatcher: one dispatcher thread of the real-time service and the tasks it runs.
#include "engine/runtime/rtservice/RealtimeTaskDispatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"
#include "engine/runtime/rtservice/RealtimeClock.h"
#include "engine/runtime/rtservice/RealtimeTask.h"

namespace KSSYD {

namespace {

constexpr const char* kTaskDispatcherSource = "..\\..\\Source\\RealtimeService\\RealtimeTaskDispatcher";
// The processor mask dispatcher threads are created with; it has no effect
// on this platform.
constexpr int32_t kProcessorMask = 15;
constexpr int64_t kPassesPerSecond = 60;

} // namespace

int32_t RealtimeTaskDispatcher::WorkgroupIndex(int32_t workgroup) {
  for (int32_t index = 0; index < 6; ++index)
    if (workgroup == (1 << index)) return index;
  return -1;
}

uint64_t RealtimeTaskDispatcher::StackSizeOf(int32_t stackSizeId) {
  switch (stackSizeId) {
  case 0:
    return 8192;
  case 1:
    return 65536;
  case 2:
    return 262144;
  case 3:
    return 1048576;
  default:
    return 0;
  }
}

RealtimeTaskDispatcher::RealtimeTaskDispatcher(KSKR::KSAllocator* allocator,
                                               const KSSY::KSRealtimeServiceSettings& settings, int32_t workgroup,
                                               RealtimeClock* clock, KSRealtimeServiceManagerImpl* manager)
    : tasks_(allocator), pending_(allocator), frequency_(settings.frequency), stackSizeId_(settings.stackSizeId),
      workgroup_(workgroup), dedicated_(settings.dedicated != 0), clock_(clock), manager_(manager) {
  if (WorkgroupIndex(workgroup) < 0) KS_PANIC(kTaskDispatcherSource, __LINE__, "Logical error. Selected workgroup is");
}

RealtimeTaskDispatcher::~RealtimeTaskDispatcher() {
  RequestStop();
  JoinThread();
}

bool RealtimeTaskDispatcher::Reserve(size_t slots) {
  return KSKR::KSAllocationTransaction::Run([&] {
    tasks_.reserve(slots);
    pending_.reserve(slots);
  });
}

bool RealtimeTaskDispatcher::AssignTask(RealtimeTask* task) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  if (!StartThread()) return false;
  task->SetDispatcher(this);
  pending_.push_back(task);
  Wake();
  return true;
}

bool RealtimeTaskDispatcher::StartThread() {
  if (HasThread()) return true;
  const uint64_t stackSize = StackSizeOf(stackSizeId_);
  if (stackSize == 0)
    KS_PANIC(kTaskDispatcherSource, __LINE__, "Logical error. Given stacksize identifier is unknown.");
  if (WorkgroupIndex(workgroup_) < 0) KS_PANIC(kTaskDispatcherSource, __LINE__, "Logical error. Selected workgroup is");
  KSKR::KSThread* thread =
      KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), this, stackSize, kProcessorMask, kThreadName, 0);
  if (!thread) return false;
  thread_.store(thread, std::memory_order_release);
  thread->Start();
  return true;
}

void RealtimeTaskDispatcher::RequestStop() {
  KSKR::KSThread* thread = thread_.load(std::memory_order_acquire);
  if (!thread) return;
  stopRequested_.store(true, std::memory_order_release);
  if (KSKR::KSThreadMessage* message = KSKR::KSCreateThreadMessage<KSKR::KSThreadMessage>(kStopMessageId))
    thread->PostMessage(message);
  Wake();
}

void RealtimeTaskDispatcher::Wake() { clock_->Wake(wake_); }

void RealtimeTaskDispatcher::JoinThread() {
  KSKR::KSThread* thread = thread_.load(std::memory_order_acquire);
  if (!thread) return;
  thread->Wait(KSKR::KS_INFINITE);
  KSDeleteObject(thread);
  thread_.store(nullptr, std::memory_order_release);
  stopRequested_.store(false, std::memory_order_release);
}

const char* RealtimeTaskDispatcher::GetThreadName() const {
  KSKR::KSThread* thread = thread_.load(std::memory_order_acquire);
  return thread ? thread->GetName() : nullptr;
}

void RealtimeTaskDispatcher::Run(KSKR::KSThreadContext& context) {
  const int64_t frequencyTicks = clock_->GetFrequency();
  SetFrequency(GetFrequency(), frequencyTicks);
  windowStart_ = clock_->GetCounter();
  busy_ = 0;
  for (;;) {
    if (KSKR::KSThreadMessage* message = KSKR::KSThread::ReceiveMessage(context, false)) {
      const int32_t id = message->GetId();
      KSKR::KSThread::ReplyMessage(context, message);
      if (id == kStopMessageId) break;
    }
    if (stopRequested_.load(std::memory_order_acquire)) break;
    clock_->SleepUntil(RunPass(frequencyTicks), wake_);
  }
}

int64_t RealtimeTaskDispatcher::RunPass(int64_t frequencyTicks) {
  const int64_t cycleStart = clock_->GetCounter();
  int64_t nextDue = RunTasks(frequencyTicks);
  HandOnOverload(clock_->GetCounter() - cycleStart);
  if (TakePending()) nextDue = cycleStart;
  const int64_t end = clock_->GetCounter();
  const int64_t cycle = end - cycleStart;
  if (end - windowStart_ >= frequencyTicks) {
    load_.store(static_cast<float>(static_cast<double>(busy_ + cycle) / static_cast<double>(frequencyTicks)),
                std::memory_order_relaxed);
    busy_ = 0;
    windowStart_ = end;
  } else {
    busy_ += cycle;
  }
  // No sooner than a sixtieth of a second after this pass began, no later
  // than a second.
  const int64_t earliest = cycleStart + frequencyTicks / kPassesPerSecond;
  const int64_t latest = cycleStart + frequencyTicks;
  return std::max(earliest, std::min(nextDue, latest));
}

int64_t RealtimeTaskDispatcher::RunTasks(int64_t frequencyTicks) {
  int64_t nextDue = INT64_MAX;
  for (size_t i = 0; i < tasks_.size();) {
    RealtimeTask* task = tasks_[i];
    // A task that left (moved, or finished) goes from the list before its
    // settings can move or speed up a dispatcher it no longer belongs to.
    if (task->GetDispatcher() != this) {
      tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const KSSY::KSRealtimeServiceSettings settings = task->GetSettings();
    if ((settings.stackSizeId > stackSizeId_ || (settings.workgroups & workgroup_) == 0) &&
        manager_->ReassignTask(task)) {
      tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (settings.frequency > GetFrequency()) SetFrequency(settings.frequency, frequencyTicks);
    int64_t taskDue = INT64_MAX;
    // A service that takes longer than its own period leaves a shared
    // dispatcher.
    if (task->RunIfDue(this, clock_, &taskDue) && !dedicated_ && tasks_.size() > 1 &&
        static_cast<float>(task->GetLastDuration()) >= static_cast<float>(frequencyTicks) / settings.frequency)
      manager_->ReassignTask(task);
    nextDue = std::min(nextDue, taskDue);
    ++i;
  }
  return nextDue;
}

void RealtimeTaskDispatcher::HandOnOverload(int64_t work) {
  if (!(static_cast<double>(work) > period_) || tasks_.size() <= 1) return;
  const int64_t budget = work / 2;
  int64_t movedTicks = 0;
  size_t moved = 0;
  // Tasks that already left in this pass count as handed on; moving them
  // again would take them from the dispatcher that owns them now.
  for (RealtimeTask* task : tasks_)
    if (task->GetDispatcher() != this) {
      movedTicks += task->GetLastDuration();
      ++moved;
    }
  for (size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_.size() - moved <= 1 || movedTicks >= budget) break;
    RealtimeTask* task = tasks_[i];
    if (task->GetDispatcher() != this) continue;
    const int64_t duration = task->GetLastDuration();
    if (manager_->ReassignTask(task)) {
      movedTicks += duration;
      ++moved;
    }
  }
}

bool RealtimeTaskDispatcher::TakePending() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  const bool taken = !pending_.empty();
  while (!pending_.empty()) {
    RealtimeTask* task = pending_.back();
    pending_.pop_back();
    // A task that left and came back before this dispatcher noticed is
    // still listed; it must not run twice per pass.
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
  }
  return taken;
}

void RealtimeTaskDispatcher::SetFrequency(float frequency, int64_t frequencyTicks) {
  frequency_.store(frequency, std::memory_order_relaxed);
  period_ = static_cast<double>(frequencyTicks) / static_cast<double>(frequency);
}

} // namespace KSSYD
