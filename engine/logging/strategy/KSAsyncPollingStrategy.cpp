// Implements KSAsyncPollingStrategy: two buffers: Log fills one while a writer thread, started anew by each Flush.
#include "engine/logging/strategy/KSAsyncPollingStrategy.h"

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

constexpr uint64_t kWriterStack = 8192;
constexpr int32_t kDefaultAffinity = 240;
// Rounds the destructor drains while appenders keep logging.
constexpr int32_t kFinalRounds = 16;

KSKR::KSAllocator* BufferAllocator() {
  KSKR::KSAllocator* allocator =
      KSLoggingEnabled.load(std::memory_order_acquire) ? KSLogManager::GetInstance()->GetLoggingAllocator() : nullptr;
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

} // namespace

KSAsyncPollingStrategy::LogTask::LogTask() : buffers_{Buffer(BufferAllocator()), Buffer(BufferAllocator())} {}

void KSAsyncPollingStrategy::LogTask::Drain() {
  KSKR::KSScopedLock run(runLock_);
  {
    KSKR::KSScopedLock front(frontLock_);
    front_ = 1 - front_;
  }
  // Only this drain touches the back buffer; events logged meanwhile go to
  // the front one.
  Buffer& back = Back();
  for (size_t i = 0; i < back.size(); ++i) {
    KSKR::KSScopedLock output(outputLock_);
    Deliver(repository_.load(std::memory_order_acquire), back[i]);
  }
  back.clear();
}

void KSAsyncPollingStrategy::LogTask::Run(KSKR::KSThreadContext&) {
  writerThreadId_.store(KSKR::KSThread::GetCurrentThreadId(), std::memory_order_release);
  Drain();
  writerThreadId_.store(0, std::memory_order_release);
}

KSAsyncPollingStrategy::KSAsyncPollingStrategy() = default;

KSAsyncPollingStrategy::~KSAsyncPollingStrategy() {
  // No new writer now: the manager is finalising, and the events still held
  // are delivered here instead.
  {
    KSKR::KSScopedLock held(strategyLock_);
    JoinWriter();
  }
  for (int32_t round = 0; round < kFinalRounds; ++round) {
    {
      KSKR::KSScopedLock run(task_.runLock_);
      KSKR::KSScopedLock front(task_.frontLock_);
      if (task_.buffers_[0].empty() && task_.buffers_[1].empty()) return;
    }
    task_.Drain();
  }
  // An appender that logs for every event it writes would never let this
  // end: what it logged last is dropped.
  for (LogTask::Buffer& buffer : task_.buffers_) {
    for (KSLogEvent* event : buffer)
      KSDestroyLogEvent(event);
    buffer.clear();
  }
}

KSRF::KSRuntimeClass* KSAsyncPollingStrategy::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSAsyncPollingStrategy>::GetInstance();
}

void KSAsyncPollingStrategy::Log(KSLogEvent* event) {
  if (!event) return;
  bool full;
  {
    KSKR::KSScopedLock front(task_.frontLock_);
    full = task_.Front().size() == task_.Front().capacity();
  }
  if (full) Flush();
  KSKR::KSScopedLock front(task_.frontLock_);
  task_.Front().push_back(event);
}

void KSAsyncPollingStrategy::JoinWriter() {
  if (!writer_) return;
  writer_->Wait(KSKR::KS_INFINITE);
  KSDeleteObject(writer_);
  writer_ = nullptr;
}

void KSAsyncPollingStrategy::Flush() {
  if (task_.writerThreadId_.load(std::memory_order_acquire) == KSKR::KSThread::GetCurrentThreadId()) return;
  KSKR::KSScopedLock held(strategyLock_);
  JoinWriter();
  if (!KSLogManager::GetInstance()->GetLoggingAllocator())
    KS_PANIC("Source/KSAsyncPollingStrategy", 256,
             "KSAsyncPollingStrategy tried to startup when KSLogManager is disabled.");
  writer_ = KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), &task_, kWriterStack,
                                        static_cast<int32_t>(affinityMask_), "Core.Logging.AsyncStrategy", 0);
  if (!writer_) return;
  writerCount_.fetch_add(1, std::memory_order_acq_rel);
  writer_->Start();
}

void KSAsyncPollingStrategy::FlushAndWait(bool wait) {
  Flush();
  if (!wait) return;
  if (task_.writerThreadId_.load(std::memory_order_acquire) == KSKR::KSThread::GetCurrentThreadId()) return;
  KSKR::KSScopedLock held(strategyLock_);
  JoinWriter();
}

uint32_t KSAsyncPollingStrategy::SetBufferSize(uint32_t size) {
  size_t capacityA;
  size_t sizeA;
  {
    KSKR::KSScopedLock run(task_.runLock_);
    KSKR::KSScopedLock front(task_.frontLock_);
    capacityA = task_.buffers_[0].capacity();
    sizeA = task_.buffers_[0].size();
  }
  if (size > capacityA) {
    {
      KSKR::KSScopedLock front(task_.frontLock_);
      if (task_.Front().capacity() < size) task_.Front().reserve(size);
    }
    KSKR::KSScopedLock run(task_.runLock_);
    if (task_.Back().capacity() < size) task_.Back().reserve(size);
  } else if (size < sizeA) {
    task_.Drain();
    // Events logged since the drain move into the new storage with the
    // exchange, so none is lost.
    {
      KSKR::KSScopedLock front(task_.frontLock_);
      LogTask::Buffer fresh(task_.Front().GetAllocator());
      fresh.reserve(size);
      for (KSLogEvent* event : task_.Front())
        fresh.push_back(event);
      task_.Front().swap(fresh);
    }
    KSKR::KSScopedLock run(task_.runLock_);
    LogTask::Buffer fresh(task_.Back().GetAllocator());
    fresh.reserve(size);
    for (KSLogEvent* event : task_.Back())
      fresh.push_back(event);
    task_.Back().swap(fresh);
  }
  return GetBufferSize();
}

uint32_t KSAsyncPollingStrategy::GetBufferSize() {
  KSKR::KSScopedLock run(task_.runLock_);
  KSKR::KSScopedLock front(task_.frontLock_);
  return static_cast<uint32_t>(task_.buffers_[0].capacity());
}

void KSAsyncPollingStrategy::SetRepository(KSCategoryRepository* repository) {
  KSKR::KSScopedLock output(task_.outputLock_);
  task_.repository_.store(repository, std::memory_order_release);
}

void KSAsyncPollingStrategy::ApplyThreadAffinity() {
  KSKR::KSScopedLock held(strategyLock_);
  affinityMask_ = static_cast<uint32_t>(KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetInt(
      u"Core.Logging.AsyncPollingStrategy.ThreadAffinityMask", kDefaultAffinity));
  if (writer_) KSKR::KSThread::SetAffinityMask(writer_->GetThreadId(), static_cast<int32_t>(affinityMask_));
}

} // namespace KSLG::Strategy
