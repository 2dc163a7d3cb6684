#pragma once
// A yes-or-no decision about one log event; the conditional appender routes
// each event by it. Conditions are created by class name and set up through
// their registered methods like the other logging classes.
namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSLG {

struct KSLogEvent;

class KSLogCondition {
public:
  KSLogCondition() = default;
  KSLogCondition(const KSLogCondition&) = delete;
  KSLogCondition& operator=(const KSLogCondition&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual bool Check(const KSLogEvent& event) const = 0;
  virtual ~KSLogCondition() = default;
};

} // namespace KSLG
