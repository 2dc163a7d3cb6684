#pragma once
// Delivers on the thread that logs. An event logged while a delivery is under
// way (by an appender, or by another thread) waits in a queue and is
// delivered by the same loop right after, so appenders that log never
// recurse.
#include <atomic>
#include <cstdint>

#include "engine/logging/KSLogManager.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/runtime/container/KSDeque.h"

namespace KSLG::Strategy {

class KSForegroundStrategy : public KSLoggingStrategy {
public:
  KSForegroundStrategy();
  // The size is not used.
  explicit KSForegroundStrategy(uint64_t bufferSize);
  ~KSForegroundStrategy() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Log(KSLogEvent* event) override;
  void Flush() override {}
  uint32_t SetBufferSize(uint32_t) override { return 0; }
  uint32_t GetBufferSize() override { return 0; }
  void SetRepository(KSCategoryRepository* repository) override;
  void ApplyThreadAffinity() override {}

private:
  std::atomic<KSCategoryRepository*> repository_{nullptr};
  KSUT::KSDeque<KSLogEvent*> pending_;
  KSLogMutex stateLock_;
  KSLogMutex outputLock_;
  bool busy_ = false;
};

} // namespace KSLG::Strategy
