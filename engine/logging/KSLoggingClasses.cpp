// The logging classes in the runtime-class registry, under their names
// without namespaces: the log manager creates its repository and strategy
// by these names, the repository its appenders and layouts, and the
// configuration reaches the settable properties through them. The reflection
// links may skip a C++ base: the console and file appenders are linked to
// KSAppender directly. The network appenders and layout register with the
// network module that implements them.

#include <cstdint>

#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSHierarchy.h"
#include "engine/logging/appender/KSAppender.h"
#include "engine/logging/appender/KSConsoleAppender.h"
#include "engine/logging/appender/KSFileAppender.h"
#include "engine/logging/appender/KSStdOutAppender.h"
#include "engine/logging/appender/KSWriterAppender.h"
#include "engine/logging/condition/FilterByID.h"
#include "engine/logging/condition/KSConditionalAppender.h"
#include "engine/logging/condition/KSLogCondition.h"
#include "engine/logging/layout/KSLayout.h"
#include "engine/logging/layout/KSPatternLayout.h"
#include "engine/logging/layout/KSSimpleLayout.h"
#include "engine/logging/strategy/KSAsyncPollingStrategy.h"
#include "engine/logging/strategy/KSBackgroundStrategy.h"
#include "engine/logging/strategy/KSForegroundStrategy.h"
#include "engine/logging/strategy/KSLoggingStrategy.h"
#include "engine/logging/strategy/KSPollingStrategy.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/runtime/reflection/KSTypeList.h"

// One invoker bound to X::Name and its entry under the name, narrow and wide.
// Methods are added before a class is linked to its base, so an entry of the
// same name in a base class never swallows a derived class's method.
#define KS_LOG_METHOD(X, R, Const, Name, ...)                                                                          \
  KSRF::KSConcreteMethodInvoker<X, R, KSMakeTypeList<__VA_ARGS__>, Const> KS_RUNTIME_CLASS_CONCAT(ksLogInvoker_,       \
                                                                                                  __LINE__)(&X::Name); \
  const KSRF::KSMethodRegistration<X> KS_RUNTIME_CLASS_CONCAT(ksLogMethod_, __LINE__)(                                 \
      &KS_RUNTIME_CLASS_CONCAT(ksLogInvoker_, __LINE__), #Name, u"" #Name)

namespace {

using KSLG::KSAppender;
using KSLG::KSCategory;
using KSLG::KSConditionalAppender;
using KSLG::KSConsoleAppender;
using KSLG::KSFileAppender;
using KSLG::KSLayout;
using KSLG::KSLogCondition;
using KSLG::KSLogLevel;
using KSLG::KSPatternLayout;
using KSLG::KSSimpleLayout;
using KSLG::Condition::FilterByID;
using KSTX::KSWString;
using KSUT::KSMakeTypeList;

KS_LOG_METHOD(KSCategory, const KSWString&, true, GetName);
KS_LOG_METHOD(KSCategory, KSLogLevel, true, GetLevel);
KS_LOG_METHOD(KSCategory, bool, true, IsTerminating);
KS_LOG_METHOD(KSCategory, void, false, SetLevel, KSLogLevel);
KS_LOG_METHOD(KSCategory, void, false, SetTerminating, bool);

KS_RUNTIME_CLASS(KSLG::KSCategory, "KSCategory");

KS_LOG_METHOD(KSLayout, void, false, SetCharacterSet, const char16_t*);
KS_RUNTIME_CLASS(KSLG::KSLayout, "KSLayout");

KS_LOG_METHOD(KSAppender, const KSWString&, true, GetName);
// One name, two forms: an object argument takes the first, text the second.
KS_LOG_METHOD(KSAppender, void, false, SetLayout, KSLayout*);
KS_LOG_METHOD(KSAppender, void, false, SetLayout, const char16_t*);
KS_LOG_METHOD(KSAppender, void, false, SetName, const char16_t*);
KS_LOG_METHOD(KSAppender, KSLayout&, false, GetLayout);
KS_RUNTIME_CLASS(KSLG::KSAppender, "KSAppender");

KS_RUNTIME_CLASS(KSLG::KSLoggingStrategy, "KSLoggingStrategy");
KS_RUNTIME_CLASS(KSLG::KSCategoryRepository, "KSCategoryRepository");

const KSRF::KSConcreteConstructor<KSLG::KSWriterAppender, KSMakeTypeList<>> writerAppenderNew;
KS_RUNTIME_CLASS_BASE(KSLG::KSWriterAppender, KSLG::KSAppender);
KS_RUNTIME_CLASS(KSLG::KSWriterAppender, "KSWriterAppender");

KS_LOG_METHOD(KSConsoleAppender, uint32_t, true, GetChannel);
KS_LOG_METHOD(KSConsoleAppender, void, false, SetChannel, uint32_t);
const KSRF::KSConcreteConstructor<KSLG::KSConsoleAppender, KSMakeTypeList<>> consoleAppenderNew;
KS_RUNTIME_CLASS_BASE(KSLG::KSConsoleAppender, KSLG::KSAppender);
KS_RUNTIME_CLASS(KSLG::KSConsoleAppender, "KSConsoleAppender");

KS_LOG_METHOD(KSFileAppender, void, false, SetFilePath, const char16_t*);
KS_LOG_METHOD(KSFileAppender, void, false, SetCreateDate, bool);
KS_LOG_METHOD(KSFileAppender, void, false, SetEnableBuffering, bool);
const KSRF::KSConcreteConstructor<KSLG::KSFileAppender, KSMakeTypeList<>> fileAppenderNew;
KS_RUNTIME_CLASS_BASE(KSLG::KSFileAppender, KSLG::KSAppender);
KS_RUNTIME_CLASS(KSLG::KSFileAppender, "KSFileAppender");

const KSRF::KSConcreteConstructor<KSLG::KSStdOutAppender, KSMakeTypeList<>> stdOutAppenderNew;
KS_RUNTIME_CLASS_BASE(KSLG::KSStdOutAppender, KSLG::KSAppender);
KS_RUNTIME_CLASS(KSLG::KSStdOutAppender, "KSStdOutAppender");

KS_LOG_METHOD(KSSimpleLayout, const char16_t*, true, GetFooter);
KS_LOG_METHOD(KSSimpleLayout, const char16_t*, true, GetHeader);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsLogLevelEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsLogLevelNumberEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsThreadIDEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsMessageEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsEventCategoryEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsProcessorCategoryEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsNDCEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsDateEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsTimeEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsFilePathEnabled);
KS_LOG_METHOD(KSSimpleLayout, bool, true, IsFileLineEnabled);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetLogLevelEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetLogLevelNumberEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetThreadIDEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetMessageEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetEventCategoryEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetProcessorCategoryEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetNDCEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetDateEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetTimeEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetFilePathEnabled, bool);
KS_LOG_METHOD(KSSimpleLayout, void, false, SetFileLineEnabled, bool);
const KSRF::KSConcreteConstructor<KSLG::KSSimpleLayout, KSMakeTypeList<>> simpleLayoutNew;
KS_RUNTIME_CLASS_BASE(KSLG::KSSimpleLayout, KSLG::KSLayout);
KS_RUNTIME_CLASS(KSLG::KSSimpleLayout, "KSSimpleLayout");

KS_LOG_METHOD(KSPatternLayout, void, false, SetPattern, const char16_t*);
const KSRF::KSConcreteConstructor<KSLG::KSPatternLayout, KSMakeTypeList<>> patternLayoutNew;
const KSRF::KSConcreteConstructor<KSLG::KSPatternLayout, KSMakeTypeList<const char16_t*>> patternLayoutWithPattern;
KS_RUNTIME_CLASS_BASE(KSLG::KSPatternLayout, KSLG::KSLayout);
KS_RUNTIME_CLASS(KSLG::KSPatternLayout, "KSPatternLayout");

KS_LOG_METHOD(KSConditionalAppender, KSLogCondition*, true, GetFilter);
KS_LOG_METHOD(KSConditionalAppender, KSAppender*, true, GetAppender, bool);
KS_LOG_METHOD(KSConditionalAppender, void, false, SetFilter, KSLogCondition*);
// Answers false when the targets would lead back to the appender itself; the
// configuration reports that as a failed property.
KS_LOG_METHOD(KSConditionalAppender, bool, false, SetAppender, KSAppender*, KSAppender*);
KS_LOG_METHOD(KSConditionalAppender, void, false, SetDefaultAllow, bool);
const KSRF::KSConcreteConstructor<KSLG::KSConditionalAppender, KSMakeTypeList<>> conditionalAppenderNew;
KS_RUNTIME_CLASS_BASE(KSLG::KSConditionalAppender, KSLG::KSAppender);
KS_RUNTIME_CLASS(KSLG::KSConditionalAppender, "KSConditionalAppender");

const KSRF::KSConcreteConstructor<KSLG::Strategy::KSAsyncPollingStrategy, KSMakeTypeList<>> asyncPollingNew;
KS_RUNTIME_CLASS_BASE(KSLG::Strategy::KSAsyncPollingStrategy, KSLG::KSLoggingStrategy);
KS_RUNTIME_CLASS(KSLG::Strategy::KSAsyncPollingStrategy, "KSAsyncPollingStrategy");

const KSRF::KSConcreteConstructor<KSLG::Strategy::KSBackgroundStrategy, KSMakeTypeList<>> backgroundNew;
KS_RUNTIME_CLASS_BASE(KSLG::Strategy::KSBackgroundStrategy, KSLG::KSLoggingStrategy);
KS_RUNTIME_CLASS(KSLG::Strategy::KSBackgroundStrategy, "KSBackgroundStrategy");

const KSRF::KSConcreteConstructor<KSLG::Strategy::KSForegroundStrategy, KSMakeTypeList<>> foregroundNew;
const KSRF::KSConcreteConstructor<KSLG::Strategy::KSForegroundStrategy, KSMakeTypeList<uint64_t>> foregroundSized;
KS_RUNTIME_CLASS_BASE(KSLG::Strategy::KSForegroundStrategy, KSLG::KSLoggingStrategy);
KS_RUNTIME_CLASS(KSLG::Strategy::KSForegroundStrategy, "KSForegroundStrategy");

const KSRF::KSConcreteConstructor<KSLG::Strategy::KSPollingStrategy, KSMakeTypeList<>> pollingNew;
KS_RUNTIME_CLASS_BASE(KSLG::Strategy::KSPollingStrategy, KSLG::KSLoggingStrategy);
KS_RUNTIME_CLASS(KSLG::Strategy::KSPollingStrategy, "KSPollingStrategy");

KS_RUNTIME_CLASS_BASE(KSLG::KSHierarchy, KSLG::KSCategoryRepository);
KS_RUNTIME_CLASS(KSLG::KSHierarchy, "KSHierarchy");

KS_RUNTIME_CLASS(KSLG::KSLogCondition, "KSLogCondition");

KS_LOG_METHOD(FilterByID, void, false, AddId, uint32_t);
KS_LOG_METHOD(FilterByID, void, false, RemoveId, uint32_t);
KS_LOG_METHOD(FilterByID, void, false, ClearId);
KS_LOG_METHOD(FilterByID, void, false, SetUpper, uint32_t);
KS_LOG_METHOD(FilterByID, void, false, SetLower, uint32_t);
const KSRF::KSConcreteConstructor<KSLG::Condition::FilterByID, KSMakeTypeList<>> filterByIdNew;
KS_RUNTIME_CLASS_BASE(KSLG::Condition::FilterByID, KSLG::KSLogCondition);
KS_RUNTIME_CLASS(KSLG::Condition::FilterByID, "FilterByID");

} // namespace
