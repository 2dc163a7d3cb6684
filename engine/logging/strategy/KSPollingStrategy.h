#pragma once
// Holds events until Flush, or until a Log finds the buffer full; the thread
// that flushes delivers them.
#include <atomic>
#include <cstdint>

#include "engine/logging/KSLogManager.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/runtime/container/KSVector.h"

namespace KSLG::Strategy {

class KSPollingStrategy : public KSLoggingStrategy {
public:
  KSPollingStrategy();
  ~KSPollingStrategy() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void Log(KSLogEvent* event) override;
  void Flush() override;
  uint32_t SetBufferSize(uint32_t size) override;
  uint32_t GetBufferSize() override;
  void SetRepository(KSCategoryRepository* repository) override;
  void ApplyThreadAffinity() override {}

  size_t GetHeldCount();

private:
  std::atomic<KSCategoryRepository*> repository_{nullptr};
  KSUT::KSVector<KSLogEvent*> buffer_;
  KSLogMutex bufferLock_;
  KSLogMutex outputLock_;
};

} // namespace KSLG::Strategy
