// Implements KSBackgroundStrategy: the default strategy: events queue up and one log thread delivers them.
#include "engine/logging/strategy/KSBackgroundStrategy.h"

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG::Strategy {

namespace {

constexpr uint64_t kLogThreadStack = 8192;
constexpr int32_t kBackgroundAffinity = 240;

} // namespace

KSBackgroundStrategy::LogTask::LogTask() : queue_(KSGetRuntimeHeapAllocator()) { wake_.Initialize(); }

void KSBackgroundStrategy::LogTask::TakeAll(Queue& out) {
  KSKR::KSScopedLock held(queueLock_);
  out.swap(queue_);
}

void KSBackgroundStrategy::LogTask::DeliverAll(KSCategoryRepository* repository, Queue& events) {
  while (!events.empty()) {
    KSLogEvent* event = events.front();
    events.pop_front();
    Deliver(repository, event);
  }
}

void KSBackgroundStrategy::LogTask::Run(KSKR::KSThreadContext&) {
  while (!stop_.load(std::memory_order_acquire)) {
    KSLogEvent* event = nullptr;
    {
      KSKR::KSScopedLock held(queueLock_);
      if (!queue_.empty()) {
        event = queue_.front();
        queue_.pop_front();
      }
    }
    if (!event) {
      wake_.Wait(KSKR::KS_INFINITE);
      continue;
    }
    Deliver(repository_.load(std::memory_order_acquire), event);
  }
  Queue rest(KSGetRuntimeHeapAllocator());
  TakeAll(rest);
  DeliverAll(repository_.load(std::memory_order_acquire), rest);
}

KSBackgroundStrategy::KSBackgroundStrategy() {
  if (!KSLogManager::GetInstance()->GetLoggingAllocator())
    KS_PANIC("Source/KSBackgroundStrategy", 251,
             "KSBackgroundStrategy tried to startup when KSLogManager is disabled.");
  const int32_t temporaryHeapSize =
      KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetInt(u"Core.Logging.BackgroundStrategy.TempHeapSize", 0);
  thread_ = KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), &task_, kLogThreadStack, kBackgroundAffinity,
                                        "Core.Logging.BackgroundStrategy",
                                        static_cast<uint64_t>(temporaryHeapSize < 0 ? 0 : temporaryHeapSize));
  if (thread_) thread_->Start();
}

KSBackgroundStrategy::~KSBackgroundStrategy() {
  task_.stop_.store(true, std::memory_order_release);
  if (thread_) {
    task_.wake_.Signal();
    thread_->Wait(KSKR::KS_INFINITE);
    KSDeleteObject(thread_);
    thread_ = nullptr;
  }
  // Without a log thread nobody else would deliver what is left.
  LogTask::Queue rest(KSGetRuntimeHeapAllocator());
  task_.TakeAll(rest);
  LogTask::DeliverAll(task_.repository_.load(std::memory_order_acquire), rest);
}

KSRF::KSRuntimeClass* KSBackgroundStrategy::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSBackgroundStrategy>::GetInstance();
}

void KSBackgroundStrategy::Log(KSLogEvent* event) {
  if (!event) return;
  {
    KSKR::KSScopedLock held(task_.queueLock_);
    if (task_.queue_.size() < task_.capacity_) {
      task_.queue_.push_back(event);
      task_.wake_.Signal();
      return;
    }
  }
  // Full: this thread delivers what is queued, in order, before its own
  // event joins the queue. Once only, so that a producer is never kept
  // draining other threads' events; the queue may then exceed its capacity
  // by the number of threads that drained at the same time.
  LogTask::Queue batch(KSGetRuntimeHeapAllocator());
  task_.TakeAll(batch);
  LogTask::DeliverAll(task_.repository_.load(std::memory_order_acquire), batch);
  KSKR::KSScopedLock held(task_.queueLock_);
  task_.queue_.push_back(event);
  task_.wake_.Signal();
}

void KSBackgroundStrategy::Flush() {
  LogTask::Queue batch(KSGetRuntimeHeapAllocator());
  task_.TakeAll(batch);
  LogTask::DeliverAll(task_.repository_.load(std::memory_order_acquire), batch);
}

uint32_t KSBackgroundStrategy::SetBufferSize(uint32_t size) {
  LogTask::Queue batch(KSGetRuntimeHeapAllocator());
  {
    KSKR::KSScopedLock held(task_.queueLock_);
    if (size < task_.queue_.size()) batch.swap(task_.queue_);
    task_.capacity_ = size;
  }
  LogTask::DeliverAll(task_.repository_.load(std::memory_order_acquire), batch);
  return size;
}

uint32_t KSBackgroundStrategy::GetBufferSize() {
  KSKR::KSScopedLock held(task_.queueLock_);
  return task_.capacity_;
}

void KSBackgroundStrategy::SetRepository(KSCategoryRepository* repository) {
  KSKR::KSScopedLock held(task_.queueLock_);
  task_.repository_.store(repository, std::memory_order_release);
}

void KSBackgroundStrategy::ApplyThreadAffinity() {
  const int32_t mask = KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetInt(
      u"Core.Logging.BackgroundStrategy.ThreadAffinityMask", kBackgroundAffinity);
  if (thread_) KSKR::KSThread::SetAffinityMask(thread_->GetThreadId(), mask);
}

size_t KSBackgroundStrategy::GetQueuedCount() {
  KSKR::KSScopedLock held(task_.queueLock_);
  return task_.queue_.size();
}

} // namespace KSLG::Strategy
