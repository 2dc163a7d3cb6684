// Implements KSForegroundStrategy: delivers on the thread that logs.
#include "engine/logging/strategy/KSForegroundStrategy.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG::Strategy {

namespace {

KSKR::KSAllocator* QueueAllocator() {
  KSKR::KSAllocator* allocator =
      KSLoggingEnabled.load(std::memory_order_acquire) ? KSLogManager::GetInstance()->GetLoggingAllocator() : nullptr;
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

} // namespace

KSForegroundStrategy::KSForegroundStrategy() : pending_(QueueAllocator()) {}

KSForegroundStrategy::KSForegroundStrategy(uint64_t) : KSForegroundStrategy() {}

KSForegroundStrategy::~KSForegroundStrategy() {
  // Whatever another thread queued while the last delivery ended is still
  // owned here.
  KSCategoryRepository* repository = repository_.load(std::memory_order_acquire);
  while (!pending_.empty()) {
    KSLogEvent* event = pending_.front();
    pending_.pop_front();
    Deliver(repository, event);
  }
}

KSRF::KSRuntimeClass* KSForegroundStrategy::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSForegroundStrategy>::GetInstance();
}

void KSForegroundStrategy::SetRepository(KSCategoryRepository* repository) {
  KSKR::KSScopedLock output(outputLock_);
  repository_.store(repository, std::memory_order_release);
}

void KSForegroundStrategy::Log(KSLogEvent* event) {
  if (!event) return;
  {
    KSKR::KSScopedLock state(stateLock_);
    if (busy_) {
      pending_.push_back(event);
      return;
    }
    busy_ = true;
  }
  for (;;) {
    {
      KSKR::KSScopedLock output(outputLock_);
      Deliver(repository_.load(std::memory_order_acquire), event);
    }
    KSKR::KSScopedLock state(stateLock_);
    if (pending_.empty()) {
      busy_ = false;
      return;
    }
    event = pending_.front();
    pending_.pop_front();
  }
}

} // namespace KSLG::Strategy
