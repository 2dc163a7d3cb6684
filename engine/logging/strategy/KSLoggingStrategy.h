#pragma once
// A logging strategy decides on which thread, and when, posted events reach
// the category repository. It owns each event from Log until it has handed
// it to CallAppenders and destroyed it.
#include <cstdint>

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSLG {

class KSCategoryRepository;
struct KSLogEvent;

class KSLoggingStrategy {
public:
  KSLoggingStrategy() = default;
  KSLoggingStrategy(const KSLoggingStrategy&) = delete;
  KSLoggingStrategy& operator=(const KSLoggingStrategy&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual void Log(KSLogEvent* event) = 0;
  virtual void Flush() = 0;
  virtual uint32_t SetBufferSize(uint32_t size) = 0;
  virtual uint32_t GetBufferSize() = 0;
  virtual void SetRepository(KSCategoryRepository* repository) = 0;
  virtual void ApplyThreadAffinity() = 0;
  virtual ~KSLoggingStrategy() = default;

protected:
  // Hands the event to the repository (when there is one) and destroys it.
  static void Deliver(KSCategoryRepository* repository, KSLogEvent* event);
};

} // namespace KSLG
