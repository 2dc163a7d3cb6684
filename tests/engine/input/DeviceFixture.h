#pragma once
// The fixture of the hardware-device tests: an empty pad hub, a window that
// has the foreground, a fresh input manager of the policy with the engine's
// device makers, and a fake pad library that tests fill record by record.
// Every test must leave no device object or effect alive.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/input/KSUserInput.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"

namespace fakelib {

// One record set per library slot; handles are 100 + slot.
struct Library {
  uint8_t state[4][120] = {};
  uint8_t info[4][28] = {};
  int32_t readResult = 0;
  int32_t infoResult = 0;
  // When not negative: this many more information calls answer, then the
  // rest fail with infoResult.
  int infoCallsBeforeFailing = -1;
  int32_t flagResult = 0;
  int32_t resetResult = 0;
  int32_t vibrationResult = 0;
  int infoCalls = 0;
  int resets = 0;
  int vibrationCalls = 0;
  uint8_t motors[2] = {};
  int deadbandCalls = 0;
  bool deadband = false;
  int tiltCalls = 0;
  bool tilt = false;
};
inline Library g;

inline int32_t Slot(int32_t handle) { return handle >= 100 && handle < 104 ? handle - 100 : -1; }
inline int32_t Init() { return 0; }
inline int32_t Open(int32_t userId, int32_t, int32_t, void*) { return 99 + userId; }
inline int32_t Close(int32_t) { return 0; }
inline int32_t ReadState(int32_t handle, void* state) {
  if (Slot(handle) < 0) return -1;
  if (g.readResult != 0) return g.readResult;
  std::memcpy(state, g.state[Slot(handle)], 120);
  return 0;
}
inline int32_t ResetOrientation(int32_t) {
  ++g.resets;
  return g.resetResult;
}
inline int32_t Deadband(int32_t, bool enable) {
  ++g.deadbandCalls;
  if (g.flagResult == 0) g.deadband = enable;
  return g.flagResult;
}
inline int32_t Tilt(int32_t, bool enable) {
  ++g.tiltCalls;
  if (g.flagResult == 0) g.tilt = enable;
  return g.flagResult;
}
inline int32_t Vibration(int32_t, const uint8_t* motors) {
  ++g.vibrationCalls;
  g.motors[0] = motors[0];
  g.motors[1] = motors[1];
  return g.vibrationResult;
}
inline int32_t Information(int32_t handle, void* info) {
  ++g.infoCalls;
  if (Slot(handle) < 0) return -1;
  if (g.infoCallsBeforeFailing == 0) return g.infoResult;
  if (g.infoCallsBeforeFailing > 0) --g.infoCallsBeforeFailing;
  if (g.infoCallsBeforeFailing < 0 && g.infoResult != 0) return g.infoResult;
  std::memcpy(info, g.info[Slot(handle)], 28);
  return 0;
}
inline platform::pad::PadLibraryProvider Provider() {
  platform::pad::PadLibraryProvider p;
  p.init = &Init;
  p.open = &Open;
  p.close = &Close;
  p.readState = &ReadState;
  p.resetOrientation = &ResetOrientation;
  p.setAngularVelocityDeadband = &Deadband;
  p.setTiltCorrection = &Tilt;
  p.setVibration = &Vibration;
  p.getControllerInformation = &Information;
  return p;
}

template <class T> void Put(uint8_t* record, size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof(T));
}

// A connected pad in the slot: centred sticks, touch resolution 1920 x 1080
// and the given stick dead zones.
inline void Connect(int slot, uint8_t leftDeadZone = 0, uint8_t rightDeadZone = 0) {
  uint8_t* s = g.state[slot];
  std::memset(s, 0, 120);
  s[4] = s[5] = s[6] = s[7] = 128;
  Put<float>(s, 24, 1.0f); // orientation w
  s[76] = 1;
  uint8_t* i = g.info[slot];
  std::memset(i, 0, 28);
  Put<uint16_t>(i, 4, 1920);
  Put<uint16_t>(i, 6, 1080);
  i[8] = leftDeadZone;
  i[9] = rightDeadZone;
  i[12] = 1;
}

} // namespace fakelib

template <class Policy> class DeviceTest : public testing::Test {
protected:
  using Manager = KSUID::KSUserInputManagerImpl<Policy>;
  using Device = KSUI::KSUserInputDevice<Policy>;
  using Pad = KSUID::PadDevice<Policy>;
  using Keyboard = KSUID::KeyboardDevice<Policy>;
  using Mouse = KSUID::MouseDevice<Policy>;

  void SetUp() override {
    platform::os::ResetWindowSystem();
    platform::pad::ResetPadHub();
    fakelib::g = fakelib::Library();
    window = MakeWindow();
    manager = std::make_unique<Manager>();
    manager->SetWindow(window);
    KSUID::RegisterInputDeviceMakers();
  }
  void TearDown() override {
    for (Device* d : devices)
      manager->DestroyDevice(d);
    devices.clear();
    manager.reset();
    Manager::SetDeviceMakers(KSUID::KSUserInputDeviceMakers<Policy>());
    EXPECT_EQ(platform::pad::LiveDeviceObjectCount(), 0u);
    EXPECT_EQ(platform::pad::LiveEffectCount(), 0u);
    platform::pad::RegisterPadLibraryProvider(KSUID::kPadLibraryName, nullptr);
    KSSY::KSPropertyTable* table = Settings();
    for (const char16_t* key : kSettingKeys)
      table->Erase(key);
    platform::pad::ResetPadHub();
    platform::os::ResetWindowSystem();
  }

  static KSSY::KSPropertyTable* Settings() { return KSSY::KSRuntime::GetInstance()->GetPropertyTable(); }
  static void Set(const char16_t* key, const char16_t* value) { Settings()->SetString(key, value); }

  // Made by the manager and destroyed at the end of the test.
  template <class T> T* Create(int32_t deviceId) {
    Device* d = manager->CreateDevice(deviceId);
    if (d) devices.push_back(d);
    return dynamic_cast<T*>(d);
  }
  void Destroy(Device* d) {
    for (auto it = devices.begin(); it != devices.end(); ++it)
      if (*it == d) {
        devices.erase(it);
        break;
      }
    manager->DestroyDevice(d);
  }

  // Plugs a controller that the manager lists for the pad ids.
  platform::pad::Guid Plug(const platform::pad::ControllerDesc& desc = platform::pad::ControllerDesc()) {
    const platform::pad::Guid id = platform::pad::PlugController(desc);
    return id;
  }
  void UseLibrary(bool xinput = false) {
    static const platform::pad::PadLibraryProvider provider = fakelib::Provider();
    platform::pad::RegisterPadLibraryProvider(KSUID::kPadLibraryName, &provider);
    manager->Configure(window, xinput, true);
  }

  static platform::os::WindowHandle MakeWindow() {
    using namespace platform::os;
    WindowClassDesc cls;
    cls.procedure = &DefaultWindowProcedure;
    cls.name = u"DEVICETEST";
    RegisterWindowClass(cls);
    WindowCreateDesc d;
    d.className = u"DEVICETEST";
    d.title = u"devices";
    d.width = 320;
    d.height = 240;
    WindowHandle w = CreateWindow(d);
    SetForegroundWindow(w);
    return w;
  }

  static constexpr const char16_t* kSettingKeys[] = {
      u"Ext.UserInput.CooperativeLevel.SetForeGround.Pad",
      u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard",
      u"Ext.UserInput.CooperativeLevel.SetForeGround.Mouse",
      u"Ext.UserInput.DirectInputRumble.GainType",
      u"Ext.UserInput.DirectInputRumble.MotorSelectType",
      u"Ext.UserInput.DirectInputRumble.MotorLeft",
      u"Ext.UserInput.DirectInputRumble.MotorLeftNegativeDir",
      u"Ext.UserInput.DirectInputRumble.MotorRight",
      u"Ext.UserInput.DirectInputRumble.MotorRightNegativeDir",
  };

  platform::os::WindowHandle window = nullptr;
  std::unique_ptr<Manager> manager;
  std::vector<Device*> devices;
};

using DevicePolicies = testing::Types<KSKR::KSMultiThreadingPolicy, KSKR::KSSingleThreadingPolicy>;
