// Tests of the program entry: the start-up checks in order with their
// message boxes and exit codes, the "Platform." settings, the arguments'
// conversion, a whole run, failures of start-up and the process-end list.
#include "game/main/ProgramEntry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "engine/graphics/dispatch/HGCommandDispatcher.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "game/main/PlatformSettings.h"
#include "game/main/ProgramEnd.h"
#include "game/main/ShellSteps.h"
#include "game/main/StartupChecks.h"
#include "game/main/StartupMessages.h"
#include "game/main/SystemInit.h"
#include "game/main/WindowDestroyed.h"
#include "game/pad/Steam_TrophyManager.h"
#include "game/render/HgMan.h"
#include "game/sys/RegionLanguage.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuConfig.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/debug/MessageBox.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/process/InstanceLock.h"
#include "platform/os/sysinfo/PhysicalMemory.h"
#include "platform/os/sysinfo/SystemInfo.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/Window.h"
#include "platform/os/window/WindowConfig.h"
#include "platform/steam/SteamClient.h"
#include "tests/game/main/PadInputManagerScope.h"

namespace NS_PYRN {
namespace program_entry_test {

namespace {

namespace os = platform::os;

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr uint32_t kFramesPerRun = 3;

std::string Utf8(const char16_t* text) {
  const std::u16string_view wide(text);
  std::string narrow(wide.size() * 3, '\0');
  narrow.resize(KSConvertUTF16ToUTF8(narrow.data(), narrow.size(), wide.data(), wide.size()).written);
  return narrow;
}

struct Box {
  std::string text;
  std::string caption;
  uint32_t style;
};

class ProgramEntry : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(os::CreateTemporaryFolder("entry", root_));
    lockFolder_ = root_ + "/lock";
    ClearWindowDestroyed();
    os::SetMessageBoxResponder(&ProgramEntry::Respond, this);
    os::SetDebugOutputSink(&ProgramEntry::Debug, this);
    os::PhysicalMemoryConfig memory;
    memory.modules = {6 * kGiB};
    os::SetPhysicalMemoryConfig(memory);
  }
  void TearDown() override {
    SetRenderThreadStarter(nullptr, nullptr);
    FinalizeSystem();
    if (platform::steam::IsSteamRunning()) platform::steam::SteamShutdown();
    Steam_TrophyManager::DestroyInstance();
    platform::steam::SetSteamConfig(platform::steam::SteamConfig());
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    os::SetPhysicalMemoryConfig(os::PhysicalMemoryConfig());
    os::SetInstanceLockConfig(os::InstanceLockConfig());
    os::SetKnownFolderConfig(os::KnownFolderConfig());
    os::SetWindowConfig(os::WindowConfig());
    os::SetClockConfig(os::ClockConfig());
    os::SetWmiFailure(os::WmiStep::None);
    os::UnregisterPhysicalMemorySource();
    os::SetMessageBoxResponder(nullptr, nullptr);
    os::SetDebugOutputSink(nullptr, nullptr);
    os::ResetWindowSystem();
    ClearWindowDestroyed();
    EXPECT_EQ(os::WmiLiveObjectCount(), 0u);
    os::RemoveTree(root_.c_str());
  }

  static os::MessageBoxAnswer Respond(const char* text, const char* caption, uint32_t style, void* context) {
    static_cast<ProgramEntry*>(context)->boxes.push_back({text, caption, style});
    return os::MessageBoxAnswer::Ok;
  }
  static void Debug(const char* text, void* context) { static_cast<ProgramEntry*>(context)->debug += text; }

  std::vector<std::string> Arguments(const std::vector<std::string>& extra) const {
    // The graphics manager's render thread makes the window; it closes on
    // the third frame tick, so every run ends by itself.
    std::vector<std::string> arguments{"morvath",
                                       "--KSsysprop_add_entry",
                                       "Platform.UserRoot=" + root_ + "/user",
                                       "--KSsysprop_add_entry",
                                       "Platform.Lock.Folder=" + lockFolder_,
                                       "--KSsysprop_add_entry",
                                       "Platform.Window.CloseAfterFrames=" + std::to_string(kFramesPerRun)};
    for (const std::string& entry : extra) {
      arguments.push_back("--KSsysprop_add_entry");
      arguments.push_back(entry);
    }
    return arguments;
  }

  // The entry runs on a thread of its own, as the program's main thread
  // would, so the engine runtime's start leaves this thread's modes alone.
  int32_t Run(const std::vector<std::string>& extra = {}) {
    int32_t code = -1;
    const std::vector<std::string> arguments = Arguments(extra);
    std::thread([&] {
      code = RunGameEntry(arguments, &instance_, 1, &run);
      graphicsAlive = HgMan::Exists();
      renderThreadJoined = graphicsAlive && HgMan::Get()->GetSystem()->GetDispatcher()->GetThread() == nullptr;
      if (graphicsAlive) liveEntitiesAtExit = HgMan::Get()->GetSystem()->GetEntityManager().GetAllocatedCount();
      // The render lock belongs to the thread that made the graphics system,
      // so the teardown runs there too; it destroys the graphics manager in
      // its place, after the resource managers that record into it.
      FinalizeSystem();
      gpuObjectsAfterDestroy = platform::gpu::LiveObjectTotal();
    }).join();
    return code;
  }

  bool LockFileExists() const {
    struct stat info;
    return ::stat((lockFolder_ + "/" + kInstanceMutexName + ".lock").c_str(), &info) == 0;
  }

  test::ScopedPadInputManager padInput_;
  std::string root_;
  std::string lockFolder_;
  int instance_ = 0;
  std::vector<Box> boxes;
  std::string debug;
  ProgramRun run;
  bool graphicsAlive = false;
  bool renderThreadJoined = false;
  uint32_t liveEntitiesAtExit = 0;
  uint32_t gpuObjectsAfterDestroy = ~0u;
};

constexpr uint32_t kFatalStyle = 0x10000 | 0x2000 | 0x10;

TEST_F(ProgramEntry, AWholeRunPassesTheChecksInitialisesShutsDownAndAnswersZero) {
  int stops = 0;
  AddProcessEndStop([](void* context) { ++*static_cast<int*>(context); }, &stops);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_TRUE(run.checksPassed);
  EXPECT_GT(run.initStepsWired, 0);
  EXPECT_LE(run.initStepsWired, kInitStepCount);
  EXPECT_TRUE(run.hadMainWindow) << "the graphics manager's render thread made the window";
  EXPECT_GE(run.framesRun, kFramesPerRun);
  EXPECT_LE(run.framesRun, kFramesPerRun + 2) << "the loop ends within two frames of the close";
  EXPECT_EQ(run.shutdownSteps, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(run.processEndStops, 3) << "the test's stop, the resource pipeline's and the graphics system's";
  EXPECT_TRUE(graphicsAlive) << "the graphics manager stays alive at exit";
  EXPECT_TRUE(renderThreadJoined) << "its render thread was stopped through the process-end list";
  EXPECT_FALSE(platform::steam::IsSteamRunning());
  EXPECT_FALSE(Steam_TrophyManager::HasInstance()) << "the achievement bridge went after Steam";
  EXPECT_EQ(platform::steam::GetSteamUserStatsRecord().requests, 1);
  // The lock is free again once the entry returned.
  os::NamedMutex* after = os::CreateNamedMutex(kInstanceMutexName);
  EXPECT_EQ(os::WaitForNamedMutex(after), os::kWaitObject0);
  os::CloseNamedMutex(after);
}

TEST_F(ProgramEntry, DestroyingTheGraphicsManagerAfterARunLeavesNoDeviceObject) {
  EXPECT_EQ(Run({"Platform.Window.CloseAfterFrames=120", "Platform.Clock.Mode=virtual"}), 0);
  EXPECT_GE(run.framesRun, 120u);
  EXPECT_LE(run.framesRun, 122u);
  EXPECT_TRUE(renderThreadJoined);
  EXPECT_GT(liveEntitiesAtExit, 0u) << "the manager's plans and entities were alive until the end";
  EXPECT_FALSE(HgMan::Exists());
  EXPECT_EQ(gpuObjectsAfterDestroy, 0u) << "every device object went with the manager";
}

TEST_F(ProgramEntry, AWindowTheRenderThreadCannotMakeIsAFatalErrorNotAHang) {
  EXPECT_EQ(Run({"Platform.Window.FailClassRegistration=true"}), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The main window could not be created.");
  EXPECT_EQ(run.framesRun, 0u);
  EXPECT_EQ(run.shutdownSteps, 1) << "the shutdown pass still runs";
  EXPECT_TRUE(renderThreadJoined);
}

TEST_F(ProgramEntry, CommandLinePropertiesNeverReachTheGameSettings) {
  EXPECT_EQ(Run({"Core.Logging.Enabled=true", "Platform.Window.Dpi=120"}), 0);
  KSSY::KSPropertyTable* table = KSSY::KSRuntime::GetInstance()->GetPropertyTable();
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->GetBool(u"Core.Logging.Enabled", true)) << "the defaults hook's row stands";
  EXPECT_EQ(table->GetString(u"Platform.Window.Dpi", u"absent"), u"absent");
  EXPECT_EQ(os::GetWindowConfig().dpi, 120u) << "the stand-in took its entry";
}

TEST_F(ProgramEntry, SteamFailureShowsOnlyItsNarrowTextAndTakesNoLock) {
  EXPECT_EQ(Run({"Platform.Steam.InitFails=true"}), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed to initialize Steam.");
  EXPECT_EQ(boxes[0].caption, "Fatal error");
  EXPECT_EQ(boxes[0].style, kFatalStyle);
  EXPECT_FALSE(LockFileExists()) << "the mutex is never made";
  EXPECT_FALSE(run.checksPassed);
}

TEST_F(ProgramEntry, ASecondInstanceExitsWithOneAndLeavesTheFirstUndisturbed) {
  os::InstanceLockConfig lock;
  lock.folder = lockFolder_;
  os::SetInstanceLockConfig(lock);
  os::NamedMutex* first = os::CreateNamedMutex(kInstanceMutexName);
  ASSERT_EQ(os::WaitForNamedMutex(first), os::kWaitObject0);

  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Utf8(GetAlreadyRunningMessage()));
  EXPECT_EQ(boxes[0].caption, "Fatal error");
  EXPECT_EQ(boxes[0].style, kFatalStyle);

  EXPECT_EQ(os::WaitForNamedMutex(first), os::kWaitObject0) << "the first still owns it";
  os::NamedMutex* third = os::CreateNamedMutex(kInstanceMutexName);
  EXPECT_EQ(os::WaitForNamedMutex(third), os::kWaitTimeout);
  os::CloseNamedMutex(third);
  os::CloseNamedMutex(first);
}

TEST_F(ProgramEntry, ALockThatCannotBeMadeCountsAsAnotherInstance) {
  std::FILE* file = std::fopen((root_ + "/not-a-folder").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(Run({"Platform.Lock.Folder=" + root_ + "/not-a-folder"}), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Utf8(GetAlreadyRunningMessage()));
}

TEST_F(ProgramEntry, TheLockIsHeldWhileTheProgramShutsDown) {
  struct Probe {
    std::string folder;
    uint32_t answer = 0;
  } probe{lockFolder_};
  AddProcessEndStop(
      [](void* context) {
        auto* p = static_cast<Probe*>(context);
        os::InstanceLockConfig lock;
        lock.folder = p->folder;
        os::SetInstanceLockConfig(lock);
        os::NamedMutex* second = os::CreateNamedMutex(kInstanceMutexName);
        p->answer = os::WaitForNamedMutex(second);
        os::CloseNamedMutex(second);
      },
      &probe);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(probe.answer, os::kWaitTimeout) << "a launch during the shutdown finds the first still running";
}

// The one test that reads the machine's own memory blocks.
TEST_F(ProgramEntry, WithoutARecordTheMachinesMemoryIsAsked) {
  os::SetPhysicalMemoryConfig(os::PhysicalMemoryConfig());
  os::RegisterPhysicalMemorySource();
  uint64_t installed = 0;
  if (!os::ReadSysfsMemoryBytes("/sys/devices/system/memory", &installed)) {
    const std::vector<uint64_t> modules = os::ListPhysicalMemoryModules();
    ASSERT_EQ(modules.size(), 1u) << "the page count stands in";
    installed = modules[0];
  }
  EXPECT_EQ(HasMinimumPhysicalMemory(), installed >= kMinimumPhysicalMemory);
}

#ifdef MORVATH_PROGRAM
// The same across processes: the program itself, started while this process
// holds the lock.
TEST_F(ProgramEntry, TheProgramStartedTwiceRefusesTheSecondCopy) {
  os::InstanceLockConfig lock;
  lock.folder = lockFolder_;
  os::SetInstanceLockConfig(lock);
  os::NamedMutex* first = os::CreateNamedMutex(kInstanceMutexName);
  ASSERT_EQ(os::WaitForNamedMutex(first), os::kWaitObject0);
  std::string command = MORVATH_PROGRAM;
  for (const std::string& argument : Arguments({"Platform.Memory.Modules=6442450944"}))
    if (argument != "morvath") command += " '" + argument + "'";
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, got);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find(Utf8(GetAlreadyRunningMessage())), std::string::npos) << output;
  EXPECT_EQ(os::WaitForNamedMutex(first), os::kWaitObject0);
  os::CloseNamedMutex(first);
}
#endif

TEST_F(ProgramEntry, EachFailingCheckShowsItsTextAndStopsTheLaterOnes) {
  struct Case {
    std::vector<std::string> settings;
    const char16_t* text;
  };
  const Case cases[] = {
      {{"Platform.Gpu.NoDevice=true"}, GetNoDirect3D11Message()},
      // The memory check comes after the GPU probe.
      {{"Platform.Gpu.NoDevice=true", "Platform.Memory.Modules=1"}, GetNoDirect3D11Message()},
      {{"Platform.Memory.Modules=6442450943"}, GetLowMemoryMessage()},
      {{"Platform.Memory.Modules=4294967296,2147483647"}, GetLowMemoryMessage()},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_EQ(Run(c.settings), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Utf8(c.text));
    EXPECT_EQ(boxes[0].style, kFatalStyle);
    EXPECT_FALSE(run.checksPassed);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
  }
}

TEST_F(ProgramEntry, MemoryOfExactlySixGibibytesPassesAlsoSummedOverModules) {
  for (const char* modules : {"Platform.Memory.Modules=6442450944", "Platform.Memory.Modules=4294967296,2147483648",
                              "Platform.Memory.Modules=2147483648,2147483648,2147483648"}) {
    boxes.clear();
    EXPECT_EQ(Run({modules}), 0) << modules;
    EXPECT_TRUE(boxes.empty()) << modules;
    // The next run starts from nothing, as a new process would.
    os::ResetWindowSystem();
    ClearWindowDestroyed();
  }
}

TEST_F(ProgramEntry, AnyFailingStepOfTheMemoryQueryReadsAsTooLittle) {
  EXPECT_FALSE(HasMinimumPhysicalMemory()) << "no source: no module";
  os::RegisterPhysicalMemorySource();
  EXPECT_TRUE(HasMinimumPhysicalMemory());
  for (os::WmiStep step : {os::WmiStep::CreateLocator, os::WmiStep::ConnectServer, os::WmiStep::SetProxyBlanket,
                           os::WmiStep::ExecQuery, os::WmiStep::GetProperty}) {
    os::SetWmiFailure(step);
    EXPECT_FALSE(HasMinimumPhysicalMemory()) << static_cast<int>(step);
    EXPECT_EQ(os::WmiLiveObjectCount(), 0u) << "everything is released on the way out";
  }
  os::SetWmiFailure(os::WmiStep::None);
  // Nothing to read at all: no module is listed.
  os::PhysicalMemoryConfig unreadable;
  unreadable.sysfsRoot = root_ + "/no-such-folder";
  unreadable.pageCountFallback = false;
  os::SetPhysicalMemoryConfig(unreadable);
  EXPECT_FALSE(HasMinimumPhysicalMemory());
}

TEST_F(ProgramEntry, TheGpuProbeWantsTheHardwareDriverAndKeepsNothing) {
  EXPECT_TRUE(IsDirect3D11Available());
  platform::gpu::InjectFailure(platform::gpu::CallKind::CreateDevice, 0, 1);
  EXPECT_FALSE(IsDirect3D11Available());
  EXPECT_TRUE(IsDirect3D11Available());
  platform::gpu::GpuConfig none;
  none.deviceAvailable = false;
  platform::gpu::SetGpuConfig(none);
  EXPECT_FALSE(IsDirect3D11Available());
}

TEST_F(ProgramEntry, MalformedPlatformValuesAreRefusedWithAMessageBeforeAnyCheck) {
  for (const char* entry : {"Platform.Window.Dpi=lots", "Platform.Memory.Modules=6GiB",
                            "Platform.Memory.Modules=", "Platform.Lock.Folder=relative", "Platform.NoSuchThing=1",
                            "Platform.Steam.AppId=x", "Platform.Run.FrameRateMode=6", "Platform.Run.FrameRateMode=-1",
                            "Platform.Run.DisplayMode=3", "Platform.Run.DisplayMode=", "Platform.Run.Speed=1"}) {
    boxes.clear();
    EXPECT_EQ(Run({entry}), 1) << entry;
    ASSERT_EQ(boxes.size(), 1u) << entry;
    const std::string key = std::string(entry).substr(0, std::string(entry).find('='));
    EXPECT_NE(boxes[0].text.find(key), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Fatal error");
    EXPECT_FALSE(platform::steam::IsSteamRunning()) << "refused before Steam starts";
  }
}

TEST_F(ProgramEntry, PlatformEntriesAreCollectedApartFromTheGameSettings) {
  const std::vector<std::string> arguments{"morvath",
                                           "--KSsysprop_add_entry",
                                           "Platform.Window.Dpi=120",
                                           "--KSsysprop_add_entry",
                                           "Core.Logging.Enabled=true",
                                           "Platform.Gpu.Vsync=true",
                                           "--KSsysprop_add_entry",
                                           "Platform.Clock.Scale=2=3",
                                           "--KSsysprop_add_entry"};
  const std::vector<PlatformSetting> settings = CollectPlatformSettings(arguments);
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].key, "Platform.Window.Dpi");
  EXPECT_EQ(settings[0].value, "120");
  EXPECT_EQ(settings[1].key, "Platform.Clock.Scale");
  EXPECT_EQ(settings[1].value, "2=3");
  std::string error;
  EXPECT_TRUE(ApplyPlatformSettings({settings[0]}, &error)) << error;
  EXPECT_EQ(os::GetWindowConfig().dpi, 120u);
}

TEST_F(ProgramEntry, ArgumentsThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFFz", u"a\uFFFDz"},
      {"\xC3", u"\uFFFD"},                       // cut inside a character
      {"\xE2\x82", u"\uFFFD\uFFFD"},             // each stray byte counts once
      {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"}, // an encoded surrogate
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WidenArgument(c.in), c.out);
  // A long argument crosses the conversion's chunks without losing a unit.
  const std::string longText(1000, 'x');
  EXPECT_EQ(WidenArgument(longText + "\x80"), std::u16string(1000, u'x') + u"\uFFFD");
}

TEST_F(ProgramEntry, AnErrorOutOfStartUpIsAFatalErrorWithItsText) {
  struct Thrower {
    static void Hook(const ShellTraceEvent& event, void*) {
      if (event.phase == ShellPhase::Init && event.step == static_cast<int32_t>(InitStep::TaskMan))
        throw SystemStartupError("no room for the scheduler");
    }
  };
  SetShellTraceHook(&Thrower::Hook, nullptr);
  const int32_t code = Run();
  SetShellTraceHook(nullptr, nullptr);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "no room for the scheduler");
  EXPECT_EQ(boxes[0].caption, "Fatal error");
  EXPECT_TRUE(run.checksPassed);
  EXPECT_FALSE(platform::steam::IsSteamRunning());
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());
}

TEST_F(ProgramEntry, TheAchievementBridgeStartsAfterSteamAndBeforeTheSystem) {
  struct Seen {
    bool looked = false;
    bool bridge = false;
    bool steam = false;
    int32_t requests = 0;
    static void Hook(const ShellTraceEvent& event, void* context) {
      auto* self = static_cast<Seen*>(context);
      if (event.phase != ShellPhase::Init || self->looked) return;
      self->looked = true;
      self->bridge = Steam_TrophyManager::HasInstance();
      self->steam = platform::steam::IsSteamRunning();
      self->requests = platform::steam::GetSteamUserStatsRecord().requests;
    }
  } seen;
  SetShellTraceHook(&Seen::Hook, &seen);
  const int32_t code = Run();
  SetShellTraceHook(nullptr, nullptr);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(seen.looked);
  EXPECT_TRUE(seen.bridge);
  EXPECT_TRUE(seen.steam);
  EXPECT_EQ(seen.requests, 1) << "the statistics were asked for at the bridge's start";
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());

  // A check that fails before the routing step leaves no bridge behind.
  EXPECT_EQ(Run({"Platform.Steam.InitFails=true"}), 1);
  EXPECT_FALSE(Steam_TrophyManager::HasInstance());
}

TEST_F(ProgramEntry, ASteamWarningGoesToTheDebugOutputAndTheProgramGoesOn) {
  OnSteamWarningMessage(1, "low disk");
  EXPECT_EQ(debug, "[STEAM] Warning(1): [low disk]\n");
  debug.clear();
  OnSteamWarningMessage(0, nullptr);
  EXPECT_EQ(debug, "[STEAM] Warning(0): []\n");
}

TEST_F(ProgramEntry, StopsRunNewestFirstAndStopsAddedWhileStoppingRunToo) {
  static std::vector<int> order;
  order.clear();
  AddProcessEndStop([](void*) { order.push_back(1); }, nullptr);
  AddProcessEndStop(
      [](void*) {
        order.push_back(2);
        AddProcessEndStop([](void*) { order.push_back(3); }, nullptr);
      },
      nullptr);
  EXPECT_EQ(RunProcessEndStops(), 3);
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(RunProcessEndStops(), 0);
}

TEST_F(ProgramEntry, AStopAddedAgainWithTheSameContextRunsOnce) {
  static int runs = 0;
  runs = 0;
  int other = 0;
  const ProcessEndStop stop = [](void*) { ++runs; };
  RunProcessEndStops(); // whatever earlier tests left
  // As a start-up that runs twice in one process would add it.
  AddProcessEndStop(stop, nullptr);
  AddProcessEndStop(stop, nullptr);
  AddProcessEndStop(stop, &other);
  EXPECT_EQ(RunProcessEndStops(), 2);
  EXPECT_EQ(runs, 2);
}

TEST(StartupMessages, EveryLanguageHasItsTextsAndOthersTakeEnglish) {
  const StartupMessageSet& english = GetStartupMessages(kGameLangNaEnglish);
  EXPECT_EQ(std::u16string(english.alreadyRunning), u"This application was already launched");
  for (int32_t language : {-1, 17, 1000})
    EXPECT_EQ(&GetStartupMessages(language), &english);
  for (int32_t language : {kGameLangEuEnglish, kGameLangUkEnglish, kGameLangAsEnglish})
    EXPECT_EQ(&GetStartupMessages(language), &english);
  EXPECT_EQ(std::u16string(GetStartupMessages(kGameLangJapanese).alreadyRunning),
            u"このアプリケーションは既に起動しています");
  EXPECT_EQ(std::u16string(GetStartupMessages(kGameLangSChinese).noDirect3D11),
            u"未达执行应用程序的最低系统需求\n请使用DirectX 11／Shader Model 5.0以上的图形处理器");
  EXPECT_EQ(std::u16string(GetStartupMessages(kGameLangGerman).lowMemory),
            u"Das System erfüllt nicht die Mindestanforderungen an Arbeitsspeicher zum Ausführen der Anwendung");
  EXPECT_EQ(GetStartupMessages(kGameLangNaFrench).alreadyRunning, GetStartupMessages(kGameLangEuFrench).alreadyRunning);
  EXPECT_NE(std::u16string(GetStartupMessages(kGameLangNaSpanish).alreadyRunning),
            std::u16string(GetStartupMessages(kGameLangEuSpanish).alreadyRunning));
  // Every language's three texts differ from one another and from English,
  // except the English rows themselves.
  for (int32_t language = 0; language <= kGameLangSChinese; ++language) {
    const StartupMessageSet& set = GetStartupMessages(language);
    EXPECT_NE(std::u16string(set.alreadyRunning), std::u16string(set.lowMemory)) << language;
    const bool isEnglish = &set == &english;
    EXPECT_EQ(std::u16string(set.lowMemory) == english.lowMemory, isEnglish) << language;
  }
}

} // namespace

} // namespace program_entry_test
} // namespace NS_PYRN
