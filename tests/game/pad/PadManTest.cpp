// Tests of the pad manager: pad lookup, window focus, the PC layer in the
// foreground and the background, the gesture countdown, profile rebuilds on
// an option change, the show-cursor rule, the per-frame marks and dispatch
// racing teardown.
#include "game/pad/PadMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/pad/ActionTable.h"
#include "game/pad/PadRecorder.h"
#include "game/pad/PyrnMouseMan.h"
#include "game/pad/PyrnSixaxis.h"
#include "game/sys/PcOptionData.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "tests/game/pad/PadManTestSupport.h"

namespace NS_PYRN {
namespace pad_man_test {

namespace {

namespace os = platform::os;
namespace pad = platform::pad;
using test::kPadFrame;

class PadManTest : public test::PadFixture {
protected:
  void TearDown() override {
    SetShowCursorExchange(nullptr, nullptr);
    SetMenuStateQueries({});
    SetPcOptionDataSource(nullptr);
    test::PadFixture::TearDown();
  }
  void Create() {
    PadMan::Create(&window_);
    ASSERT_NE(PadMan::GetPad(0), nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      PadMan::Update(kPadFrame);
  }
};

TEST(PadManAbsent, NoPadManagerMeansNoPadAndNothingToDo) {
  EXPECT_EQ(PadMan::GetPad(0), nullptr);
  EXPECT_EQ(PadMan::GetSixaxis(), nullptr);
  EXPECT_EQ(PadMan::DispatchWindowMessage(nullptr, os::kWmDeviceChange, 0x8000, 0), 0);
  PadMan::Update(kPadFrame);
  PadMan::SetVibration(0, 1.0f, 1.0f);
  PadMan::Destroy();
  EXPECT_FALSE(PadMan::IsWindowActive());
}

TEST_F(PadManTest, PadIndicesReduceModuloFourForEveryInteger) {
  Create();
  struct Case {
    int32_t index;
    int32_t pad;
  } cases[] = {{0, 0}, {3, 3}, {5, 1}, {-1, 3}, {-4, 0}, {-5, 3}, {INT_MIN, 0}, {INT_MIN + 1, 1}, {INT_MAX, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(PadMan::GetPad(c.index), PadMan::GetPad(c.pad)) << c.index;
  EXPECT_NE(PadMan::GetPad(0), PadMan::GetPad(1));
  PadMan::SuspendProfile(-3, 2);
  EXPECT_TRUE(PadMan::IsProfileSuspended(1, 2));
  PadMan::ResumeProfile(5, 2);
  EXPECT_FALSE(PadMan::IsProfileSuspended(1, 2));
  PadMan::Destroy();
  EXPECT_EQ(PadMan::GetPad(0), nullptr);
}

TEST_F(PadManTest, TheBackgroundSuspendsAllSixteenPairsAndTheForegroundRestoresOnlyTheGames) {
  Create();
  PadMan::SuspendProfile(2, 1);
  window_.foreground = false;
  Frames(1);
  EXPECT_FALSE(PadMan::IsWindowActive());
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t s = 0; s < kPadProfileCount; ++s)
      EXPECT_TRUE(PadMan::GetPad(p)->IsSlotSuspended(s)) << p << " " << s;
  window_.foreground = true;
  Frames(1);
  EXPECT_TRUE(PadMan::IsWindowActive());
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t s = 0; s < kPadProfileCount; ++s)
      EXPECT_EQ(PadMan::GetPad(p)->IsSlotSuspended(s), p == 2 && s == 1) << p << " " << s;
  EXPECT_EQ(window_.refreshes, 2) << "the foreground flag is refreshed every update";
}

TEST_F(PadManTest, InTheBackgroundThePcLayerRestsItsCellsClearAndTheClipIsReleased) {
  StartPcLayer();
  Create();
  pad::SetPadSlotConnected(0, true);
  g_PcInputMgr->PollXInputConnections();
  pad::PadSlotState pressed;
  pressed.buttons = pad::kPadA;
  pad::SetPadSlotState(0, pressed);
  os::Rect desktop;
  ASSERT_TRUE(os::GetCursorClip(&desktop));
  const os::Rect clip{10, 10, 100, 100};
  os::ClipCursor(&clip);
  window_.foreground = false;
  for (int i = 0; i < 3; ++i) {
    g_ActionCells[5] = 1;
    Frames(1);
    EXPECT_EQ(g_ActionCells[5], 0u) << "cleared every background frame";
  }
  EXPECT_EQ(g_PcInputMgr->GetCurrentKind(), kDeviceKindKeyboard) << "the pad's press was not polled";
  os::Rect now;
  ASSERT_TRUE(os::GetCursorClip(&now));
  EXPECT_EQ(now.right, desktop.right) << "the clip is released";
  EXPECT_EQ(now.bottom, desktop.bottom);
  window_.foreground = true;
  Frames(3);
  EXPECT_EQ(g_PcInputMgr->GetCurrentKind(), kDeviceKindXInput) << "polled again in the foreground";
  pad::SetPadSlotConnected(0, false);
}

TEST_F(PadManTest, AGestureRequestMustStandForFourUpdatesAndACancelWins) {
  Create();
  struct Case {
    const char* requests; // r a request, c a request and a cancel, '.' none
    const char* flags;    // the input flag after each update
  } cases[] = {
      {"rrrrrr", "...111"}, {"rrr.rrrr", ".......1"}, {"rrr.rrrrr", ".......11"},
      {"rrrrcr", "...1.."}, {"rrrcrrrr", ".......1"},
  };
  for (const Case& c : cases) {
    Frames(1); // a frame without a request: the wait starts over
    std::string seen;
    for (const char* r = c.requests; *r != '\0'; ++r) {
      if (*r != '.') PadMan::RequestGestureInput();
      if (*r == 'c') PadMan::CancelGestureInput();
      Frames(1);
      seen += PadMan::IsGestureInputOn() ? '1' : '.';
    }
    EXPECT_EQ(seen, c.flags) << c.requests;
  }
}

TEST_F(PadManTest, AnOptionChangeRebuildsTheFourProfilesAndPushesThemOnEveryPad) {
  static PcOptionData options;
  options.LoadDefaults();
  SetPcOptionDataSource([] { return &options; });
  Create();
  Frames(1);
  int32_t count = 0;
  PcKeyConfigEntry* entries = options.GetKeyConfig(&count);
  ASSERT_EQ(entries[0].key, 'W') << "move forward";
  auto moveForward = [](int32_t p) {
    PadDevice* device = PadMan::GetPad(p);
    if (p != 0) device->Update(kPadFrame); // pads 1 to 3 are not updated by the manager
    return device->GetAnalog(16);
  };
  pad::SetKeyDown('I', true);
  Frames(1);
  EXPECT_FLOAT_EQ(moveForward(0), 0.0f);
  entries[0].key = 'I';
  Frames(1); // rebuilt and pushed in this update, read from the next
  Frames(1);
  for (int32_t p = 0; p < 4; ++p)
    EXPECT_FLOAT_EQ(moveForward(p), 1.0f) << "pad " << p;
  pad::SetKeyDown('I', false);
  pad::SetKeyDown('W', true);
  Frames(1);
  EXPECT_FLOAT_EQ(moveForward(0), 0.0f) << "the old key no longer moves";
  pad::SetKeyDown('W', false);
  EXPECT_EQ(PadMan::GetInstance()->GetPadConfig()->GetEntry(0, 0)->key, 'I');
}

TEST_F(PadManTest, TheShowCursorByteFollowsTheMenuCursorOnKeyboardAndMouseUnlessTheGameSuspendedProfileZero) {
  static std::vector<uint8_t> writes;
  writes.clear();
  StartPcLayer();
  Create();
  Frames(1); // without the graphics side the byte is left alone
  SetShowCursorExchange(
      [](void*, uint8_t value) {
        writes.push_back(value);
        return uint8_t{0};
      },
      nullptr);
  static uint64_t mask = 0;
  SetMenuStateQueries({[] { return true; }, [] { return mask; }});
  g_BindingInfoMgr->GetBindingInfo(0).disabled.set(4, true); // camera up unbound
  ASSERT_EQ(g_PcInputMgr->GetCurrentKind(), kDeviceKindKeyboard);
  mask = 0x8;
  Frames(2);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), 1);
  mask = 0;
  Frames(2);
  EXPECT_EQ(writes.back(), 0) << "cleared once the menu closed";
  mask = 0x8;
  Frames(2);
  EXPECT_EQ(writes.back(), 1);
  PadMan::SuspendProfile(0, 0);
  mask = 0;
  const size_t before = writes.size();
  Frames(2);
  EXPECT_EQ(writes.size(), before) << "the byte keeps its value while the game holds profile 0";
  PadMan::ResumeProfile(0, 0);
  window_.foreground = false;
  Frames(1);
  EXPECT_EQ(writes.size(), before) << "the background leaves it alone";
}

TEST_F(PadManTest, TheMouseManagerSeesTheKeyboardAndMouseFlag) {
  PyrnMouseManImp mouse;
  EXPECT_FALSE(mouse.IsActive());
  StartPcLayer();
  Create();
  EXPECT_TRUE(PadMan::IsKeyboardMouseActive());
  EXPECT_TRUE(mouse.IsActive());
  PadMan::Destroy();
  EXPECT_FALSE(mouse.IsActive());
}

TEST_F(PadManTest, WorldAndCameraMarksLastUntilTheNextUpdate) {
  Create();
  PadMan::MarkWorldInput();
  PadMan::MarkCameraSwitch();
  EXPECT_TRUE(PadMan::IsWorldInputMarked());
  EXPECT_TRUE(PadMan::IsCameraSwitchMarked());
  Frames(1);
  EXPECT_FALSE(PadMan::IsWorldInputMarked());
  EXPECT_FALSE(PadMan::IsCameraSwitchMarked());
}

TEST_F(PadManTest, VibrationRequestsAndTheScaleReachPadZero) {
  pad::SetPadSlotConnected(0, true);
  Create();
  Frames(70); // the engine pad connects within a second
  PadMan::SetVibrationScale(0.5f);
  EXPECT_FLOAT_EQ(PadMan::GetVibrationScale(), 0.5f);
  PadMan::SetVibration(-4, 0.0f, 1.0f);
  Frames(1);
  uint16_t left = 0, right = 0;
  pad::GetPadSlotMotorSpeeds(0, &left, &right);
  EXPECT_EQ(left, 127u * 257u);
  PadMan::SetVibrationScale(1.0f);
  pad::SetPadSlotConnected(0, false);
}

TEST_F(PadManTest, WithADebugRootTheManagerBuildsItsPagesAndThePadRecorderAndTearsThemDown) {
  DbgMenuStaticLabelNode* system = DbgMenuStaticLabelNode::Create(u"SYSTEM");
  ASSERT_NE(system, nullptr);
  SetSystemDbgMenuNode(system);
  Create();
  ASSERT_NE(PadMan::GetDbgMenuNode(), nullptr);
  EXPECT_EQ(system->GetChildCount(), 1u);
  EXPECT_EQ(PadMan::GetDbgMenuNode()->GetChildCount(), 6u) << "four views, the recogniser, the recorder";
  ASSERT_NE(PadMan::GetPadRecorder(), nullptr);
  PadRecorder* recorder = PadMan::GetPadRecorder();
  EXPECT_NE(recorder->GetRecorder(), nullptr);
  ASSERT_NE(recorder->GetDebugNode(), nullptr);
  EXPECT_EQ(recorder->GetDebugNode()->GetChildCount(), 8u) << "four actions, two slot steps, slot and state";
  ASSERT_NE(PadMan::GetSixaxis()->GetDebugNode(), nullptr);
  EXPECT_EQ(PadMan::GetSixaxis()->GetDebugNode()->GetChildCount(), 7u)
      << "the graph switch, two state lines, four multipliers";
  recorder->OnPageDecide(4);
  EXPECT_EQ(recorder->GetSlot(), 1);
  recorder->OnPageDecide(kRecordActionStartRecording);
  EXPECT_EQ(recorder->GetState(), kPadRecorderRecording);
  recorder->OnPageDecide(kRecordActionStartPlayback);
  EXPECT_EQ(recorder->GetState(), kPadRecorderRecording) << "the page's actions keep their states";
  recorder->GetRecorder()->Stop();
  PadMan::Destroy();
  EXPECT_EQ(system->GetChildCount(), 0u);
  SetSystemDbgMenuNode(nullptr);
  delete system;
}

TEST_F(PadManTest, WithoutADebugRootThereIsNoRecorder) {
  Create();
  EXPECT_EQ(PadMan::GetPadRecorder(), nullptr);
  EXPECT_EQ(PadMan::GetDbgMenuNode(), nullptr);
  EXPECT_NE(PadMan::GetSixaxis(), nullptr);
}

TEST_F(PadManTest, WindowThreadDispatchNeverMeetsADyingManager) {
  std::atomic<bool> stop{false};
  std::atomic<int> dispatched{0};
  std::thread window([&] {
    while (!stop.load()) {
      PadMan::DispatchWindowMessage(window_.window, os::kWmDeviceChange, 0x8000, 0);
      dispatched.fetch_add(1);
    }
  });
  for (int i = 0; i < 8; ++i) {
    PadMan::Create(&window_);
    while (dispatched.load() < 2 * (i + 1))
      std::this_thread::yield();
    PadMan::Destroy();
  }
  stop.store(true);
  window.join();
  EXPECT_EQ(PadMan::GetPad(0), nullptr);
}

} // namespace

} // namespace pad_man_test
} // namespace NS_PYRN
