#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSSystemLog.h"
#include "engine/logging/appender/KSConsoleAppender.h"
#include "engine/logging/appender/KSFileAppender.h"
#include "engine/logging/condition/FilterByID.h"
#include "engine/logging/condition/KSConditionalAppender.h"
#include "engine/logging/config/KSPropertyConfigurator.h"
#include "engine/logging/layout/KSPatternLayout.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSSystemProperties.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;

namespace {

class ConfiguratorTest : public LoggingTest {
public:
  using LoggingTest::repository;

  bool Configure(const char* text) {
    table = std::make_unique<KSSY::KSPropertyTable>(KSGetRuntimeHeapAllocator());
    KSCharacterCode encoding = CS_UTF8;
    table->LoadFromMemory(text, std::strlen(text), encoding, false);
    return KSLG::KSPropertyConfigurator::Configure(table.get(), KSGetRuntimeHeapAllocator());
  }

  KSLG::KSCategory* Category(const char16_t* name) {
    return repository->ExistsCategory(name) ? repository->CreateCategory(name) : nullptr;
  }
  template <class T> T* Appender(const char16_t* name) {
    if (!repository->ExistsAppender(name)) return nullptr;
    return dynamic_cast<T*>(repository->GetAppender(name));
  }
  bool Holds(KSLG::KSCategory* category, KSLG::KSAppender* appender) {
    for (KSLG::KSAppender* held : *category)
      if (held == appender) return true;
    return false;
  }

  std::unique_ptr<KSSY::KSPropertyTable> table;
};

struct Case {
  const char* name;
  const char* text;
  bool result;
  std::function<void(ConfiguratorTest&)> check;
  std::function<void(ConfiguratorTest&)> prepare = nullptr;
};

void PrintTo(const Case& entry, std::ostream* out) { *out << entry.name; }

// The file object keeps the path resolved against the working folder.
bool EndsWithPath(const char16_t* path, std::u16string_view tail) {
  const std::u16string text(path);
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
         text[text.size() - tail.size() - 1] == u'/';
}

void FileAppenderOnGame(ConfiguratorTest& t) {
  auto* file = t.Appender<KSLG::KSFileAppender>(u"A");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(EndsWithPath(file->GetFilePath(), u"log/game.log"));
  KSLG::KSCategory* game = t.Category(u"Game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetLevel(), KSLG::KS_LOG_LEVEL_DEBUG);
  EXPECT_TRUE(t.Holds(game, file));
}

std::function<void(ConfiguratorTest&)> FilePathIs(const char16_t* expected) {
  return [expected](ConfiguratorTest& t) {
    auto* file = t.Appender<KSLG::KSFileAppender>(u"F");
    ASSERT_NE(file, nullptr);
    if (expected[0] == 0)
      EXPECT_EQ(std::u16string(file->GetFilePath()), u"");
    else
      EXPECT_TRUE(EndsWithPath(file->GetFilePath(), expected));
  };
}

std::function<void(ConfiguratorTest&)> LevelIs(const char16_t* category, KSLG::KSLogLevel level) {
  return [category, level](ConfiguratorTest& t) {
    KSLG::KSCategory* found = category[0] ? t.Category(category) : t.repository->GetRootCategory();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetLevel(), level);
  };
}

const Case kCases[] = {
    {"GameText", "Core_Logging.RootLogger = WARN\n", true,
     [](ConfiguratorTest& t) {
       KSLG::KSCategory* root = t.repository->GetRootCategory();
       EXPECT_EQ(root->GetLevel(), KSLG::KS_LOG_LEVEL_WARN);
       EXPECT_EQ(root->GetAppenderCount(), 1u); // only the default it starts with
     }},
    {"FileAppender",
     "Core_Logging.Appender.A = KSFileAppender\nCore_Logging.Appender.A.FilePath = log/game.log\n"
     "Core_Logging.Logger.Game = DEBUG, A\n",
     true, FileAppenderOnGame},
    {"LineOrderPlaysNoPart",
     "Core_Logging.Logger.Game = DEBUG, A\nCore_Logging.Appender.A.FilePath = log/game.log\n"
     "Core_Logging.Appender.A = KSFileAppender\n",
     true, FileAppenderOnGame},
    {"SetterNameForm", "Core_Logging.Appender.F = KSFileAppender\nCore_Logging.Appender.F.SetFilePath = a.log\n", true,
     FilePathIs(u"a.log")},
    {"LayoutObjectOverload",
     "Core_Logging.Layout.L = KSPatternLayout\nCore_Logging.Appender.A = KSStdOutAppender\n"
     "Core_Logging.Appender.A.Layout = L\n",
     true,
     [](ConfiguratorTest& t) {
       KSLG::KSAppender* appender = t.repository->GetAppender(u"A");
       ASSERT_TRUE(t.repository->ExistsLayout(u"L"));
       EXPECT_EQ(appender->GetLayoutPointer(), t.repository->GetLayout(u"L"));
       EXPECT_NE(dynamic_cast<KSLG::KSPatternLayout*>(appender->GetLayoutPointer()), nullptr);
     }},
    {"TextLayoutName", "Core_Logging.Appender.A = KSStdOutAppender\nCore_Logging.Appender.A.Layout = M\n", true,
     [](ConfiguratorTest& t) {
       EXPECT_EQ(t.repository->GetAppender(u"A")->GetLayoutPointer(), t.repository->GetLayout(u"M"));
     }},
    {"ChannelByStorageType",
     "Core_Logging.Appender.Con = KSConsoleAppender\nCore_Logging.Appender.Con.Channel = 3\n"
     "Core_Logging.Appender.Zero = KSConsoleAppender\nCore_Logging.Appender.Zero.Channel = 0\n",
     true, [](ConfiguratorTest& t) { EXPECT_EQ(t.Appender<KSLG::KSConsoleAppender>(u"Con")->GetChannel(), 3u); }},
    {"NumberNeverReachesText", "Core_Logging.Appender.F = KSFileAppender\nCore_Logging.Appender.F.FilePath = 12\n",
     false, FilePathIs(u"")},
    {"ZeroValuedNumberIsText", "Core_Logging.Appender.F = KSFileAppender\nCore_Logging.Appender.F.FilePath = 0.0\n",
     true, FilePathIs(u"0.0")},
    {"TwoPointsIsText", "Core_Logging.Appender.F = KSFileAppender\nCore_Logging.Appender.F.FilePath = 1.2.3\n", true,
     FilePathIs(u"1.2.3")},
    {"EmptyValueFails", "Core_Logging.Appender.F = KSFileAppender\nCore_Logging.Appender.F.FilePath =\n", false,
     FilePathIs(u"")},
    {"LoggerRoot", "Core_Logging.Logger.ROOT = ERROR\n", true, LevelIs(u"", KSLG::KS_LOG_LEVEL_ERROR)},
    {"RootLogger", "Core_Logging.RootLogger = ERROR\n", true, LevelIs(u"", KSLG::KS_LOG_LEVEL_ERROR)},
    {"DottedCategory", "Core_Logging.Logger.A.B = INFO\n", true, LevelIs(u"A.B", KSLG::KS_LOG_LEVEL_INFO)},
    {"TerminateAndLaterLevel",
     "Core_Logging.Logger.X = DEBUG, TERMINATE, WARN\nCore_Logging.Logger.Y = TERMINATE THROUGH\n", true,
     [](ConfiguratorTest& t) {
       EXPECT_EQ(t.Category(u"X")->GetLevel(), KSLG::KS_LOG_LEVEL_WARN);
       EXPECT_TRUE(t.Category(u"X")->IsTerminating());
       EXPECT_FALSE(t.Category(u"Y")->IsTerminating());
     }},
    {"LevelForms",
     "Core_Logging.Logger.P = LogLevel(5)\nCore_Logging.Logger.Q = LogLevel\nCore_Logging.Logger.R = LogLevel 5\n",
     true,
     [](ConfiguratorTest& t) {
       EXPECT_EQ(t.Category(u"P")->GetLevel(), 5);
       EXPECT_EQ(t.Category(u"Q")->GetLevel(), 0);
       KSLG::KSCategory* r = t.Category(u"R");
       EXPECT_EQ(r->GetLevel(), 0);
       ASSERT_EQ(r->GetAppenderCount(), 1u);
       EXPECT_EQ(*r->begin(), t.repository->GetAppender(nullptr)); // the default appender
     }},
    {"FirstKeyWinsAName", "Core_Logging.Appender.X = KSFileAppender\nCore_Logging.Layout.X = KSSimpleLayout\n", true,
     [](ConfiguratorTest& t) {
       EXPECT_NE(t.Appender<KSLG::KSFileAppender>(u"X"), nullptr);
       EXPECT_FALSE(t.repository->ExistsLayout(u"X"));
     }},
    {"UnknownClass", "Core_Logging.Appender.A = NoSuchClass\nCore_Logging.Logger.G = INFO\n", false,
     [](ConfiguratorTest& t) {
       EXPECT_FALSE(t.repository->ExistsAppender(u"A"));
       EXPECT_EQ(t.Category(u"G")->GetLevel(), KSLG::KS_LOG_LEVEL_INFO);
     }},
    {"AbstractClassIsNotCreated", "Core_Logging.Appender.A = KSAppender\n", false,
     [](ConfiguratorTest& t) { EXPECT_FALSE(t.repository->ExistsAppender(u"A")); }},
    {"ExistingAppenderReused",
     "Core_Logging.Layout.L = KSSimpleLayout\nCore_Logging.Appender.Pre = anything\nCore_Logging.Appender.Pre.Layout = "
     "L\n",
     true,
     [](ConfiguratorTest& t) {
       EXPECT_NE(t.Appender<MemoryAppender>(u"Pre"), nullptr);
       EXPECT_EQ(t.repository->GetAppender(u"Pre")->GetLayoutPointer(), t.repository->GetLayout(u"L"));
     },
     [](ConfiguratorTest&) { AddMemoryAppender(u"Pre", nullptr); }},
    {"OtherKeysIgnored", "Core.Logging.Enabled = true\nCore_Logging.Appender\nCore_Logging.Logger = INFO\nno equals\n",
     true, LevelIs(u"", KSLG::KS_LOG_LEVEL_DEBUG)},
    {"SystemLogLevelIsCaseSensitive", "Core_Logging.SystemLogLevel = warn\n", true,
     [](ConfiguratorTest&) { EXPECT_EQ(KSLG::KSGetSystemLogLevel(), 0); }},
    {"SystemLogLevel", "Core_Logging.SystemLogLevel = ERROR\n", true,
     [](ConfiguratorTest&) { EXPECT_EQ(KSLG::KSGetSystemLogLevel(), 5); }},
    {"UnknownSetter",
     "Core_Logging.Appender.F = KSFileAppender\nCore_Logging.Appender.F.Nothing = 1\n"
     "Core_Logging.Appender.F.FilePath = ok.log\n",
     false, FilePathIs(u"ok.log")},
    {"UnknownObject", "Core_Logging.Appender.Ghost.FilePath = x.log\nCore_Logging.Logger.G = FATAL\n", false,
     LevelIs(u"G", KSLG::KS_LOG_LEVEL_FATAL)},
    {"SixteenItemsRefused",
     "Core_Logging.Appender.C = KSConditionalAppender\n"
     "Core_Logging.Appender.C.Appender = NULL NULL NULL NULL NULL NULL NULL NULL NULL NULL NULL NULL NULL NULL NULL "
     "NULL\n",
     false, [](ConfiguratorTest&) {}},
    {"ConditionalSetUp",
     "Core_Logging.Appender.C = KSConditionalAppender\nCore_Logging.Appender.M1 = KSStdOutAppender\n"
     "Core_Logging.Appender.M2 = KSStdOutAppender\nCore_Logging.Condition.F = FilterByID\n"
     "Core_Logging.Condition.F.AddId = ERROR\nCore_Logging.Appender.C.Filter = F\n"
     "Core_Logging.Appender.C.Appender = M1, M2\nCore_Logging.Appender.C.DefaultAllow = false\n",
     true,
     [](ConfiguratorTest& t) {
       auto* conditional = t.Appender<KSLG::KSConditionalAppender>(u"C");
       ASSERT_NE(conditional, nullptr);
       EXPECT_EQ(conditional->GetAppender(true), t.repository->GetAppender(u"M1"));
       EXPECT_EQ(conditional->GetAppender(false), t.repository->GetAppender(u"M2"));
       auto* filter = dynamic_cast<KSLG::Condition::FilterByID*>(conditional->GetFilter());
       ASSERT_NE(filter, nullptr);
       EXPECT_EQ(*filter->begin(), static_cast<uint32_t>(KSLG::KS_LOG_LEVEL_ERROR));
     }},
    {"ConditionalTargetingItselfRefused",
     "Core_Logging.Appender.C = KSConditionalAppender\nCore_Logging.Appender.C.Appender = C NULL\n", false,
     [](ConfiguratorTest& t) { EXPECT_EQ(t.Appender<KSLG::KSConditionalAppender>(u"C")->GetAppender(true), nullptr); }},
    {"ConditionalCycleRefused",
     "Core_Logging.Appender.C1 = KSConditionalAppender\nCore_Logging.Appender.C2 = KSConditionalAppender\n"
     "Core_Logging.Appender.C1.Appender = C2 NULL\nCore_Logging.Appender.C2.Appender = NULL C1\n",
     false,
     [](ConfiguratorTest& t) {
       EXPECT_EQ(t.Appender<KSLG::KSConditionalAppender>(u"C1")->GetAppender(true), t.repository->GetAppender(u"C2"));
       EXPECT_EQ(t.Appender<KSLG::KSConditionalAppender>(u"C2")->GetAppender(false), nullptr);
     }},
    {"RefusedActivationLeavesNothingAttached",
     "Core_Logging.Appender.C = KSConditionalAppender\nCore_Logging.Appender.Bad = x\n"
     "Core_Logging.Appender.C.Appender = Bad NULL\nCore_Logging.Logger.G = INFO, Bad\n",
     true,
     [](ConfiguratorTest& t) {
       EXPECT_FALSE(t.repository->ExistsAppender(u"Bad"));
       EXPECT_EQ(t.Appender<KSLG::KSConditionalAppender>(u"C")->GetAppender(true), nullptr);
       KSLG::KSCategory* g = t.Category(u"G");
       ASSERT_EQ(g->GetAppenderCount(), 1u);
       EXPECT_EQ(*g->begin(), t.repository->GetAppender(nullptr));
     },
     [](ConfiguratorTest&) { AddMemoryAppender(u"Bad", nullptr)->accept = false; }},
};

class ConfigurationTextTest : public ConfiguratorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ConfigurationTextTest, GivesTheListedOutcome) {
  const Case& entry = GetParam();
  if (entry.prepare) entry.prepare(*this);
  EXPECT_EQ(Configure(entry.text), entry.result);
  entry.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_F(ConfiguratorTest, DoesNothingWhileLoggingIsOff) {
  KSLG::KSLoggingEnabled.store(false);
  EXPECT_FALSE(Configure("Core_Logging.Logger.Off = INFO\n"));
  KSLG::KSLoggingEnabled.store(true);
  EXPECT_FALSE(repository->ExistsCategory(u"Off"));
}

// Numbers are read the same whatever numeric locale the process runs under.
TEST_F(ConfiguratorTest, NumbersIgnoreTheNumericLocale) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* commaLocale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      commaLocale = name;
      break;
    }
  if (!commaLocale)
    GTEST_SKIP() << "no locale with a decimal comma is installed (tools/install-deps.sh makes de_DE.UTF-8)";
  // Under a decimal comma the C library would read 2.5 as 2 and .5 as 0.
  const bool result =
      Configure("Core_Logging.Appender.Con = KSConsoleAppender\nCore_Logging.Appender.Con.Channel = .5\n"
                "Core_Logging.Appender.Con2 = KSConsoleAppender\nCore_Logging.Appender.Con2.Channel = 2.5\n");
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_TRUE(result);
  EXPECT_EQ(Appender<KSLG::KSConsoleAppender>(u"Con2")->GetChannel(), 2u);
}

// The runtime's start-up reaches this module's configuration.
TEST_F(ConfiguratorTest, StartUpConfiguresWhenAskedTo) {
  KSSY::KSPropertyTable settings(KSGetRuntimeHeapAllocator());
  settings.SetString(u"Core.Logging.Enabled", u"true");
  settings.SetString(u"Core.Logging.ConfigureBySystemProperty", u"false");
  settings.SetString(u"Core_Logging.Logger.Boot", u"FATAL");
  KSSY::ApplySystemProperties(&settings);
  EXPECT_FALSE(repository->ExistsCategory(u"Boot"));
  settings.Erase(u"Core.Logging.ConfigureBySystemProperty");
  KSSY::ApplySystemProperties(&settings);
  ASSERT_TRUE(repository->ExistsCategory(u"Boot"));
  EXPECT_EQ(Category(u"Boot")->GetLevel(), KSLG::KS_LOG_LEVEL_FATAL);
}

} // namespace
