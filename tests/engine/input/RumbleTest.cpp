// Tests of the pad's rumble interface under both threading policies: how it
// is reached, the slot motors, constant-force effects over the actuators
// with each gain and motor-select type and their settings, the pad
// library's vibration call, and failing effect steps.
#include "tests/engine/input/DeviceFixture.h"

namespace rumble_test {

namespace {

namespace pad = platform::pad;
using Rumble = KSUI::KSUserInputDeviceRumbleInterface;
template <class Policy> using PD = KSUID::PadDevice<Policy>;

template <class Policy> class RumbleTest : public DeviceTest<Policy> {
protected:
  // A force-feedback controller (its X and Y axes are the actuators) as
  // pad 3, after the given rumble settings.
  PD<Policy>* ForceFeedbackPad(std::initializer_list<std::pair<const char16_t*, const char16_t*>> settings = {}) {
    for (auto [key, value] : settings)
      this->Set(key, value);
    pad::ControllerDesc desc;
    desc.forceFeedback = true;
    controller = pad::PlugController(desc);
    this->manager->LockAndClearDeviceList();
    this->manager->AddAttached(controller);
    this->manager->Unlock();
    return this->template Create<PD<Policy>>(KSUID::kDeviceFirstPad);
  }
  static Rumble* RumbleOf(KSUI::KSUserInputDevice<Policy>* device) {
    return static_cast<Rumble*>(
        static_cast<KSUID::KSUserInputDeviceImpl<Policy>*>(device)->QueryInterface(Rumble::GetStaticRuntimeClass()));
  }
  pad::EffectRecord Effect(uint32_t index) {
    pad::EffectRecord r;
    EXPECT_TRUE(pad::GetEffect(controller, index, &r));
    return r;
  }
  pad::Guid controller;
};
TYPED_TEST_SUITE(RumbleTest, DevicePolicies);

TYPED_TEST(RumbleTest, ReachedByItsRuntimeClassOnly) {
  PD<TypeParam>* p = this->ForceFeedbackPad();
  Rumble* rumble = this->RumbleOf(p);
  ASSERT_NE(rumble, nullptr);
  EXPECT_EQ(rumble, p->GetRumble());
  EXPECT_EQ(rumble->GetRuntimeClass(), Rumble::GetStaticRuntimeClass());
  EXPECT_EQ(p->QueryInterface(nullptr), nullptr);
  KSUID::KSUserInputDeviceOutputInterface base;
  EXPECT_EQ(p->QueryInterface(base.GetRuntimeClass()), nullptr);
  // Through the multi-device as the game asks for it.
  auto* multi = this->template Create<KSUID::VirtualMultiDevice<TypeParam>>(KSUID::kDeviceVirtualMulti);
  multi->AddDevice(p);
  EXPECT_EQ(multi->QueryInterface(Rumble::GetStaticRuntimeClass()), rumble);
}

TYPED_TEST(RumbleTest, SlotMotorsGetTheLevelsUnchangedAndARepeatMakesNoCall) {
  pad::SetPadSlotConnected(2, true);
  this->manager->Configure(this->window, true, false);
  auto* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  Rumble* rumble = this->RumbleOf(p);
  EXPECT_FALSE(rumble->SetVibration(1, 1)); // not connected: not attached
  ASSERT_TRUE(p->Update(2.0f));
  ASSERT_TRUE(p->IsXInputActive());
  ASSERT_TRUE(rumble->IsAttached());
  uint16_t left = 0, right = 0;
  EXPECT_TRUE(rumble->SetVibration(65535, 32767));
  ASSERT_TRUE(pad::GetPadSlotMotorSpeeds(2, &left, &right));
  EXPECT_EQ(left, 65535);
  EXPECT_EQ(right, 32767);
  pad::SetPadSlotVibration(2, 7, 7); // marks the slot
  EXPECT_TRUE(rumble->SetVibration(65535, 32767));
  pad::GetPadSlotMotorSpeeds(2, &left, &right);
  EXPECT_EQ(left, 7);
  EXPECT_TRUE(rumble->StopVibration());
  pad::GetPadSlotMotorSpeeds(2, &left, &right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
  // A lost pad detaches the interface.
  pad::SetPadSlotConnected(2, false);
  EXPECT_FALSE(p->Update(0.0f));
  EXPECT_FALSE(rumble->IsAttached());
  EXPECT_FALSE(rumble->SetVibration(5, 5));
}

TYPED_TEST(RumbleTest, OneEffectOverAllActuatorsByDefault) {
  PD<TypeParam>* p = this->ForceFeedbackPad();
  ASSERT_TRUE(p->IsDirectInputActive());
  Rumble* rumble = this->RumbleOf(p);
  ASSERT_TRUE(rumble->IsAttached());
  ASSERT_EQ(pad::EffectCount(this->controller), 1u);
  const pad::EffectRecord e = this->Effect(0);
  EXPECT_EQ(e.desc.size, 80u);
  EXPECT_EQ(e.desc.flags, pad::kEffectObjectIds | pad::kEffectCartesian);
  EXPECT_EQ(e.desc.duration, pad::kInfinite);
  EXPECT_EQ(e.desc.gain, 0u);
  EXPECT_EQ(e.desc.magnitude, 10000);
  EXPECT_EQ(e.desc.triggerButton, 0xFFFFFFFFu);
  ASSERT_EQ(e.desc.axisCount, 2u);
  EXPECT_TRUE(e.axes[0] & pad::kObjActuator);
  EXPECT_TRUE(e.axes[1] & pad::kObjActuator);
  EXPECT_NE(e.axes[0], e.axes[1]);
  EXPECT_FALSE(e.playing);
}

TYPED_TEST(RumbleTest, GainTypes) {
  struct Row {
    const char16_t* gainType;
    uint16_t first, second;
    uint32_t gain;
  };
  const Row rows[] = {{u"0", 65535, 0, 4999},
                      {u"0", 100, 300, 30},
                      {u"1", 65535, 0, 10000},
                      {u"1", 100, 300, 45},
                      {u"0", 65535, 65535, 10000}};
  for (const Row& r : rows) {
    PD<TypeParam>* p = this->ForceFeedbackPad({{u"Ext.UserInput.DirectInputRumble.GainType", r.gainType}});
    Rumble* rumble = this->RumbleOf(p);
    EXPECT_TRUE(rumble->SetVibration(r.first, r.second));
    const pad::EffectRecord e = this->Effect(pad::EffectCount(this->controller) - 1);
    EXPECT_EQ(e.desc.gain, r.gain) << r.first << " " << r.second;
    EXPECT_TRUE(e.playing);
    this->Destroy(p);
    pad::UnplugController(this->controller);
  }
}

TYPED_TEST(RumbleTest, StartFromIdleStopAtZeroAndStartAgain) {
  for (const char16_t* gainType : {u"0", u"1"}) {
    PD<TypeParam>* p = this->ForceFeedbackPad({{u"Ext.UserInput.DirectInputRumble.GainType", gainType}});
    Rumble* rumble = this->RumbleOf(p);
    const uint32_t index = pad::EffectCount(this->controller) - 1;
    EXPECT_TRUE(rumble->SetVibration(1000, 2000));
    EXPECT_EQ(this->Effect(index).starts, 1u);
    EXPECT_TRUE(rumble->SetVibration(3000, 2000)); // playing: only the gain changes
    EXPECT_EQ(this->Effect(index).starts, 1u);
    EXPECT_TRUE(rumble->SetVibration(0, 0));
    EXPECT_FALSE(this->Effect(index).playing);
    EXPECT_EQ(this->Effect(index).stops, 1u);
    EXPECT_TRUE(rumble->SetVibration(0, 0)); // a repeat: no stop
    EXPECT_EQ(this->Effect(index).stops, 1u);
    EXPECT_TRUE(rumble->SetVibration(500, 0));
    EXPECT_TRUE(this->Effect(index).playing);
    EXPECT_EQ(this->Effect(index).starts, 2u);
    this->Destroy(p);
    pad::UnplugController(this->controller);
  }
}

TYPED_TEST(RumbleTest, GainTypeOtherStopsEveryPairAndRestartsAfterZero) {
  PD<TypeParam>* p = this->ForceFeedbackPad({{u"Ext.UserInput.DirectInputRumble.GainType", u"2"}});
  Rumble* rumble = this->RumbleOf(p);
  EXPECT_TRUE(rumble->SetVibration(100, 100));
  pad::EffectRecord e = this->Effect(0);
  EXPECT_EQ(e.stops, 1u);
  EXPECT_EQ(e.starts, 1u); // from idle
  EXPECT_EQ(e.desc.gain, 0u);
  EXPECT_TRUE(rumble->SetVibration(200, 100));
  e = this->Effect(0);
  EXPECT_EQ(e.stops, 2u);
  EXPECT_EQ(e.starts, 1u);
  EXPECT_FALSE(e.playing);
  EXPECT_TRUE(rumble->SetVibration(0, 0));
  EXPECT_TRUE(rumble->SetVibration(300, 0));
  e = this->Effect(0);
  EXPECT_EQ(e.starts, 2u);
  EXPECT_TRUE(e.playing);
}

TYPED_TEST(RumbleTest, MotorSelectOneSwitchesToTheDominantMotor) {
  PD<TypeParam>* p = this->ForceFeedbackPad({{u"Ext.UserInput.DirectInputRumble.MotorSelectType", u"1"},
                                             {u"Ext.UserInput.DirectInputRumble.MotorRightNegativeDir", u"true"}});
  Rumble* rumble = this->RumbleOf(p);
  ASSERT_TRUE(rumble->IsAttached());
  ASSERT_EQ(pad::EffectCount(this->controller), 2u);
  pad::EffectRecord first = this->Effect(0), second = this->Effect(1);
  ASSERT_EQ(first.desc.axisCount, 1u);
  ASSERT_EQ(second.desc.axisCount, 1u);
  EXPECT_NE(first.axes[0], second.axes[0]);
  EXPECT_EQ(first.directions[0], -1);
  EXPECT_EQ(second.directions[0], 1);
  EXPECT_TRUE(rumble->SetVibration(300, 100));
  first = this->Effect(0);
  EXPECT_TRUE(first.playing);
  EXPECT_EQ(first.desc.gain, 200u * 10000 / 65535);
  EXPECT_TRUE(rumble->SetVibration(100, 200));
  first = this->Effect(0);
  second = this->Effect(1);
  EXPECT_FALSE(first.playing);
  EXPECT_EQ(first.stops, 1u);
  EXPECT_TRUE(second.playing);
  EXPECT_EQ(second.starts, 1u);
  EXPECT_EQ(second.desc.gain, 150u * 10000 / 65535);
  // Zero stops the motor that dominated last.
  EXPECT_TRUE(rumble->SetVibration(0, 0));
  EXPECT_FALSE(this->Effect(1).playing);
  EXPECT_EQ(this->Effect(0).stops, 1u);
}

TYPED_TEST(RumbleTest, OtherMotorSelectUsesTheLeftMotorsAxis) {
  struct Row {
    const char16_t* motorLeft;
    uint32_t actuator; // index among the actuators
  };
  for (const Row& r : {Row{u"1", 1}, Row{u"5", 0}, Row{u"-1", 0}}) {
    PD<TypeParam>* p = this->ForceFeedbackPad({{u"Ext.UserInput.DirectInputRumble.MotorSelectType", u"7"},
                                               {u"Ext.UserInput.DirectInputRumble.MotorLeft", r.motorLeft},
                                               {u"Ext.UserInput.DirectInputRumble.MotorLeftNegativeDir", u"true"}});
    ASSERT_EQ(pad::EffectCount(this->controller), 1u);
    const pad::EffectRecord e = this->Effect(0);
    ASSERT_EQ(e.desc.axisCount, 1u);
    // The actuators are the X and Y axes, instances 0 and 1.
    EXPECT_EQ(pad::ObjInstance(e.axes[0]), r.actuator) << r.actuator;
    EXPECT_EQ(e.directions[0], 1);
    this->Destroy(p);
    pad::UnplugController(this->controller);
  }
}

TYPED_TEST(RumbleTest, SettingsAreReadWhenEffectsAreMade) {
  PD<TypeParam>* p = this->ForceFeedbackPad();
  Rumble* rumble = this->RumbleOf(p);
  this->Set(u"Ext.UserInput.DirectInputRumble.GainType", u"1");
  EXPECT_TRUE(rumble->SetVibration(65535, 0));
  EXPECT_EQ(this->Effect(0).desc.gain, 4999u); // still the mean
  // A new connection makes new effects with the settings of then.
  pad::UnplugController(this->controller);
  EXPECT_FALSE(p->Update(0.0f));
  EXPECT_EQ(pad::LiveEffectCount(), 0u);
  pad::ReplugController(this->controller);
  this->manager->LockAndClearDeviceList();
  this->manager->AddAttached(this->controller);
  this->manager->GetDeviceGuid(KSUID::kDeviceFirstPad);
  this->manager->Unlock();
  EXPECT_TRUE(p->Update(2.0f));
  ASSERT_TRUE(rumble->IsAttached());
  EXPECT_TRUE(rumble->SetVibration(65535, 0));
  EXPECT_EQ(this->Effect(pad::EffectCount(this->controller) - 1).desc.gain, 10000u);
}

TYPED_TEST(RumbleTest, FailingEffectStepsAnswerFalseAndStoreTheLevels) {
  PD<TypeParam>* p = this->ForceFeedbackPad();
  Rumble* rumble = this->RumbleOf(p);
  struct Row {
    pad::DeviceStep step;
    uint16_t first, second;
  };
  // Each row starts from idle: the pair before it is (0, 0).
  const Row rows[] = {{pad::DeviceStep::SetParameters, 10, 10}, {pad::DeviceStep::Start, 20, 20}};
  for (const Row& r : rows) {
    pad::FailDeviceStep(this->controller, r.step, true);
    EXPECT_FALSE(rumble->SetVibration(r.first, r.second)) << static_cast<int>(r.step);
    EXPECT_TRUE(rumble->SetVibration(r.first, r.second)) << static_cast<int>(r.step); // stored: no call
    pad::FailDeviceStep(this->controller, r.step, false);
    EXPECT_TRUE(rumble->SetVibration(0, 0));
  }
  EXPECT_TRUE(rumble->SetVibration(30, 30));
  pad::FailDeviceStep(this->controller, pad::DeviceStep::Stop, true);
  EXPECT_FALSE(rumble->SetVibration(0, 0));
  pad::FailDeviceStep(this->controller, pad::DeviceStep::Stop, false);
}

TYPED_TEST(RumbleTest, NoEffectsMeansNoRumbleButTheInputStillWorks) {
  pad::ControllerDesc desc;
  desc.forceFeedback = true;
  const pad::Guid id = pad::PlugController(desc);
  this->manager->AddAttached(id);
  pad::FailDeviceStep(id, pad::DeviceStep::CreateEffect, true);
  auto* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  ASSERT_TRUE(p->IsDirectInputActive());
  Rumble* rumble = this->RumbleOf(p);
  EXPECT_FALSE(rumble->IsAttached());
  EXPECT_FALSE(rumble->SetVibration(100, 100));
  EXPECT_TRUE(p->Update(0.0f));
  // Two motors where the second effect cannot be made: neither is kept.
  pad::FailDeviceStep(id, pad::DeviceStep::CreateEffect, false);
  this->Destroy(p);
  pad::UnplugController(id);
  pad::ControllerDesc plain;
  const pad::Guid noActuators = pad::PlugController(plain);
  this->manager->LockAndClearDeviceList();
  this->manager->AddAttached(noActuators);
  this->manager->Unlock();
  p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  ASSERT_TRUE(p->IsDirectInputActive());
  EXPECT_FALSE(this->RumbleOf(p)->IsAttached());
  EXPECT_EQ(pad::EffectCount(noActuators), 0u);
}

TYPED_TEST(RumbleTest, PadLibraryVibration) {
  fakelib::Connect(0);
  this->UseLibrary();
  auto* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  Rumble* rumble = this->RumbleOf(p);
  EXPECT_FALSE(rumble->SetPadLibraryVibration(1, 2)); // not attached
  ASSERT_TRUE(p->Update(2.0f));
  ASSERT_TRUE(p->IsPadLibraryActive());
  EXPECT_TRUE(rumble->SetPadLibraryVibration(3, 200));
  EXPECT_EQ(fakelib::g.motors[0], 200); // large first
  EXPECT_EQ(fakelib::g.motors[1], 3);
  fakelib::g.vibrationResult = 1;
  EXPECT_FALSE(rumble->StopPadLibraryVibration());
  EXPECT_EQ(fakelib::g.motors[0], 0);
  // SetVibration does not drive a library pad.
  const int calls = fakelib::g.vibrationCalls;
  EXPECT_TRUE(rumble->SetVibration(1000, 1000));
  EXPECT_EQ(fakelib::g.vibrationCalls, calls);
}

TYPED_TEST(RumbleTest, EffectsGoWithTheirPad) {
  PD<TypeParam>* p = this->ForceFeedbackPad({{u"Ext.UserInput.DirectInputRumble.MotorSelectType", u"1"}});
  EXPECT_EQ(pad::LiveEffectCount(), 2u);
  EXPECT_TRUE(this->RumbleOf(p)->SetVibration(100, 100));
  this->Destroy(p);
  EXPECT_EQ(pad::LiveEffectCount(), 0u);
}

} // namespace

} // namespace rumble_test
