#pragma once
// The engine's mouse: the system mouse in relative axis mode as raw analog
// keys 0 to 2 (movement x, y and the wheel, unscaled counts since the last
// read) and raw digital keys 0 to 7 (the buttons).
#include <cstdint>

#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputManagerImpl.h"

namespace KSUID {

template <class Policy> class MouseDevice : public KSUserInputDeviceImpl<Policy> {
public:
  using RawState = typename KSUserInputDeviceImpl<Policy>::RawState;
  using Manager = KSUserInputManagerImpl<Policy>;

  // A device that fails the set-up is given back; the mouse then starts
  // disconnected.
  MouseDevice(int32_t deviceId, platform::pad::InputDevice* device, platform::os::WindowHandle window,
              KSKR::KSAllocator* allocator, Manager* manager);
  ~MouseDevice() override;

  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return device_ ? 0 : -1; }
  int32_t GetDeviceKind() override { return 2; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override;
  float GetRawAnalog(int32_t key) override { return key >= 0 && key < 3 ? analog_[key] : 0.0f; }
  bool IsAnalogKeyAvailable(int32_t) override { return true; }
  void SetRawAnalog(int32_t key, float value) override {
    if (key >= 0 && key < 3) analog_[key] = value;
  }
  bool IsRawDigitalDown(int32_t key) override { return key >= 0 && key < 8 && (state_.buttons[key] & 0x80) != 0; }
  void SetRawDigital(int32_t key, bool down) override;
  // Releases the buttons; the analog values stay until the next good read.
  void ClearRawState() override { state_ = platform::pad::MouseState(); }
  void ReadRawState(RawState* out) override;
  bool IsRawStateCheap() override { return true; }
  bool TryConnect() override;

  bool HasDevice() const { return device_ != nullptr; }

private:
  bool SetUp();

  Manager* manager_;
  int32_t deviceId_;
  platform::os::WindowHandle window_;
  platform::pad::InputDevice* device_ = nullptr;
  platform::pad::MouseState state_;
  bool needsPoll_ = false;
  float analog_[3] = {};
};

extern template class MouseDevice<KSKR::KSMultiThreadingPolicy>;
extern template class MouseDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
