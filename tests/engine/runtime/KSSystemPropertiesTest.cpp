#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/runtime/RuntimeFixture.h"
#include "tests/support/ScopedPanicMode.h"

namespace {
int32_t g_loggingConfigurations = 0;
} // namespace

// The logging service's hook, as this binary supplies it: counts the calls.
bool KSConfigureLoggingFromProperties(KSSY::KSPropertyTable*, KSKR::KSAllocator*) {
  ++g_loggingConfigurations;
  return KSLoggingEnabled.load();
}

using StartupPropertiesTest = RuntimeFixture;

TEST_F(StartupPropertiesTest, DefaultFileInTheWorkingDirectoryOverridesTheApplication) {
  WriteFile("system.properties", "App.Key = file\nCore.System.Language = Klingon\nFile.Only = 1\n");
  Start();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(Value(u"App.Key"), u"file");
  EXPECT_EQ(Value(u"Core.System.Language"), u"Klingon");
  EXPECT_EQ(Value(u"Core.System.Region"), u"Japan");
  EXPECT_EQ(Value(u"Core.System.PlatformString"), u"Windows");
  EXPECT_EQ(Value(u"File.Only"), u"1");
}

TEST_F(StartupPropertiesTest, TheLastPropertyFileOptionWins) {
  WriteFile("system.properties", "Which = default\n");
  WriteFile("a.properties", "Which = a\nA = 1\n");
  WriteFile("b.properties", "Which = b\n");
  Start({u"--KSsysprop", u"system:/a.properties", u"--KSsysprop", u"system:/b.properties"});
  EXPECT_EQ(Value(u"Which"), u"b");
  EXPECT_EQ(Value(u"A"), u"(absent)");
}

TEST_F(StartupPropertiesTest, ContinuationCodesDecideWhatLoadsAndWhetherItOverrides) {
  WriteFile("system.properties", "App.Key = file\nFrom.File = 1\nCore.Logging.Enabled = false\n");
  struct Case {
    int32_t code;
    std::vector<std::u16string> arguments;
    const char16_t* appKey;
    const char16_t* fromFile;
    const char16_t* fromLine;
    const char16_t* language;
    bool logging;
  } cases[] = {
      // 0 clears the table first (the runtime's own three values included).
      {0, {u"--KSsysprop_add_entry", u"Core.Logging.Enabled=true"}, u"file", u"1", u"(absent)", u"(absent)", true},
      {1,
       {u"--KSsysprop_add_entry", u"Core.Logging.Enabled=true"},
       u"app",
       u"(absent)",
       u"(absent)",
       u"Japanese",
       false},
      {2,
       {u"--KSsysprop_add_entry", u"Core.Logging.Enabled=true", u"--KSsysprop_add_entry", u"Line = x=y"},
       u"file",
       u"1",
       u"x=y",
       u"Japanese",
       true},
      // Other codes only add keys.
      {3,
       {u"--KSsysprop_add_entry", u"App.Key=line", u"--KSsysprop_add_entry", u"Line=z"},
       u"app",
       u"1",
       u"z",
       u"Japanese",
       false},
      // So does the no-overwrite option, whatever the code.
      {2,
       {u"--KSsysprop_nooverwrite", u"--KSsysprop_add_entry", u"Core.Logging.Enabled=true"},
       u"app",
       u"1",
       u"(absent)",
       u"Japanese",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    table->Clear();
    hookAnswer = c.code;
    Start(c.arguments);
    EXPECT_EQ(Value(u"App.Key"), c.appKey);
    EXPECT_EQ(Value(u"From.File"), c.fromFile);
    EXPECT_EQ(Value(u"Line"), c.fromLine);
    EXPECT_EQ(Value(u"Core.System.Language"), c.language);
    EXPECT_EQ(KSLoggingEnabled.load(), c.logging);
    Shutdown();
    EXPECT_FALSE(KSLoggingEnabled.load()) << "shutdown clears the logging switch";
  }
}

TEST_F(StartupPropertiesTest, StopCodeStillAppliesTheSystemSettingsTheHookSet) {
  WriteFile("system.properties", "Core.System.KSPanic.Mode = CoreDump\n");
  hookAnswer = 1;
  hookDefaults = [](KSSY::KSPropertyTable* t) {
    t->SetString(u"Core.System.KSPanic.Mode", u"InvokeDebugger");
    t->SetString(u"Core.System.KSTrace.Enabled", u"yes");
    t->SetString(u"Core.IO.Alias.chr", u"dvdbnd0:/chr");
  };
  KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
  Start({u"--KSsysprop_add_entry", u"Core.System.KSTrace.Enabled=false"});
  EXPECT_EQ(KSGetPanicMode(), KS_PANIC_MODE_INVOKE_DEBUGGER);
  EXPECT_TRUE(KSIsTraceEnabled());
  KSTX::KSWString target;
  EXPECT_TRUE(KSSY::KSGetRecordingFileSystem()->GetAliasRule(u"chr", &target));
  EXPECT_EQ(std::u16string(target), u"dvdbnd0:/chr/");
}

TEST_F(StartupPropertiesTest, PanicModeChangesOnlyForTheExactNames) {
  struct Case {
    const char* text;
    int32_t mode;
  } cases[] = {{"ThrowException", 2}, {"coredump", 2}, {"CoreDump ", 0}, {"", 0}, {"InvokeDebugger", 1}};
  // Each start keeps the mode the previous one left unless the text names one
  // exactly; the reader trims the blank after "CoreDump ".
  KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("system.properties", std::string("Core.System.KSPanic.Mode=") + c.text + "\n");
    Start();
    EXPECT_EQ(KSGetPanicMode(), c.mode);
    Shutdown();
  }
}

TEST_F(StartupPropertiesTest, TraceIsOffUnlessTheSettingsSayOn) {
  KSSetTraceEnabled(true);
  Start();
  EXPECT_FALSE(KSIsTraceEnabled());
}

TEST_F(StartupPropertiesTest, AdditionalFilesLoadInNumericOrderWithTheirOption) {
  WriteFile("system.properties", "Core.System.AdditionalProperty.10 = system:/ten.properties\n"
                                 "Core.System.AdditionalProperty.2 = system:/two.properties\n"
                                 "Core.System.AdditionalProperty.x = nooverwrite, system:/zero.properties\n"
                                 "Core.System.AdditionalProperty = system:/never.properties\n"
                                 "Core.System.AdditionalProperty.3 = option ${Dir}/three.properties trailing words\n"
                                 "Dir = system:/sub\n"
                                 "Order = file\n");
  WriteFile("zero.properties", "Order = zero\nZero = 0\n");
  WriteFile("two.properties", "Order = two\nCore.System.AdditionalProperty.1 = system:/late.properties\n");
  std::filesystem::create_directories(folder / "work" / "sub");
  WriteFile("sub/three.properties", "Three = 3\n");
  WriteFile("ten.properties", "Order = ${Order}+ten\n");
  WriteFile("late.properties", "Late = 1\n");
  WriteFile("never.properties", "Never = 1\n");
  Start();
  EXPECT_EQ(Value(u"Order"), u"${Order}+ten");
  EXPECT_EQ(std::u16string(table->GetString(u"Zero", u"")), u"0");
  EXPECT_EQ(Value(u"Three"), u"3");
  EXPECT_EQ(Value(u"Late"), u"(absent)") << "keys added by a loaded file are not followed";
  EXPECT_EQ(Value(u"Never"), u"(absent)");
}

TEST_F(StartupPropertiesTest, NoOverwriteOptionKeepsEarlierValues) {
  WriteFile("system.properties",
            "Core.System.AdditionalProperty.1 = nooverwrite,system:/extra.properties\nKept = file\n");
  WriteFile("extra.properties", "Kept = extra\nAdded = extra\n");
  Start();
  EXPECT_EQ(Value(u"Kept"), u"file");
  EXPECT_EQ(Value(u"Added"), u"extra");
}

TEST_F(StartupPropertiesTest, AliasAndPatchRulesFollowTheirKeyFamilies) {
  WriteFile("system.properties", "Core.IO.Alias.chr = dvdbnd0:/chr\n"
                                 "Core.IO.Alias = nothing:/\n"
                                 "..Core..IO.Alias.data.more = dvdbnd1:/data/\n"
                                 "Core.IO.Aliases.x = wrong:/\n"
                                 "Core.IO.Patch.chr = patch:/chr\\\n"
                                 "Core.IO.PatchSystem.Enabled = false\n");
  Start();
  KSSY::KSRecordingFileSystem* files = KSSY::KSGetRecordingFileSystem();
  KSTX::KSWString target;
  EXPECT_EQ(files->GetAliasRuleCount(), 3u); // chr, data and system
  ASSERT_TRUE(files->GetAliasRule(u"chr", &target));
  EXPECT_EQ(std::u16string(target), u"dvdbnd0:/chr/");
  ASSERT_TRUE(files->GetAliasRule(u"data", &target));
  EXPECT_EQ(std::u16string(target), u"dvdbnd1:/data/");
  ASSERT_TRUE(files->GetPatchRule(u"chr", &target));
  EXPECT_EQ(std::u16string(target), u"patch:/chr\\");
  EXPECT_EQ(files->GetPatchRuleCount(), 1u);
  EXPECT_FALSE(files->IsPatchSystemEnabled());
  ASSERT_TRUE(files->GetAliasRule(u"system", &target));
  EXPECT_EQ(std::filesystem::path(std::u16string(target)), std::filesystem::canonical(folder / "work") / "");
}

TEST_F(StartupPropertiesTest, LoggingIsConfiguredWhenTheSettingsAsk) {
  struct Case {
    const char* text;
    bool enabled;
    int32_t configurations;
  } cases[] = {
      {"Core.Logging.Enabled = true\n", true, 1},
      {"Core.Logging.Enabled = true\nCore.Logging.ConfigureBySystemProperty = false\n", true, 0},
      {"Core.Logging.ConfigureBySystemProperty = YES\n", false, 1},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("system.properties", c.text);
    table->Clear(); // shutdown keeps the settings
    g_loggingConfigurations = 0;
    Start();
    EXPECT_EQ(KSLoggingEnabled.load(), c.enabled);
    EXPECT_EQ(g_loggingConfigurations, c.configurations);
    Shutdown();
  }
}

TEST_F(StartupPropertiesTest, LanguageAndRegionComeFromTheSystemLocale) {
  struct Case {
    const char* locale;
    const char16_t* language;
    const char16_t* region;
  } cases[] = {
      {"zh_CN.UTF-8", u"Chinese_S", u"China"}, {"zh_HK.UTF-8", u"English", u"China"},
      {"fr_CA.UTF-8", u"French", u"America"},  {"en_GB.UTF-8", u"English", u"Europe"},
      {"en_NZ.UTF-8", u"English", u"Oceania"}, {"C", u"English", u"RestWorldAll"},
  };
  for (const Case& c : cases) {
    platform::os::SetSystemLocaleNameOverride(c.locale);
    Start();
    EXPECT_EQ(Value(u"Core.System.Language"), c.language) << c.locale;
    EXPECT_EQ(Value(u"Core.System.Region"), c.region) << c.locale;
    Shutdown();
  }
}

TEST_F(StartupPropertiesTest, NarrowStartReadsCodePage932Arguments) {
  WriteFile("\xE3\x81\x82.properties", "Narrow = file\n"); // U+3042 in UTF-8 on disk
  const char* arguments[] = {"game.bin", "--KSsysprop", "system:/\x82\xA0.properties", "--KSsysprop_add_entry",
                             "Kana = \x82\xA0"};
  RunOnHelperThread([&] { KSStartRuntime(5, arguments); });
  EXPECT_EQ(Value(u"Narrow"), u"file");
  EXPECT_EQ(Value(u"Kana"), u"\u3042");
}

TEST_F(StartupPropertiesTest, WideEntriesLoseOnlyWhatThePlatformEncodingCannotHold) {
  // U+00E9 has no code page 932 form; the characters and lines after it stay.
  Start(
      {u"--KSsysprop_add_entry", u"Kana=\u3042\u00E9x", u"--KSsysprop_add_entry", u"Next=1", u"--KSsysprop_add_entry"});
  EXPECT_EQ(Value(u"Kana"), u"\u3042x");
  EXPECT_EQ(Value(u"Next"), u"1");
}

TEST_F(StartupPropertiesTest, PropertyFilePathsCannotLeaveTheirMount) {
  std::ofstream(folder / "outside.properties") << "Outside = 1\n";
  WriteFile("inside.properties", "Inside = 1\n");
  for (const char16_t* path : {u"system:/../outside.properties", u"system:/sub/../../outside.properties",
                               u"other:/inside.properties", u"system:inside.properties"}) {
    Start({u"--KSsysprop", path});
    EXPECT_EQ(Value(u"Outside"), u"(absent)");
    EXPECT_EQ(Value(u"Inside"), u"(absent)");
    Shutdown();
  }
  Start({u"--KSsysprop", u"system:/.\\inside.properties"});
  EXPECT_EQ(Value(u"Inside"), u"1");
}

TEST_F(StartupPropertiesTest, MissingOrHostileFilesNeverStopStartUp) {
  Start({u"--KSsysprop", u"system:/absent.properties", u"--KSsysprop"});
  EXPECT_EQ(Value(u"App.Key"), u"app");
  Shutdown();
  std::string bomb = "Core.System.AdditionalProperty.1 = system:/system.properties\n";
  bomb += "e0 = ${e1}${e1}${e1}${e1}\n";
  for (int i = 1; i < 30; ++i)
    bomb += "e" + std::to_string(i) + " = ${e" + std::to_string(i + 1) + "}${e" + std::to_string(i + 1) + "}\n";
  bomb += "Core.System.KSPanic.Mode = ${e0}\nCore.System.RealtimeService.MaxService = -7\n";
  bomb += std::string("\xEF\xBB\xBF\xFF\xFE=\x80\x80\0\r\n", 11);
  WriteFile("system.properties", bomb);
  Start();
  EXPECT_EQ(Value(u"e29"), u"${e30}${e30}");
}
