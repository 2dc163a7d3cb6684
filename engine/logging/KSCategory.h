#pragma once
// A named filter and fan-out point: a level, a set of appenders and a
// terminating flag. Created, named and owned by the category repository.
#include <atomic>
#include <cstddef>
#include <utility>

#include "engine/logging/KSLogLevel.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSSet.h"

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace KSLG {

class KSAppender;
class KSCategoryRepository;
struct KSLogEvent;

class KSCategory {
public:
  using AppenderSet = KSUT::KSSet<KSAppender*>;

  explicit KSCategory(KSCategoryRepository* repository);
  KSCategory(const KSCategory&) = delete;
  KSCategory& operator=(const KSCategory&) = delete;
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~KSCategory();

  const KSTX::KSWString& GetName() const { return name_; }
  void SetName(const char16_t* text);
  KSLogLevel GetLevel() const { return level_.load(std::memory_order_acquire); }
  // Every handle re-reads its cached level after this.
  void SetLevel(KSLogLevel level);
  bool IsTerminating() const { return terminating_.load(std::memory_order_acquire); }
  void SetTerminating(bool terminating) { terminating_.store(terminating, std::memory_order_release); }

  std::pair<AppenderSet::iterator, bool> AddAppender(KSAppender* appender);
  // The repository's appender of that name, or its default appender.
  std::pair<AppenderSet::iterator, bool> AddAppender(const char16_t* name);
  size_t RemoveAppender(KSAppender* appender);
  size_t RemoveAppender(const char16_t* name);
  void RemoveAllAppenders() { appenders_.clear(); }
  AppenderSet::const_iterator begin() const { return appenders_.begin(); }
  AppenderSet::const_iterator end() const { return appenders_.end(); }
  size_t GetAppenderCount() const { return appenders_.size(); }

  // The level test and the hand-over to the appenders.
  void Append(const KSLogEvent& event);

  KSCategoryRepository* GetRepository() const { return repository_; }

private:
  KSCategoryRepository* repository_;
  AppenderSet appenders_;
  std::atomic<KSLogLevel> level_{KS_LOG_LEVEL_DEBUG};
  KSTX::KSWString name_;
  std::atomic<bool> terminating_{false};
};

} // namespace KSLG
