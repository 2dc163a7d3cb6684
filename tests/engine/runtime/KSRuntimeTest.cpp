#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/KSAssertEventManager.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"
#include "engine/runtime/KSRuntimeStringAllocator.h"
#include "engine/runtime/text/KSSystemLocale.h"
#include "engine/runtime/KSWin32DialogAssertHandler.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/debug/MessageBox.h"
#include "platform/os/time/Clock.h"
#include "tests/engine/runtime/RuntimeFixture.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

std::vector<std::string> g_calls;

template <int N> void Record() { g_calls.push_back("f" + std::to_string(N)); }

class NamedListener : public KSSY::KSExitEventListener {
public:
  explicit NamedListener(std::string name) : name_(std::move(name)) {}
  void OnExit() override { g_calls.push_back(name_); }

private:
  std::string name_;
};

} // namespace

class RuntimeTest : public RuntimeFixture {
protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    g_calls.clear();
  }
};

TEST_F(RuntimeTest, ExitListsRunInReverseOnceEachAndKindTwoNever) {
  Start();
  NamedListener first("L1"), second("L2");
  runtime->AddExitFunction(Record<1>, 1);
  runtime->AddExitFunction(Record<1>, 1); // once per list
  runtime->AddExitFunction(Record<2>, 0);
  runtime->AddExitFunction(Record<1>, 0); // and once in each list
  runtime->AddExitEventListener(&first, 0);
  runtime->AddExitEventListener(&second, 1);
  runtime->AddExitFunction(Record<9>, 2);
  runtime->AddExitEventListener(&first, 2);
  Shutdown();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"L1", "f1", "f2", "L2", "f1"}));
  Shutdown(); // a second shutdown runs nothing
  EXPECT_EQ(g_calls.size(), 5u);
}

TEST_F(RuntimeTest, CallbacksAddedDuringShutdownRunInTheSamePass) {
  Start();
  runtime->AddExitFunction(Record<1>, 0);
  runtime->AddExitFunction(
      [] {
        g_calls.push_back("adder");
        KSSY::KSRuntime::GetInstance()->AddExitFunction(Record<3>, 0);
        KSSY::KSRuntime::GetInstance()->AddExitFunction(Record<4>, 1);
      },
      0);
  Shutdown();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"adder", "f3", "f1", "f4"}));
}

TEST_F(RuntimeTest, UnknownExitKindStops) {
  EXPECT_EQ(PanicMessageOf([&] { runtime->AddExitFunction(Record<1>, 3); }), "Unknown exit callback kind 3.");
}

TEST_F(RuntimeTest, RealtimeServiceManagerLivesFromStartToShutdown) {
  const std::string message = "Logical error. m_pRSMgr is NULL";
  EXPECT_EQ(PanicMessageOf([&] { runtime->GetRealtimeServiceManager(); }), message);
  EXPECT_EQ(KSSYD::KSRealtimeServiceManagerImpl::GetStaticInstance(), nullptr);
  hookDefaults = [](KSSY::KSPropertyTable* t) {
    t->SetString(u"Core.System.RealtimeService.MaxThread", u"260");
    t->SetString(u"Core.System.RealtimeService.MaxService", u"${Services}");
    t->SetString(u"Services", u"3");
  };
  Start();
  auto* manager = static_cast<KSSYD::KSRealtimeServiceManagerImpl*>(runtime->GetRealtimeServiceManager());
  EXPECT_EQ(manager, KSSYD::KSRealtimeServiceManagerImpl::GetStaticInstance());
  EXPECT_EQ(manager->GetMaxThreadCount(), 4); // kept in one byte
  EXPECT_EQ(manager->GetTaskCapacity(), 3u);
  EXPECT_EQ(manager->GetDispatcherCount(), 0u);
  EXPECT_EQ(manager->GetAllowedWorkgroups(), 0xFF);
  EXPECT_EQ(manager->GetAllocator(), KSGetSystemHeapAllocator());
  Shutdown();
  EXPECT_EQ(PanicMessageOf([&] { runtime->GetRealtimeServiceManager(); }), message);
  EXPECT_EQ(KSSYD::KSRealtimeServiceManagerImpl::GetStaticInstance(), nullptr);
}

TEST(RealtimeServiceManager, SettingsAndTheOneInstanceRule) {
  TestAllocator allocator;
  TestAllocator settingsHeap;
  KSSY::KSPropertyTable settings(&settingsHeap);
  struct Case {
    const char16_t* maxThread;
    const char16_t* maxService;
    uint8_t threads;
    size_t slots;
  } cases[] = {
      {nullptr, nullptr, 4, 16},
      {u"2", u"0", 2, 0},
      {u"-1", u"-5", 255, 0},        // a negative count from a settings file gives no slots
      {u"7", u"999999999", 7, 4096}, // an absurd one is cut to the limit
  };
  for (const Case& c : cases) {
    settings.Clear();
    if (c.maxThread) settings.SetString(u"Core.System.RealtimeService.MaxThread", c.maxThread);
    if (c.maxService) settings.SetString(u"Core.System.RealtimeService.MaxService", c.maxService);
    KSSYD::KSRealtimeServiceManagerImpl manager(&allocator, &settings);
    EXPECT_EQ(manager.GetMaxThreadCount(), c.threads);
    EXPECT_EQ(manager.GetTaskCapacity(), c.slots);
    EXPECT_EQ(PanicMessageOf([&] { KSSYD::KSRealtimeServiceManagerImpl second(&allocator, &settings); }),
              "RealtimeTaskDispatcher static service instance is not NULL.");
    EXPECT_EQ(KSSYD::KSRealtimeServiceManagerImpl::GetStaticInstance(), &manager);
  }
  EXPECT_EQ(KSSYD::KSRealtimeServiceManagerImpl::GetStaticInstance(), nullptr);
  EXPECT_EQ(allocator.liveBlocks, 0u);
  TestAllocator plain(7003, 0x13);
  EXPECT_EQ(PanicMessageOf([&] { KSSYD::KSRealtimeServiceManagerImpl manager(&plain, &settings); }),
            "Tried to create container with incompatible heap.");
}

TEST_F(RuntimeTest, CacheAutoMountFollowsItsSetting) {
  WriteFile("system.properties", "Core.IO.Cache.AutoMount = true\n");
  Start();
  EXPECT_TRUE(runtime->IsCacheMounted());
}

TEST_F(RuntimeTest, FixedAnswersAndOwnedObjects) {
  const std::u16string version(runtime->GetVersionString());
  EXPECT_EQ(version.rfind(u"kestrane2 v12.3.22#0 (build:", 0), 0u);
  EXPECT_EQ(version.back(), u')');
  EXPECT_FALSE(runtime->IsExitRequested());
  EXPECT_TRUE(runtime->AutoMountInstall(0));
  EXPECT_NE(runtime->GetStdOut(), runtime->GetStdErr());
  EXPECT_NE(runtime->GetStdIn(), nullptr);
  EXPECT_EQ(runtime->GetPropertyTable(), table);
  EXPECT_EQ(table->GetAllocator(), KSGetSystemHeapAllocator());
  EXPECT_EQ(runtime->GetAssertEventManager(), runtime->GetAssertEventManager());
  EXPECT_GT(KSSY::KSGetPerformanceFrequency(), 0);
  EXPECT_EQ(KSSY::KSPerformanceCounterFrequency(), static_cast<uint64_t>(platform::os::PerformanceFrequency()));
}

TEST_F(RuntimeTest, StringAllocatorCanBeReplacedAndRestored) {
  TestAllocator strings;
  runtime->SetStringAllocator(&strings);
  // Long enough to need heap blocks for the expansion's scratch strings.
  table->SetString(u"a", u"${b.with.a.long.name} and some more text");
  table->SetString(u"b.with.a.long.name", u"x");
  EXPECT_EQ(std::u16string(table->GetString(u"a", u"")), u"x and some more text");
  EXPECT_GT(strings.allocations, 0u);
  runtime->SetStringAllocator(nullptr);
  EXPECT_EQ(KSGetRuntimeStringAllocator(), KSGetRuntimeHeapAllocator());
  EXPECT_EQ(strings.liveBlocks, 0u);
}

TEST_F(RuntimeTest, StartFromTheProcessCommandLine) {
  WriteFile("system.properties", "From.Process = 1\n");
  RunOnHelperThread([] { KSStartRuntimeFromCommandLine(); });
  EXPECT_TRUE(runtime->IsStarted());
  EXPECT_EQ(Value(u"From.Process"), u"1");
  Shutdown();
  EXPECT_FALSE(runtime->IsStarted());
}

TEST_F(RuntimeTest, CommandLineParsing) {
  struct Case {
    std::vector<std::u16string> arguments;
    std::u16string file;
    bool overwrite;
    std::u16string text;
  } cases[] = {
      {{}, u"system:/system.properties", true, u""},
      {{u"--KSsysprop", u"a", u"--KSsysprop", u"b"}, u"b", true, u""},
      {{u"--KSsysprop_add_entry", u"x=1", u"--ksSysProp", u"c", u"--KSsysprop_add_entry", u"y=2"},
       u"system:/system.properties",
       true,
       u"x=1\ny=2\n"},
      {{u"--KSsysprop_nooverwrite", u"--KSsysprop"}, u"system:/system.properties", false, u""},
      {{u"--KSsysprop", u"--KSsysprop_nooverwrite"}, u"--KSsysprop_nooverwrite", true, u""},
  };
  for (const Case& c : cases) {
    std::vector<const char16_t*> pointers;
    for (const std::u16string& argument : c.arguments)
      pointers.push_back(argument.c_str());
    KSSY::KSRuntimeCommandLine result(KSGetRuntimeHeapAllocator());
    KSSY::KSRuntimeImpl::ParseCommandLine(static_cast<int32_t>(pointers.size()), pointers.data(), &result);
    EXPECT_EQ(std::u16string(result.propertyFile), c.file);
    EXPECT_EQ(result.overwrite, c.overwrite);
    EXPECT_EQ(std::u16string(result.propertyText), c.text);
  }
}

TEST_F(RuntimeTest, TheAssertionManagerStartsWithTheDialog) {
  // A raise reaches the dialog: with the box answering Ignore the raiser is
  // told to suppress.
  platform::os::SetMessageBoxResponder(
      [](const char*, const char*, uint32_t, void*) { return platform::os::MessageBoxAnswer::Ignore; }, nullptr);
  platform::os::SetDebugOutputSink([](const char*, void*) {}, nullptr);
  KSSY::KSAssertEvent event;
  event.message = u"m";
  event.file = u"f";
  const KSSY::KSAssertResult result = runtime->GetAssertEventManager()->RaiseAssert(event);
  platform::os::SetMessageBoxResponder(nullptr, nullptr);
  platform::os::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_TRUE(result.suppress);
}

TEST(SystemLocale, LanguageAndRegionTables) {
  struct Case {
    uint32_t id;
    const char16_t* language;
    const char16_t* region;
  } cases[] = {
      {0x0804, u"Chinese_S", u"China"},      {0x0404, u"Chinese_T", u"China"},
      {0x0C04, u"English", u"China"},        {0x0004, u"English", u"RestWorldAll"},
      {0x0411, u"Japanese", u"Japan"},       {0x0412, u"Korean", u"Korea"},
      {0x0C0C, u"French", u"America"},       {0x0809, u"English", u"Europe"},
      {0x1409, u"English", u"Oceania"},      {0x0401, u"English", u"Asia"},
      {0x0816, u"Portuguese", u"Europe"},    {0x0416, u"Portuguese", u"America"},
      {0x0C0A, u"Spanish", u"RestWorldAll"}, {0x0814, u"Norwegian", u"RestWorldAll"},
      {0x0C1A, u"English", u"Europe"},       {0x007F, u"English", u"RestWorldAll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(KSGetLanguageNameOfLanguageId(static_cast<uint16_t>(c.id))), c.language) << c.id;
    EXPECT_EQ(std::u16string(KSGetRegionNameOfLocaleId(c.id)), c.region) << c.id;
  }
}
