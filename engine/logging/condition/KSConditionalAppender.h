#pragma once
// An appender that writes nothing itself: it asks its condition about each
// event and hands the event to one of two other appenders. The targets belong
// to the repository; the condition belongs to this appender. A target chain
// can never lead back to the appender that starts it, so delivery always
// ends.
#include "engine/logging/appender/KSAppender.h"

namespace KSLG {

class KSLogCondition;

class KSConditionalAppender : public KSAppender {
public:
  KSConditionalAppender();
  ~KSConditionalAppender() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void DoAppend(const KSLogEvent& event) override;

  // The first target takes the events whose answer differs from the
  // selector, the second those whose answer equals it. Refused, leaving both
  // targets as they were, when either target is this appender or leads back
  // to it through other conditional appenders.
  bool SetAppender(KSAppender* first, KSAppender* second);
  KSAppender* GetAppender(bool first) const { return first ? first_ : second_; }

  // Destroys the condition held so far and owns the new one (null allowed).
  void SetFilter(KSLogCondition* condition);
  KSLogCondition* GetFilter() const { return condition_; }
  // Destroys the condition held; unless `none`, holds a new identifier filter
  // made on the logging allocator. The condition now held.
  KSLogCondition* ResetFilter(bool none);

  // True (the start) routes accepted events to the first target; false
  // reverses the routing.
  void SetDefaultAllow(bool allow) { selector_ = !allow; }

  // True when delivering to `target` could reach this appender again.
  bool Reaches(const KSAppender* target) const;

private:
  KSAppender* first_ = nullptr;
  KSAppender* second_ = nullptr;
  KSLogCondition* condition_ = nullptr;
  bool selector_ = false;
};

} // namespace KSLG
