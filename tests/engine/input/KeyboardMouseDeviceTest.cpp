// Tests of the engine's keyboard and mouse over the pad stand-in, under
// both threading policies: the raw key numbering against the stand-in's key
// table, modifier masks, cooperative levels and their re-application,
// reconnection after a lost device, relative mouse counts, and each set-up
// or read step failing in turn.
#include <set>

#include "tests/engine/input/DeviceFixture.h"

namespace keyboard_mouse_device_test {

namespace {

namespace pad = platform::pad;
template <class Policy> using KB = KSUID::KeyboardDevice<Policy>;
template <class Policy> using MS = KSUID::MouseDevice<Policy>;

template <class Policy> using KeyboardTest = DeviceTest<Policy>;
TYPED_TEST_SUITE(KeyboardTest, DevicePolicies);

// The raw key of a virtual key, found through the stand-in's key table and
// the keyboard's own scan-code numbering.
template <class K> int32_t RawKeyOf(uint32_t virtualKey) {
  const uint8_t index = pad::KeyboardIndex(pad::ScanCodeOfVirtualKey(virtualKey));
  for (int32_t key = KSUID::kFirstKeyboardKey; key <= KSUID::kLastKeyboardKey; ++key)
    if (K::ScanCodeOfKey(key) == index) return key;
  return -1;
}

TYPED_TEST(KeyboardTest, EveryKeyOfTheKeyTableReadsAsExactlyItsRawKey) {
  KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
  ASSERT_NE(kb, nullptr);
  ASSERT_TRUE(kb->HasDevice());
  uint32_t count = 0;
  const pad::KeyTableEntry* table = pad::GetKeyTable(&count);
  std::set<int32_t> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t raw = RawKeyOf<KB<TypeParam>>(table[i].virtualKey);
    ASSERT_GE(raw, 0) << table[i].name;
    EXPECT_TRUE(seen.insert(raw).second) << table[i].name;
    pad::SetKeyDown(table[i].virtualKey, true);
    ASSERT_TRUE(kb->ReadState());
    for (int32_t key = 0; key < 256; ++key)
      EXPECT_EQ(kb->IsRawDigitalDown(key), key == raw) << table[i].name << " key " << key;
    pad::SetKeyDown(table[i].virtualKey, false);
  }
  // The telling rows of the numbering.
  const std::pair<int32_t, int32_t> rows[] = {{70, 0x01},  {98, 0x1D},  {111, 0x2A}, {123, 0x36}, {125, 0x38},
                                              {126, 0x39}, {176, 0x9D}, {187, 0xB8}, {190, 0xC8}, {213, 0xED}};
  for (auto [key, code] : rows)
    EXPECT_EQ(KB<TypeParam>::ScanCodeOfKey(key), code) << key;
  EXPECT_EQ(KB<TypeParam>::ScanCodeOfKey(69), -1);
  EXPECT_EQ(KB<TypeParam>::ScanCodeOfKey(214), -1);
  for (int32_t key = 71; key <= 213; ++key)
    EXPECT_GT(KB<TypeParam>::ScanCodeOfKey(key), KB<TypeParam>::ScanCodeOfKey(key - 1)) << key;
}

TYPED_TEST(KeyboardTest, KeysOutsideTheRangeNeverGoDownAndModifierMasks) {
  KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
  ASSERT_NE(kb, nullptr);
  for (int32_t key : {69, 214, -1, 255}) {
    kb->SetRawDigital(key, true);
    EXPECT_FALSE(kb->IsRawDigitalDown(key)) << key;
  }
  EXPECT_TRUE(kb->AreModifiersDown(0));
  EXPECT_FALSE(kb->IsAnyModifierDown(0));
  pad::SetKeyDown(0xA0, true); // left shift
  ASSERT_TRUE(kb->ReadState());
  EXPECT_FALSE(kb->AreModifiersDown(0x3));
  EXPECT_TRUE(kb->IsAnyModifierDown(0x3));
  EXPECT_TRUE(kb->AreModifiersDown(0x1));
  EXPECT_FALSE(kb->IsAnyModifierDown(0x3E));
  // Each bit names its key.
  const std::pair<uint32_t, int32_t> bits[] = {{0x1, 111}, {0x2, 98}, {0x4, 125}, {0x8, 123}, {0x10, 176}, {0x20, 187}};
  kb->ClearRawState();
  for (auto [bit, key] : bits) {
    kb->SetRawDigital(key, true);
    EXPECT_TRUE(kb->AreModifiersDown(static_cast<int32_t>(bit))) << bit;
    EXPECT_FALSE(kb->IsAnyModifierDown(static_cast<int32_t>(0x3F & ~bit))) << bit;
    kb->SetRawDigital(key, false);
  }
}

TYPED_TEST(KeyboardTest, CooperativeLevelsFollowTheFlagsAndAreReappliedOnRequest) {
  struct Row {
    bool foreground, windowsKey;
    uint32_t level;
  };
  const Row rows[] = {{true, true, 6}, {false, true, 10}, {true, false, 22}, {false, false, 26}};
  for (const Row& r : rows) {
    this->Set(u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", r.foreground ? u"true" : u"false");
    this->manager->Configure(this->window, false, false);
    this->manager->SetWindowsKeyAllowed(r.windowsKey);
    KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->GetCooperativeLevel(), r.level);
    this->Destroy(kb);
  }
  // Re-applied in the next update when the Windows-key rule changes, with
  // the setting read afresh.
  this->Set(u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", u"false");
  this->manager->Configure(this->window, false, false);
  this->manager->SetWindowsKeyAllowed(true);
  KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
  ASSERT_EQ(kb->GetCooperativeLevel(), 10u);
  this->manager->SetWindowsKeyAllowed(false);
  EXPECT_EQ(kb->GetCooperativeLevel(), 10u);
  kb->Update(0.0f);
  EXPECT_EQ(kb->GetCooperativeLevel(), 26u);
  this->Set(u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", u"true");
  this->manager->SetWindowsKeyAllowed(true);
  kb->Update(0.0f);
  EXPECT_EQ(kb->GetCooperativeLevel(), 6u);
  // The level change kept the device acquired: keys still read.
  pad::SetKeyDown(0x20, true);
  ASSERT_TRUE(kb->Update(0.0f));
  EXPECT_TRUE(kb->IsRawDigitalDown(126));
}

TYPED_TEST(KeyboardTest, InputLostDisconnectsAndReconnectionMakesANewDevice) {
  KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
  ASSERT_TRUE(kb->HasDevice());
  const uint32_t live = pad::LiveDeviceObjectCount();
  pad::SetKeyDown(0x20, true);
  pad::InjectDeviceResult(pad::kGuidSysKeyboard, pad::kErrInputLost);
  EXPECT_FALSE(kb->Update(0.0f));
  EXPECT_FALSE(kb->HasDevice());
  EXPECT_EQ(kb->GetStatus(), -1);
  EXPECT_FALSE(kb->IsRawDigitalDown(126));
  EXPECT_EQ(pad::LiveDeviceObjectCount(), live - 1); // the lost object went back
  pad::InjectDeviceResult(pad::kGuidSysKeyboard, pad::kOk);
  EXPECT_FALSE(kb->Update(0.5f)); // inside the reconnect interval
  EXPECT_FALSE(kb->HasDevice());
  EXPECT_TRUE(kb->Update(0.6f));
  EXPECT_TRUE(kb->HasDevice());
  EXPECT_TRUE(kb->IsRawDigitalDown(126));
  EXPECT_EQ(pad::LiveDeviceObjectCount(), live);
}

TYPED_TEST(KeyboardTest, EachFailingStepLeavesTheKeyboardDisconnected) {
  for (pad::DeviceStep step : {pad::DeviceStep::DataFormat, pad::DeviceStep::CooperativeLevel,
                               pad::DeviceStep::Capabilities, pad::DeviceStep::Acquire}) {
    pad::FailDeviceStep(pad::kGuidSysKeyboard, step, true);
    KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
    ASSERT_NE(kb, nullptr);
    EXPECT_FALSE(kb->HasDevice()) << static_cast<int>(step);
    EXPECT_FALSE(kb->Update(2.0f)) << static_cast<int>(step); // the reconnection fails the same way
    EXPECT_FALSE(kb->HasDevice());
    pad::FailDeviceStep(pad::kGuidSysKeyboard, step, false);
    EXPECT_TRUE(kb->Update(2.0f)) << static_cast<int>(step);
    this->Destroy(kb);
  }
  KB<TypeParam>* kb = this->template Create<KB<TypeParam>>(KSUID::kDeviceKeyboard);
  pad::FailDeviceStep(pad::kGuidSysKeyboard, pad::DeviceStep::State, true);
  EXPECT_FALSE(kb->Update(0.0f));
  EXPECT_FALSE(kb->HasDevice());
  pad::FailDeviceStep(pad::kGuidSysKeyboard, pad::DeviceStep::State, false);
  // A failed device creation keeps it disconnected too.
  pad::FailDeviceCreation(pad::kGuidSysKeyboard, true);
  EXPECT_FALSE(kb->Update(2.0f));
  pad::FailDeviceCreation(pad::kGuidSysKeyboard, false);
  EXPECT_TRUE(kb->Update(2.0f));
}

template <class Policy> using MouseTest = DeviceTest<Policy>;
TYPED_TEST_SUITE(MouseTest, DevicePolicies);

TYPED_TEST(MouseTest, CountsAreRelativeAndUnscaled) {
  MS<TypeParam>* mouse = this->template Create<MS<TypeParam>>(KSUID::kDeviceMouse);
  ASSERT_NE(mouse, nullptr);
  ASSERT_TRUE(mouse->HasDevice());
  pad::MoveMouse(5, -7, 1);
  ASSERT_TRUE(mouse->Update(0.0f));
  EXPECT_EQ(mouse->GetRawAnalog(0), 5.0f);
  EXPECT_EQ(mouse->GetRawAnalog(1), -7.0f);
  EXPECT_EQ(mouse->GetRawAnalog(2), 120.0f);
  // No movement since the last read reads 0.
  ASSERT_TRUE(mouse->Update(0.0f));
  EXPECT_EQ(mouse->GetRawAnalog(0), 0.0f);
  EXPECT_EQ(mouse->GetRawAnalog(1), 0.0f);
  EXPECT_EQ(mouse->GetRawAnalog(2), 0.0f);
  for (int32_t key : {3, -1, 127}) {
    mouse->SetRawAnalog(key, 4.0f);
    EXPECT_EQ(mouse->GetRawAnalog(key), 0.0f) << key;
  }
  EXPECT_EQ(mouse->GetDeviceKind(), 2);
}

TYPED_TEST(MouseTest, ButtonsAndClearRawStateKeepsTheAnalogValues) {
  MS<TypeParam>* mouse = this->template Create<MS<TypeParam>>(KSUID::kDeviceMouse);
  pad::SetMouseButton(0, true);
  pad::SetMouseButton(7, true);
  pad::MoveMouse(3, 4, 0);
  ASSERT_TRUE(mouse->ReadState());
  EXPECT_TRUE(mouse->IsRawDigitalDown(0));
  EXPECT_TRUE(mouse->IsRawDigitalDown(7));
  EXPECT_FALSE(mouse->IsRawDigitalDown(1));
  mouse->SetRawDigital(8, true);
  EXPECT_FALSE(mouse->IsRawDigitalDown(8));
  mouse->ClearRawState();
  EXPECT_FALSE(mouse->IsRawDigitalDown(0));
  EXPECT_FALSE(mouse->IsRawDigitalDown(7));
  EXPECT_EQ(mouse->GetRawAnalog(0), 3.0f);
  EXPECT_EQ(mouse->GetRawAnalog(1), 4.0f);
  // A read without data keeps the previous values.
  pad::InjectDeviceResult(pad::kGuidSysMouse, pad::kFalse);
  pad::MoveMouse(9, 9, 0);
  EXPECT_TRUE(mouse->ReadState());
  EXPECT_EQ(mouse->GetRawAnalog(0), 3.0f);
  pad::InjectDeviceResult(pad::kGuidSysMouse, pad::kOk);
}

TYPED_TEST(MouseTest, FailingStepsAndLostInput) {
  for (pad::DeviceStep step :
       {pad::DeviceStep::DataFormat, pad::DeviceStep::CooperativeLevel, pad::DeviceStep::Property}) {
    pad::FailDeviceStep(pad::kGuidSysMouse, step, true);
    MS<TypeParam>* mouse = this->template Create<MS<TypeParam>>(KSUID::kDeviceMouse);
    ASSERT_NE(mouse, nullptr);
    EXPECT_FALSE(mouse->HasDevice()) << static_cast<int>(step);
    pad::FailDeviceStep(pad::kGuidSysMouse, step, false);
    EXPECT_TRUE(mouse->Update(2.0f));
    this->Destroy(mouse);
  }
  MS<TypeParam>* mouse = this->template Create<MS<TypeParam>>(KSUID::kDeviceMouse);
  pad::InjectDeviceResult(pad::kGuidSysMouse, pad::kErrInputLost);
  EXPECT_FALSE(mouse->Update(0.0f));
  EXPECT_FALSE(mouse->HasDevice());
  pad::InjectDeviceResult(pad::kGuidSysMouse, pad::kOk);
  // Capabilities and acquire do not decide the set-up of a reconnection.
  pad::FailDeviceStep(pad::kGuidSysMouse, pad::DeviceStep::Capabilities, true);
  pad::FailDeviceStep(pad::kGuidSysMouse, pad::DeviceStep::Acquire, true);
  EXPECT_FALSE(mouse->Update(2.0f)); // connected, but the unacquired read fails
  pad::FailDeviceStep(pad::kGuidSysMouse, pad::DeviceStep::Acquire, false);
  pad::FailDeviceStep(pad::kGuidSysMouse, pad::DeviceStep::Capabilities, false);
  EXPECT_TRUE(mouse->Update(2.0f));
  EXPECT_TRUE(mouse->HasDevice());
}

} // namespace

} // namespace keyboard_mouse_device_test
