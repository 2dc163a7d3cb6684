#pragma once
// A layout that keeps a pattern text for layouts built on it; it formats
// nothing itself.
#include "engine/logging/layout/KSLayout.h"

namespace KSLG {

class KSPatternLayout : public KSLayout {
public:
  KSPatternLayout();
  // An empty or null pattern is "%p %n".
  explicit KSPatternLayout(const char16_t* pattern);
  ~KSPatternLayout() override = default;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool Format(const KSLogEvent& event, KSIO::KSWriter& writer) override;

  void SetPattern(const char16_t* text);
  const KSTX::KSWString& GetPattern() const { return pattern_; }
  int32_t ResetPattern();

private:
  KSTX::KSWString pattern_;
};

} // namespace KSLG
