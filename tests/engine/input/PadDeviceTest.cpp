// Tests of the engine's pad over the pad stand-in, under both threading
// policies: the three back ends' connections, losses and reconnections,
// value normalisation tables, raw keys per back end, the pad library's
// queries, window messages (also from another thread), the release of every
// dropped device object, and each stand-in step failing in turn.
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "tests/engine/input/DeviceFixture.h"
#include "tests/engine/input/InputFakes.h"

namespace pad_device_test {

namespace {

namespace pad = platform::pad;
template <class Policy> using PD = KSUID::PadDevice<Policy>;

template <class Policy> class PadTest : public DeviceTest<Policy> {
protected:
  // A controller the manager lists, and pad 3 made for it.
  PD<Policy>* DirectInputPad(const pad::ControllerDesc& desc = pad::ControllerDesc()) {
    controller = pad::PlugController(desc);
    this->manager->AddAttached(controller);
    return this->template Create<PD<Policy>>(KSUID::kDeviceFirstPad);
  }
  // Pad 3 without identity, connected through the first reconnection.
  PD<Policy>* PadByConnection() {
    PD<Policy>* p = this->template Create<PD<Policy>>(KSUID::kDeviceFirstPad);
    if (p) p->Update(2.0f);
    return p;
  }
  // The identity the manager holds for pad 3 once its list is emptied.
  pad::Guid Claim() {
    this->manager->Lock();
    this->manager->ClearDeviceList();
    const pad::Guid g = this->manager->GetDeviceGuid(KSUID::kDeviceFirstPad);
    // Asking made a claim only if one existed; nothing to undo.
    this->manager->Unlock();
    return g;
  }
  pad::Guid controller;
};
TYPED_TEST_SUITE(PadTest, DevicePolicies);

constexpr float kTolerance = 2e-7f;

// --- DirectInput ---

TYPED_TEST(PadTest, DirectInputAxesHatAndButtons) {
  PD<TypeParam>* p = this->DirectInputPad();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->IsDirectInputActive());
  EXPECT_EQ(p->GetStatus(), 0);
  EXPECT_EQ(p->GetIdentity(), this->controller);
  EXPECT_EQ(p->GetAnalogAvailable(), 0xFFu);
  struct AxisRow {
    int32_t raw;
    float x, y;
  };
  const AxisRow rows[] = {{0x7FFF, -0.0000153f, 0.0000153f}, {0, -1.0f, 1.0f}, {0xFFFF, 1.0f, -1.0f}};
  for (const AxisRow& r : rows) {
    for (uint32_t axis = 0; axis < 6; ++axis)
      pad::SetControllerAxis(this->controller, axis, r.raw);
    ASSERT_TRUE(p->Update(0.0f));
    for (int32_t key : {3, 5, 6, 8})
      EXPECT_NEAR(p->GetRawAnalog(key), r.x, kTolerance) << r.raw << " key " << key;
    for (int32_t key : {4, 7})
      EXPECT_NEAR(p->GetRawAnalog(key), r.y, kTolerance) << r.raw << " key " << key;
  }
  struct HatRow {
    uint32_t pov;
    float x, y;
  };
  const HatRow hats[] = {{0, 0, 1}, {9000, 1, 0}, {18000, 0, -1}, {27000, -1, 0}, {0xFFFFFFFFu, 0, 0}};
  for (const HatRow& h : hats) {
    pad::SetControllerPov(this->controller, h.pov);
    ASSERT_TRUE(p->Update(0.0f));
    EXPECT_NEAR(p->GetRawAnalog(9), h.x, 1e-6f) << h.pov;
    EXPECT_NEAR(p->GetRawAnalog(10), h.y, 1e-6f) << h.pov;
  }
  pad::SetControllerButton(this->controller, 0, true);
  pad::SetControllerButton(this->controller, 11, true);
  ASSERT_TRUE(p->Update(0.0f));
  for (int32_t key = 0; key < 256; ++key)
    EXPECT_EQ(p->IsRawDigitalDown(key), key == 8 || key == 19) << key;
  // Playback writes only the active back end's range.
  p->SetRawDigital(45, true);
  p->SetRawDigital(60, true);
  EXPECT_FALSE(p->IsRawDigitalDown(45));
  EXPECT_FALSE(p->IsRawDigitalDown(60));
  p->SetRawDigital(39, true);
  EXPECT_TRUE(p->IsRawDigitalDown(39));
  p->SetRawDigital(8, false);
  EXPECT_FALSE(p->IsRawDigitalDown(8));
  // Keys outside the pad's analog range.
  for (int32_t key : {2, 31}) {
    EXPECT_TRUE(p->IsAnalogKeyAvailable(key));
    EXPECT_EQ(p->GetRawAnalog(key), 0.0f);
  }
  EXPECT_FALSE(p->IsAnalogKeyAvailable(11)); // trigger: not this back end's
}

TYPED_TEST(PadTest, DirectInputObjectsFoundDecideAvailability) {
  pad::ControllerDesc desc;
  desc.axisMask = 0x05; // X and Z
  desc.hat = false;
  PD<TypeParam>* p = this->DirectInputPad(desc);
  ASSERT_TRUE(p->IsDirectInputActive());
  EXPECT_EQ(p->GetAnalogAvailable(), 0x5u);
  // An analog value the back end does not deliver keeps what was written.
  p->SetRawAnalog(4, 0.25f);
  ASSERT_TRUE(p->Update(0.0f));
  EXPECT_EQ(p->GetRawAnalog(4), 0.25f);
}

TYPED_TEST(PadTest, UnreadableRangesFallBackToTheFullWord) {
  pad::ControllerDesc desc;
  const pad::Guid id = pad::PlugController(desc);
  this->manager->AddAttached(id);
  pad::FailDeviceStep(id, pad::DeviceStep::Property, true);
  PD<TypeParam>* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  pad::FailDeviceStep(id, pad::DeviceStep::Property, false);
  ASSERT_TRUE(p->IsDirectInputActive());
  pad::SetControllerAxis(id, 0, 0x7FFF);
  pad::SetControllerAxis(id, 1, 0x7FFF);
  ASSERT_TRUE(p->Update(0.0f));
  EXPECT_NEAR(p->GetRawAnalog(3), -0.0000153f, kTolerance);
  EXPECT_NEAR(p->GetRawAnalog(4), 0.0000153f, kTolerance);
}

// Forwards to a stand-in object but reports every axis range as one point.
class FlatRangeDevice final : public pad::InputDevice {
public:
  explicit FlatRangeDevice(pad::InputDevice* inner) : inner_(inner) {}
  pad::Result GetCapabilities(pad::DeviceCaps* c) override { return inner_->GetCapabilities(c); }
  pad::Result GetDeviceInfo(pad::DeviceInstance* i) override { return inner_->GetDeviceInfo(i); }
  pad::Result SetDataFormat(pad::DataFormat f) override { return inner_->SetDataFormat(f); }
  pad::Result SetCooperativeLevel(platform::os::WindowHandle w, uint32_t f) override {
    return inner_->SetCooperativeLevel(w, f);
  }
  pad::Result Acquire() override { return inner_->Acquire(); }
  pad::Result Unacquire() override { return inner_->Unacquire(); }
  pad::Result Poll() override { return inner_->Poll(); }
  pad::Result GetDeviceState(uint32_t size, void* state) override { return inner_->GetDeviceState(size, state); }
  pad::Result SetAxisRange(uint32_t t, int32_t a, int32_t b) override { return inner_->SetAxisRange(t, a, b); }
  pad::Result GetAxisRange(uint32_t, int32_t* minimum, int32_t* maximum) override {
    *minimum = *maximum = 40000;
    return pad::kOk;
  }
  pad::Result SetAxisDeadZone(uint32_t t, uint32_t d, uint32_t s) override { return inner_->SetAxisDeadZone(t, d, s); }
  pad::Result SetRelativeAxisMode(bool r) override { return inner_->SetRelativeAxisMode(r); }
  pad::Result EnumObjects(pad::ObjectCallback c, void* x, uint32_t m) override { return inner_->EnumObjects(c, x, m); }
  pad::Result CreateEffect(const pad::Guid& e, const pad::EffectDesc& d, pad::InputEffect** o) override {
    return inner_->CreateEffect(e, d, o);
  }
  uint32_t AddRef() override { return inner_->AddRef(); }
  uint32_t Release() override {
    const uint32_t left = inner_->Release();
    if (left == 0) delete this;
    return left;
  }

private:
  pad::InputDevice* inner_;
};

TYPED_TEST(PadTest, AnAxisRangeWithoutWidthReadsZero) {
  const pad::Guid id = pad::PlugController(pad::ControllerDesc());
  pad::InputDevice* inner = this->manager->CreateDirectInputDevice(id);
  ASSERT_NE(inner, nullptr);
  PD<TypeParam> p(KSUID::kDeviceFirstPad, id, new FlatRangeDevice(inner), this->window, this->manager->GetAllocator(),
                  this->manager.get());
  ASSERT_TRUE(p.IsDirectInputActive());
  for (int32_t raw : {0, 40000, 65535}) {
    pad::SetControllerAxis(id, 0, raw);
    ASSERT_TRUE(p.Update(0.0f));
    EXPECT_EQ(p.GetRawAnalog(3), 0.0f) << raw;
    EXPECT_TRUE(std::isfinite(p.GetRawAnalog(4)));
  }
}

TYPED_TEST(PadTest, EachFailingSetUpStepKeepsTheClaimUntilADeviceChangeRetries) {
  // Steps whose failure fails the set-up; capabilities, properties and
  // acquire do not decide it.
  for (pad::DeviceStep step :
       {pad::DeviceStep::DataFormat, pad::DeviceStep::CooperativeLevel, pad::DeviceStep::EnumObjects}) {
    const pad::Guid id = pad::PlugController(pad::ControllerDesc());
    this->manager->AddAttached(id);
    pad::FailDeviceStep(id, step, true);
    PD<TypeParam>* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsConnected()) << static_cast<int>(step);
    EXPECT_EQ(p->GetIdentity(), id);
    EXPECT_EQ(this->Claim(), id);
    // With neither slot pads nor the library on, the next reconnection tries
    // the claimed controller again and fails the same way; that attempt
    // releases the claim, and a device change cannot bring it back.
    EXPECT_FALSE(p->Update(2.0f));
    EXPECT_TRUE(this->Claim().IsZero());
    pad::FailDeviceStep(id, step, false);
    EXPECT_EQ(p->OnWindowMessage(this->window, KSUID::kWmDeviceChange, 0, 0), 1);
    EXPECT_FALSE(p->Update(2.0f));
    this->Destroy(p);
    pad::UnplugController(id);
  }
}

TYPED_TEST(PadTest, ClaimedPadWaitsForADeviceChangeWhileXInputIsOn) {
  const pad::Guid id = pad::PlugController(pad::ControllerDesc());
  this->manager->Configure(this->window, true, false);
  this->manager->AddAttached(id);
  pad::FailDeviceStep(id, pad::DeviceStep::DataFormat, true);
  PD<TypeParam>* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  pad::FailDeviceStep(id, pad::DeviceStep::DataFormat, false);
  ASSERT_FALSE(p->IsConnected());
  // No slot pad, pad foreground off: the device object is not tried.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(p->Update(2.0f));
  EXPECT_EQ(p->GetIdentity(), id);
  EXPECT_EQ(this->Claim(), id);
  EXPECT_EQ(p->OnWindowMessage(this->window, KSUID::kWmDeviceChange, 0, 0), 1);
  EXPECT_TRUE(p->Update(2.0f));
  EXPECT_TRUE(p->IsDirectInputActive());
  // Connected: a device change asks for nothing.
  EXPECT_EQ(p->OnWindowMessage(this->window, KSUID::kWmDeviceChange, 0, 0), 0);
}

TYPED_TEST(PadTest, PadForegroundLetsAnUnmatchedPadTryTheDeviceObject) {
  const pad::Guid id = pad::PlugController(pad::ControllerDesc());
  this->Set(u"Ext.UserInput.CooperativeLevel.SetForeGround.Pad", u"true");
  this->manager->Configure(this->window, true, false);
  this->manager->AddAttached(id);
  pad::FailDeviceStep(id, pad::DeviceStep::DataFormat, true);
  PD<TypeParam>* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  pad::FailDeviceStep(id, pad::DeviceStep::DataFormat, false);
  ASSERT_FALSE(p->IsConnected());
  EXPECT_TRUE(p->Update(2.0f));
  EXPECT_TRUE(p->IsDirectInputActive());
}

TYPED_TEST(PadTest, ALostDeviceReleasesItsClaimAndDoesNotComeBack) {
  PD<TypeParam>* p = this->DirectInputPad();
  ASSERT_TRUE(p->IsDirectInputActive());
  const uint32_t live = pad::LiveDeviceObjectCount();
  pad::SetControllerAxis(this->controller, 0, 0);
  ASSERT_TRUE(p->Update(0.0f));
  pad::UnplugController(this->controller);
  EXPECT_FALSE(p->Update(0.0f));
  EXPECT_FALSE(p->IsConnected());
  EXPECT_TRUE(p->GetIdentity().IsZero());
  EXPECT_EQ(p->GetRawAnalog(3), 0.0f);
  EXPECT_TRUE(this->Claim().IsZero());
  EXPECT_EQ(pad::LiveDeviceObjectCount(), live - 1);
  pad::ReplugController(this->controller);
  EXPECT_EQ(p->OnWindowMessage(this->window, KSUID::kWmDeviceChange, 0, 0), 1);
  EXPECT_FALSE(p->Update(2.0f));
  EXPECT_FALSE(p->IsConnected());
}

TYPED_TEST(PadTest, PlugCyclesKeepTheLiveObjectCountBounded) {
  const uint32_t baseline = pad::LiveDeviceObjectCount();
  pad::ControllerDesc desc;
  desc.forceFeedback = true;
  const pad::Guid id = pad::PlugController(desc);
  for (int i = 0; i < 100; ++i) {
    this->manager->AddAttached(id);
    PD<TypeParam>* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
    ASSERT_TRUE(p->IsDirectInputActive()) << i;
    pad::UnplugController(id);
    EXPECT_FALSE(p->Update(0.0f));
    EXPECT_EQ(pad::LiveDeviceObjectCount(), baseline) << i;
    EXPECT_EQ(pad::LiveEffectCount(), 0u) << i;
    // Reconnection attempts of a pad with nothing claimed make no object.
    EXPECT_EQ(p->OnWindowMessage(this->window, KSUID::kWmDeviceChange, 0, 0), 1);
    EXPECT_FALSE(p->Update(2.0f));
    EXPECT_EQ(pad::LiveDeviceObjectCount(), baseline) << i;
    this->Destroy(p);
    pad::ReplugController(id);
  }
  // A pad whose set-ups keep failing gives every attempt's object back.
  this->manager->AddAttached(id);
  pad::FailDeviceStep(id, pad::DeviceStep::EnumObjects, true);
  PD<TypeParam>* p = this->template Create<PD<TypeParam>>(KSUID::kDeviceFirstPad);
  EXPECT_EQ(pad::LiveDeviceObjectCount(), baseline);
  EXPECT_FALSE(p->Update(2.0f));
  EXPECT_EQ(pad::LiveDeviceObjectCount(), baseline);
}

TYPED_TEST(PadTest, ReadFailuresDisconnectAndPollFailuresDoNot) {
  pad::ControllerDesc desc;
  desc.polled = true;
  PD<TypeParam>* p = this->DirectInputPad(desc);
  ASSERT_TRUE(p->IsDirectInputActive());
  pad::FailDeviceStep(this->controller, pad::DeviceStep::Poll, true);
  EXPECT_TRUE(p->Update(0.0f));
  pad::FailDeviceStep(this->controller, pad::DeviceStep::Poll, false);
  // A read without data keeps the pad and its values.
  pad::SetControllerAxis(this->controller, 0, 0);
  ASSERT_TRUE(p->Update(0.0f));
  pad::InjectDeviceResult(this->controller, pad::kFalse);
  pad::SetControllerAxis(this->controller, 0, 65535);
  EXPECT_TRUE(p->Update(0.0f));
  EXPECT_NEAR(p->GetRawAnalog(3), -1.0f, kTolerance);
  pad::InjectDeviceResult(this->controller, pad::kOk);
  pad::FailDeviceStep(this->controller, pad::DeviceStep::State, true);
  EXPECT_FALSE(p->Update(0.0f));
  EXPECT_FALSE(p->IsConnected());
}

// --- XInput ---

TYPED_TEST(PadTest, XInputValuesButtonsAndLoss) {
  pad::SetPadSlotConnected(1, true);
  this->manager->Configure(this->window, true, false);
  PD<TypeParam>* p = this->PadByConnection();
  ASSERT_TRUE(p->IsXInputActive());
  EXPECT_EQ(p->GetXInputIndex(), 1);
  EXPECT_EQ(p->GetIdentity(), KSUID::kXInputTags[1]);
  EXPECT_EQ(p->GetAnalogAvailable(), 0x31Bu);
  pad::PadSlotState s;
  s.thumbLX = -32768;
  s.thumbLY = 32767;
  s.thumbRX = 0;
  s.thumbRY = -32768;
  s.leftTrigger = 255;
  s.rightTrigger = 0;
  s.buttons = pad::kPadA | pad::kPadUp | pad::kPadY;
  pad::SetPadSlotState(1, s);
  ASSERT_TRUE(p->Update(0.0f));
  EXPECT_NEAR(p->GetRawAnalog(3), -1.0000153f, kTolerance);
  EXPECT_NEAR(p->GetRawAnalog(4), 0.9999847f, kTolerance);
  EXPECT_EQ(p->GetRawAnalog(6), 0.0f);
  EXPECT_NEAR(p->GetRawAnalog(7), -1.0000153f, kTolerance);
  EXPECT_EQ(p->GetRawAnalog(11), 1.0f);
  EXPECT_EQ(p->GetRawAnalog(12), 0.0f);
  for (int32_t key = 0; key < 256; ++key)
    EXPECT_EQ(p->IsRawDigitalDown(key), key == 40 || key == 50 || key == 53) << key;
  const uint16_t bits[14] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                             0x0080, 0x0100, 0x0200, 0x1000, 0x2000, 0x4000, 0x8000};
  for (int32_t i = 0; i < 14; ++i)
    EXPECT_EQ(PD<TypeParam>::XInputBitOfKey(40 + i), bits[i]);
  EXPECT_EQ(PD<TypeParam>::XInputBitOfKey(54), 0u);
  p->SetRawDigital(8, true);
  EXPECT_FALSE(p->IsRawDigitalDown(8));
  p->SetRawDigital(41, true);
  EXPECT_TRUE(p->IsRawDigitalDown(41));
  pad::SetPadSlotConnected(1, false);
  EXPECT_FALSE(p->Update(0.0f));
  EXPECT_FALSE(p->IsConnected());
  EXPECT_EQ(p->GetRawAnalog(3), 0.0f);
  EXPECT_FALSE(p->IsRawDigitalDown(40));
  EXPECT_TRUE(this->Claim().IsZero());
  pad::SetPadSlotConnected(1, true);
  EXPECT_TRUE(p->Update(2.0f));
  EXPECT_TRUE(p->IsXInputActive());
}

TYPED_TEST(PadTest, ButtonsOfAnotherBackEndReadUp) {
  pad::SetPadSlotConnected(0, true);
  this->manager->Configure(this->window, true, false);
  PD<TypeParam>* p = this->PadByConnection();
  ASSERT_TRUE(p->IsXInputActive());
  pad::PadSlotState s;
  s.buttons = pad::kPadStart | pad::kPadBack; // keys 44 and 45
  pad::SetPadSlotState(0, s);
  ASSERT_TRUE(p->Update(0.0f));
  ASSERT_TRUE(p->IsRawDigitalDown(45));
  pad::SetPadSlotConnected(0, false);
  EXPECT_FALSE(p->Update(0.0f));
  // The same pad through a device object: the slot's buttons do not count.
  this->manager->Configure(this->window, false, false);
  const pad::Guid id = pad::PlugController(pad::ControllerDesc());
  this->manager->LockAndClearDeviceList();
  this->manager->AddAttached(id);
  this->manager->GetDeviceGuid(KSUID::kDeviceFirstPad);
  this->manager->Unlock();
  EXPECT_TRUE(p->Update(2.0f));
  ASSERT_TRUE(p->IsDirectInputActive());
  EXPECT_FALSE(p->IsRawDigitalDown(45));
  EXPECT_FALSE(p->IsRawDigitalDown(44));
}

// --- pad library ---

template <class Policy> class PadLibraryTest : public PadTest<Policy> {
protected:
  PD<Policy>* LibraryPad(uint8_t leftDeadZone = 0, uint8_t rightDeadZone = 0) {
    fakelib::Connect(0, leftDeadZone, rightDeadZone);
    this->UseLibrary();
    return this->PadByConnection();
  }
  static uint8_t* State() { return fakelib::g.state[0]; }
};
TYPED_TEST_SUITE(PadLibraryTest, DevicePolicies);

TYPED_TEST(PadLibraryTest, ConnectsSendsItsFlagsAndReportsAvailability) {
  PD<TypeParam>* p = this->LibraryPad();
  ASSERT_TRUE(p->IsPadLibraryActive());
  EXPECT_EQ(p->GetPadLibraryHandle(), 100);
  EXPECT_EQ(p->GetAnalogAvailable(), 0xFFFFC1Bu);
  EXPECT_EQ(p->GetMaxTouchPoints(), 2);
  EXPECT_EQ(fakelib::g.deadbandCalls, 1);
  EXPECT_EQ(fakelib::g.tiltCalls, 1);
  EXPECT_TRUE(p->SetAngularVelocityDeadband(true));
  EXPECT_TRUE(fakelib::g.deadband);
  fakelib::g.flagResult = -5;
  EXPECT_FALSE(p->SetTiltCorrection(true));
  EXPECT_FALSE(fakelib::g.tilt);
  fakelib::g.flagResult = 0;
  EXPECT_TRUE(p->ResetOrientation());
  fakelib::g.resetResult = 1;
  EXPECT_FALSE(p->ResetOrientation());
  EXPECT_EQ(fakelib::g.resets, 2);
  // The flags last accepted are sent again on the next connection.
  fakelib::g.state[0][76] = 0;
  EXPECT_FALSE(p->Update(0.0f));
  EXPECT_FALSE(p->IsConnected());
  EXPECT_TRUE(p->ResetOrientation()); // no library: nothing to reset
  fakelib::g.state[0][76] = 1;
  fakelib::g.deadband = false;
  EXPECT_TRUE(p->Update(2.0f));
  EXPECT_TRUE(fakelib::g.deadband);
  EXPECT_FALSE(fakelib::g.tilt);
}

TYPED_TEST(PadLibraryTest, SticksWithAndWithoutTheDeadZone) {
  PD<TypeParam>* p = this->LibraryPad(0, 10);
  struct Row {
    uint8_t byte;
    bool deadZone;
    float left, leftY, right, rightY;
  };
  const float centre = 128.0f / 255.0f * 2.0f - 1.0f;
  const Row rows[] = {
      {128, true, 0.0f, 0.0f, 0.0f, 0.0f},
      {128, false, centre, -centre, centre, -centre},
      {0, true, -1.0f, 1.0f, -1.0f, 1.0f},
      {255, false, 1.0f, -1.0f, 1.0f, -1.0f},
      {138, true, 138.0f / 255 * 2 - 1, 1 - 138.0f / 255 * 2, 0.0f, 0.0f},
      {139, true, 139.0f / 255 * 2 - 1, 1 - 139.0f / 255 * 2, 139.0f / 255 * 2 - 1, 1 - 139.0f / 255 * 2}};
  for (const Row& r : rows) {
    p->SetStickDeadZoneEnabled(r.deadZone);
    for (int i = 4; i < 8; ++i)
      this->State()[i] = r.byte;
    ASSERT_TRUE(p->Update(0.0f));
    EXPECT_NEAR(p->GetRawAnalog(3), r.left, 1e-6f) << int{r.byte} << r.deadZone;
    EXPECT_NEAR(p->GetRawAnalog(4), r.leftY, 1e-6f) << int{r.byte} << r.deadZone;
    EXPECT_NEAR(p->GetRawAnalog(6), r.right, 1e-6f) << int{r.byte} << r.deadZone;
    EXPECT_NEAR(p->GetRawAnalog(7), r.rightY, 1e-6f) << int{r.byte} << r.deadZone;
  }
  this->State()[8] = 255;
  this->State()[9] = 51;
  ASSERT_TRUE(p->Update(0.0f));
  EXPECT_EQ(p->GetRawAnalog(13), 1.0f);
  EXPECT_NEAR(p->GetRawAnalog(14), 0.2f, 1e-6f);
  float zones[2] = {7.0f, 7.0f};
  EXPECT_FALSE(p->GetStickDeadZones(zones)); // the left zone is 0
  EXPECT_EQ(zones[0], 7.0f);
}

TYPED_TEST(PadLibraryTest, MotionClampsAndUnreadableValuesRest) {
  PD<TypeParam>* p = this->LibraryPad();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float in, acceleration, angular;
  };
  const Row rows[] = {{0.0f, -0.0f, -0.0f},
                      {1.5f, -0.5f, -1.5f / 6.5345125f},
                      {-6.0f, 1.0f, 6.0f / 6.5345125f},
                      {20.0f, -1.0f, -1.0f},
                      {inf, -1.0f, -1.0f},
                      {-inf, 1.0f, 1.0f},
                      {nan, 0.0f, 0.0f}};
  for (const Row& r : rows) {
    for (int i = 0; i < 3; ++i) {
      fakelib::Put<float>(this->State(), 28 + 4 * i, r.in);
      fakelib::Put<float>(this->State(), 40 + 4 * i, r.in);
    }
    fakelib::Put<float>(this->State(), 12, r.in);
    ASSERT_TRUE(p->Update(0.0f));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p->GetRawAnalog(15 + i), r.acceleration, 1e-6f) << r.in;
      EXPECT_NEAR(p->GetRawAnalog(18 + i), r.angular, 1e-6f) << r.in;
    }
    EXPECT_TRUE(std::isfinite(p->GetRawAnalog(21))) << r.in;
  }
  fakelib::Put<float>(this->State(), 12, 0.5f);
  ASSERT_TRUE(p->Update(0.0f));
  EXPECT_EQ(p->GetRawAnalog(21), 0.5f);
  EXPECT_EQ(p->GetRawAnalog(24), 1.0f); // orientation w
}

TYPED_TEST(PadLibraryTest, TouchPointsByCountAndResolution) {
  PD<TypeParam>* p = this->LibraryPad();
  uint8_t* s = this->State();
  auto point = [&](int i, uint16_t x, uint16_t y, uint8_t id) {
    fakelib::Put<uint16_t>(s, 60 + 8 * i, x);
    fakelib::Put<uint16_t>(s, 62 + 8 * i, y);
    s[64 + 8 * i] = id;
  };
  point(0, 960, 540, 127);
  point(1, 1920, 0, 5);
  struct Row {
    uint8_t count;
    float a[6];
    int32_t ids[2];
  };
  const Row rows[] = {{0, {-1, 0, 0, -1, 0, 0}, {-1, -1}},
                      {1, {1, 0.5f, 0.5f, -1, 0, 0}, {127, -1}},
                      {2, {1, 0.5f, 0.5f, 5.0f / 127, 1, 0}, {127, 5}},
                      {9, {1, 0.5f, 0.5f, 5.0f / 127, 1, 0}, {127, 5}}};
  for (const Row& r : rows) {
    s[52] = r.count;
    ASSERT_TRUE(p->Update(0.0f));
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(p->GetRawAnalog(25 + i), r.a[i], 1e-6f) << int{r.count} << " " << i;
    KSUI::KSUserInputTouchPoint points[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    p->GetTouchPoints(points, 3);
    EXPECT_EQ(points[0].id, r.ids[0]) << int{r.count};
    EXPECT_EQ(points[1].id, r.ids[1]) << int{r.count};
    EXPECT_EQ(points[0].x, p->GetRawAnalog(26));
    EXPECT_EQ(points[1].y, p->GetRawAnalog(30));
    EXPECT_EQ(points[2].id, 9); // past the two the pad has
  }
}

TYPED_TEST(PadLibraryTest, ZeroTouchResolutionReadsZero) {
  fakelib::Connect(0);
  fakelib::Put<uint16_t>(fakelib::g.info[0], 4, 0);
  fakelib::Put<uint16_t>(fakelib::g.info[0], 6, 0);
  this->UseLibrary();
  PD<TypeParam>* p = this->PadByConnection();
  ASSERT_TRUE(p->IsPadLibraryActive());
  this->State()[52] = 1;
  fakelib::Put<uint16_t>(this->State(), 60, 500);
  fakelib::Put<uint16_t>(this->State(), 62, 500);
  ASSERT_TRUE(p->Update(0.0f));
  EXPECT_EQ(p->GetRawAnalog(26), 0.0f);
  EXPECT_EQ(p->GetRawAnalog(27), 0.0f);
}

TYPED_TEST(PadLibraryTest, ButtonsDeadZonesAndReadFailures) {
  PD<TypeParam>* p = this->LibraryPad(20, 40);
  const uint32_t bits[16] = {0x10,   0x40,  0x80,  0x20,  0x8,   0x8000, 0x4000, 0x2000,
                             0x1000, 0x400, 0x800, 0x100, 0x200, 0x2,    0x4,    0x100000};
  for (int32_t i = 0; i < 16; ++i) {
    fakelib::Put<uint32_t>(this->State(), 0, bits[i]);
    ASSERT_TRUE(p->Update(0.0f));
    for (int32_t key = 0; key < 256; ++key)
      ASSERT_EQ(p->IsRawDigitalDown(key), key == 54 + i) << i << " key " << key;
  }
  p->SetRawDigital(40, true);
  EXPECT_FALSE(p->IsRawDigitalDown(40));
  float zones[2] = {};
  ASSERT_TRUE(p->GetStickDeadZones(zones));
  EXPECT_NEAR(zones[0], 40.0f / 255, 1e-6f);
  EXPECT_NEAR(zones[1], 80.0f / 255, 1e-6f);
  // A failed information call skips the frame; the pad stays.
  PD<TypeParam>* fresh = p;
  fakelib::g.state[0][76] = 0;
  EXPECT_FALSE(fresh->Update(0.0f));
  EXPECT_FALSE(fresh->IsConnected());
  fakelib::g.state[0][76] = 1;
  // The connection's scan asks all four slots; the pad's own call fails.
  fakelib::g.infoResult = -1;
  fakelib::g.infoCallsBeforeFailing = 4;
  EXPECT_FALSE(fresh->Update(2.0f));
  EXPECT_TRUE(fresh->IsPadLibraryActive());
  EXPECT_FALSE(fresh->Update(0.0f));
  EXPECT_TRUE(fresh->IsPadLibraryActive());
  fakelib::g.infoCallsBeforeFailing = -1;
  fakelib::g.infoResult = 0;
  EXPECT_TRUE(fresh->Update(0.0f));
  EXPECT_TRUE(fresh->IsPadLibraryActive());
  fakelib::g.readResult = 3;
  EXPECT_FALSE(fresh->Update(0.0f));
  EXPECT_FALSE(fresh->IsConnected());
  EXPECT_EQ(fresh->GetMaxTouchPoints(), 0);
  KSUI::KSUserInputTouchPoint point{5, 5, 5};
  fresh->GetTouchPoints(&point, 1);
  EXPECT_EQ(point.id, -1);
  EXPECT_EQ(point.x, 0.0f);
  EXPECT_FALSE(fresh->GetStickDeadZones(zones));
}

TYPED_TEST(PadLibraryTest, ArbitraryRecordsPublishOnlyFiniteValues) {
  PD<TypeParam>* p = this->LibraryPad(12, 200);
  p->SetStickDeadZoneEnabled(true);
  std::mt19937 random(40);
  for (int round = 0; round < 500; ++round) {
    for (int i = 0; i < 120; ++i)
      this->State()[i] = static_cast<uint8_t>(random());
    this->State()[76] = 1;
    ASSERT_TRUE(p->Update(0.0f)) << round;
    for (int32_t key = 3; key <= 30; ++key)
      ASSERT_TRUE(std::isfinite(p->GetRawAnalog(key))) << round << " key " << key;
    for (int32_t key : {3, 4, 6, 7, 13, 14, 15, 16, 17, 18, 19, 20})
      ASSERT_LE(std::fabs(p->GetRawAnalog(key)), 1.0f) << round << " key " << key;
  }
}

// --- window messages ---

TYPED_TEST(PadTest, ActivationReachesTheManagerAndPausesForegroundPads) {
  pad::SetPadSlotConnected(0, true);
  this->Set(u"Ext.UserInput.CooperativeLevel.SetForeGround.Pad", u"true");
  this->manager->Configure(this->window, true, false);
  PD<TypeParam>* p = this->PadByConnection();
  ASSERT_TRUE(p->IsXInputActive());
  struct Row {
    uint64_t wparam;
    bool active;
  };
  const Row rows[] = {{0, false}, {1, true}, {0x10000, false}, {2, true}};
  for (const Row& r : rows) {
    EXPECT_EQ(p->OnWindowMessage(this->window, KSUID::kWmActivate, r.wparam, 0), 0);
    EXPECT_EQ(this->manager->IsApplicationActive(), r.active) << r.wparam;
    EXPECT_EQ(p->Update(0.0f), r.active) << r.wparam;
    EXPECT_TRUE(p->IsXInputActive());
  }
  EXPECT_EQ(p->OnWindowMessage(this->window, 0x100, 0, 0), 0);
}

using PadThreads = DeviceTest<KSKR::KSMultiThreadingPolicy>;

TEST_F(PadThreads, WindowMessagesFromAnotherThreadWhileTheMainThreadUpdates) {
  using Policy = KSKR::KSMultiThreadingPolicy;
  {
    const pad::Guid id = pad::PlugController(pad::ControllerDesc());
    this->manager->AddAttached(id);
    auto* p = this->template Create<PD<Policy>>(KSUID::kDeviceFirstPad);
    ASSERT_TRUE(p->IsDirectInputActive());
    std::atomic<bool> done{false};
    std::thread sender([&] {
      uint64_t n = 0;
      while (!done.load()) {
        p->OnWindowMessage(this->window, KSUID::kWmDeviceChange, 0, 0);
        p->OnWindowMessage(this->window, KSUID::kWmActivate, (n++ & 1), 0);
      }
    });
    for (int i = 0; i < 2000; ++i) {
      if (i % 100 == 50) pad::UnplugController(id);
      if (i % 100 == 60) {
        pad::ReplugController(id);
        this->manager->LockAndClearDeviceList();
        this->manager->AddAttached(id);
        this->manager->GetDeviceGuid(KSUID::kDeviceFirstPad);
        this->manager->Unlock();
      }
      p->Update(0.3f);
    }
    done = true;
    sender.join();
  }
}

// --- the multi-device over real devices ---

TYPED_TEST(PadTest, MultiDeviceMergesThePadMouseAndKeyboardRanges) {
  PD<TypeParam>* p = this->DirectInputPad();
  auto* mouse = this->template Create<KSUID::MouseDevice<TypeParam>>(KSUID::kDeviceMouse);
  auto* keyboard = this->template Create<KSUID::KeyboardDevice<TypeParam>>(KSUID::kDeviceKeyboard);
  auto* multi = this->template Create<KSUID::VirtualMultiDevice<TypeParam>>(KSUID::kDeviceVirtualMulti);
  ASSERT_TRUE(p && mouse && keyboard && multi);
  multi->AddDevice(p);
  multi->AddDevice(mouse);
  multi->AddDevice(keyboard);
  pad::SetControllerButton(this->controller, 2, true); // key 10
  pad::SetControllerAxis(this->controller, 0, 65535);  // analog key 3
  pad::SetMouseButton(1, true);                        // key 1
  pad::MoveMouse(12, 0, 0);                            // analog key 0
  pad::SetKeyDown(0x20, true);                         // key 126
  pad::SetKeyDown(0xA0, true);                         // left shift, key 111
  ASSERT_TRUE(multi->Update(0.0f));
  for (int32_t key = 0; key < 256; ++key)
    EXPECT_EQ(multi->IsRawDigitalDown(key), key == 1 || key == 10 || key == 111 || key == 126) << key;
  EXPECT_EQ(multi->GetRawAnalog(0), 12.0f);
  EXPECT_NEAR(multi->GetRawAnalog(3), 1.0f, kTolerance);
  EXPECT_TRUE(multi->AreModifiersDown(0x1));
  EXPECT_TRUE(multi->IsAnyModifierDown(0x9));
  EXPECT_FALSE(multi->AreModifiersDown(0x9));
}

// Whole-state reads, which the multi-device merges once per update, against
// the per-key reads: through each back end, a hot-plug and a switch of back
// end, with the mouse and keyboard beside the pad.
TYPED_TEST(PadTest, WholeStateReadsEqualTheKeyReadsThroughHotPlugAndBackEndSwitches) {
  pad::SetPadSlotConnected(0, true);
  this->manager->Configure(this->window, true, false);
  PD<TypeParam>* p = this->PadByConnection();
  auto* mouse = this->template Create<KSUID::MouseDevice<TypeParam>>(KSUID::kDeviceMouse);
  auto* keyboard = this->template Create<KSUID::KeyboardDevice<TypeParam>>(KSUID::kDeviceKeyboard);
  auto* multi = this->template Create<KSUID::VirtualMultiDevice<TypeParam>>(KSUID::kDeviceVirtualMulti);
  ASSERT_TRUE(p && mouse && keyboard && multi);
  ASSERT_TRUE(p->IsXInputActive());
  multi->AddDevice(p);
  multi->AddDevice(mouse);
  multi->AddDevice(keyboard);
  std::string stage;
  int probes = 0;
  AddProbe<TypeParam>(*multi, [&](KSUID::KSUserInputDeviceImpl<TypeParam>* d) {
    ExpectReadsMatchHooks(d, stage.c_str());
    ++probes;
  });
  auto check = [&](const char* name) {
    stage = name;
    const int before = probes;
    multi->Update(0.0f);
    EXPECT_EQ(probes, before + 1) << name;
    for (KSUID::KSUserInputDeviceImpl<TypeParam>* d : {static_cast<KSUID::KSUserInputDeviceImpl<TypeParam>*>(p),
                                                       static_cast<KSUID::KSUserInputDeviceImpl<TypeParam>*>(mouse),
                                                       static_cast<KSUID::KSUserInputDeviceImpl<TypeParam>*>(keyboard)})
      ExpectRawStateMatchesHooks(d, name);
  };
  pad::PadSlotState s;
  s.buttons = pad::kPadStart | pad::kPadA | pad::kPadRight;
  s.thumbLX = -20000;
  s.thumbRY = 32767;
  s.leftTrigger = 200;
  pad::SetPadSlotState(0, s);
  pad::SetMouseButton(0, true);
  pad::MoveMouse(-4, 9, 1);
  pad::SetKeyDown('W', true);
  pad::SetKeyDown(0xA0, true);
  check("slot pad");
  // Pulled: the pad reads nothing while the others still do.
  pad::SetPadSlotConnected(0, false);
  p->Update(0.0f);
  check("slot pad pulled");
  pad::SetPadSlotConnected(0, true);
  p->Update(2.0f);
  ASSERT_TRUE(p->IsXInputActive());
  check("slot pad back");
  // The same pad through a device object, with buttons and axes of its own.
  pad::SetPadSlotConnected(0, false);
  p->Update(0.0f);
  this->manager->Configure(this->window, false, false);
  const pad::Guid id = pad::PlugController(pad::ControllerDesc());
  this->manager->LockAndClearDeviceList();
  this->manager->AddAttached(id);
  this->manager->GetDeviceGuid(KSUID::kDeviceFirstPad);
  this->manager->Unlock();
  ASSERT_TRUE(p->Update(2.0f));
  ASSERT_TRUE(p->IsDirectInputActive());
  pad::SetControllerButton(id, 0, true);
  pad::SetControllerButton(id, 31, true);
  pad::SetControllerAxis(id, 0, 65535);
  pad::SetControllerAxis(id, 5, 0);
  pad::SetControllerPov(id, 9000);
  check("device object");
  pad::SetMouseButton(0, false);
  pad::SetKeyDown('W', false);
  pad::SetKeyDown(0xA0, false);
  pad::UnplugController(id);
  check("device object pulled");
  EXPECT_EQ(probes, 5);
}

TYPED_TEST(PadLibraryTest, WholeStateReadsEqualTheKeyReads) {
  PD<TypeParam>* p = this->LibraryPad();
  ASSERT_TRUE(p && p->IsPadLibraryActive());
  for (uint32_t buttons : {0x0u, 0x1u, 0x5A5Au, 0xFFFFu}) {
    fakelib::Put<uint32_t>(this->State(), 0, buttons);
    this->State()[4] = static_cast<uint8_t>(buttons);
    ASSERT_TRUE(p->Update(0.0f));
    ExpectRawStateMatchesHooks<TypeParam>(p, "library pad");
  }
}

} // namespace

} // namespace pad_device_test
