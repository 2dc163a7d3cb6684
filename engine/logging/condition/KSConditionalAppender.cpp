// Implements KSConditionalAppender: an appender that writes nothing itself.
#include "engine/logging/condition/KSConditionalAppender.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/condition/FilterByID.h"
#include "engine/logging/condition/KSLogCondition.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

const KSConditionalAppender* AsConditional(const KSAppender* appender) {
  if (!appender) return nullptr;
  const KSRF::KSRuntimeClass* runtimeClass = appender->GetRuntimeClass();
  if (!runtimeClass || !runtimeClass->IsDerivedFrom(KSRF::KSRuntimeClassImpl<KSConditionalAppender>::GetInstance()))
    return nullptr;
  return static_cast<const KSConditionalAppender*>(appender);
}

// Walks the targets below `from`. No cycle can exist among the appenders
// already linked, so the walk ends; the depth bound only guards against a
// target chain changed behind the setter's back.
bool ChainReaches(const KSAppender* from, const KSAppender* goal, int32_t depth) {
  if (!from) return false;
  if (from == goal) return true;
  if (depth <= 0) return true;
  const KSConditionalAppender* conditional = AsConditional(from);
  if (!conditional) return false;
  return ChainReaches(conditional->GetAppender(true), goal, depth - 1) ||
         ChainReaches(conditional->GetAppender(false), goal, depth - 1);
}

constexpr int32_t kMaxChainDepth = 64;

} // namespace

KSConditionalAppender::KSConditionalAppender() : KSAppender(nullptr, nullptr, nullptr) {}

KSConditionalAppender::~KSConditionalAppender() { SetFilter(nullptr); }

KSRF::KSRuntimeClass* KSConditionalAppender::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSConditionalAppender>::GetInstance();
}

bool KSConditionalAppender::Reaches(const KSAppender* target) const {
  return ChainReaches(target, this, kMaxChainDepth);
}

bool KSConditionalAppender::SetAppender(KSAppender* first, KSAppender* second) {
  if (Reaches(first) || Reaches(second)) return false;
  first_ = first;
  second_ = second;
  return true;
}

void KSConditionalAppender::SetFilter(KSLogCondition* condition) {
  if (condition_ != condition) KSDeleteObject(condition_);
  condition_ = condition;
}

KSLogCondition* KSConditionalAppender::ResetFilter(bool none) {
  SetFilter(nullptr);
  if (!none) {
    KSKR::KSAllocator* allocator = KSLogManager::GetInstance()->GetLoggingAllocator();
    if (allocator) condition_ = KSNewObject<Condition::FilterByID>(allocator);
  }
  return condition_;
}

void KSConditionalAppender::DoAppend(const KSLogEvent& event) {
  if (!condition_) return;
  KSAppender* target = condition_->Check(event) == selector_ ? second_ : first_;
  if (target) target->DoAppend(event);
}

} // namespace KSLG
