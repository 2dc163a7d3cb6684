#pragma once
// Two buffers: Log fills one while a writer thread, started anew by each
// Flush, delivers the other. A Log that finds its buffer full flushes.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSThread.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/runtime/container/KSVector.h"

namespace KSLG::Strategy {

class KSAsyncPollingStrategy : public KSLoggingStrategy {
public:
  class LogTask : public KSKR::KSRunnable {
  public:
    LogTask();
    ~LogTask() override = default;
    // Exchanges the buffers and delivers what was logged before.
    void Run(KSKR::KSThreadContext& context) override;

  private:
    friend class KSAsyncPollingStrategy;
    using Buffer = KSUT::KSVector<KSLogEvent*>;

    void Drain();
    Buffer& Front() { return buffers_[front_]; }
    Buffer& Back() { return buffers_[1 - front_]; }

    std::atomic<KSCategoryRepository*> repository_{nullptr};
    // Buffer 0 is "buffer A", whose capacity is the buffer size.
    Buffer buffers_[2];
    int32_t front_ = 0;
    KSLogMutex frontLock_;
    KSLogMutex runLock_;
    KSLogMutex outputLock_;
    // The writer thread while it runs; its own Flush must not wait for it.
    std::atomic<uint32_t> writerThreadId_{0};
  };

  KSAsyncPollingStrategy();
  ~KSAsyncPollingStrategy() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Log(KSLogEvent* event) override;
  // Waits for the previous writer and starts a new one. From the writer
  // thread itself (an appender that logs into a full buffer) it does
  // nothing: the event waits for the next flush.
  void Flush() override;
  void FlushAndWait(bool wait);
  uint32_t SetBufferSize(uint32_t size) override;
  uint32_t GetBufferSize() override;
  void SetRepository(KSCategoryRepository* repository) override;
  void ApplyThreadAffinity() override;

  // Writer threads started so far.
  uint32_t GetWriterCount() const { return writerCount_.load(std::memory_order_acquire); }

private:
  void JoinWriter();

  KSKR::KSThread* writer_ = nullptr;
  uint32_t affinityMask_ = 0xFFFFFFFFu;
  LogTask task_;
  KSLogMutex strategyLock_;
  std::atomic<uint32_t> writerCount_{0};
};

} // namespace KSLG::Strategy
