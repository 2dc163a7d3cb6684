#pragma once
// The engine's game pad: one controller read through exactly one of three
// back ends (the pad slots, the optional pad library, or a device object)
// and presented in the raw key numbering every input device shares: analog
// keys 3 to 30 and digital keys 8 to 69. It connects and reconnects on its
// own, normalises the controller state, overwrites raw keys for playback,
// and hosts the rumble interface and the pad library's motion, touch and
// dead-zone queries.
//
// Threads: ReadState, TryConnect and the raw key operations run inside the
// base Update under the device lock; the touch, dead-zone and orientation
// calls and the device-change message take the same lock. Every connection
// step takes the input manager's lock around the manager's lists and claims.
#include <cstdint>

#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputDeviceRumbleInterface.h"
#include "engine/input/KSUserInputManagerImpl.h"

namespace KSUID {

constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmDeviceChange = 0x0219;

// Which analog indices each back end delivers.
constexpr uint32_t kXInputAnalogAvailable = 0x31B;
constexpr uint32_t kPadLibraryAnalogAvailable = 0xFFFFC1B;

// Sizes and offsets of the pad library's records.
constexpr uint32_t kPadLibraryStateSize = 120;

template <class Policy> class PadDevice : public KSUserInputDeviceImpl<Policy> {
public:
  using RawState = typename KSUserInputDeviceImpl<Policy>::RawState;
  using Manager = KSUserInputManagerImpl<Policy>;
  static constexpr int32_t kAnalogCount = 28;

  // With a device object that passes the set-up the pad starts connected;
  // otherwise it starts disconnected and keeps the identity it was given.
  PadDevice(int32_t deviceId, const Guid& identity, platform::pad::InputDevice* device,
            platform::os::WindowHandle window, KSKR::KSAllocator* allocator, Manager* manager);
  ~PadDevice() override;

  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return IsConnected() ? 0 : -1; }
  int32_t GetDeviceKind() override { return 0; }
  int32_t GetReservedIndex() override { return -1; }
  bool ResetOrientation() override;
  bool SetAngularVelocityDeadband(bool enable) override;
  bool SetTiltCorrection(bool enable) override;
  void GetTouchPoints(KSUI::KSUserInputTouchPoint* points, int32_t count) override;
  int32_t GetMaxTouchPoints() override { return libHandle_ >= 0 ? 2 : 0; }
  void SetStickDeadZoneEnabled(bool enable) override { stickDeadZoneEnabled_ = enable; }
  bool GetStickDeadZones(float* out) override;
  int32_t OnWindowMessage(platform::os::WindowHandle window, uint32_t message, uint64_t wparam,
                          int64_t lparam) override;
  bool ReadState() override;
  float GetRawAnalog(int32_t key) override;
  bool IsAnalogKeyAvailable(int32_t key) override;
  void SetRawAnalog(int32_t key, float value) override;
  bool IsRawDigitalDown(int32_t key) override;
  void SetRawDigital(int32_t key, bool down) override;
  void ClearRawState() override { diState_ = platform::pad::JoystickState(); }
  void ReadRawState(RawState* out) override;
  bool IsRawStateCheap() override { return true; }
  bool TryConnect() override;
  // The rumble interface, when asked with its runtime class.
  KSUserInputDeviceOutputInterface* QueryInterface(const void* runtimeClass) override;

  // The slot button bit (40 to 53) and the library button bit (54 to 69) of
  // a key; 0 outside.
  static uint32_t XInputBitOfKey(int32_t key);
  static uint32_t PadLibraryBitOfKey(int32_t key);
  platform::pad::InputDevice* GetDirectInputDevice() const { return device_; }
  int32_t GetXInputIndex() const { return xinputIndex_; }
  int32_t GetPadLibraryHandle() const { return libHandle_; }
  bool IsDirectInputActive() const { return device_ != nullptr; }
  bool IsXInputActive() const { return xinputIndex_ >= 0; }
  bool IsPadLibraryActive() const { return libHandle_ >= 0; }
  bool IsConnected() const { return IsDirectInputActive() || IsXInputActive() || IsPadLibraryActive(); }
  const Guid& GetIdentity() const { return identity_; }
  uint32_t GetAnalogAvailable() const { return analogAvailable_; }
  Manager* GetManager() const { return manager_; }
  KSUI::KSUserInputDeviceRumbleInterface* GetRumble() { return &rumble_; }

private:
  bool SetUpDirectInput();
  static bool OnAxisObject(const platform::pad::ObjectInstance& object, void* pad);
  bool ConnectDirectInput();
  bool ConnectXInput();
  bool ConnectPadLibrary();
  bool ReadPadLibrary();
  bool ReadXInput();
  bool ReadDirectInput();
  bool Disconnect();

  Manager* manager_;
  int32_t deviceId_;
  Guid identity_;
  platform::os::WindowHandle window_;
  platform::pad::InputDevice* device_ = nullptr;
  KSUI::KSUserInputDeviceRumbleInterface rumble_;
  platform::pad::JoystickState diState_;
  uint16_t xinputButtons_ = 0;
  int32_t xinputIndex_ = -1;
  bool needsPoll_ = false;
  std::atomic<bool> reconnectRequested_{false};
  float analog_[kAnalogCount] = {};
  uint32_t analogAvailable_ = 0;
  int32_t axisMin_[kAnalogCount] = {};
  int32_t axisMax_[kAnalogCount] = {};
  uint32_t libButtons_ = 0;
  uint8_t libTouch_[24] = {};
  int32_t libHandle_ = -1;
  bool angularVelocityDeadband_ = false;
  bool tiltCorrection_ = false;
  uint8_t libInfo_[kPadInformationSize] = {};
  bool libInfoValid_ = false;
  bool stickDeadZoneEnabled_ = false;
  PadReadStateFunction libReadState_ = nullptr;
  PadResetOrientationFunction libResetOrientation_ = nullptr;
  PadFlagFunction libDeadband_ = nullptr;
  PadFlagFunction libTilt_ = nullptr;
  PadInformationFunction libInformation_ = nullptr;
  uint16_t diAxes_ = 0;
};

extern template class PadDevice<KSKR::KSMultiThreadingPolicy>;
extern template class PadDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
