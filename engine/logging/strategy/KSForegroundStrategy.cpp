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
  outputLock_.Lock(KSKR::KS_INFINITE);
  repository_.store(repository, std::memory_order_release);
  outputLock_.Unlock();
}

void KSForegroundStrategy::Log(KSLogEvent* event) {
  if (!event) return;
  stateLock_.Lock(KSKR::KS_INFINITE);
  if (busy_) {
    pending_.push_back(event);
    stateLock_.Unlock();
    return;
  }
  busy_ = true;
  stateLock_.Unlock();
  for (;;) {
    outputLock_.Lock(KSKR::KS_INFINITE);
    Deliver(repository_.load(std::memory_order_acquire), event);
    outputLock_.Unlock();

    stateLock_.Lock(KSKR::KS_INFINITE);
    if (pending_.empty()) {
      busy_ = false;
      stateLock_.Unlock();
      return;
    }
    event = pending_.front();
    pending_.pop_front();
    stateLock_.Unlock();
  }
}

} // namespace KSLG::Strategy
