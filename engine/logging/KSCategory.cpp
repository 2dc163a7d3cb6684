// Implements KSCategory: a named filter and fan-out point: a level, a set of appenders and a terminating flag.
#include "engine/logging/KSCategory.h"

#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogEvent.h"
#include "engine/logging/appender/KSAppender.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

KSCategory::KSCategory(KSCategoryRepository* repository)
    : repository_(repository), appenders_(repository->GetAllocator()), name_(repository->GetAllocator()) {
  KSAdvanceLogConfigGeneration();
}

KSCategory::~KSCategory() { KSAdvanceLogConfigGeneration(); }

KSRF::KSRuntimeClass* KSCategory::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSCategory>::GetInstance();
}

void KSCategory::SetName(const char16_t* text) {
  if (text)
    name_.assign(text);
  else
    name_.clear();
}

void KSCategory::SetLevel(KSLogLevel level) {
  level_.store(level, std::memory_order_release);
  KSAdvanceLogConfigGeneration();
}

std::pair<KSCategory::AppenderSet::iterator, bool> KSCategory::AddAppender(KSAppender* appender) {
  if (!appender) return {appenders_.end(), false};
  return appenders_.insert(appender);
}

std::pair<KSCategory::AppenderSet::iterator, bool> KSCategory::AddAppender(const char16_t* name) {
  return AddAppender(repository_->GetAppender(name));
}

size_t KSCategory::RemoveAppender(KSAppender* appender) { return appenders_.erase(appender); }

size_t KSCategory::RemoveAppender(const char16_t* name) { return appenders_.erase(repository_->GetAppender(name)); }

void KSCategory::Append(const KSLogEvent& event) {
  const KSLogLevel level = GetLevel();
  if (level <= 0 || event.level < level) return;
  if (appenders_.empty()) {
    if (!IsTerminating()) return;
    if (KSAppender* fallback = repository_->GetAppender(nullptr)) fallback->DoAppend(event);
    return;
  }
  for (KSAppender* appender : appenders_)
    appender->DoAppend(event);
}

} // namespace KSLG
