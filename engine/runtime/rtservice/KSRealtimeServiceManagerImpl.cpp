// Implements KSRealtimeServiceManagerImpl: the manager.
#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"

#include <atomic>
#include <new>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"

namespace KSSYD {

namespace {

constexpr const char* kManagerSource = "..\\..\\Source\\RealtimeService\\KSRealtimeServiceManagerImpl";
constexpr const char* kDispatcherSource = "..\\..\\Source\\RealtimeService\\RealtimeTaskDispatcher";
constexpr int32_t kWorkgroupCount = 6;
constexpr uint32_t kCounterMask = 0x1F;

std::atomic<KSRealtimeServiceManagerImpl*> g_staticInstance{nullptr};

// The answer for a slot index outside the table.
KSSY::KSRealtimeServiceSettings NoSlotSettings() {
  KSSY::KSRealtimeServiceSettings settings;
  settings.frequency = 0.0f;
  return settings;
}

uint32_t CounterOf(uint32_t counters, int32_t index) { return (counters >> (5 * index)) & kCounterMask; }

} // namespace

KSRealtimeServiceManagerImpl::KSRealtimeServiceManagerImpl(KSKR::KSAllocator* allocator,
                                                           const KSSY::KSPropertyTable* properties,
                                                           RealtimeClock* clock)
    : allocator_(allocator), clock_(clock ? clock : RealtimeClock::GetSystemClock()), dispatchers_(allocator) {
  const int32_t maxThread =
      properties ? properties->GetInt(u"Core.System.RealtimeService.MaxThread", kDefaultMaxThread) : kDefaultMaxThread;
  int32_t maxService = properties ? properties->GetInt(u"Core.System.RealtimeService.MaxService", kDefaultMaxService)
                                  : kDefaultMaxService;
  // The thread count is kept in one byte.
  maxThreadCount_ = static_cast<uint8_t>(maxThread);
  // A settings file must not be able to stop the program or exhaust the heap
  // here: the slot count is held between 0 and the limit.
  if (maxService < 0) maxService = 0;
  if (maxService > kServiceLimit) maxService = kServiceLimit;
  if (maxService > 0) {
    tasks_ = static_cast<RealtimeTask*>(
        KSAllocateFrom(sizeof(RealtimeTask) * static_cast<size_t>(maxService), alignof(RealtimeTask), allocator_));
    if (tasks_) taskCapacity_ = static_cast<size_t>(maxService);
  }

  KSRealtimeServiceManagerImpl* expected = nullptr;
  if (!g_staticInstance.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
    if (tasks_) KSFreeTo(tasks_, alignof(RealtimeTask), allocator_);
    tasks_ = nullptr;
    KS_PANIC(kDispatcherSource, 40, "RealtimeTaskDispatcher static service instance is not NULL.");
  }
}

KSRealtimeServiceManagerImpl::~KSRealtimeServiceManagerImpl() {
  // From here no task moves and no thread starts, so every thread that runs
  // now is one this loop stops; the joins happen without the lock, which a
  // dispatcher may still be waiting for.
  {
    KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
    stopping_ = true;
  }
  for (RealtimeTaskDispatcher* dispatcher : dispatchers_)
    dispatcher->RequestStop();
  for (RealtimeTaskDispatcher* dispatcher : dispatchers_)
    dispatcher->JoinThread();
  for (RealtimeTaskDispatcher* dispatcher : dispatchers_)
    DestroyDispatcher(dispatcher);
  dispatchers_.clear();

  KSRealtimeServiceManagerImpl* expected = this;
  if (!g_staticInstance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
    KS_PANIC(kManagerSource, 118, "RealtimeTaskDispatcher static service instance is NULL.");
  for (size_t i = taskCount_; i-- > 0;)
    tasks_[i].~RealtimeTask();
  if (tasks_) KSFreeTo(tasks_, alignof(RealtimeTask), allocator_);
}

KSRealtimeServiceManagerImpl* KSRealtimeServiceManagerImpl::GetStaticInstance() {
  return g_staticInstance.load(std::memory_order_acquire);
}

// Registration and settings -------------------------------------------------

int32_t KSRealtimeServiceManagerImpl::RegisterService(KSSY::KSRealtimeService* service,
                                                      KSSY::KSRealtimeServiceSettings settings) {
  return Register(service, &settings);
}

int32_t KSRealtimeServiceManagerImpl::RegisterService(KSSY::KSRealtimeService* service) {
  return Register(service, nullptr);
}

int32_t KSRealtimeServiceManagerImpl::Register(KSSY::KSRealtimeService* service,
                                               const KSSY::KSRealtimeServiceSettings* settings) {
  if (!service) return -1;
  const char16_t* name = service->GetName();
  if (!name) return -1;
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTask* task = FindOrAddTask(name, true);
  if (!task || task->GetService()) return -1;
  const KSSY::KSRealtimeServiceSettings previous = task->GetSettings();
  task->SetService(service);
  if (settings) task->SetSettings(*settings);
  // With no dispatcher to be had the registration is undone rather than
  // leaving a service that never runs.
  RealtimeTaskDispatcher* dispatcher = FindOrCreateDispatcher(task);
  if (!dispatcher || !dispatcher->AssignTask(task)) {
    task->SetService(nullptr);
    task->SetSettings(previous);
    return -1;
  }
  return IndexOf(task);
}

KSSY::KSRealtimeServiceSettings KSRealtimeServiceManagerImpl::GetServiceSettings(int32_t index) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTask* task = TaskAt(index);
  return task ? task->GetSettings() : NoSlotSettings();
}

KSSY::KSRealtimeServiceSettings KSRealtimeServiceManagerImpl::GetServiceSettings(const char16_t* name) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTask* task = FindOrAddTask(name, true);
  return task ? task->GetSettings() : NoSlotSettings();
}

bool KSRealtimeServiceManagerImpl::SetServiceSettings(int32_t index, KSSY::KSRealtimeServiceSettings settings) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTask* task = TaskAt(index);
  if (!task) return false;
  ApplySettings(task, settings);
  return true;
}

bool KSRealtimeServiceManagerImpl::SetServiceSettings(const char16_t* name, KSSY::KSRealtimeServiceSettings settings) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTask* task = FindOrAddTask(name, true);
  if (!task) return false;
  ApplySettings(task, settings);
  return true;
}

void KSRealtimeServiceManagerImpl::ApplySettings(RealtimeTask* task, const KSSY::KSRealtimeServiceSettings& settings) {
  task->SetSettings(settings);
  // The owner looks at them in its next pass, which should not wait for its
  // next due task.
  if (RealtimeTaskDispatcher* owner = task->GetDispatcher()) owner->Wake();
}

RealtimeTask* KSRealtimeServiceManagerImpl::FindOrAddTask(const char16_t* name, bool mayAdd) {
  if (!name) return nullptr;
  for (size_t i = 0; i < taskCount_; ++i)
    if (tasks_[i].HasName(name)) return &tasks_[i];
  if (!mayAdd || taskCount_ >= taskCapacity_) return nullptr;
  RealtimeTask* task = new (&tasks_[taskCount_]) RealtimeTask(allocator_);
  try {
    task->SetName(name);
  } catch (...) {
    task->~RealtimeTask();
    throw;
  }
  ++taskCount_;
  return task;
}

RealtimeTask* KSRealtimeServiceManagerImpl::TaskAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= taskCount_) return nullptr;
  return &tasks_[index];
}

// Dispatchers -----------------------------------------------------------------

int32_t KSRealtimeServiceManagerImpl::SelectWorkgroup(uint8_t mask) const {
  const uint8_t usable = mask & allowedWorkgroups_;
  if (usable == 0) return 0;
  int32_t best = 0;
  uint32_t bestCount = 0;
  for (int32_t index = 0; index < kWorkgroupCount; ++index) {
    const int32_t workgroup = 1 << index;
    if ((usable & workgroup) == 0) continue;
    const uint32_t count = CounterOf(workgroupCounters_, index);
    if (best == 0 || count < bestCount) {
      best = workgroup;
      bestCount = count;
    }
  }
  return best;
}

RealtimeTaskDispatcher* KSRealtimeServiceManagerImpl::FindDispatcher(const KSSY::KSRealtimeServiceSettings& settings) {
  if (settings.dedicated) return nullptr;
  RealtimeTaskDispatcher* best = nullptr;
  float bestLoad = 1.0f;
  for (RealtimeTaskDispatcher* dispatcher : dispatchers_) {
    if (!dispatcher) KS_PANIC(kManagerSource, __LINE__, "Logical error. KSRealtimeServiceManager dispatcher NULL.");
    if (dispatcher->IsDedicated() || (settings.workgroups & dispatcher->GetWorkgroup()) == 0 ||
        dispatcher->GetStackSizeId() < settings.stackSizeId)
      continue;
    const float load = dispatcher->GetLoad();
    if (load < bestLoad) {
      best = dispatcher;
      bestLoad = load;
    }
  }
  return best;
}

RealtimeTaskDispatcher* KSRealtimeServiceManagerImpl::FindOrCreateDispatcher(RealtimeTask* task) {
  if (stopping_) return nullptr;
  const KSSY::KSRealtimeServiceSettings settings = task->GetSettings();
  if (RealtimeTaskDispatcher* found = FindDispatcher(settings)) return found;
  const int32_t workgroup = SelectWorkgroup(settings.workgroups);
  if (workgroup == 0) return nullptr;
  if (dispatchers_.size() >= maxThreadCount_) return nullptr;
  return CreateDispatcher(settings, workgroup);
}

RealtimeTaskDispatcher* KSRealtimeServiceManagerImpl::CreateDispatcher(const KSSY::KSRealtimeServiceSettings& settings,
                                                                       int32_t workgroup) {
  const int32_t index = RealtimeTaskDispatcher::WorkgroupIndex(workgroup);
  if (index < 0) KS_PANIC(kManagerSource, __LINE__, "Logical error. Selected workgroup is");
  void* block = KSAllocateFrom(sizeof(RealtimeTaskDispatcher), alignof(RealtimeTaskDispatcher), allocator_);
  if (!block) return nullptr;
  RealtimeTaskDispatcher* dispatcher;
  try {
    dispatcher = new (block) RealtimeTaskDispatcher(allocator_, settings, workgroup, clock_, this);
  } catch (...) {
    KSFreeTo(block, alignof(RealtimeTaskDispatcher), allocator_);
    throw;
  }
  // Room for every slot up front: hand-overs and passes then never allocate.
  const bool listed = dispatcher->Reserve(taskCapacity_) &&
                      KSKR::KSAllocationTransaction::Run([&] { dispatchers_.push_back(dispatcher); });
  if (!listed) {
    DestroyDispatcher(dispatcher);
    return nullptr;
  }
  const int32_t shift = 5 * index;
  const uint32_t count = (CounterOf(workgroupCounters_, index) + 1) & kCounterMask;
  workgroupCounters_ = (workgroupCounters_ & ~(kCounterMask << shift)) | (count << shift);
  return dispatcher;
}

void KSRealtimeServiceManagerImpl::DestroyDispatcher(RealtimeTaskDispatcher* dispatcher) {
  dispatcher->~RealtimeTaskDispatcher();
  KSFreeTo(dispatcher, alignof(RealtimeTaskDispatcher), allocator_);
}

bool KSRealtimeServiceManagerImpl::ReassignTask(RealtimeTask* task) {
  if (!task) KS_PANIC(kManagerSource, __LINE__, "given task is null.");
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTaskDispatcher* dispatcher = FindOrCreateDispatcher(task);
  if (!dispatcher || dispatcher == task->GetDispatcher()) return false;
  return dispatcher->AssignTask(task);
}

// Queries -------------------------------------------------------------------

size_t KSRealtimeServiceManagerImpl::GetTaskCount() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return taskCount_;
}

size_t KSRealtimeServiceManagerImpl::GetDispatcherCount() {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return dispatchers_.size();
}

RealtimeTaskDispatcher* KSRealtimeServiceManagerImpl::GetDispatcher(size_t index) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  return index < dispatchers_.size() ? dispatchers_[index] : nullptr;
}

RealtimeTaskDispatcher* KSRealtimeServiceManagerImpl::GetTaskDispatcher(int32_t index) {
  KSKR::KSScopedLock hold(&lock_, KSKR::KS_INFINITE);
  RealtimeTask* task = TaskAt(index);
  return task ? task->GetDispatcher() : nullptr;
}

} // namespace KSSYD
