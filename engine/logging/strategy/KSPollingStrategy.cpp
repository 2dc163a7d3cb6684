// Implements KSPollingStrategy, declared in KSPollingStrategy.h.
#include "engine/logging/strategy/KSPollingStrategy.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG::Strategy {

namespace {

KSKR::KSAllocator* BufferAllocator() {
  KSKR::KSAllocator* allocator =
      KSLoggingEnabled.load(std::memory_order_acquire) ? KSLogManager::GetInstance()->GetLoggingAllocator() : nullptr;
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

} // namespace

KSPollingStrategy::KSPollingStrategy() : buffer_(BufferAllocator()) {}

KSPollingStrategy::~KSPollingStrategy() { Flush(); }

KSRF::KSRuntimeClass* KSPollingStrategy::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSPollingStrategy>::GetInstance();
}

void KSPollingStrategy::Log(KSLogEvent* event) {
  if (!event) return;
  bool full;
  {
    KSKR::KSScopedLock held(bufferLock_);
    full = buffer_.size() == buffer_.capacity();
  }
  if (full) Flush();
  KSKR::KSScopedLock held(bufferLock_);
  buffer_.push_back(event);
}

// The buffer lock is re-entrant: an appender that logs on this thread adds
// to the buffer being drained, and the loop delivers that event too.
void KSPollingStrategy::Flush() {
  KSKR::KSScopedLock held(bufferLock_);
  while (!buffer_.empty()) {
    KSLogEvent* event = buffer_.front();
    buffer_.erase(buffer_.begin());
    KSKR::KSScopedLock output(outputLock_);
    Deliver(repository_.load(std::memory_order_acquire), event);
  }
}

uint32_t KSPollingStrategy::SetBufferSize(uint32_t size) {
  KSKR::KSScopedLock held(bufferLock_);
  if (size > buffer_.capacity()) {
    buffer_.reserve(size);
  } else if (size < buffer_.size()) {
    Flush();
    KSUT::KSVector<KSLogEvent*> fresh(buffer_.GetAllocator());
    fresh.reserve(size);
    // An appender that logged during the flush left its events here.
    for (KSLogEvent* event : buffer_)
      fresh.push_back(event);
    buffer_.swap(fresh);
  }
  return static_cast<uint32_t>(buffer_.capacity());
}

uint32_t KSPollingStrategy::GetBufferSize() {
  KSKR::KSScopedLock held(bufferLock_);
  return static_cast<uint32_t>(buffer_.capacity());
}

void KSPollingStrategy::SetRepository(KSCategoryRepository* repository) {
  KSKR::KSScopedLock held(outputLock_);
  repository_.store(repository, std::memory_order_release);
}

size_t KSPollingStrategy::GetHeldCount() {
  KSKR::KSScopedLock held(bufferLock_);
  return buffer_.size();
}

} // namespace KSLG::Strategy
