// Tests of the game pad device: suspension, vibration, sticks, the key configuration and the four pad profiles pushed
// on one device.
#include "game/pad/PadDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/input/converter/KSUserInputConverters.h"
#include "engine/input/detector/KSUserInputDetectors.h"
#include "engine/input/modifier/KSUserInputAnalogModifiers.h"
#include "game/pad/PadProfiles.h"
#include "game/pad/PcInputGlobals.h"
#include "game/pad/PcInputMgr.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "tests/game/pad/KeyBindingTestSupport.h"

namespace NS_PYRN {
namespace pad_device_test {

namespace {

namespace os = platform::os;
namespace pad = platform::pad;

constexpr float kFrame = 1.0f / 60.0f;

using Impl = KSUID::KSUserInputDeviceImpl<InputPolicy>;

os::WindowHandle MakeWindow() {
  os::WindowClassDesc windowClass;
  windowClass.procedure = &os::DefaultWindowProcedure;
  windowClass.name = u"PADDEVTEST";
  os::RegisterWindowClass(windowClass);
  os::WindowCreateDesc create;
  create.className = u"PADDEVTEST";
  create.width = 320;
  create.height = 240;
  const os::WindowHandle window = os::CreateWindow(create);
  os::SetForegroundWindow(window);
  return window;
}

// A window, a fresh hub and the game's input manager configured as the pad
// manager configures it; controllers are plugged before Configure lists them.
class PadTest : public test::UserRootTest {
protected:
  void SetUp() override {
    UserRootTest::SetUp();
    pad::ResetPadHub();
    os::ResetWindowSystem();
    window_ = MakeWindow();
  }
  void TearDown() override {
    profiles_.clear();
    device_.reset();
    SetPadInputManager(nullptr);
    manager_.reset();
    KSUID::KSUserInputManagerImpl<InputPolicy>::SetDeviceMakers({});
    g_PcInputMgr = nullptr;
    DestroyPcInputGlobals();
    EXPECT_EQ(pad::LiveDeviceObjectCount(), 0u);
    pad::ResetPadHub();
    os::ResetWindowSystem();
    UserRootTest::TearDown();
  }
  // `claimed`: a controller the manager hands to pad 3 (an empty identity:
  // the pad connects through XInput).
  void Start(const pad::Guid& claimed = pad::Guid{}) {
    manager_ = std::make_unique<KSUID::KSUserInputManagerImpl<InputPolicy>>();
    SetPadInputManager(manager_.get());
    auto* manager = manager_.get();
    manager->SetWindow(window_);
    manager->Configure(window_, true, false);
    manager->SetWindowsKeyAllowed(true);
    if (!claimed.IsZero()) {
      manager->Lock();
      manager->AddAttached(claimed);
      manager->GetDeviceGuid(KSUID::kDeviceFirstPad);
      manager->Unlock();
    }
    device_ = std::make_unique<PadDevice>(KSUID::kDeviceFirstPad);
  }
  // The four profiles pushed on slots 0 to 3, as the pad manager does; then
  // frames until the engine pad has connected (it retries once a second).
  void PushAll() {
    for (int32_t i = 0; i < kPadProfileCount; ++i) {
      profiles_.push_back(std::make_unique<PadProf>());
      BuildPadProfile(i, *profiles_.back(), &config_);
      device_->PushProfile(i, profiles_.back().get());
    }
    WaitForPad();
  }
  void WaitForPad() {
    for (int i = 0; i < 120 && device_->GetPadDevice() != nullptr && device_->GetPadDevice()->GetStatus() != 0; ++i)
      device_->Update(kFrame);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      device_->Update(kFrame);
  }
  bool On(int32_t key) const { return device_->IsKeyOn(key); }
  float Analog(int32_t key) const { return device_->GetAnalog(key); }
  // The frames (1-based) at which the key is on while held for `frames`.
  template <class Hold> std::vector<int> OnFrames(int32_t key, int frames, Hold hold) {
    std::vector<int> on;
    hold(true);
    for (int f = 1; f <= frames; ++f) {
      device_->Update(kFrame);
      if (On(key)) on.push_back(f);
    }
    hold(false);
    Frames(2);
    return on;
  }
  void SetSlot(const pad::PadSlotState& state) { pad::SetPadSlotState(0, state); }

  os::WindowHandle window_ = nullptr;
  std::unique_ptr<KSUID::KSUserInputManagerImpl<InputPolicy>> manager_;
  PadConfig config_;
  std::unique_ptr<PadDevice> device_;
  std::vector<std::unique_ptr<PadProf>> profiles_;
};

// --- pad config ---

TEST(PadConfigTest, KeysTranslateToTheEngineKeyboardKeys) {
  struct Case {
    uint16_t key;
    uint8_t modifiers;
    int32_t expected;
  } cases[] = {
      {'W', 0, 86},   {'A', 0, 99},   {0x60, 0, 151}, {0x1B, 0, 70},  {0x21, 0, 191},  {0x22, 0, 196}, {0x23, 0, 194},
      {0x25, 0, 192}, {0x26, 0, 190}, {0x27, 0, 193}, {0x28, 0, 195}, {0x2D, 0, 197},  {0x2E, 0, 198}, {0x6C, 0, 175},
      {0xA3, 0, 176}, {0xA5, 0, 187}, {0x24, 0, -1},  {0x70, 0, -1},  {0xFFFF, 0, -1}, {0, 0x14, 125}, {0, 0x20, 187},
      {0, 0x01, 98},  {0, 0x02, 176}, {0, 0x04, 111}, {0, 0x08, 123}, {0, 0x0C, 111},  {0, 0, -1},     {0, 0xC0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PadConfig::ToKeyboardKey({c.key, c.modifiers, 0}), c.expected) << c.key << " " << int{c.modifiers};
}

TEST(PadConfigTest, EntriesAreFoundOnlyInsideTheirGroup) {
  PadConfig config;
  ASSERT_NE(config.GetEntry(5, 9), nullptr);
  EXPECT_EQ(config.GetEntry(5, 9)->key, 0x2D);
  EXPECT_EQ(config.GetEntry(0, 4)->key, 'W');
  EXPECT_EQ(config.GetEntry(0, 4)->modifiers, 0x04);
  EXPECT_EQ(config.GetEntry(4, 1)->key, 0x67);
  EXPECT_EQ(config.GetEntry(5, 10), nullptr);
  EXPECT_EQ(config.GetEntry(0, 8), nullptr);
  EXPECT_EQ(config.GetEntry(6, 0), nullptr);
  EXPECT_EQ(config.GetEntry(-1, 0), nullptr);
  EXPECT_EQ(config.GetEntry(1, -1), nullptr);
  PadConfig::Binding binding;
  EXPECT_FALSE(config.GetBinding(6, 0, &binding));
}

TEST(PadConfigTest, AKeyExcludesTheModifiersOfItsOtherEntries) {
  PadConfig config;
  PadConfig::Binding w;
  ASSERT_TRUE(config.GetBinding(0, 0, &w));
  EXPECT_EQ(w.key, 86);
  EXPECT_EQ(w.ownMask, 0u);
  EXPECT_EQ(w.conflictMask, KSUID::kModifierLeftShift);
  PadConfig::Binding shiftW;
  ASSERT_TRUE(config.GetBinding(0, 4, &shiftW));
  EXPECT_EQ(shiftW.ownMask, KSUID::kModifierLeftShift);
  EXPECT_EQ(shiftW.conflictMask, 0u);
  // Enter: plain, with right Shift, with right Ctrl.
  PadConfig::Binding enter;
  ASSERT_TRUE(config.GetBinding(5, 4, &enter));
  EXPECT_EQ(enter.conflictMask, KSUID::kModifierRightShift | KSUID::kModifierRightControl);
  PadConfig::Binding shiftEnter;
  ASSERT_TRUE(config.GetBinding(5, 6, &shiftEnter));
  EXPECT_EQ(shiftEnter.conflictMask, KSUID::kModifierRightControl);
}

TEST(PadConfigTest, TheSyncCopiesChangedOptionEntriesAndIgnoresBits6And7) {
  PcOptionData options;
  static PcOptionData* current = nullptr;
  current = &options;
  SetPcOptionDataSource([] { return current; });
  PadConfig config;
  EXPECT_TRUE(config.SyncFromOptions());
  EXPECT_FALSE(config.SyncFromOptions());
  // The options' walk entries use left Ctrl.
  EXPECT_EQ(config.GetEntry(0, 4)->modifiers, 0x01);
  PcKeyConfigEntry* entries = options.GetKeyConfig(nullptr);
  entries[3].modifiers |= 0xC0;
  EXPECT_FALSE(config.SyncFromOptions());
  entries[3].key = 0xFFFF;
  EXPECT_TRUE(config.SyncFromOptions());
  EXPECT_EQ(config.GetEntry(0, 3)->key, 0xFFFF);
  SetPcOptionDataSource(nullptr);
}

TEST(PcOptionDataTest, DefaultsAndTheBindingEncoding) {
  PcOptionData options;
  EXPECT_EQ(options.GetPcOption(kPcOptionWindowMode), 0);
  EXPECT_EQ(options.GetPcOption(kPcOptionRefreshRate), 60);
  EXPECT_EQ(options.GetPcOption(kPcOptionVerticalSync), 1);
  EXPECT_EQ(options.GetPcOption(kPcOptionAntialiasing), 3);
  EXPECT_EQ(options.GetPcOption(99), 0);
  options.SetPcOption(kPcOptionBlur, 7);
  EXPECT_EQ(options.GetPcOption(kPcOptionBlur), 1);
  int32_t count = 0;
  const PcKeyConfigEntry* entries = options.GetKeyConfig(&count);
  EXPECT_EQ(count, 38);
  for (int32_t i = 0; i < count; ++i)
    EXPECT_EQ(options.GetBindingValue(i), PcOptionData::DefaultBindingValue(i)) << i;
  // 262231: W with bit 18, the byte's bit 0 (left Ctrl).
  EXPECT_EQ(entries[4].key, 'W');
  EXPECT_EQ(entries[4].modifiers, 0x01);
  // 65536: bit 16, the byte's bit 4 (left Alt) alone.
  EXPECT_EQ(entries[24].key, 0);
  EXPECT_EQ(entries[24].modifiers, 0x10);
  EXPECT_EQ(options.GetBindingValue(38), 0u);
  options.SetBindingValue(-1, 5);
  ASSERT_NE(GetPcOptionData(), nullptr);
}

TEST_F(PadTest, TheEngineKeyOfAnEntryIsTheKeyTheKeyboardReports) {
  Start();
  pad::SetKeyDown('W', true);
  Frames(1);
  auto* keyboard = static_cast<KSUID::KeyboardDevice<InputPolicy>*>(manager_->CreateDevice(KSUID::kDeviceKeyboard));
  ASSERT_NE(keyboard, nullptr);
  keyboard->Update(kFrame);
  for (const uint16_t vk : {uint16_t{'W'}, uint16_t{0x26}, uint16_t{0xA3}}) {
    pad::SetKeyDown(vk, true);
    keyboard->Update(kFrame);
    EXPECT_TRUE(keyboard->IsRawDigitalDown(PadConfig::ToKeyboardKey({vk, 0, 0}))) << vk;
  }
  manager_->DestroyDevice(keyboard);
}

// --- pad device ---

TEST_F(PadTest, SuspensionsHoldOneEngineSuspensionPerSlot) {
  Start();
  PushAll();
  auto* impl = static_cast<Impl*>(device_->GetVirtualDevice());
  auto count = [&](int32_t slot) { return impl->PeekMapperSlot(slot)->GetSuspendCount(); };
  device_->SuspendProfileByGame(2);
  device_->SuspendProfileByGame(2);
  EXPECT_EQ(count(2), 1);
  for (int32_t j = 0; j < 4; ++j)
    device_->OnWindowInactive(j);
  for (int32_t j = 0; j < 4; ++j)
    EXPECT_EQ(count(j), 1) << j;
  for (int32_t j = 0; j < 4; ++j)
    device_->OnWindowActive(j);
  EXPECT_EQ(count(0), 0);
  EXPECT_EQ(count(2), 1);
  EXPECT_TRUE(device_->IsProfileSuspended(2));
  // Resumed by the game while the window is away: stays until it returns.
  device_->OnWindowInactive(2);
  device_->ResumeProfileByGame(2);
  EXPECT_EQ(count(2), 1);
  EXPECT_FALSE(device_->IsProfileSuspended(2));
  device_->OnWindowActive(2);
  EXPECT_EQ(count(2), 0);
  device_->ResumeProfileByGame(2);
  EXPECT_EQ(count(2), 0);
  device_->SuspendProfileByGame(7);
  EXPECT_FALSE(device_->IsProfileSuspended(7));
}

TEST_F(PadTest, TheMenuCursorShowsWithAMenuOpenAndCameraUpUnbound) {
  Start();
  CreatePcInputGlobals(nullptr);
  static uint64_t mask = 0;
  SetMenuStateQueries({[] { return true; }, [] { return mask; }});
  QBindingInfo& keyboard = g_BindingInfoMgr->GetBindingInfo(0);
  keyboard.bindings[4] = {'I', kNoInput};
  struct Case {
    uint64_t mask;
    bool disabled;
    bool expected;
  } cases[] = {{0, true, false}, {0x8, false, false}, {0x8, true, true}, {uint64_t{1} << 40, true, true}};
  for (const Case& c : cases) {
    mask = c.mask;
    keyboard.disabled.set(4, c.disabled);
    device_->Update(kFrame);
    EXPECT_EQ(device_->GetMenuCursorFlag(), c.expected) << c.mask << " " << c.disabled;
  }
  // Without a menu manager no menu is open.
  SetMenuStateQueries({});
  device_->Update(kFrame);
  EXPECT_FALSE(device_->GetMenuCursorFlag());
}

TEST(PadVibrationTest, RequestsBecomeMotorLevels) {
  struct Case {
    float scale, small, large;
    uint16_t expectedLarge, expectedSmall;
  } cases[] = {
      {1.0f, 0.0f, 0.5f, 32639, 0},  {1.0f, 1.0f, 0.0f, 0, 32767}, {2.0f, 0.5f, 0.5f, 65535, 32767},
      {1.0f, -1.0f, 7.0f, 65535, 0}, {0.0f, 1.0f, 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t large = 1;
    uint16_t small = 1;
    PadDevice::VibrationLevels(c.scale, c.small, c.large, &large, &small);
    EXPECT_EQ(large, c.expectedLarge);
    EXPECT_EQ(small, c.expectedSmall);
  }
}

TEST_F(PadTest, VibrationIsSentEachFrameItIsRequestedButNotWhileTheKeyboardIsCurrent) {
  pad::SetPadSlotConnected(0, true);
  Start();
  WaitForPad();
  device_->SetVibration(1.0f, 0.5f);
  Frames(1);
  uint16_t left = 0;
  uint16_t right = 0;
  pad::GetPadSlotMotorSpeeds(0, &left, &right);
  EXPECT_EQ(left, 32639);
  EXPECT_EQ(right, 32767);
  Frames(1);
  pad::GetPadSlotMotorSpeeds(0, &left, &right);
  EXPECT_EQ(left, 0) << "requests last one frame";
  CreatePcInputGlobals(nullptr);
  QInputMgrWindowsVelmora manager(g_BindingInfoMgr);
  manager.Initialize();
  g_PcInputMgr = &manager;
  ASSERT_EQ(manager.GetCurrentKind(), kDeviceKindKeyboard);
  device_->SetVibration(1.0f, 1.0f);
  Frames(1);
  pad::GetPadSlotMotorSpeeds(0, &left, &right);
  EXPECT_EQ(left, 0);
  g_PcInputMgr = nullptr;
}

TEST_F(PadTest, TheStickHasARadialDeadZone) {
  Start();
  CreatePcInputGlobals(nullptr);
  // Analog keys 18 and 19 read actions 6 and 4 through the hooks.
  auto set = [](int32_t action, float value) { std::memcpy(&g_ActionCells[action], &value, sizeof(value)); };
  struct Case {
    float x, y, length;
  } cases[] = {{0.37f, 0.0f, 0.0f},
               {0.0f, -0.2f, 0.0f},
               {0.6f, 0.0f, (0.6f - 0.37f) * 1.724138f},
               {0.95f, 0.0f, 1.0f},
               {-0.8f, 0.8f, 1.0f}};
  for (const Case& c : cases) {
    set(6, c.x);
    set(4, c.y);
    const PadDevice::Stick stick = device_->GetStick(18, 19);
    EXPECT_NEAR(std::sqrt(stick.x * stick.x + stick.y * stick.y), c.length, 1e-5f) << c.x << " " << c.y;
    if (c.length > 0.0f) {
      EXPECT_GT(stick.x * c.x + stick.y * c.y, 0.0f);
    }
  }
}

// --- the four profiles on one device ---

TEST_F(PadTest, EachProfileRunsItsSettingKindsInItsOrder) {
  using namespace KSUI;
  auto key = [](auto* tag) { return KSUID::UserInputTypeKeyOf<std::remove_pointer_t<decltype(tag)>>::Get(); };
  const std::vector<KSUID::UserInputTypeKey> defaults = {
      key((KSUserInputPhysicalAnalogModifierSetting*)nullptr), key((KSUserInputDirectConverterSetting*)nullptr),
      key((KSUserInputADConverterSetting*)nullptr), key((KSUserInputDAConverterSetting*)nullptr),
      key((KSUserInputVirtualAnalogModifierSetting*)nullptr)};
  const auto suppressor = key((KSUserInputSuppressorSetting*)nullptr);
  const auto press = key((KSUserInputPressDetectorSetting*)nullptr);
  const auto repeat = key((KSUserInputRepeatDetectorSetting*)nullptr);
  const auto hold = key((KSUserInputHoldDetectorSetting*)nullptr);
  const std::vector<std::vector<KSUID::UserInputTypeKey>> tails = {
      {suppressor, press, repeat}, {repeat, press}, {suppressor, press, repeat}, {repeat, hold, press}};
  Start();
  PushAll();
  for (int32_t i = 0; i < 4; ++i) {
    std::vector<KSUID::UserInputTypeKey> order;
    InputTraits* traits = profiles_[static_cast<size_t>(i)]->GetTraits();
    for (int32_t s = 0; s < traits->GetSettingCount(); ++s)
      order.push_back(traits->GetSetting(s)->GetTypeKey());
    std::vector<KSUID::UserInputTypeKey> expected = defaults;
    expected.insert(expected.end(), tails[static_cast<size_t>(i)].begin(), tails[static_cast<size_t>(i)].end());
    EXPECT_EQ(order, expected) << "profile " << i;
  }
}

TEST_F(PadTest, DefaultProfileCrossStickAndTriggers) {
  pad::SetPadSlotConnected(0, true);
  Start();
  PushAll();
  pad::PadSlotState state;
  // Cross up held: key 0 repeats, key 4 reports the press only.
  const std::vector<int> up = OnFrames(0, 30, [&](bool on) {
    state.buttons = on ? pad::kPadUp : 0;
    SetSlot(state);
  });
  // The repeat detector's schedule for 0.2 s and 4/60 s at 1/60 s frames
  // (a pulse needs the count to go strictly below 0).
  EXPECT_EQ(up, (std::vector<int>{1, 14, 19, 24, 29}));
  EXPECT_EQ(OnFrames(4, 30,
                     [&](bool on) {
                       state.buttons = on ? pad::kPadUp : 0;
                       SetSlot(state);
                     }),
            std::vector<int>{1});
  // Up and down together cancel.
  state.buttons = pad::kPadUp | pad::kPadDown;
  SetSlot(state);
  Frames(2);
  EXPECT_FALSE(On(0));
  EXPECT_FALSE(On(1));
  // A stick at (0.6, 0.6) turns up and right on.
  state = {};
  state.thumbLX = state.thumbLY = static_cast<int16_t>(0.6f * 32767);
  SetSlot(state);
  Frames(1);
  EXPECT_TRUE(On(26));
  EXPECT_TRUE(On(29));
  EXPECT_FALSE(On(27));
  // LT at 0.49: key 14 off, analog 10 after the stick-axis modifier.
  state = {};
  state.leftTrigger = 125; // 0.49
  SetSlot(state);
  Frames(1);
  EXPECT_FALSE(On(14));
  EXPECT_NEAR(Analog(10), (125.0f / 255.0f - 0.37f) * 1.5873016f, 1e-3f);
  EXPECT_NEAR(Analog(10), 0.19f, 0.01f);
}

TEST_F(PadTest, ADirectInputRightStickDrivesTheRightDirectionsWithRzInverted) {
  pad::ControllerDesc desc;
  const pad::Guid joy = pad::PlugController(desc);
  Start(joy);
  PushAll();
  for (uint32_t axis = 0; axis < 6; ++axis)
    pad::SetControllerAxis(joy, axis, 32767);
  pad::SetControllerAxis(joy, 5, 65535); // Rz at its maximum
  Frames(1);
  EXPECT_TRUE(On(31)) << "raw 8 inverted: down";
  EXPECT_FALSE(On(30));
  EXPECT_LT(Analog(7), 0.0f);
  pad::SetControllerAxis(joy, 5, 32767);
  pad::SetControllerAxis(joy, 2, 65535); // Z at its maximum
  Frames(1);
  EXPECT_TRUE(On(33));
  pad::SetControllerAxis(joy, 2, 32767);
  pad::SetControllerAxis(joy, 5, 65535);
  Frames(1);
  // Every slot rewrites the same raw values in slot order: slot 0 inverts Rz,
  // slot 1 keeps what it sees, slots 2 and 3 invert again.
  EXPECT_LT(Analog(27), 0.0f) << "profile 1";
  EXPECT_GT(Analog(31), 0.0f) << "profile 2";
  EXPECT_LT(Analog(19), 0.0f) << "profile 3";
}

// Each debug profile alone on the device: Rz is inverted in profiles 0 and 2,
// not in profile 1.
TEST_F(PadTest, EachProfileAloneInvertsRzOrNot) {
  const pad::Guid joy = pad::PlugController(pad::ControllerDesc{});
  Start(joy);
  struct Case {
    int32_t profile;
    int32_t key;
    bool inverted;
  } cases[] = {{0, 7, true}, {1, 27, false}, {2, 31, true}, {3, 19, true}};
  for (const Case& c : cases) {
    PadProf profile;
    BuildPadProfile(c.profile, profile, &config_);
    device_->PushProfile(0, &profile);
    WaitForPad();
    for (uint32_t axis = 0; axis < 6; ++axis)
      pad::SetControllerAxis(joy, axis, 32767);
    pad::SetControllerAxis(joy, 5, 65535);
    Frames(1);
    EXPECT_EQ(Analog(c.key) < 0.0f, c.inverted) << "profile " << c.profile << ": " << Analog(c.key);
    EXPECT_NE(Analog(c.key), 0.0f);
    device_->PopProfile(0, &profile);
  }
}

TEST_F(PadTest, MapWalkKeyboardMouseAndHolds) {
  pad::SetPadSlotConnected(0, true);
  Start();
  PushAll();
  // W alone and left Shift with W, in the profile's own result (no hooks
  // answer without the PC input layer).
  pad::SetKeyDown('W', true);
  Frames(1);
  EXPECT_FLOAT_EQ(Analog(16), 1.0f);
  EXPECT_FLOAT_EQ(Analog(21), 1.0f);
  pad::SetKeyDown('W', false);
  pad::SetKeyDown(0xA0, true);
  Frames(1);
  pad::SetKeyDown('W', true);
  Frames(1);
  EXPECT_FLOAT_EQ(Analog(16), 0.5f);
  EXPECT_TRUE(On(227));
  pad::SetKeyDown('W', false);
  pad::SetKeyDown(0xA0, false);
  Frames(1);
  EXPECT_FLOAT_EQ(Analog(16), 0.0f);
  // The mouse moved up turns positive.
  pad::MoveMouse(0, -10, 0);
  Frames(1);
  EXPECT_GT(Analog(19), 0.0f);
  Frames(1);
  // The left thumb held: key 70 after 0.1 s, key 53 after 1.0 s.
  pad::PadSlotState state;
  const std::vector<int> thumb70 = OnFrames(70, 70, [&](bool on) {
    state.buttons = on ? pad::kPadLeftThumb : 0;
    SetSlot(state);
  });
  ASSERT_FALSE(thumb70.empty());
  EXPECT_EQ(thumb70.front(), 7) << "0.1 s of 1/60 s frames";
  const std::vector<int> thumb53 = OnFrames(53, 70, [&](bool on) {
    state.buttons = on ? pad::kPadLeftThumb : 0;
    SetSlot(state);
  });
  ASSERT_FALSE(thumb53.empty());
  EXPECT_EQ(thumb53.front(), 61);
  // Keys 64 and 75 have no source.
  state.buttons = 0xFFFF;
  state.leftTrigger = state.rightTrigger = 255;
  SetSlot(state);
  Frames(3);
  EXPECT_FALSE(On(64));
  EXPECT_FALSE(On(75));
}

TEST_F(PadTest, MapWalkMenuRepeats) {
  pad::SetPadSlotConnected(0, true);
  Start();
  PushAll();
  pad::PadSlotState state;
  auto right = [&](bool on) {
    state.buttons = on ? pad::kPadRight : 0;
    SetSlot(state);
  };
  const std::vector<int> quick = OnFrames(140, 30, right);
  const std::vector<int> menu = OnFrames(136, 40, right);
  // The repeat detector's schedules: a pulse needs the count to go strictly
  // below 0, so 13/60 s then 2/60 s pulse at updates 0, 14, 17, 20, and 14/60 s
  // then 7/60 s at updates 0, 15, 23, 31, 39.
  EXPECT_EQ(quick, (std::vector<int>{1, 15, 18, 21, 24, 27, 30}));
  EXPECT_EQ(menu, (std::vector<int>{1, 16, 24, 32, 40}));
}

TEST_F(PadTest, DebugCameraSpeedKeysCombine) {
  pad::SetPadSlotConnected(0, true);
  Start();
  PushAll();
  pad::PadSlotState state;
  state.buttons = pad::kPadRightShoulder | pad::kPadLeftShoulder;
  SetSlot(state);
  Frames(1);
  EXPECT_TRUE(On(113));
  EXPECT_TRUE(On(114));
  const float factor = (On(113) ? 10.0f : 1.0f) * (On(114) ? 0.1f : 1.0f);
  EXPECT_FLOAT_EQ(factor, 1.0f);
}

TEST_F(PadTest, TheSelectKeyIsAnsweredFromTheBindingsOnceThePcLayerExists) {
  Start();
  PushAll();
  CreatePcInputGlobals(nullptr);
  // Digital key 24 is "ACTION_MenuCtrl_Explanation": handled by the hook.
  pad::SetKeyDown(0xA0, true);
  pad::SetKeyDown(0x67, true);
  Frames(2);
  bool handled = false;
  QueryPadDigital(24, &handled);
  EXPECT_TRUE(handled);
  pad::SetKeyDown(0xA0, false);
  pad::SetKeyDown(0x67, false);
}

} // namespace

} // namespace pad_device_test
} // namespace NS_PYRN
