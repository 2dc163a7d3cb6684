// Tests of the headless window stand-in: classes, windows, rectangles,
// queues per thread, the default procedure, timers and the desktop.
#include "platform/os/window/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/fs/Directory.h"
#include "platform/os/fs/ReplaceFile.h"
#include "platform/os/frame/FrameTick.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"

namespace {

using namespace platform::os;

struct Seen {
  WindowHandle window;
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
};

std::mutex g_seenLock;
std::vector<Seen> g_seen;
int64_t g_createAnswer = 0;

int64_t RecordingProcedure(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  {
    std::lock_guard lock(g_seenLock);
    g_seen.push_back(Seen{window, message, wparam, lparam});
  }
  if (message == kWmCreate) return g_createAnswer;
  return DefaultWindowProcedure(window, message, wparam, lparam);
}

std::vector<uint32_t> SeenMessages() {
  std::lock_guard lock(g_seenLock);
  std::vector<uint32_t> out;
  for (const Seen& s : g_seen)
    out.push_back(s.message);
  return out;
}

class WindowStandIn : public testing::Test {
protected:
  void SetUp() override {
    ResetWindowSystem();
    SetWindowConfig(WindowConfig());
    g_seen.clear();
    g_createAnswer = 0;
    WindowClassDesc cls;
    cls.procedure = &RecordingProcedure;
    cls.name = u"TEST";
    ASSERT_NE(RegisterWindowClass(cls), 0);
  }
  void TearDown() override {
    ResetWindowSystem();
    SetWindowConfig(WindowConfig());
    SetClockConfig(ClockConfig());
  }
  static WindowHandle Make(uint32_t style = kWsCaption | kWsSysMenu, int32_t w = 640, int32_t h = 480) {
    WindowCreateDesc d;
    d.className = u"TEST";
    d.title = u"title";
    d.style = style;
    d.x = 100;
    d.y = 50;
    d.width = w;
    d.height = h;
    return CreateWindow(d);
  }
};

TEST_F(WindowStandIn, ClassRegistrationRefusesDuplicatesEmptyDescriptionsAndTheFailureKnob) {
  WindowClassDesc cls;
  cls.procedure = &RecordingProcedure;
  cls.name = u"TEST";
  EXPECT_EQ(RegisterWindowClass(cls), 0) << "name taken";
  cls.name = u"";
  EXPECT_EQ(RegisterWindowClass(cls), 0);
  cls.name = u"OTHER";
  cls.procedure = nullptr;
  EXPECT_EQ(RegisterWindowClass(cls), 0);
  cls.procedure = &RecordingProcedure;
  WindowConfig config;
  config.failClassRegistration = true;
  SetWindowConfig(config);
  EXPECT_EQ(RegisterWindowClass(cls), 0);
  SetWindowConfig(WindowConfig());
  EXPECT_NE(RegisterWindowClass(cls), 0);
  EXPECT_TRUE(UnregisterWindowClass(u"OTHER"));
  EXPECT_FALSE(UnregisterWindowClass(u"OTHER"));
}

TEST_F(WindowStandIn, CreateSendsCreateAndARefusalDestroysTheWindowAgain) {
  WindowHandle w = Make();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SeenMessages(), std::vector<uint32_t>{kWmCreate});
  EXPECT_EQ(g_seen[0].window, w);
  EXPECT_STREQ(reinterpret_cast<const char*>(GetWindowTitle(w)), reinterpret_cast<const char*>(u"title"));
  EXPECT_EQ(GetWindowThreadId(w), CurrentThreadId());

  g_createAnswer = -1;
  g_seen.clear();
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{kWmCreate, kWmDestroy}));

  WindowCreateDesc unknown;
  unknown.className = u"NOPE";
  EXPECT_EQ(CreateWindow(unknown), nullptr);
}

TEST_F(WindowStandIn, AStaleHandleNeverNamesTheWindowThatReusesItsSlot) {
  WindowHandle first = Make();
  ASSERT_TRUE(DestroyWindow(first));
  WindowHandle second = Make();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(PostWindowMessage(first, kWmUser, 0, 0));
  Rect r;
  EXPECT_FALSE(GetWindowRect(first, &r));
  EXPECT_FALSE(DestroyWindow(first));
  EXPECT_TRUE(IsWindow(second));
}

TEST_F(WindowStandIn, ShowMakesVisibleAndForegroundHideDoesNeither) {
  WindowHandle w = Make();
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, kSwShowNormal));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_TRUE(ShowWindow(w, kSwHide));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(UpdateWindow(w));
}

TEST_F(WindowStandIn, OuterRectangleIsClientPlusTheFixedFrameOfTheStyle) {
  struct Case {
    uint32_t style;
    bool menu;
    Rect outer;
  } cases[] = {
      {kWsPopup, false, {0, 0, 1280, 720}},
      {kWsCaption | kWsSysMenu | kWsMinimizeBox, false, {-3, -26, 1283, 723}},
      {kWsCaption | kWsThickFrame, false, {-8, -31, 1288, 728}},
      {kWsBorder, true, {-3, -23, 1283, 723}},
  };
  for (const Case& c : cases) {
    Rect r{0, 0, 1280, 720};
    ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
    EXPECT_EQ(r, c.outer) << std::hex << c.style;
  }
}

TEST_F(WindowStandIn, ClientRectangleAndConversionsFollowPositionAndStyle) {
  WindowHandle w = Make(kWsCaption | kWsSysMenu, 646, 509);
  Rect outer, client;
  ASSERT_TRUE(GetWindowRect(w, &outer));
  EXPECT_EQ(outer, (Rect{100, 50, 746, 559}));
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client, (Rect{0, 0, 640, 480}));
  Point p{10, 20};
  ASSERT_TRUE(ClientToScreen(w, &p));
  EXPECT_EQ(p, (Point{113, 96}));
  ASSERT_TRUE(ScreenToClient(w, &p));
  EXPECT_EQ(p, (Point{10, 20}));
  SetWindowStyle(w, kWsPopup);
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client, (Rect{0, 0, 646, 509}));

  WindowHandle tiny = Make(kWsCaption, 4, 10);
  ASSERT_TRUE(GetClientRect(tiny, &client));
  EXPECT_EQ(client, Rect()) << "a frame larger than the window leaves a zero client, never a negative one";
}

TEST_F(WindowStandIn, PlacementSendsSizeOnlyWhenTheClientSizeChanges) {
  WindowHandle w = Make(kWsPopup, 800, 600);
  g_seen.clear();
  ASSERT_TRUE(SetWindowPosition(w, ZOrder::Topmost, 5, 6, 0, 0, kSwpNoSize));
  EXPECT_TRUE(SeenMessages().empty());
  EXPECT_TRUE(IsWindowTopmost(w));
  ASSERT_TRUE(MoveWindow(w, 0, 0, 1024, 768, false));
  ASSERT_EQ(SeenMessages(), std::vector<uint32_t>{kWmSize});
  EXPECT_EQ(g_seen[0].lparam, MakeSizeParam(1024, 768));
  EXPECT_TRUE(IsWindowTopmost(w)) << "MoveWindow keeps the z-order";
  ASSERT_TRUE(SetWindowPosition(w, ZOrder::NoTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpShowWindow));
  EXPECT_FALSE(IsWindowTopmost(w));
  EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(WindowStandIn, PostedMessagesComeInOrderThenQuitThenTimers) {
  SetClockConfig(ClockConfig{ClockMode::Virtual, 1.0});
  WindowHandle w = Make();
  ASSERT_EQ(SetWindowTimer(w, 7, 10), 7u);
  ASSERT_TRUE(AdvanceClock(10'000'000));
  PostQuitMessage(3);
  ASSERT_TRUE(PostWindowMessage(w, kWmUser + 1, 11, 12));
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), kWmUser + 2, 0, 0));

  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(&m, nullptr, 0, 0, kPmNoRemove));
  EXPECT_EQ(m.message, kWmUser + 1) << "peeking without removal leaves it first";
  ASSERT_EQ(GetWindowMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, kWmUser + 1);
  EXPECT_EQ(m.wparam, 11u);
  EXPECT_EQ(m.lparam, 12);
  ASSERT_EQ(GetWindowMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, kWmUser + 2);
  EXPECT_EQ(m.window, nullptr);
  ASSERT_EQ(GetWindowMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, kWmQuit);
  EXPECT_EQ(m.wparam, 3u);
  ASSERT_EQ(GetWindowMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, kWmTimer);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_FALSE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
}

TEST_F(WindowStandIn, ATimerFiresOncePerDueTimeHoweverManyPeriodsPassed) {
  SetClockConfig(ClockConfig{ClockMode::Virtual, 1.0});
  WindowHandle w = Make();
  SetWindowTimer(w, 1, 50);
  WindowMessage m;
  ASSERT_TRUE(AdvanceClock(49'000'000));
  EXPECT_FALSE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  ASSERT_TRUE(AdvanceClock(500'000'000));
  EXPECT_TRUE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  EXPECT_FALSE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  ASSERT_TRUE(AdvanceClock(50'000'000));
  EXPECT_TRUE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  EXPECT_TRUE(KillWindowTimer(w, 1));
  ASSERT_TRUE(AdvanceClock(500'000'000));
  EXPECT_FALSE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  EXPECT_EQ(SetWindowTimer(nullptr, 1, 5), 0u);
}

TEST_F(WindowStandIn, MessagesGoToTheQueueOfTheThreadThatOwnsTheWindow) {
  std::atomic<WindowHandle> owned{nullptr};
  std::atomic<bool> posted{false};
  std::vector<uint32_t> received;
  std::thread owner([&] {
    owned = Make();
    while (!posted.load())
      std::this_thread::yield();
    WindowMessage m;
    while (PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove)) {
      received.push_back(m.message);
      DispatchWindowMessage(m);
    }
  });
  while (!IsWindow(owned.load()))
    std::this_thread::yield();
  ASSERT_TRUE(PostWindowMessage(owned.load(), kWmUser, 0, 0));
  WindowMessage m;
  EXPECT_FALSE(PeekWindowMessage(&m, nullptr, 0, 0, kPmNoRemove)) << "the poster's own queue stays empty";
  posted = true;
  owner.join();
  EXPECT_EQ(received, std::vector<uint32_t>{kWmUser});
}

TEST_F(WindowStandIn, GetWaitsForAPostFromAnotherThread) {
  WindowHandle w = Make();
  std::thread poster([&] { PostWindowMessage(w, kWmUser + 5, 0, 0); });
  WindowMessage m;
  EXPECT_EQ(GetWindowMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, kWmUser + 5);
  poster.join();
  EXPECT_EQ(GetWindowMessage(&m, reinterpret_cast<WindowHandle>(uintptr_t{0x7777}), 0, 0), -1);
}

TEST_F(WindowStandIn, CloseDestroysThroughTheDefaultProcedureAndDestroyDropsQueuedMessages) {
  WindowHandle w = Make();
  PostWindowMessage(w, kWmClose, 0, 0);
  PostWindowMessage(w, kWmUser, 0, 0);
  g_seen.clear();
  WindowMessage m;
  ASSERT_EQ(GetWindowMessage(&m, nullptr, 0, 0), 1);
  DispatchWindowMessage(m);
  EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{kWmClose, kWmDestroy}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(PendingMessageCount(), 0u);
}

TEST_F(WindowStandIn, AltF4ClosesOtherSystemKeysDoNothing) {
  WindowHandle w = Make();
  g_seen.clear();
  SendWindowMessage(w, kWmSysKeyDown, kVkF10, 0);
  SendWindowMessage(w, kWmSysKeyDown, kVkMenu, 0);
  EXPECT_TRUE(IsWindow(w));
  SendWindowMessage(w, kWmSysKeyDown, kVkF4, 0);
  EXPECT_EQ(SeenMessages(),
            (std::vector<uint32_t>{kWmSysKeyDown, kWmSysKeyDown, kWmSysKeyDown, kWmSysCommand, kWmClose, kWmDestroy}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowStandIn, TranslateQueuesTheCharacterToBeReadNext) {
  WindowHandle w = Make();
  PostWindowMessage(w, kWmUser, 0, 0);
  struct Case {
    uint32_t message;
    uint64_t key;
    bool translated;
    uint32_t charMessage;
    uint64_t character;
  } cases[] = {{kWmKeyDown, 'Q', true, kWmChar, 'q'},
               {kWmKeyDown, '7', true, kWmChar, '7'},
               {kWmSysKeyDown, 'X', true, kWmSysChar, 'x'},
               {kWmKeyDown, kVkF4, false, 0, 0},
               {kWmKeyUp, 'Q', false, 0, 0}};
  for (const Case& c : cases) {
    WindowMessage key{w, c.message, c.key, 0};
    EXPECT_EQ(TranslateWindowMessage(key), c.translated);
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(&m, nullptr, 0, 0, c.translated ? kPmRemove : kPmNoRemove));
    if (c.translated) {
      EXPECT_EQ(m.message, c.charMessage);
      EXPECT_EQ(m.wparam, c.character);
    } else {
      EXPECT_EQ(m.message, kWmUser);
    }
  }
}

TEST_F(WindowStandIn, DesktopMetricsFollowTheConfigAndDpiAwareness) {
  EXPECT_EQ(GetSystemMetric(kSmCxScreen), 1920);
  EXPECT_EQ(GetSystemMetric(kSmCyScreen), 1080);
  EXPECT_EQ(GetSystemMetric(kSmCyCaption), kCaptionHeight);
  EXPECT_EQ(GetSystemMetric(9999), 0);
  ASSERT_TRUE(ApplyWindowSetting("Platform.Window.DesktopSize", "2880x1620"));
  ASSERT_TRUE(ApplyWindowSetting("Platform.Window.Dpi", "144"));
  EXPECT_EQ(GetSystemMetric(kSmCxScreen), 1920) << "an unaware process sees the desktop at 96 DPI";
  EXPECT_EQ(GetSystemDpi(), 96u);
  ASSERT_TRUE(SetProcessDpiAware());
  EXPECT_TRUE(IsProcessDpiAware());
  EXPECT_EQ(GetSystemMetric(kSmCxScreen), 2880);
  EXPECT_EQ(GetSystemMetric(kSmCyScreen), 1620);
  EXPECT_EQ(GetSystemDpi(), 144u);
}

TEST_F(WindowStandIn, SettingsKeysAreReadOrRefusedWithoutChange) {
  struct Case {
    const char* key;
    const char* value;
    bool taken;
  } cases[] = {{"Platform.Window.CloseAfterFrames", "never", true},
               {"Platform.Window.CloseAfterFrames", "30", true},
               {"Platform.Window.CloseAfterFrames", "-1", false},
               {"Platform.Window.CloseAfterFrames", "4294967295", false},
               {"Platform.Window.DesktopSize", "1280x720", true},
               {"Platform.Window.DesktopSize", "0x720", false},
               {"Platform.Window.DesktopSize", "1280", false},
               {"Platform.Window.DesktopSize", "99999x720", false},
               {"Platform.Window.Dpi", "12", false},
               {"Platform.Window.FailClassRegistration", "yes", true},
               {"Platform.Window.FailClassRegistration", "maybe", false},
               {"Platform.Gpu.NoDevice", "true", false}};
  for (const Case& c : cases) {
    const WindowConfig before = GetWindowConfig();
    EXPECT_EQ(ApplyWindowSetting(c.key, c.value), c.taken) << c.key << "=" << c.value;
    if (!c.taken) {
      const WindowConfig after = GetWindowConfig();
      EXPECT_EQ(after.closeAfterFrames, before.closeAfterFrames);
      EXPECT_EQ(after.desktopWidth, before.desktopWidth);
      EXPECT_EQ(after.failClassRegistration, before.failClassRegistration);
    }
  }
  const WindowConfig config = GetWindowConfig();
  EXPECT_EQ(config.closeAfterFrames, 30u);
  EXPECT_EQ(config.desktopWidth, 1280u);
  EXPECT_EQ(config.desktopHeight, 720u);
  EXPECT_TRUE(config.failClassRegistration);
}

TEST_F(WindowStandIn, CursorPositionClipAndDisplayCounter) {
  ASSERT_TRUE(SetCursorPosition(5000, -3));
  Point p;
  ASSERT_TRUE(GetCursorPosition(&p));
  EXPECT_EQ(p, (Point{1919, 0}));
  Rect clip{100, 100, 200, 5000};
  ASSERT_TRUE(ClipCursor(&clip));
  ASSERT_TRUE(GetCursorPosition(&p));
  EXPECT_EQ(p, (Point{199, 100})) << "clipping moves the cursor inside";
  Rect got;
  ASSERT_TRUE(GetCursorClip(&got));
  EXPECT_EQ(got, (Rect{100, 100, 200, 1080})) << "cut to the desktop";
  ASSERT_TRUE(ClipCursor(nullptr));
  ASSERT_TRUE(GetCursorClip(&got));
  EXPECT_EQ(got, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
}

TEST_F(WindowStandIn, CursorFilesLoadOnlyWhenPresentAndWellFormed) {
  std::string folder;
  ASSERT_TRUE(CreateTemporaryFolder("cursor", folder));
  auto write = [&](const char* name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    EXPECT_EQ(ReplaceFileContents(path.c_str(), bytes.data(), bytes.size()), FileError::None);
    return path;
  };
  std::string good("\0\0\2\0\1\0", 6);
  good.append(16, '\0');
  std::string icon = good;
  icon[2] = 1;
  std::string truncated = good.substr(0, 10);
  EXPECT_NE(LoadCursorFromFile(write("good.cur", good).c_str()), nullptr);
  EXPECT_EQ(LoadCursorFromFile(write("icon.cur", icon).c_str()), nullptr);
  EXPECT_EQ(LoadCursorFromFile(write("short.cur", truncated).c_str()), nullptr);
  EXPECT_EQ(LoadCursorFromFile((folder + "/missing.cur").c_str()), nullptr);
  EXPECT_EQ(LoadCursorFromFile(nullptr), nullptr);
  RemoveTree(folder.c_str());

  const CursorHandle arrow = LoadStandardCursor(StandardCursor::Arrow);
  EXPECT_TRUE(IsStandardCursor(arrow, StandardCursor::Arrow));
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(SetCursor(nullptr), arrow);
}

TEST_F(WindowStandIn, ForegroundChangesPostKillAndSetFocus) {
  WindowHandle a = Make();
  WindowHandle b = Make();
  ShowWindow(a, kSwShowNormal);
  WindowMessage m;
  while (PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove)) {
  }
  ASSERT_TRUE(SetForegroundWindow(b));
  ASSERT_TRUE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  EXPECT_EQ(m.window, a);
  EXPECT_EQ(m.message, kWmKillFocus);
  ASSERT_TRUE(PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove));
  EXPECT_EQ(m.window, b);
  EXPECT_EQ(m.message, kWmSetFocus);
  ASSERT_TRUE(SetForegroundWindow(nullptr));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  ASSERT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(SetForegroundWindow(a));
}

TEST_F(WindowStandIn, TheActiveWindowIsTheForegroundOneOnlyOnItsOwnerThread) {
  WindowHandle a = Make();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ASSERT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(GetActiveWindow(), a);
  WindowHandle seenElsewhere = a;
  std::thread other([&] { seenElsewhere = GetActiveWindow(); });
  other.join();
  EXPECT_EQ(seenElsewhere, nullptr);
  ASSERT_TRUE(SetForegroundWindow(nullptr));
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WindowStandIn, InputsAndDeviceNotificationsAreRecorded) {
  InputRecord in[2];
  in[0].flags = kMouseEventMove;
  in[0].extraInfo = 42;
  in[1].type = kInputKeyboard;
  in[1].virtualKey = 'A';
  EXPECT_EQ(SendInput(2, in), 2u);
  ASSERT_EQ(RecordedInputCount(), 2u);
  EXPECT_EQ(GetRecordedInput(0).extraInfo, 42u);
  EXPECT_EQ(GetRecordedInput(1).virtualKey, 'A');
  EXPECT_EQ(SetMessageExtraInfo(9), 0u);
  EXPECT_EQ(GetMessageExtraInfo(), 9u);
  SetMessageExtraInfo(0);

  WindowHandle w = Make();
  DeviceNotificationHandle n = RegisterDeviceNotification(w, kDeviceFilterInterface);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(DeviceNotificationCount(), 1u);
  EXPECT_TRUE(UnregisterDeviceNotification(n));
  EXPECT_FALSE(UnregisterDeviceNotification(n));
  DestroyWindow(w);
  EXPECT_EQ(RegisterDeviceNotification(w, kDeviceFilterInterface), nullptr);
}

TEST_F(WindowStandIn, CloseKnobPostsCloseOnTheConfiguredTickOnly) {
  WindowConfig config;
  config.closeAfterFrames = 3;
  SetWindowConfig(config);
  WindowHandle w = Make();
  WindowMessage m;
  for (int tick = 1; tick <= 5; ++tick) {
    RunFrameTick();
    const bool closing = PeekWindowMessage(&m, w, kWmClose, kWmClose, kPmRemove);
    EXPECT_EQ(closing, tick == 3) << "tick " << tick;
  }
}

// Zero frames: the close is there as soon as a window exists, whether the
// record came first or the window did; "never" and the default never close.
TEST_F(WindowStandIn, CloseKnobAtZeroClosesAtOnceAndNeverDoesNot) {
  WindowMessage m;
  ASSERT_TRUE(ApplyWindowSetting("Platform.Window.CloseAfterFrames", "0"));
  WindowHandle made = Make();
  EXPECT_TRUE(PeekWindowMessage(&m, made, kWmClose, kWmClose, kPmRemove)) << "posted by the creation";
  EXPECT_FALSE(PeekWindowMessage(&m, made, kWmClose, kWmClose, kPmRemove)) << "once";
  for (int tick = 1; tick <= 3; ++tick)
    RunFrameTick();
  EXPECT_FALSE(PeekWindowMessage(&m, made, kWmClose, kWmClose, kPmRemove)) << "ticks add no second close";
  DestroyWindow(made);

  SetWindowConfig(WindowConfig());
  WindowHandle live = Make();
  WindowConfig zero;
  zero.closeAfterFrames = 0;
  SetWindowConfig(zero);
  EXPECT_TRUE(PeekWindowMessage(&m, live, kWmClose, kWmClose, kPmRemove)) << "posted by the record";
  DestroyWindow(live);

  for (const char* never : {static_cast<const char*>("never"), static_cast<const char*>(nullptr)}) {
    if (never)
      ASSERT_TRUE(ApplyWindowSetting("Platform.Window.CloseAfterFrames", never));
    else
      SetWindowConfig(WindowConfig());
    WindowHandle w = Make();
    for (int tick = 1; tick <= 100; ++tick)
      RunFrameTick();
    EXPECT_FALSE(PeekWindowMessage(&m, nullptr, kWmClose, kWmClose, kPmRemove)) << (never ? never : "default");
    DestroyWindow(w);
  }
}

TEST_F(WindowStandIn, AHundredThousandPostedMessagesAreReadInOrder) {
  WindowHandle w = Make();
  constexpr uint64_t kCount = 100000;
  for (uint64_t i = 0; i < kCount; ++i)
    ASSERT_TRUE(PostWindowMessage(w, kWmUser, i, 0));
  WindowMessage m;
  uint64_t expected = 0;
  while (PeekWindowMessage(&m, nullptr, 0, 0, kPmRemove))
    ASSERT_EQ(m.wparam, expected++);
  EXPECT_EQ(expected, kCount);
}

using WindowStandInDeath = WindowStandIn;

TEST_F(WindowStandInDeath, DestroyingAnotherThreadsWindowStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        WindowHandle w = nullptr;
        std::thread([&] { w = Make(); }).join();
        DestroyWindow(w);
      },
      "window contract: DestroyWindow from a thread that does not own the window");
}

} // namespace
