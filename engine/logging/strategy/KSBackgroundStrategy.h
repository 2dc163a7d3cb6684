#pragma once
// The default strategy: events queue up and one log thread delivers them.
// A logging thread that finds the queue full delivers the queued events
// itself first, which bounds what is held. Deliveries never run under the
// queue lock, so an appender that logs (from any thread) cannot deadlock
// against a logging thread that is delivering.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSThread.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/runtime/container/KSDeque.h"

namespace KSLG::Strategy {

class KSBackgroundStrategy : public KSLoggingStrategy {
public:
  class LogTask : public KSKR::KSRunnable {
  public:
    LogTask();
    ~LogTask() override = default;
    void Run(KSKR::KSThreadContext& context) override;

  private:
    friend class KSBackgroundStrategy;
    using Queue = KSUT::KSDeque<KSLogEvent*>;

    // Takes every queued event out, under the lock.
    void TakeAll(Queue& out);
    static void DeliverAll(KSCategoryRepository* repository, Queue& events);

    std::atomic<KSCategoryRepository*> repository_{nullptr};
    Queue queue_;
    uint32_t capacity_ = 32;
    std::atomic<bool> stop_{false};
    KSLogMutex queueLock_;
    KSKR::KSPlainSingleSignal wake_;
  };

  KSBackgroundStrategy();
  ~KSBackgroundStrategy() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Log(KSLogEvent* event) override;
  void Flush() override;
  uint32_t SetBufferSize(uint32_t size) override;
  uint32_t GetBufferSize() override;
  void SetRepository(KSCategoryRepository* repository) override;
  void ApplyThreadAffinity() override;

  // Events waiting for the log thread.
  size_t GetQueuedCount();
  bool HasLogThread() const { return thread_ != nullptr; }

private:
  LogTask task_;
  KSKR::KSThread* thread_ = nullptr;
};

} // namespace KSLG::Strategy
