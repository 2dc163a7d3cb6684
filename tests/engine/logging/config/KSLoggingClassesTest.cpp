#include <gtest/gtest.h>

#include <string>

#include "engine/logging/KSHierarchy.h"
#include "engine/logging/appender/KSConsoleAppender.h"
#include "engine/logging/appender/KSFileAppender.h"
#include "engine/logging/layout/KSPatternLayout.h"
#include "engine/logging/strategy/KSForegroundStrategy.h"
#include "engine/runtime/reflection/KSAbstractInvokeContext.h"
#include "engine/runtime/reflection/KSMethodResolver.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using KSRF::KSRuntimeClass;
using namespace logtest;

namespace {

struct ClassCase {
  const char* name;
  const char16_t* wideName;
  const char* base; // null: a root
  bool creatable;
};

const ClassCase kClasses[] = {
    {"KSCategory", u"KSCategory", nullptr, false},
    {"KSLayout", u"KSLayout", nullptr, false},
    {"KSAppender", u"KSAppender", nullptr, false},
    {"KSLoggingStrategy", u"KSLoggingStrategy", nullptr, false},
    {"KSCategoryRepository", u"KSCategoryRepository", nullptr, false},
    {"KSWriterAppender", u"KSWriterAppender", "KSAppender", true},
    {"KSConsoleAppender", u"KSConsoleAppender", "KSAppender", true},
    {"KSFileAppender", u"KSFileAppender", "KSAppender", true},
    {"KSStdOutAppender", u"KSStdOutAppender", "KSAppender", true},
    {"KSSimpleLayout", u"KSSimpleLayout", "KSLayout", true},
    {"KSPatternLayout", u"KSPatternLayout", "KSLayout", true},
    {"KSConditionalAppender", u"KSConditionalAppender", "KSAppender", true},
    {"KSAsyncPollingStrategy", u"KSAsyncPollingStrategy", "KSLoggingStrategy", true},
    {"KSBackgroundStrategy", u"KSBackgroundStrategy", "KSLoggingStrategy", true},
    {"KSForegroundStrategy", u"KSForegroundStrategy", "KSLoggingStrategy", true},
    {"KSPollingStrategy", u"KSPollingStrategy", "KSLoggingStrategy", true},
    {"KSHierarchy", u"KSHierarchy", "KSCategoryRepository", false},
    {"KSLogCondition", u"KSLogCondition", nullptr, false},
    {"FilterByID", u"FilterByID", "KSLogCondition", true},
};

using LoggingClassesTest = LoggingTest;

TEST_F(LoggingClassesTest, EveryClassIsFoundByBothNamesWithItsReflectionBase) {
  for (const ClassCase& entry : kClasses) {
    SCOPED_TRACE(entry.name);
    KSRuntimeClass* narrow = KSRuntimeClass::FindByNarrowName(entry.name);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(KSRuntimeClass::FindByName(entry.wideName), narrow);
    EXPECT_STREQ(narrow->GetName(), entry.name);
    EXPECT_EQ(narrow->GetBaseClass(), entry.base ? KSRuntimeClass::FindByName(entry.base) : nullptr);
  }
  EXPECT_EQ(KSRuntimeClass::FindByName("FileAppender"), nullptr);
  EXPECT_EQ(KSRuntimeClass::FindByName(u"ksfileappender"), nullptr);
  EXPECT_FALSE(
      KSRuntimeClass::FindByName("KSConsoleAppender")->IsDerivedFrom(KSRuntimeClass::FindByName("KSWriterAppender")));
}

// Abstract classes and those without a registered constructor yield no
// object; the others make one of their own class.
TEST_F(LoggingClassesTest, OnlyClassesWithAConstructorAreCreatedByName) {
  for (const ClassCase& entry : kClasses) {
    SCOPED_TRACE(entry.name);
    KSRuntimeClass* runtimeClass = KSRuntimeClass::FindByName(entry.name);
    KSRF::KSRuntimeConstructionContext context(Manager()->GetLoggingAllocator());
    KSRF::KSTypedArg made = runtimeClass->CreateInstance(&context);
    EXPECT_EQ(made.object != nullptr, entry.creatable);
    if (made.object) {
      EXPECT_EQ(made.runtimeClass, runtimeClass);
      made.runtimeClass->DestroyInstance(made, nullptr);
    }
  }
}

TEST_F(LoggingClassesTest, ConstructorsAreChosenByTheirArguments) {
  KSRF::KSRuntimeConstructionContext context(Manager()->GetLoggingAllocator());
  context.SetWideString(0, u"%m");
  KSRF::KSTypedArg made = KSRuntimeClass::FindByName("KSPatternLayout")->CreateInstance(&context);
  auto* layout = KSRF::KSRuntimeClassImpl<KSLG::KSPatternLayout>::DynamicCast(made);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(Str(layout->GetPattern()), u"%m");
  made.runtimeClass->DestroyInstance(made, nullptr);

  KSRF::KSRuntimeConstructionContext none(Manager()->GetLoggingAllocator());
  made = KSRuntimeClass::FindByName("KSForegroundStrategy")->CreateInstance(&none);
  EXPECT_NE(made.object, nullptr);
  made.runtimeClass->DestroyInstance(made, nullptr);
}

struct MethodCase {
  const char* className;
  const char16_t* method;
  bool found;
};

// Lookups follow the reflection links, not the C++ bases.
const MethodCase kMethods[] = {
    {"KSCategory", u"SetLevel", true},
    {"KSCategory", u"SetTerminating", true},
    {"KSCategory", u"GetName", true},
    {"KSLayout", u"SetCharacterSet", true},
    {"KSFileAppender", u"SetFilePath", true},
    {"KSFileAppender", u"SetCreateDate", true},
    {"KSFileAppender", u"SetEnableBuffering", true},
    {"KSFileAppender", u"SetLayout", true},
    {"KSFileAppender", u"SetChannel", false},
    {"KSConsoleAppender", u"SetChannel", true},
    {"KSConsoleAppender", u"GetChannel", true},
    {"KSStdOutAppender", u"SetName", true},
    {"KSWriterAppender", u"GetLayout", true},
    {"KSSimpleLayout", u"SetFileLineEnabled", true},
    {"KSSimpleLayout", u"IsNDCEnabled", true},
    {"KSSimpleLayout", u"GetFooter", true},
    {"KSSimpleLayout", u"SetCharacterSet", true},
    {"KSSimpleLayout", u"SetPattern", false},
    {"KSPatternLayout", u"SetPattern", true},
    {"KSConditionalAppender", u"SetAppender", true},
    {"KSConditionalAppender", u"GetAppender", true},
    {"KSConditionalAppender", u"SetFilter", true},
    {"KSConditionalAppender", u"GetFilter", true},
    {"KSConditionalAppender", u"SetDefaultAllow", true},
    {"KSConditionalAppender", u"SetName", true},
    {"FilterByID", u"AddId", true},
    {"FilterByID", u"RemoveId", true},
    {"FilterByID", u"ClearId", true},
    {"FilterByID", u"SetUpper", true},
    {"FilterByID", u"SetLower", true},
    {"KSLogCondition", u"AddId", false},
    {"KSHierarchy", u"SetLevel", false},
};

TEST(LoggingClassesMethodsTest, MethodsAreFoundAlongTheReflectionLinks) {
  for (const MethodCase& entry : kMethods) {
    SCOPED_TRACE(std::string(entry.className));
    const KSRuntimeClass* runtimeClass = KSRuntimeClass::FindByName(entry.className);
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(KSRuntimeClass::FindMethod(runtimeClass, entry.method) != nullptr, entry.found);
  }
  const KSRF::KSMethodResolver* setLayout =
      KSRuntimeClass::FindMethod(KSRuntimeClass::FindByName("KSFileAppender"), u"SetLayout");
  EXPECT_EQ(setLayout->GetInvokerCount(), 2u);
  EXPECT_EQ(setLayout->GetOwner(), KSRuntimeClass::FindByName("KSAppender"));
}

TEST_F(LoggingClassesTest, SettersAreCalledByNameWithTheirArgumentKinds) {
  KSLG::KSCategory* category = repository->CreateCategory(u"Reflected");
  KSRF::KSMethodInvokeContext context;
  context.SetTarget({category->GetRuntimeClass(), category});
  context.SetInt(0, 7);
  ASSERT_TRUE(KSRuntimeClass::FindMethod(category->GetRuntimeClass(), u"SetLevel")->Invoke(&context));
  EXPECT_EQ(category->GetLevel(), 7);

  KSLG::KSConsoleAppender console;
  KSRF::KSMethodInvokeContext channel;
  channel.SetTarget({console.GetRuntimeClass(), &console});
  channel.SetDouble(0, 3.0);
  ASSERT_TRUE(KSRuntimeClass::FindMethod(console.GetRuntimeClass(), u"SetChannel")->Invoke(&channel));
  EXPECT_EQ(console.GetChannel(), 3u);
  // A method of another class is not called on this object.
  KSRF::KSMethodInvokeContext wrong;
  wrong.SetTarget({console.GetRuntimeClass(), &console});
  wrong.SetWideString(0, u"x.log");
  EXPECT_FALSE(
      KSRuntimeClass::FindMethod(KSRuntimeClass::FindByName("KSFileAppender"), u"SetFilePath")->Invoke(&wrong));
}

} // namespace
