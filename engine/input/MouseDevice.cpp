// Implements the mouse device: set-up in relative axis mode, reads and
// reconnection.
#include "engine/input/MouseDevice.h"

#include <cstring>

#include "engine/input/DirectInputDevices.h"

namespace KSUID {

namespace pad = platform::pad;

template <class Policy>
MouseDevice<Policy>::MouseDevice(int32_t deviceId, pad::InputDevice* device, platform::os::WindowHandle window,
                                 KSKR::KSAllocator* allocator, Manager* manager)
    : KSUserInputDeviceImpl<Policy>(allocator), manager_(manager), deviceId_(deviceId), window_(window),
      device_(device) {
  if (device_ && !SetUp()) DropDirectInputDevice(device_);
}

template <class Policy> MouseDevice<Policy>::~MouseDevice() { DropDirectInputDevice(device_); }

template <class Policy> bool MouseDevice<Policy>::SetUp() {
  if (!device_) return false;
  if (pad::Failed(device_->SetDataFormat(pad::DataFormat::Mouse))) return false;
  const uint32_t level =
      pad::kCoopNonExclusive | (manager_->IsMouseForeground() ? pad::kCoopForeground : pad::kCoopBackground);
  if (pad::Failed(device_->SetCooperativeLevel(window_, level))) return false;
  if (pad::Failed(device_->SetRelativeAxisMode(true))) return false;
  pad::DeviceCaps caps;
  device_->GetCapabilities(&caps);
  needsPoll_ = (caps.flags & pad::kCapsPolledDataFormat) != 0;
  device_->Acquire();
  return true;
}

template <class Policy> bool MouseDevice<Policy>::TryConnect() {
  return ConnectDirectInputDevice(manager_, deviceId_, device_, [this] { return SetUp(); });
}

template <class Policy> bool MouseDevice<Policy>::ReadState() {
  if (!device_) return false;
  if (needsPoll_) device_->Poll();
  const pad::Result r = device_->GetDeviceState(sizeof(state_), &state_);
  if (r == pad::kOk) {
    analog_[0] = static_cast<float>(state_.x);
    analog_[1] = static_cast<float>(state_.y);
    analog_[2] = static_cast<float>(state_.z);
    return true;
  }
  if (!pad::Failed(r)) return true;
  DropDirectInputDevice(device_);
  return false;
}

template <class Policy> void MouseDevice<Policy>::SetRawDigital(int32_t key, bool down) {
  if (key < 0 || key >= 8) return;
  if (down)
    state_.buttons[key] |= 0x80;
  else
    state_.buttons[key] &= 0x7F;
}

template <class Policy> void MouseDevice<Policy>::ReadRawState(RawState* out) {
  std::memset(out->digital, 0, sizeof out->digital);
  for (int32_t key = 0; key < 8; ++key)
    if (state_.buttons[key] & 0x80) RawState::Put(out->digital, key, true);
  std::memset(out->available, 0xFF, sizeof out->available);
  std::memset(out->analog, 0, sizeof out->analog);
  static_assert(sizeof analog_ <= sizeof out->analog);
  std::memcpy(out->analog, analog_, sizeof analog_);
}

template class MouseDevice<KSKR::KSMultiThreadingPolicy>;
template class MouseDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
