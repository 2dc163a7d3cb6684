#pragma once
// An appender to the runtime's wide standard output; the layout's header
// goes out once, before the first event, without a byte-order mark.
#include "engine/logging/appender/KSAppender.h"

namespace KSLG {

class KSStdOutAppender : public KSAppender {
public:
  KSStdOutAppender();
  ~KSStdOutAppender() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  void DoAppend(const KSLogEvent& event) override;

private:
  bool first_ = true;
};

} // namespace KSLG
