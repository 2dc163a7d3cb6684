// Implements KSPatternLayout: a layout that keeps a pattern text for layouts built on it; it formats nothing itself.
#include "engine/logging/layout/KSPatternLayout.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {
constexpr const char16_t* kDefaultPattern = u"%p %n";
} // namespace

KSPatternLayout::KSPatternLayout() : KSPatternLayout(nullptr) {}

KSPatternLayout::KSPatternLayout(const char16_t* pattern) : pattern_(GetName().GetAllocator()) { SetPattern(pattern); }

KSRF::KSRuntimeClass* KSPatternLayout::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSPatternLayout>::GetInstance();
}

bool KSPatternLayout::Format(const KSLogEvent&, KSIO::KSWriter&) { return false; }

void KSPatternLayout::SetPattern(const char16_t* text) {
  if (text && text[0] != 0)
    pattern_.assign(text);
  else
    pattern_.assign(kDefaultPattern);
}

int32_t KSPatternLayout::ResetPattern() {
  if (pattern_.empty()) pattern_.assign(kDefaultPattern);
  return 0;
}

} // namespace KSLG
