// Tests of the main window object: construction, the native window made on a
// render thread, the pump, the window procedure, the display-mode switch and
// the main thread reading while the render thread writes.
#include "game/main/PyrnWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "game/main/WindowDestroyed.h"
#include "game/pad/PadMan.h"
#include "game/pad/PcInputGlobals.h"
#include "game/pad/PcInputMgr.h"
#include "game/pad/PyrnMouseMan.h"
#include "game/sys/GameProperty.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/PyrnIniFile.h"
#include "game/sys/RegionLanguage.h"
#include "game/sys/UserFolders.h"
#include "platform/gpu/Gpu.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/KnownFolders.h"
#include "platform/os/fs/ReplaceFile.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "tests/game/main/PadInputManagerScope.h"

namespace {

using namespace NS_PYRN;
namespace os = platform::os;
namespace gpu = platform::gpu;

// 640 x 480, 1280 x 720 at 60 and 59.94 Hz in three formats (the two
// displayable ones list every undecorated mode, the third is named), 1920 x
// 1080 and 2560 x 1440.
gpu::GpuConfig ExampleModes() {
  gpu::GpuConfig config;
  const gpu::DisplaySize sizes[] = {{640, 480},
                                    {1280, 720, 60, 1},
                                    {1280, 720, 60000, 1001},
                                    {1280, 720, 60, 1, gpu::Format::R16G16B16A16Unorm},
                                    {1280, 720, 60000, 1001, gpu::Format::R16G16B16A16Unorm},
                                    {1920, 1080},
                                    {2560, 1440}};
  config.displaySizeCount = 0;
  for (const gpu::DisplaySize& s : sizes)
    config.displaySizes[config.displaySizeCount++] = s;
  return config;
}

bool SameText(const char16_t* a, const char16_t* b) { return a && b && std::u16string(a) == std::u16string(b); }

struct CallbackLog {
  std::vector<std::string> calls;
  os::WindowHandle registered = nullptr;
  uint64_t wparam = 0;
  int64_t lparam = -1;
};

PyrnWindowInputCallbacks LoggingCallbacks(CallbackLog* log) {
  PyrnWindowInputCallbacks c;
  c.context = log;
  c.registerNotifications = [](void* context, os::WindowHandle window) {
    auto* l = static_cast<CallbackLog*>(context);
    l->calls.push_back("register");
    l->registered = window;
  };
  c.deviceArrival = [](void* context, uint64_t wparam, int64_t lparam) {
    auto* l = static_cast<CallbackLog*>(context);
    l->calls.push_back("arrival");
    l->wparam = wparam;
    l->lparam = lparam;
  };
  c.deviceRemoval = [](void* context, uint64_t, int64_t) {
    static_cast<CallbackLog*>(context)->calls.push_back("removal");
  };
  return c;
}

class PyrnWindowTest : public testing::Test {
protected:
  void SetUp() override {
    os::ResetWindowSystem();
    os::SetWindowConfig(os::WindowConfig());
    gpu::SetGpuConfig(ExampleModes());
    ClearWindowDestroyed();
    ASSERT_TRUE(os::CreateTemporaryFolder("pyrnwindow", root_));
    os::KnownFolderConfig folders;
    folders.userRoot = root_;
    os::SetKnownFolderConfig(folders);
  }
  void TearDown() override {
    window_.reset();
    os::ResetWindowSystem();
    os::SetWindowConfig(os::WindowConfig());
    os::SetClockConfig(os::ClockConfig());
    os::SetKnownFolderConfig(os::KnownFolderConfig());
    gpu::SetGpuConfig(gpu::GpuConfig());
    ClearWindowDestroyed();
    os::RemoveTree(root_.c_str());
    EXPECT_EQ(gpu::LiveObjectTotal(), 0u) << "the enumeration leaves no stand-in object";
  }
  PyrnWindow& Make() {
    window_ = std::make_unique<PyrnWindow>(&instance_, 10);
    return *window_;
  }
  // Makes the native window on the calling thread; the procedure then runs here.
  os::WindowHandle MakeNative(KSHG::HGWindowOutput* out = nullptr) {
    KSHG::HGWindowOutput ignored;
    Make().CreateNativeWindow(out ? out : &ignored);
    return window_->GetWindowHandle();
  }

  int instance_ = 0;
  std::string root_;
  std::unique_ptr<PyrnWindow> window_;
};

TEST_F(PyrnWindowTest, ConstructorSetsDefaultsTheGlobalPointerAndTheKeyBindingPath) {
  EXPECT_EQ(GetPyrnWindow(), nullptr);
  PyrnWindow& w = Make();
  EXPECT_EQ(GetPyrnWindow(), &w);
  EXPECT_EQ(w.GetInstance(), &instance_);
  EXPECT_EQ(w.GetShowCommand(), 10);
  EXPECT_EQ(w.GetWindowHandle(), nullptr);
  const PyrnDisplayState s = w.GetDisplayState();
  EXPECT_EQ(s.kind, kDisplayWindowed);
  EXPECT_EQ(s.secondKind, kDisplayWindowed);
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 100);
  EXPECT_FALSE(s.resizePending);
  EXPECT_EQ(s.pending.kind, kDisplayWindowed);
  EXPECT_FALSE(s.pending.pending);
  EXPECT_NE(GetGamePropertyTable(), nullptr);
  const KSTX::KSWString& keys = w.GetKeyBindingPath();
  EXPECT_TRUE(SameText(keys.c_str(), KeyBindingPathForRegion(GetRegionFromLanguage())));
  window_.reset();
  EXPECT_EQ(GetPyrnWindow(), nullptr);

  EXPECT_TRUE(SameText(KeyBindingPathForRegion(0), u"Brasswick\\JP\\Morvath\\MorvathKeys.ini"));
  for (int32_t region : {1, 2, 3, 4, -1})
    EXPECT_TRUE(SameText(KeyBindingPathForRegion(region), u"Brasswick\\ZARN\\Morvath\\MorvathKeys.ini")) << region;
}

TEST_F(PyrnWindowTest, ConstructorListsTheModesAndStartsInTheLargestWindowedOne) {
  PyrnWindow& w = Make();
  const PyrnDisplayModeLists lists = GetDisplayModeLists();
  // R8G8B8A8 and R10G10B10A2 list four modes each of 800 x 600 or more,
  // R16G16B16A16 its two.
  ASSERT_EQ(lists.fullScreen.size(), 10u);
  for (const PyrnDisplayMode& m : lists.fullScreen)
    EXPECT_GE(m.width, 800u);
  EXPECT_EQ(lists.fullScreen[1], (PyrnDisplayMode{1280, 720, 60, 60000, 1001, 6, 0}));
  ASSERT_EQ(lists.windowed.size(), 2u);
  EXPECT_EQ(lists.windowed[0], ListedMode(1280, 720));
  EXPECT_EQ(lists.windowed[1], ListedMode(1920, 1080));
  ASSERT_EQ(lists.desktop.size(), 1u);
  EXPECT_EQ(lists.desktop[0], (PyrnDisplayMode{1920, 1080, 0, 0, 0, 7, 0x90010}));
  EXPECT_EQ(w.GetDisplayState().current, ListedMode(1920, 1080));
  EXPECT_EQ(w.GetDisplayState().selected, ListedMode(1920, 1080));
  KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
  EXPECT_EQ(KSGetGraphicsObjectAllocator(context), nullptr) << "no allocator stays registered";
  EXPECT_EQ(KSGetGfxMemoryModelAllocator(context), nullptr);
}

TEST_F(PyrnWindowTest, WithoutADeviceOrAnOutputTheListsAreEmptyAndTheModeIs1280x720) {
  gpu::GpuConfig noDevice = ExampleModes();
  noDevice.deviceAvailable = false;
  gpu::SetGpuConfig(noDevice);
  PyrnWindow& w = Make();
  PyrnDisplayModeLists lists = GetDisplayModeLists();
  EXPECT_TRUE(lists.fullScreen.empty());
  EXPECT_TRUE(lists.windowed.empty());
  EXPECT_EQ(lists.desktop.size(), 1u);
  EXPECT_EQ(w.GetDisplayState().current, ListedMode(1280, 720));
  EXPECT_EQ(w.GetDisplayState().kind, kDisplayWindowed);

  gpu::SetGpuConfig(ExampleModes());
  for (int i = 0; i < 3; ++i)
    gpu::InjectFailure(gpu::CallKind::ListDisplayModes, 0, 10);
  PyrnWindow& again = Make();
  lists = GetDisplayModeLists();
  EXPECT_TRUE(lists.fullScreen.empty());
  EXPECT_EQ(again.GetDisplayState().current, ListedMode(1280, 720));
}

TEST_F(PyrnWindowTest, TheDesktopIsReadAfterDeclaringDpiAwareness) {
  ASSERT_TRUE(os::ApplyWindowSetting("Platform.Window.DesktopSize", "2880x1620"));
  ASSERT_TRUE(os::ApplyWindowSetting("Platform.Window.Dpi", "144"));
  Make();
  const PyrnDisplayModeLists lists = GetDisplayModeLists();
  EXPECT_EQ(lists.desktop[0].width, 2880u) << "an unaware process would see 1920";
  EXPECT_EQ(lists.windowed.back().width, 2560u);
}

TEST_F(PyrnWindowTest, TheWheelGoesToTheMouseManagerWhenItExists) {
  const os::WindowHandle h = MakeNative();
  ASSERT_NE(h, nullptr);
  os::SendWindowMessage(h, os::kWmMouseWheel, 0x00780000u, 0); // nobody to tell
  CreatePyrnMouseMan(h);
  ASSERT_NE(GetPyrnMouseMan(), nullptr);
  os::SendWindowMessage(h, os::kWmMouseWheel, 0xFF880000u, 0);
  EXPECT_EQ(GetPyrnMouseMan()->GetWheel(), -120) << "the signed high word";
  os::SendWindowMessage(h, os::kWmMouseWheel, 0x00F00000u, 0);
  EXPECT_EQ(GetPyrnMouseMan()->GetWheel(), 240);
  DestroyPyrnMouseMan();
}

TEST_F(PyrnWindowTest, CreateNativeWindowOnTheRenderThread) {
  CallbackLog log;
  PyrnWindow& w = Make();
  w.SetInputCallbacks(LoggingCallbacks(&log));
  KSHG::HGWindowOutput out;
  out.windowed = 7;
  uint32_t renderThread = 0;
  std::thread render([&] {
    renderThread = os::CurrentThreadId();
    w.CreateNativeWindow(&out);
  });
  render.join();
  const os::WindowHandle h = w.GetWindowHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(os::GetWindowThreadId(h), renderThread) << "the render thread owns the window and its queue";
  EXPECT_EQ(out.window, h);
  EXPECT_EQ(out.deviceWindow, h);
  EXPECT_EQ(out.windowed, 1);
  EXPECT_TRUE(SameText(os::GetWindowTitle(h), u"MORVATH\u2122: RENEWED"));
  os::Rect outer;
  ASSERT_TRUE(os::GetWindowRect(h, &outer));
  EXPECT_EQ(outer, (os::Rect{100, 100, 100 + 1920 + 6, 100 + 1080 + 29})) << "client 1920 x 1080 plus the frame";
  EXPECT_EQ(os::GetWindowStyle(h) & ~os::kWsVisible, kMainWindowStyle);
  EXPECT_TRUE(os::IsWindowVisible(h));
  EXPECT_EQ(os::GetForegroundWindow(), h);
  EXPECT_TRUE(os::IsStandardCursor(GetPyrnCursor(), os::StandardCursor::Arrow)) << "no cursor file";
  EXPECT_EQ(log.calls, std::vector<std::string>{"register"});
  EXPECT_EQ(log.registered, h);
  EXPECT_FALSE(GetLocalAppDataPath().empty());
  EXPECT_FALSE(GetDocumentsPath().empty());
  PyrnIniFileImp* ini = g_PyrnIniFile.load();
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->GetValue(3, true), 1920) << "the settings file asked the window for its size";
  EXPECT_EQ(ini->GetValue(4, true), 1080);

  os::WindowClassDesc cls;
  cls.procedure = &PyrnWindowProc;
  cls.name = kMainWindowClassName;
  EXPECT_EQ(os::RegisterWindowClass(cls), 0) << "the class is registered under its name";
  window_.reset();
  os::ResetWindowSystem();
  MakeNative();
  EXPECT_EQ(g_PyrnIniFile.load(), ini) << "the ini manager is made once";
}

TEST_F(PyrnWindowTest, TheWindowBindsThePcInputLayerToItsDeviceNotifications) {
  const os::WindowHandle h = MakeNative();
  ASSERT_NE(g_PcInputMgr, nullptr);
  ASSERT_NE(g_BindingInfoMgr, nullptr);
  EXPECT_EQ(g_PcInputMgr->GetWindow(), h);
  EXPECT_EQ(os::DeviceNotificationCount(), 1u);
  EXPECT_EQ(g_PcInputMgr->GetQueuedDeviceEventCount(), 1u) << "the enumeration for pads plugged before start";
  g_PcInputMgr->Update(nullptr);
  EXPECT_EQ(g_PcInputMgr->GetQueuedDeviceEventCount(), 0u);
  const platform::pad::Guid joy = platform::pad::PlugController(platform::pad::ControllerDesc{});
  window_->PumpMessages();
  EXPECT_EQ(g_PcInputMgr->GetQueuedDeviceEventCount(), 1u);
  window_.reset();
  EXPECT_EQ(g_PcInputMgr, nullptr) << "the layer goes with its window object";
  EXPECT_EQ(g_BindingInfoMgr, nullptr);
  platform::pad::UnplugController(joy);
  platform::pad::ResetPadHub();
}

TEST_F(PyrnWindowTest, TheCursorFileIsLoadedWhenItsAliasLeadsToOne) {
  std::string bytes("\0\0\2\0\1\0", 6);
  bytes.append(16, '\0');
  ASSERT_EQ(os::ReplaceFileContents((root_ + "/cursor.cur").c_str(), bytes.data(), bytes.size()), os::FileError::None);
  KSTX::KSWString target;
  for (char c : root_ + "/")
    target.push_back(static_cast<char16_t>(c));
  ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"other", target.c_str()));
  MakeNative();
  ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"other", u"other:/"));
  EXPECT_NE(GetPyrnCursor(), nullptr);
  EXPECT_FALSE(os::IsStandardCursor(GetPyrnCursor(), os::StandardCursor::Arrow));
}

TEST_F(PyrnWindowTest, AFailedClassRegistrationMakesNoWindowButFillsTheRest) {
  os::WindowConfig config;
  config.failClassRegistration = true;
  os::SetWindowConfig(config);
  KSHG::HGWindowOutput out;
  EXPECT_EQ(MakeNative(&out), nullptr);
  EXPECT_EQ(out.window, nullptr);
  EXPECT_EQ(out.deviceWindow, nullptr);
  EXPECT_NE(GetPyrnCursor(), nullptr);
  EXPECT_NE(g_PyrnIniFile.load(), nullptr);
  EXPECT_TRUE(window_->PumpMessages()) << "nothing to pump";
}

TEST_F(PyrnWindowTest, QuitAsTheFirstMessageClearsTheHandleAndEndsThePump) {
  const os::WindowHandle h = MakeNative();
  ASSERT_TRUE(os::PostWindowMessage(h, os::kWmQuit, 0, 0));
  ASSERT_TRUE(os::PostWindowMessage(h, os::kWmSize, 0, 0));
  EXPECT_FALSE(window_->PumpMessages());
  EXPECT_EQ(window_->GetWindowHandle(), nullptr);
  EXPECT_TRUE(os::IsWindow(h)) << "quitting does not destroy the window";
  EXPECT_FALSE(window_->GetDisplayState().resizePending) << "messages after WM_QUIT wait for the next pump";
}

TEST_F(PyrnWindowTest, CloseDestroysTheWindowSetsTheFlagAndOnlyQuitClearsTheHandle) {
  const os::WindowHandle h = MakeNative();
  EXPECT_TRUE(window_->PumpMessages());
  EXPECT_FALSE(IsWindowDestroyed());
  window_->PostClose();
  EXPECT_TRUE(window_->PumpMessages());
  EXPECT_TRUE(IsWindowDestroyed());
  EXPECT_FALSE(os::IsWindow(h));
  EXPECT_EQ(window_->GetWindowHandle(), h);
  os::PostQuitMessage(0);
  EXPECT_FALSE(window_->PumpMessages());
  EXPECT_EQ(window_->GetWindowHandle(), nullptr);
}

TEST_F(PyrnWindowTest, DestroyBeforeTheFirstFrameSetsTheFlag) {
  const os::WindowHandle h = MakeNative();
  ASSERT_TRUE(os::DestroyWindow(h));
  EXPECT_TRUE(IsWindowDestroyed());
}

TEST_F(PyrnWindowTest, TheCloseKnobEndsTheGameAfterItsFrames) {
  os::WindowConfig config;
  config.closeAfterFrames = 2;
  os::SetWindowConfig(config);
  MakeNative();
  int frames = 0;
  while (!IsWindowDestroyed() && frames < 10) {
    os::RunFrameTick();
    window_->PumpMessages();
    ++frames;
  }
  EXPECT_EQ(frames, 2);
}

TEST_F(PyrnWindowTest, AHundredThousandInjectedMessagesArePumpedInOneCall) {
  const os::WindowHandle h = MakeNative();
  const uint32_t before = os::RecordedInputCount();
  for (int i = 0; i < 100000; ++i)
    ASSERT_TRUE(os::PostWindowMessage(h, os::kWmTimer, kKeepAwakeTimerId, 0));
  EXPECT_TRUE(window_->PumpMessages());
  EXPECT_EQ(os::RecordedInputCount() - before, 100000u) << "one zero mouse move per keep-awake tick";
  EXPECT_EQ(os::PendingMessageCount(), 0u);
}

TEST_F(PyrnWindowTest, TheKeepAwakeTimerRunsEveryFiftySeconds) {
  os::SetClockConfig(os::ClockConfig{os::ClockMode::Virtual, 1.0});
  const os::WindowHandle h = MakeNative();
  ASSERT_TRUE(os::AdvanceClock(int64_t{49999} * 1000000));
  window_->PumpMessages();
  EXPECT_EQ(os::RecordedInputCount(), 0u);
  ASSERT_TRUE(os::AdvanceClock(1000000));
  os::SetMessageExtraInfo(0x55);
  window_->PumpMessages();
  os::SetMessageExtraInfo(0);
  ASSERT_EQ(os::RecordedInputCount(), 1u);
  const os::InputRecord move = os::GetRecordedInput(0);
  EXPECT_EQ(move.type, os::kInputMouse);
  EXPECT_EQ(move.flags, os::kMouseEventMove);
  EXPECT_EQ(move.dx, 0);
  EXPECT_EQ(move.dy, 0);
  EXPECT_EQ(move.extraInfo, 0x55u);
  EXPECT_TRUE(os::KillWindowTimer(h, kKeepAwakeTimerId)) << "started once, with the window's first message";
}

TEST_F(PyrnWindowTest, WindowProcedureBranches) {
  CallbackLog log;
  const os::WindowHandle h = MakeNative();
  window_->SetInputCallbacks(LoggingCallbacks(&log));
  struct Case {
    const char* name;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
    int64_t answer;
    uint32_t inputs;
  } cases[] = {
      {"screen saver", os::kWmSysCommand, os::kScScreenSave, 0, 1, 0},
      {"screen saver, low bits set", os::kWmSysCommand, os::kScScreenSave | 0xF, 0, 1, 0},
      {"display power", os::kWmSysCommand, os::kScMonitorPower | 2, 0, 1, 0},
      {"other system command", os::kWmSysCommand, 0xF020, 0, 0, 0},
      {"keep-awake tick", os::kWmTimer, kKeepAwakeTimerId, 0, 1, 1},
      {"other timer", os::kWmTimer, 2, 0, 0, 0},
      {"F10 alone", os::kWmSysKeyDown, os::kVkF10, 0, 1, 0},
      {"Alt alone", os::kWmSysKeyDown, os::kVkMenu, 0, 1, 0},
      {"Alt released", os::kWmSysKeyUp, os::kVkMenu, 0, 1, 0},
      {"cursor over the client", os::kWmSetCursor, 0, os::kHitClient, 1, 0},
      {"cursor over the frame", os::kWmSetCursor, 0, 2, 0, 0},
      {"IME context", os::kWmImeSetContext, 1, 0xC000000F, 0, 0},
      {"size", os::kWmSize, 0, os::MakeSizeParam(800, 600), 0, 0},
  };
  for (const Case& c : cases) {
    const uint32_t before = os::RecordedInputCount();
    EXPECT_EQ(os::SendWindowMessage(h, c.message, c.wparam, c.lparam), c.answer) << c.name;
    EXPECT_EQ(os::RecordedInputCount() - before, c.inputs) << c.name;
  }
  EXPECT_TRUE(os::IsWindow(h)) << "no system key closed the window";
  EXPECT_TRUE(window_->GetDisplayState().resizePending);
  EXPECT_TRUE(log.calls.empty());

  EXPECT_EQ(os::SendWindowMessage(h, os::kWmDeviceChange, 0x8000, 0), 0) << "a null header is handed on";
  EXPECT_EQ(log.calls, (std::vector<std::string>{"arrival", "removal"}));
  EXPECT_EQ(log.wparam, 0x8000u);
  EXPECT_EQ(log.lparam, 0);
  window_->SetInputCallbacks(PyrnWindowInputCallbacks());
  EXPECT_EQ(os::SendWindowMessage(h, os::kWmDeviceChange, 0x8004, 3), 0) << "no input layer: nothing to call";

  EXPECT_FALSE(IsWindowDestroyed());
  EXPECT_EQ(os::SendWindowMessage(h, os::kWmSysKeyDown, os::kVkF4, 0), 0) << "Alt+F4 goes on to the default";
  EXPECT_FALSE(os::IsWindow(h));
  EXPECT_TRUE(IsWindowDestroyed());
}

// The window object as the pad manager sees it.
class PadWindowOf final : public PadManWindow {
public:
  explicit PadWindowOf(PyrnWindow& window) : window_(window) {}
  os::WindowHandle GetWindowHandle() const override { return window_.GetWindowHandle(); }
  void RefreshForeground() override { window_.RefreshForeground(); }
  bool IsForeground() const override { return window_.IsForeground(); }

private:
  PyrnWindow& window_;
};

TEST_F(PyrnWindowTest, WithAPadManagerTheCursorFollowsPadZeroAndDeviceChangesStillReachThePcLayer) {
  test::ScopedPadInputManager padInput;
  CallbackLog log;
  const os::WindowHandle h = MakeNative();
  window_->SetInputCallbacks(LoggingCallbacks(&log));
  PadWindowOf padWindow(*window_);
  PadMan::Create(&padWindow);
  ASSERT_NE(PadMan::GetPad(0), nullptr);
  ASSERT_NE(GetPyrnCursor(), nullptr);
  os::SetCursor(GetPyrnCursor());
  EXPECT_EQ(os::SendWindowMessage(h, os::kWmSetCursor, 0, os::kHitClient), 1);
  EXPECT_EQ(os::GetCursor(), nullptr) << "no menu open: no cursor over the client";
  static uint64_t mask = 0x8;
  SetMenuStateQueries({[] { return true; }, [] { return mask; }});
  g_BindingInfoMgr->GetBindingInfo(0).disabled.set(4, true); // camera up unbound
  PadMan::Update(1.0f / 60.0f);
  EXPECT_EQ(os::SendWindowMessage(h, os::kWmSetCursor, 0, os::kHitClient), 1);
  EXPECT_EQ(os::GetCursor(), GetPyrnCursor()) << "a menu open on keyboard and mouse: the game's cursor";
  SetMenuStateQueries({});
  // Pad 0's engine pad is not connected, so it answers a device change; the
  // PC layer has heard of it by then.
  EXPECT_EQ(os::SendWindowMessage(h, os::kWmDeviceChange, 0x8000, 0), 1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"arrival", "removal"}));
  PadMan::Destroy();
  window_->SetInputCallbacks(PyrnWindowInputCallbacks());
}

TEST_F(PyrnWindowTest, LosingTheFocusLeavesTheKindAndSizePending) {
  const os::WindowHandle h = MakeNative();
  window_->PumpMessages();
  ASSERT_TRUE(os::SetForegroundWindow(nullptr)); // Alt+Tab to another program
  window_->PumpMessages();
  const PyrnPendingDisplay pending = window_->GetPendingDisplay();
  EXPECT_TRUE(pending.pending);
  EXPECT_EQ(pending.kind, kDisplayWindowed);
  EXPECT_EQ(pending.width, 1920u);
  EXPECT_EQ(pending.height, 1080u);
  EXPECT_TRUE(os::IsWindow(h));
  os::Rect outer;
  ASSERT_TRUE(os::GetWindowRect(h, &outer));
  EXPECT_EQ(outer.left, 100) << "nothing moved or resized by itself";
  window_->SetPendingDisplay(PyrnPendingDisplay());
  EXPECT_FALSE(window_->GetPendingDisplay().pending);
}

TEST_F(PyrnWindowTest, ForegroundFlagFollowsTheForegroundWindow) {
  Make();
  window_->UpdateForegroundFlag();
  EXPECT_FALSE(window_->IsForeground()) << "no window yet";
  window_.reset();
  MakeNative();
  window_->UpdateForegroundFlag();
  EXPECT_TRUE(window_->IsForeground());
  os::SetForegroundWindow(nullptr);
  window_->RefreshForeground();
  EXPECT_FALSE(window_->IsForeground());
}

// A draw device presenting to the main window, on the game's graphics heap.
class DisplaySwitch : public PyrnWindowTest {
protected:
  void SetUp() override {
    PyrnWindowTest::SetUp();
    // The window's own enumeration device comes and goes first, on this
    // thread, as it does on the main thread before the render thread starts.
    handle_ = MakeNative();
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, g_MemoryDomainAllocator[MD_HGSYS]);
    factory_ = KSGR::KSCreateSDObjectFactory();
    device_ = KSGR::KSCreateDrawDevice(factory_);
    // A swap chain on the window, as the graphics system makes it.
    KSGR::KSDrawDeviceParams params{};
    params.width = 1920;
    params.height = 1080;
    params.colorSurfaceKind = 6;
    params.window = handle_;
    params.windowed = 1;
    params.refreshRate = 60;
    ASSERT_TRUE(device_->Initialize(params));
    ASSERT_NE(device_->GetSwapChain(), nullptr);
  }
  void TearDown() override {
    KSGR::KSReleaseGfxObject(device_);
    KSGR::KSReleaseGfxObject(factory_);
    KSSetGraphicsObjectAllocator(KSGetGraphicsAllocatorContext(), nullptr);
    PyrnWindowTest::TearDown();
  }
  KSGR::KSSDObjectFactory* factory_ = nullptr;
  KSGR::KSDrawDevice* device_ = nullptr;
  os::WindowHandle handle_ = nullptr;
};

TEST_F(DisplaySwitch, NoDeviceOrTheModeInForceChangesNothing) {
  const PyrnDisplayState before = window_->GetDisplayState();
  window_->ApplyDisplayMode(nullptr, kDisplayBorderless, ListedMode(1280, 720));
  EXPECT_EQ(window_->GetDisplayState().kind, before.kind);
  EXPECT_EQ(window_->GetDisplayState().current, before.current);

  PyrnDisplayMode same = before.current;
  same.refreshNumerator = 99; // not compared
  window_->ApplyDisplayMode(device_, kDisplayWindowed, same);
  EXPECT_EQ(window_->GetDisplayState().secondKind, 1) << "the swap chain is not in full-screen state";
  EXPECT_EQ(os::InvalidationCount(), 0u);
  EXPECT_EQ(os::GetWindowStyle(handle_) & ~os::kWsVisible, kMainWindowStyle);
}

TEST_F(DisplaySwitch, BorderlessCoversTheDesktopFromTheOrigin) {
  const PyrnDisplayMode mode{1280, 720, 60, 60, 1, 6, 0};
  window_->ApplyDisplayMode(device_, kDisplayBorderless, mode);
  const PyrnDisplayState s = window_->GetDisplayState();
  EXPECT_EQ(s.kind, kDisplayBorderless);
  EXPECT_EQ(s.secondKind, kDisplayBorderless);
  EXPECT_EQ(s.current, mode);
  EXPECT_FALSE(s.resizePending) << "the switch handles the resize it caused";
  EXPECT_EQ(os::GetWindowStyle(handle_), kBorderlessWindowStyle | os::kWsVisible);
  os::Rect outer;
  ASSERT_TRUE(os::GetWindowRect(handle_, &outer));
  EXPECT_EQ(outer, (os::Rect{0, 0, 1920, 1080}));
  EXPECT_FALSE(os::IsWindowTopmost(handle_));
  KSGR::KSDisplayMode deviceMode;
  ASSERT_TRUE(device_->GetDisplayMode(&deviceMode));
  EXPECT_EQ(deviceMode, mode);
  ASSERT_EQ(os::InvalidationCount(), 2u);
  EXPECT_EQ(os::GetInvalidation(0).rect, (os::Rect{100, 100, 2026, 1209})) << "the old window rectangle";
  EXPECT_EQ(os::GetInvalidation(1).rect, (os::Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(os::GetInvalidation(1).window, nullptr) << "on the desktop";
}

TEST_F(DisplaySwitch, WindowedKeepsTheWindowsPositionAndTakesTheModesSize) {
  ASSERT_TRUE(os::MoveWindow(handle_, 300, 200, 1606, 929, false)); // the player moved it
  const PyrnDisplayMode mode{1280, 720, 0, 0, 0, 7, 0x90010};
  window_->ApplyDisplayMode(device_, kDisplayWindowed, mode);
  const PyrnDisplayState s = window_->GetDisplayState();
  EXPECT_EQ(s.x, 300);
  EXPECT_EQ(s.y, 200);
  EXPECT_EQ(s.current, mode);
  os::Rect outer, client;
  ASSERT_TRUE(os::GetWindowRect(handle_, &outer));
  ASSERT_TRUE(os::GetClientRect(handle_, &client));
  EXPECT_EQ(outer, (os::Rect{300, 200, 300 + 1286, 200 + 749}));
  EXPECT_EQ(client, (os::Rect{0, 0, 1280, 720}));
  EXPECT_TRUE(os::IsWindowVisible(handle_));
}

TEST_F(DisplaySwitch, FullScreenLeavesOnlyTheVisibleStyle) {
  const PyrnDisplayMode mode{1920, 1080, 60, 60, 1, 6, 0};
  window_->ApplyDisplayMode(device_, kDisplayFullScreen, mode);
  EXPECT_EQ(window_->GetDisplayState().kind, kDisplayFullScreen);
  EXPECT_EQ(os::GetWindowStyle(handle_), os::kWsVisible);
  EXPECT_EQ(os::InvalidationCount(), 0u) << "only a switch into a windowed kind repaints the desktop";
  EXPECT_TRUE(device_->IsFullscreen());
  window_->ApplyDisplayMode(device_, kDisplayFullScreen, mode);
  EXPECT_EQ(window_->GetDisplayState().secondKind, 0) << "the swap chain is in full-screen state";
  // Back to windowed: the full-screen window's rectangle is not read.
  window_->ApplyDisplayMode(device_, kDisplayWindowed, ListedMode(1280, 720));
  EXPECT_EQ(window_->GetDisplayState().x, 100);
  EXPECT_EQ(window_->GetDisplayState().kind, kDisplayWindowed);
  EXPECT_EQ(os::InvalidationCount(), 1u) << "no old rectangle was read, the new one is repainted";
  EXPECT_FALSE(device_->IsFullscreen());
}

TEST_F(DisplaySwitch, AnEmptyClientOrAFailedReadKeepsTheStoredPositionAndSize) {
  ASSERT_TRUE(os::MoveWindow(handle_, 500, 400, 4, 10, false)); // smaller than its frame
  window_->ApplyDisplayMode(device_, kDisplayBorderless, ListedMode(1280, 720));
  EXPECT_EQ(window_->GetDisplayState().x, 100);
  EXPECT_EQ(window_->GetDisplayState().y, 100);

  ASSERT_TRUE(os::DestroyWindow(handle_));
  window_->ApplyDisplayMode(device_, kDisplayWindowed, ListedMode(1600, 900));
  const PyrnDisplayState s = window_->GetDisplayState();
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.kind, kDisplayWindowed);
  EXPECT_EQ(s.current, ListedMode(1600, 900)) << "the device still switched";
}

// The procedure on the render thread and the main thread race over the
// window's state; run under the thread sanitizer.
TEST_F(PyrnWindowTest, TheMainThreadReadsWhileTheRenderThreadPumps) {
  PyrnWindow& w = Make();
  std::atomic<bool> created{false};
  std::atomic<int> frames{0};
  std::atomic<uint32_t> renderThread{0};
  std::thread render([&] {
    renderThread = os::CurrentThreadId();
    KSHG::HGWindowOutput out;
    w.CreateNativeWindow(&out);
    created = true;
    while (w.PumpMessages()) {
      ++frames;
      std::this_thread::yield();
    }
  });
  while (!created.load())
    std::this_thread::yield();
  const os::WindowHandle h = w.GetWindowHandle();
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 2000; ++i) {
    os::PostWindowMessage(h, i % 2 ? os::kWmKillFocus : os::kWmSize, 0, 0);
    if (i % 7 == 0) os::PostWindowMessage(h, os::kWmTimer, kKeepAwakeTimerId, 0);
    const PyrnPendingDisplay pending = w.GetPendingDisplay();
    if (pending.pending) {
      EXPECT_EQ(pending.width, 1920u);
      w.SetPendingDisplay(PyrnPendingDisplay());
    }
    EXPECT_EQ(GetDisplayModeLists().windowed.size(), 2u);
    w.UpdateForegroundFlag();
    (void)w.IsForeground();
    (void)w.GetDisplayState();
  }
  w.RequestClose();
  while (!IsWindowDestroyed())
    std::this_thread::yield();
  ASSERT_TRUE(os::PostThreadMessage(renderThread.load(), os::kWmQuit, 0, 0))
      << "the render thread's queue outlives the window";
  render.join();
  EXPECT_EQ(w.GetWindowHandle(), nullptr);
  EXPECT_GT(frames.load(), 0);
}

} // namespace
