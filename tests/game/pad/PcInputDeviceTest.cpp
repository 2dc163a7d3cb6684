#include "game/pad/PcInputDevice.h"

#include <gtest/gtest.h>

#include "platform/os/time/Clock.h"
#include "platform/pad/Pad.h"

namespace NS_PYRN {
namespace pc_input_device_test {

namespace {

// A device whose records the test writes directly.
template <int32_t N> class ScriptedDevice : public QInputDevice<N> {
public:
  ScriptedDevice(QInputThresholds thresholds, int32_t captureBase)
      : QInputDevice<N>(kDeviceKindKeyboard, thresholds), captureBase_(captureBase) {}
  void Initialize() override {}
  void Finalize() override {}
  bool Update(void*) override { return false; }
  void SetKind(int32_t index, int32_t kind) { this->keys_[static_cast<size_t>(index)].kind = kind; }
  // Drives a counter to a value without that many frames.
  void SetHeld(int32_t index, int32_t frames) { this->held_[static_cast<size_t>(index)] = frames; }
  // One frame with these keys active (index, state, value).
  void Frame(std::initializer_list<std::array<int32_t, 3>> active) {
    this->ClearKeys();
    for (const auto& key : active)
      this->SetKey(key[0], static_cast<uint8_t>(key[1]), key[2]);
    this->UpdateStates(captureBase_);
  }

private:
  int32_t captureBase_;
};

TEST(PcInputDeviceTest, DigitalEdgesAndHeldFrames) {
  ScriptedDevice<8> device({1, 1, 0}, -1);
  device.SetKind(3, kKeyKindDigital);
  for (int32_t frame = 1; frame <= 3; ++frame) {
    device.Frame({{3, 1, 0}});
    const PcKeyState state = device.GetKeyState(3);
    EXPECT_TRUE(state.down);
    EXPECT_EQ(state.pressed, frame == 1);
    EXPECT_EQ(state.holdFrames, frame);
  }
  device.Frame({});
  EXPECT_TRUE(device.GetKeyState(3).released);
  EXPECT_EQ(device.GetKeyState(3).holdFrames, 0);
  EXPECT_FALSE(device.GetKeyState(8).down);
  EXPECT_FALSE(device.GetKeyState(-1).down);
}

TEST(PcInputDeviceTest, AnAxisPressesOutsideTheDeadZoneAndReleasesStrictlyInside) {
  ScriptedDevice<24> device({30, 7849, 0}, -1);
  device.SetKind(17, kKeyKindAxis);
  device.Frame({{17, 0, 9000}});
  EXPECT_TRUE(device.GetKeyState(17).pressed);
  EXPECT_EQ(device.GetLastPressedKey(), 17);
  device.Frame({{17, 0, 7849}});
  EXPECT_FALSE(device.GetKeyState(17).pressed);
  EXPECT_FALSE(device.GetKeyState(17).released);
  device.Frame({{17, 0, 7848}});
  EXPECT_TRUE(device.GetKeyState(17).released);
  EXPECT_EQ(device.GetLastPressedKey(), 300);
}

TEST(PcInputDeviceTest, TheLargerValueIsLastPressedAndTiesKeepTheLowerKey) {
  ScriptedDevice<24> device({30, 7849, 0}, -1);
  for (int32_t key : {2, 5})
    device.SetKind(key, kKeyKindDigital);
  for (int32_t key : {16, 18})
    device.SetKind(key, kKeyKindAxis);
  device.Frame({{2, 1, 0}, {5, 1, 0}});
  EXPECT_EQ(device.GetLastPressedKey(), 2);
  device.Frame({});
  device.Frame({{16, 0, -9000}, {18, 0, INT32_MIN}});
  EXPECT_EQ(device.GetLastPressedKey(), 18);
}

TEST(PcInputDeviceTest, HeldFramesSaturate) {
  ScriptedDevice<4> device({1, 1, 0}, -1);
  device.SetKind(0, kKeyKindRelative);
  device.Frame({{0, 0, 5}});
  device.SetHeld(0, INT32_MAX);
  device.Frame({{0, 0, 5}});
  EXPECT_EQ(device.GetKeyState(0).holdFrames, INT32_MAX);
}

TEST(PcInputDeviceTest, CaptureLearnsAKeyWithItsModifier) {
  ScriptedDevice<256> keyboard({1, 1, 0}, 0);
  for (int32_t key : {65, 162})
    keyboard.SetKind(key, kKeyKindDigital);
  keyboard.SetKeyCapture(true);
  keyboard.Frame({{162, 1, 0}});
  keyboard.Frame({{162, 1, 0}, {65, 1, 0}});
  keyboard.Frame({});
  QBinding captured;
  keyboard.GetCapturedKeys(captured);
  EXPECT_EQ(captured, (QBinding{65, 162}));
  keyboard.SetKeyCapture(true);
  keyboard.GetCapturedKeys(captured);
  EXPECT_EQ(captured, (QBinding{301, 301}));
  keyboard.Frame({{65, 1, 0}});
  keyboard.Frame({});
  keyboard.GetCapturedKeys(captured);
  EXPECT_EQ(captured, (QBinding{65, 300}));
  keyboard.SetKeyCapture(false);
}

class PadDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::pad::ResetPadHub();
    savedClock_ = platform::os::GetClockConfig();
    platform::os::SetClockConfig({platform::os::ClockMode::Virtual, 1.0});
  }
  void TearDown() override {
    platform::os::SetClockConfig(savedClock_);
    platform::pad::ResetPadHub();
  }
  platform::os::ClockConfig savedClock_;
};

TEST_F(PadDeviceTest, XInputSticksUseRadialDeadZones) {
  platform::pad::SetPadSlotConnected(1, true);
  QXInputPad pad(1);
  pad.Initialize();
  EXPECT_FALSE(pad.Update(nullptr)) << "unread until the connection is refreshed";
  pad.RefreshConnection();
  ASSERT_TRUE(pad.IsConnected());
  struct Case {
    int16_t x;
    int16_t y;
    bool right;
    bool up;
    int32_t upValue;
  };
  for (const Case& c :
       {Case{5000, 6000, false, false, 0}, Case{6000, 6000, true, true, 6000}, Case{8000, 100, true, true, 100}}) {
    platform::pad::PadSlotState state;
    state.thumbLX = c.x;
    state.thumbLY = c.y;
    platform::pad::SetPadSlotState(1, state);
    EXPECT_EQ(pad.Update(nullptr), c.right) << c.x << "," << c.y;
    EXPECT_EQ(pad.GetKeyState(17).down, c.right);
    EXPECT_EQ(pad.GetKeyState(18).down, c.up);
    EXPECT_EQ(pad.GetKeyRecord(18).value, c.upValue);
    EXPECT_FALSE(pad.GetKeyState(16).down || pad.GetKeyState(19).down);
  }
}

TEST_F(PadDeviceTest, XInputTriggersAndButtons) {
  platform::pad::SetPadSlotConnected(0, true);
  QXInputPad pad(0);
  pad.Initialize();
  pad.RefreshConnection();
  platform::pad::PadSlotState state;
  state.leftTrigger = 30;
  state.rightTrigger = 31;
  state.buttons = 0x2000;
  platform::pad::SetPadSlotState(0, state);
  EXPECT_TRUE(pad.Update(nullptr));
  EXPECT_FALSE(pad.GetKeyState(14).down);
  EXPECT_TRUE(pad.GetKeyState(15).pressed);
  EXPECT_TRUE(pad.GetKeyState(11).pressed);
  EXPECT_FALSE(pad.GetKeyState(12).down);
}

TEST_F(PadDeviceTest, VibrationStopsOnTheFirstUpdateAfterItsDuration) {
  platform::pad::SetPadSlotConnected(2, true);
  QXInputPad pad(2);
  pad.Initialize();
  pad.RefreshConnection();
  pad.Vibrate(500000, 1);
  uint16_t left = 0;
  uint16_t right = 0;
  ASSERT_TRUE(platform::pad::GetPadSlotMotorSpeeds(2, &left, &right));
  EXPECT_EQ(left, 65535);
  EXPECT_EQ(right, 65535);
  platform::os::AdvanceClock(499'999'000);
  pad.Update(nullptr);
  platform::pad::GetPadSlotMotorSpeeds(2, &left, &right);
  EXPECT_EQ(left, 65535);
  platform::os::AdvanceClock(1'000);
  pad.Update(nullptr);
  platform::pad::GetPadSlotMotorSpeeds(2, &left, &right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
}

TEST_F(PadDeviceTest, TheKeyboardReportsSidedModifiersAndTaps) {
  QKeyboard keyboard;
  keyboard.Initialize();
  platform::pad::SetKeyDown(160, true);
  platform::pad::SetKeyDown('A', true);
  EXPECT_TRUE(keyboard.Update(nullptr));
  EXPECT_TRUE(keyboard.GetKeyState(160).down);
  EXPECT_TRUE(keyboard.GetKeyState('A').down);
  EXPECT_FALSE(keyboard.GetKeyState(16).down);
  platform::pad::SetKeyDown(160, false);
  platform::pad::SetKeyDown('A', false);
  keyboard.Update(nullptr);
  // A tap between two updates is still seen.
  platform::pad::SetKeyDown('B', true);
  platform::pad::SetKeyDown('B', false);
  EXPECT_TRUE(keyboard.Update(nullptr));
  EXPECT_TRUE(keyboard.GetKeyState('B').pressed);
  platform::pad::SetKeyDown(0xFE, true);
  keyboard.Update(nullptr);
  EXPECT_FALSE(keyboard.Update(nullptr));
  EXPECT_FALSE(keyboard.GetKeyState(0xFE).down);
}

bool g_GameActive = true;
bool GameActive() { return g_GameActive; }

TEST_F(PadDeviceTest, TheHookSwallowsWindowsKeyReleasesOnlyWhenAskedAndActive) {
  SetKeyboardHookActiveQuery(&GameActive);
  {
    QKeyboard plain;
    EXPECT_FALSE(IsKeyboardHookInstalled());
    platform::pad::SetKeyDown(0x5B, true);
    platform::pad::SetKeyDown(0x5B, false);
    EXPECT_EQ(platform::pad::SystemKeyUpCount(0x5B), 1u);
    EXPECT_FALSE(platform::pad::IsImeUiHidden());
  }
  {
    QKeyboard hooked(true);
    QKeyboard second(true);
    ASSERT_TRUE(IsKeyboardHookInstalled());
    EXPECT_TRUE(platform::pad::IsImeUiHidden());
    hooked.Initialize();
    platform::pad::SetKeyDown(0x5B, true);
    EXPECT_TRUE(hooked.Update(nullptr)) << "the press still reaches the system";
    platform::pad::SetKeyDown(0x5B, false);
    platform::pad::SetKeyDown(0x5C, false);
    EXPECT_EQ(platform::pad::SystemKeyUpCount(0x5B), 1u);
    platform::pad::SetKeyDown('A', true);
    platform::pad::SetKeyDown('A', false);
    EXPECT_EQ(platform::pad::SystemKeyUpCount('A'), 1u);
    g_GameActive = false;
    platform::pad::SetKeyDown(0x5B, false);
    EXPECT_EQ(platform::pad::SystemKeyUpCount(0x5B), 2u);
    g_GameActive = true;
    hooked.SetLowLevelHook(false);
    EXPECT_FALSE(IsKeyboardHookInstalled());
    platform::pad::SetKeyDown(0x5B, false);
    EXPECT_EQ(platform::pad::SystemKeyUpCount(0x5B), 3u);
  }
  EXPECT_FALSE(IsKeyboardHookInstalled());
  SetKeyboardHookActiveQuery(nullptr);
}

} // namespace

} // namespace pc_input_device_test
} // namespace NS_PYRN
