// Tests of the pad hub: slots, device objects and their contracts, the
// keyboard and mouse models, the consistent views and the providers.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/pad/PadFixture.h"

namespace pad_hub_test {

namespace {

using namespace platform::pad;
namespace os = platform::os;

std::string Text(const Guid& g) {
  char text[kGuidTextLength + 1];
  GuidToText(g, text);
  return text;
}

std::u16string Wide(const char16_t* s) { return s; }

std::vector<DeviceInstance> Enumerate(InputSystem* system, DeviceClass cls) {
  std::vector<DeviceInstance> out;
  system->EnumDevices(
      cls,
      [](const DeviceInstance& d, void* context) {
        static_cast<std::vector<DeviceInstance>*>(context)->push_back(d);
        return true;
      },
      &out);
  return out;
}

// An opened device object with its format set and acquired.
InputDevice* Open(InputSystem* system, const Guid& id, DataFormat format,
                  uint32_t coop = kCoopNonExclusive | kCoopBackground) {
  InputDevice* device = nullptr;
  EXPECT_EQ(system->CreateDevice(id, &device), kOk);
  if (!device) return nullptr;
  EXPECT_EQ(device->SetDataFormat(format), kOk);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, coop), kOk);
  EXPECT_EQ(device->Acquire(), kOk);
  return device;
}

TEST(PadGuid, TextIsBracedUpperCaseHexAndParsesBack) {
  const Guid product = MakeProductGuid(0x045E, 0x028E);
  EXPECT_EQ(Text(product), "{028E045E-0000-0000-0000-504944564944}");
  char16_t wide[kGuidTextLength + 1];
  GuidToText(product, wide);
  EXPECT_EQ(Wide(wide), u"{028E045E-0000-0000-0000-504944564944}");
  Guid back;
  ASSERT_TRUE(GuidFromText("{028e045e-0000-0000-0000-504944564944}", &back));
  EXPECT_EQ(back, product);
  for (const char* bad : {"", "{028E045E-0000-0000-0000-50494456494}", "{028E045E-0000-0000-0000-50494456494G}",
                          "028E045E-0000-0000-0000-504944564944--", "{028E045E+0000-0000-0000-504944564944}"})
    EXPECT_FALSE(GuidFromText(bad, &back)) << bad;
  EXPECT_TRUE(Guid().IsZero());
  EXPECT_FALSE(kGuidSysKeyboard == kGuidSysMouse);
}

TEST_F(PadHubTest, SlotsAnswerNotConnectedUntilAPadIsThereAndKeepMotorSpeeds) {
  PadSlotState s;
  EXPECT_EQ(GetPadSlotState(0, &s), kPadSlotNotConnected);
  EXPECT_EQ(GetPadSlotState(4, &s), kPadSlotBadArguments);
  EXPECT_EQ(GetPadSlotState(0, nullptr), kPadSlotBadArguments);
  EXPECT_EQ(SetPadSlotVibration(1, 1, 2), kPadSlotNotConnected);
  SetPadSlotConnected(1, true);
  PadSlotState in;
  in.buttons = kPadA | kPadStart;
  in.thumbLX = -32768;
  in.rightTrigger = 255;
  SetPadSlotState(1, in);
  ASSERT_EQ(GetPadSlotState(1, &s), kPadSlotSuccess);
  EXPECT_EQ(s.buttons, kPadA | kPadStart);
  EXPECT_EQ(s.thumbLX, -32768);
  EXPECT_EQ(s.rightTrigger, 255);
  const uint32_t packet = s.packet;
  SetPadSlotState(1, in);
  GetPadSlotState(1, &s);
  EXPECT_NE(s.packet, packet);
  EXPECT_EQ(SetPadSlotVibration(1, 65535, 32767), kPadSlotSuccess);
  uint16_t left = 0, right = 0;
  // Any thread reads the same slot.
  std::thread reader([&] { GetPadSlotMotorSpeeds(1, &left, &right); });
  reader.join();
  EXPECT_EQ(left, 65535);
  EXPECT_EQ(right, 32767);
}

TEST_F(PadHubTest, APadInASlotShowsInEveryView) {
  SetPadSlotConnected(2, true);
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  const auto controllers = Enumerate(system, DeviceClass::GameController);
  ASSERT_EQ(controllers.size(), 1u);
  EXPECT_EQ(controllers[0].type & 0xFF, kTypeGamepad);
  const std::string product = Text(controllers[0].product);
  EXPECT_EQ(product.substr(9), "-0000-0000-0000-504944564944}");
  const uint32_t productId = controllers[0].product.data1;
  EXPECT_EQ(Enumerate(system, DeviceClass::All).size(), 3u);
  system->Release();

  RawDevice raw[8];
  const uint32_t n = GetRawDeviceList(raw, 8);
  ASSERT_EQ(n, 3u);
  EXPECT_NE(std::u16string(raw[2].name).find(u"IG_02"), std::u16string::npos);

  // The system-information view lists it with the same vendor and product.
  ASSERT_EQ(os::ComInitialize(os::ComMode::Apartment), os::kComOk);
  os::WmiLocator* locator = nullptr;
  os::WmiServices* services = nullptr;
  os::WmiEnumerator* list = nullptr;
  ASSERT_EQ(os::WmiCreateLocator(&locator), os::kComOk);
  ASSERT_EQ(os::WmiConnectServer(locator, u"root\\cimv2", &services), os::kComOk);
  ASSERT_EQ(os::WmiExecQuery(services, u"Win32_PNPEntity", &list), os::kComOk);
  os::WmiObject* objects[20];
  uint32_t got = 0;
  EXPECT_EQ(os::WmiNext(list, 10000, 20, objects, &got), os::kComFalse);
  ASSERT_EQ(got, 1u);
  os::WmiValue id;
  ASSERT_EQ(os::WmiGet(objects[0], u"DeviceID", &id), os::kComOk);
  ASSERT_EQ(id.kind, os::WmiValueKind::String);
  char expect[64];
  std::snprintf(expect, sizeof(expect), "VID_%04X&PID_%04X&IG_02", productId & 0xFFFF, productId >> 16);
  const std::u16string idText = id.text;
  EXPECT_NE(idText.find(std::u16string(expect, expect + std::strlen(expect))), std::u16string::npos);
  os::WmiRelease(objects[0]);
  os::WmiRelease(list);
  os::WmiRelease(services);
  os::WmiRelease(locator);
  os::ComUninitialize();
}

TEST_F(PadHubTest, DeviceObjectsRefuseReadsBeforeAcquireAndAcquireBeforeAFormat) {
  const Guid joy = PlugController(ControllerDesc());
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* device = nullptr;
  ASSERT_EQ(system->CreateDevice(joy, &device), kOk);
  JoystickState state;
  EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), kErrNotAcquired);
  EXPECT_EQ(device->Acquire(), kErrInvalidParam);
  EXPECT_EQ(device->SetDataFormat(DataFormat::Keyboard), kErrInvalidParam);
  ASSERT_EQ(device->SetDataFormat(DataFormat::Joystick), kOk);
  // Exclusive and foreground levels need a live window.
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, kCoopExclusive | kCoopBackground), kErrInvalidParam);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, kCoopExclusive | kCoopNonExclusive | kCoopBackground),
            kErrInvalidParam);
  const os::WindowHandle window = MakeWindow();
  EXPECT_EQ(device->SetCooperativeLevel(window, kCoopExclusive | kCoopForeground), kOk);
  EXPECT_EQ(device->Acquire(), kOk);
  EXPECT_EQ(device->Acquire(), kFalse);
  EXPECT_EQ(device->SetDataFormat(DataFormat::Joystick), kErrAcquired);
  EXPECT_EQ(device->GetDeviceState(20, &state), kErrInvalidParam);
  EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), kOk);
  EXPECT_EQ(device->Release(), 0u);
  InputDevice* none = nullptr;
  EXPECT_EQ(system->CreateDevice(MakeProductGuid(1, 2), &none), kErrDeviceNotRegistered);
  EXPECT_EQ(none, nullptr);
  system->Release();
}

TEST_F(PadHubTest, ControllerStateIsScaledIntoTheRangeSetAndObjectsCarryTypesAndActuators) {
  ControllerDesc desc;
  desc.forceFeedback = true;
  desc.axisMask = 0x0B; // X, Y, Rx
  desc.buttons = 4;
  const Guid joy = PlugController(desc);
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* device = nullptr;
  ASSERT_EQ(system->CreateDevice(joy, &device), kOk);
  std::vector<ObjectInstance> objects;
  device->EnumObjects(
      [](const ObjectInstance& o, void* c) {
        static_cast<std::vector<ObjectInstance>*>(c)->push_back(o);
        return true;
      },
      &objects, kObjAll);
  ASSERT_EQ(objects.size(), 3u + 1u + 4u);
  EXPECT_EQ(objects[0].typeGuid, kGuidXAxis);
  EXPECT_EQ(objects[2].typeGuid, kGuidRxAxis);
  EXPECT_NE(objects[0].type & kObjActuator, 0u);
  EXPECT_NE(objects[1].type & kObjActuator, 0u);
  EXPECT_EQ(objects[2].type & kObjActuator, 0u);
  EXPECT_EQ(objects[3].typeGuid, kGuidPov);
  EXPECT_EQ(objects[4].typeGuid, kGuidButton);

  ASSERT_EQ(device->SetDataFormat(DataFormat::Joystick), kOk);
  EXPECT_EQ(device->SetAxisRange(0, -1000, 1000), kOk);
  EXPECT_EQ(device->SetAxisRange(objects[1].type, 0, 10), kOk);
  EXPECT_EQ(device->SetAxisRange(kObjAbsoluteAxis | MakeObjInstance(2), 0, 10), kErrInvalidParam); // no Z
  EXPECT_EQ(device->SetAxisRange(0, 5, 5), kErrInvalidParam);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, kCoopNonExclusive | kCoopBackground), kOk);
  ASSERT_EQ(device->Acquire(), kOk);
  SetControllerAxis(joy, 0, 65535);
  SetControllerAxis(joy, 1, 0);
  SetControllerAxis(joy, 3, 0);
  SetControllerButton(joy, 2, true);
  SetControllerPov(joy, 9000);
  JoystickState s;
  ASSERT_EQ(device->GetDeviceState(sizeof(s), &s), kOk);
  EXPECT_EQ(s.x, 1000);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.rx, -1000);
  EXPECT_EQ(s.z, 0); // absent axis
  EXPECT_EQ(s.buttons[2], 0x80);
  EXPECT_EQ(s.buttons[1], 0);
  EXPECT_EQ(s.pov[0], 9000u);
  DeviceCaps caps;
  ASSERT_EQ(device->GetCapabilities(&caps), kOk);
  EXPECT_EQ(caps.size, 44u);
  EXPECT_EQ(caps.axes, 3u);
  EXPECT_NE(caps.flags & kCapsForceFeedback, 0u);
  device->Release();
  system->Release();
}

TEST_F(PadHubTest, EffectsAreRecordedOnlyOnForceFeedbackControllers) {
  ControllerDesc plain;
  const Guid noFf = PlugController(plain);
  ControllerDesc ff;
  ff.forceFeedback = true;
  const Guid withFf = PlugController(ff);
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* a = Open(system, noFf, DataFormat::Joystick);
  InputDevice* b = Open(system, withFf, DataFormat::Joystick);
  const uint32_t axes[2] = {kObjAbsoluteAxis | MakeObjInstance(0), kObjAbsoluteAxis | MakeObjInstance(1)};
  const int32_t directions[2] = {1, -1};
  EffectDesc desc;
  desc.flags = kEffectObjectIds | kEffectCartesian;
  desc.duration = kInfinite;
  desc.axisCount = 2;
  desc.axes = axes;
  desc.directions = directions;
  desc.magnitude = 10000;
  InputEffect* effect = nullptr;
  EXPECT_EQ(a->CreateEffect(kGuidConstantForce, desc, &effect), kErrUnsupported);
  EXPECT_EQ(b->CreateEffect(kGuidXAxis, desc, &effect), kErrInvalidParam);
  ASSERT_EQ(b->CreateEffect(kGuidConstantForce, desc, &effect), kOk);
  EffectDesc gain;
  gain.gain = 4999;
  EXPECT_EQ(effect->SetParameters(gain, kEffectParamGain), kOk);
  EXPECT_EQ(effect->Start(1, 0), kOk);
  EXPECT_EQ(effect->Stop(), kOk);
  EXPECT_EQ(effect->Start(1, 0), kOk);
  EffectRecord r;
  ASSERT_TRUE(GetEffect(withFf, 0, &r));
  EXPECT_EQ(r.desc.gain, 4999u);
  EXPECT_EQ(r.desc.magnitude, 10000);
  EXPECT_EQ(r.axes[1], axes[1]);
  EXPECT_EQ(r.directions[1], -1);
  EXPECT_TRUE(r.playing);
  EXPECT_EQ(r.starts, 2u);
  EXPECT_EQ(r.stops, 1u);
  EXPECT_EQ(LiveEffectCount(), 1u);
  effect->Unload();
  effect->Release();
  a->Release();
  b->Release();
  system->Release();
}

TEST_F(PadHubTest, OneKeyboardModelFeedsTheDeviceStateAndTheAsynchronousState) {
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* keyboard = Open(system, kGuidSysKeyboard, DataFormat::Keyboard);
  SetKeyDown('W', true);
  SetKeyDown(0x26, true); // up arrow: extended scan code
  SetKeyDown(0x10, true); // shift without a side
  uint8_t keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(256, keys), kOk);
  EXPECT_EQ(keys[KeyboardIndex(ScanCodeOfVirtualKey('W'))], 0x80);
  EXPECT_EQ(keys[0x11], 0x80);
  EXPECT_EQ(keys[0xC8], 0x80);
  EXPECT_EQ(keys[0x2A], 0x80); // left shift
  EXPECT_EQ(keys[0x48], 0);    // keypad 8 shares the scan code without the prefix
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('W')), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('W')), 0x8000);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(0xA0)), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(0x10)), 0x8000);
  SetKeyDown('W', false);
  SetKeyDown('Q', true);
  SetKeyDown('Q', false);
  EXPECT_EQ(GetAsyncKeyState('W'), 0);
  EXPECT_EQ(GetAsyncKeyState('Q'), 1); // pressed since the last read, up now
  for (int32_t bad : {-1, 256, 10000})
    EXPECT_EQ(GetAsyncKeyState(bad), 0);
  uint32_t count = 0;
  const KeyTableEntry* table = GetKeyTable(&count);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(VirtualKeyOfScanCode(table[i].scanCode), table[i].virtualKey);
    if (i > 0) {
      EXPECT_LT(table[i - 1].virtualKey, table[i].virtualKey);
    }
  }
  keyboard->Release();
  system->Release();
}

TEST_F(PadHubTest, EachMouseObjectSumsItsOwnDeltasAndClampsAtTheLimits) {
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* a = Open(system, kGuidSysMouse, DataFormat::Mouse);
  InputDevice* b = Open(system, kGuidSysMouse, DataFormat::Mouse);
  MoveMouse(5, -3, 1);
  MoveMouse(2, 0, -2);
  SetMouseButton(7, true);
  MouseState s;
  ASSERT_EQ(a->GetDeviceState(sizeof(s), &s), kOk);
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.y, -3);
  EXPECT_EQ(s.z, -120);
  EXPECT_EQ(s.buttons[7], 0x80);
  ASSERT_EQ(a->GetDeviceState(sizeof(s), &s), kOk);
  EXPECT_EQ(s.x, 0);
  MoveMouse(INT32_MAX, INT32_MIN, 0);
  MoveMouse(INT32_MAX, -1, 0);
  ASSERT_EQ(b->GetDeviceState(sizeof(s), &s), kOk);
  EXPECT_EQ(s.x, INT32_MAX);
  EXPECT_EQ(s.y, INT32_MIN);
  EXPECT_EQ(s.z, -120);
  a->Release();
  b->Release();
  system->Release();
}

TEST_F(PadHubTest, UnplugWhileAcquiredLosesInputOnceThenAnswersUnplugged) {
  const Guid joy = PlugController(ControllerDesc());
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* device = Open(system, joy, DataFormat::Joystick);
  ASSERT_TRUE(UnplugController(joy));
  EXPECT_TRUE(Enumerate(system, DeviceClass::GameController).empty());
  JoystickState s;
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), kErrInputLost);
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), kErrNotAcquired);
  EXPECT_EQ(device->Acquire(), kErrUnplugged);
  ASSERT_TRUE(ReplugController(joy));
  EXPECT_EQ(device->Acquire(), kOk);
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), kOk);
  device->Release();
  system->Release();
}

TEST_F(PadHubTest, InjectedResultsAndCreationFailures) {
  const Guid joy = PlugController(ControllerDesc());
  FailNextInputSystem(true);
  InputSystem* system = nullptr;
  EXPECT_EQ(CreateInputSystem(&system), kErrFail);
  EXPECT_EQ(system, nullptr);
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* device = Open(system, joy, DataFormat::Joystick);
  JoystickState s;
  InjectDeviceResult(joy, kFalse);
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), kFalse);
  // A device stuck in input-lost stays lost, also for a new acquire.
  InjectDeviceResult(joy, kErrInputLost);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), i == 0 ? kErrInputLost : kErrNotAcquired);
    EXPECT_EQ(device->Acquire(), kErrInputLost);
  }
  InjectDeviceResult(joy, kOk);
  EXPECT_EQ(device->Acquire(), kOk);
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), kOk);
  device->Release();
  FailDeviceCreation(kGuidSysKeyboard, true);
  InputDevice* keyboard = nullptr;
  EXPECT_EQ(system->CreateDevice(kGuidSysKeyboard, &keyboard), kErrFail);
  EXPECT_EQ(keyboard, nullptr);
  system->Release();
}

TEST_F(PadHubTest, FocusOffTakesForegroundObjectsAndTheForegroundWindowAway) {
  const os::WindowHandle window = MakeWindow();
  ASSERT_EQ(os::GetForegroundWindow(), window);
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* fore = nullptr;
  ASSERT_EQ(system->CreateDevice(kGuidSysKeyboard, &fore), kOk);
  fore->SetDataFormat(DataFormat::Keyboard);
  ASSERT_EQ(fore->SetCooperativeLevel(window, kCoopNonExclusive | kCoopForeground | kCoopNoWindowsKey), kOk);
  ASSERT_EQ(fore->Acquire(), kOk);
  InputDevice* back = Open(system, kGuidSysMouse, DataFormat::Mouse);
  SetFocus(false);
  EXPECT_EQ(os::GetForegroundWindow(), nullptr);
  uint8_t keys[256];
  EXPECT_EQ(fore->GetDeviceState(256, keys), kErrInputLost);
  EXPECT_EQ(fore->Acquire(), kErrOtherAppHasPriority);
  MouseState m;
  EXPECT_EQ(back->GetDeviceState(sizeof(m), &m), kOk);
  SetFocus(true);
  EXPECT_EQ(os::GetForegroundWindow(), window);
  EXPECT_EQ(fore->Acquire(), kOk);
  fore->Release();
  back->Release();
  system->Release();
}

int32_t FakeInit() { return 0; }
int32_t FakeClose(int32_t) { return 0; }

TEST_F(PadHubTest, PadLibrariesComeOnlyFromRegisteredProviders) {
  EXPECT_EQ(LoadPadLibrary("libpad.so"), nullptr);
  PadLibraryProvider provider;
  provider.init = &FakeInit;
  provider.close = &FakeClose;
  RegisterPadLibraryProvider("padlib-test", &provider);
  LibraryHandle library = LoadPadLibrary("padlib-test");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(FindPadLibraryFunction(library, "scePadInit"), reinterpret_cast<void*>(&FakeInit));
  EXPECT_EQ(FindPadLibraryFunction(library, "scePadClose"), reinterpret_cast<void*>(&FakeClose));
  EXPECT_EQ(FindPadLibraryFunction(library, "scePadOpen"), nullptr);
  EXPECT_EQ(FindPadLibraryFunction(library, "scePadUnknown"), nullptr);
  RegisterPadLibraryProvider("padlib-test", nullptr);
  EXPECT_EQ(LoadPadLibrary("padlib-test"), nullptr);
}

TEST(PadHubDeathTest, ProgrammingErrorsStop) {
  EXPECT_DEATH(SetKeyDown(256, true), "virtual key past 255");
  EXPECT_DEATH(SetMouseButton(8, true), "mouse button past 7");
  EXPECT_DEATH(
      {
        InputSystem* system = nullptr;
        CreateInputSystem(&system);
        ResetPadHub();
      },
      "alive");
}

} // namespace

TEST_F(PadHubTest, AFailedStepAnswersFailOnlyForItsDeviceUntilClearedOrReset) {
  ControllerDesc desc;
  desc.forceFeedback = true;
  const Guid joy = PlugController(desc), other = PlugController(ControllerDesc());
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* device = nullptr;
  ASSERT_EQ(system->CreateDevice(joy, &device), kOk);
  FailDeviceStep(joy, DeviceStep::DataFormat, true);
  FailDeviceStep(joy, DeviceStep::Property, true);
  EXPECT_EQ(device->SetDataFormat(DataFormat::Joystick), kErrFail);
  InputDevice* second = Open(system, other, DataFormat::Joystick); // another device is untouched
  FailDeviceStep(joy, DeviceStep::DataFormat, false);
  EXPECT_EQ(device->SetDataFormat(DataFormat::Joystick), kOk);
  int32_t lo = 0, hi = 0;
  EXPECT_EQ(device->GetAxisRange(kObjAbsoluteAxis, &lo, &hi), kErrFail);
  EXPECT_EQ(device->SetAxisDeadZone(kObjAbsoluteAxis, 0, 10000), kErrFail);
  FailDeviceStep(joy, DeviceStep::Property, false);
  EXPECT_EQ(device->SetAxisDeadZone(kObjAbsoluteAxis, 0, 10000), kOk);
  EXPECT_EQ(device->SetAxisDeadZone(kObjAbsoluteAxis, 10001, 10000), kErrInvalidParam);
  EXPECT_EQ(device->SetRelativeAxisMode(true), kErrUnsupported); // only a mouse has one
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, kCoopNonExclusive | kCoopBackground), kOk);
  ASSERT_EQ(device->Acquire(), kOk);
  // Effect steps fail on the effects of that device.
  uint32_t axes[1] = {kObjAbsoluteAxis | kObjActuator};
  EffectDesc e;
  e.axisCount = 1;
  e.axes = axes;
  InputEffect* effect = nullptr;
  FailDeviceStep(joy, DeviceStep::CreateEffect, true);
  EXPECT_EQ(device->CreateEffect(kGuidConstantForce, e, &effect), kErrFail);
  FailDeviceStep(joy, DeviceStep::CreateEffect, false);
  ASSERT_EQ(device->CreateEffect(kGuidConstantForce, e, &effect), kOk);
  FailDeviceStep(joy, DeviceStep::Start, true);
  EXPECT_EQ(effect->Start(1, 0), kErrFail);
  EXPECT_EQ(effect->Stop(), kOk);
  EXPECT_EQ(effect->Unload(), kOk);
  effect->Release();
  device->Release();
  second->Release();
  system->Release();
  ResetPadHub();
  // The reset forgets every failure: the same identity comes back whole.
  const Guid again = PlugController(desc);
  FailDeviceStep(again, DeviceStep::State, true);
  ResetPadHub();
  ASSERT_EQ(PlugController(desc), again);
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* fresh = Open(system, again, DataFormat::Joystick);
  JoystickState js;
  EXPECT_EQ(fresh->GetDeviceState(sizeof(js), &js), kOk);
  fresh->Release();
  system->Release();
}

} // namespace pad_hub_test
