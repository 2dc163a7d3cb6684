// Implements the pad device: the three back ends' connections, their reads
// and normalisation, the raw keys and the pad library's queries.
#include "engine/input/PadDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/input/DirectInputDevices.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSUID {

namespace pad = platform::pad;

namespace {

constexpr uint16_t kXInputBits[14] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                      0x0080, 0x0100, 0x0200, 0x1000, 0x2000, 0x4000, 0x8000};
constexpr uint32_t kLibraryBits[16] = {0x10,   0x40,  0x80,  0x20,  0x8,   0x8000, 0x4000, 0x2000,
                                       0x1000, 0x400, 0x800, 0x100, 0x200, 0x2,    0x4,    0x100000};

constexpr int32_t kFirstAnalogKey = 3;
constexpr int32_t kFirstDirectInputKey = 8, kLastDirectInputKey = 39;
constexpr int32_t kFirstXInputKey = 40, kLastXInputKey = 53;
constexpr int32_t kFirstLibraryKey = 54, kLastLibraryKey = 69;

// Offsets in the pad library's records.
constexpr size_t kStateButtons = 0, kStateLeftStick = 4, kStateRightStick = 6, kStateTriggers = 8;
constexpr size_t kStateOrientation = 12, kStateAcceleration = 28, kStateAngularVelocity = 40;
constexpr size_t kStateTouch = 52, kStateConnected = 76;
constexpr size_t kTouchCount = 0, kTouchPoint0 = 8, kTouchPoint1 = 16;
constexpr size_t kInfoResolution = 4, kInfoDeadZones = 8;

constexpr float kMaxAngularVelocity = 6.5345125f;
constexpr float kPi = 3.1415927f;

template <class T> T Load(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

// Clamped into [-limit, limit], turned over and scaled to [-1, 1]; a value
// that is not a number reads as rest.
float Motion(float value, float limit) {
  if (std::isnan(value)) return 0.0f;
  return -std::clamp(value, -limit, limit) / limit;
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

float StickX(uint8_t v) { return static_cast<float>(v) / 255.0f * 2.0f - 1.0f; }
float StickY(uint8_t v) { return 1.0f - static_cast<float>(v) / 255.0f * 2.0f; }
bool InDeadZone(uint8_t v, uint8_t dz) { return int32_t{v} >= 128 - int32_t{dz} && int32_t{v} <= 128 + int32_t{dz}; }

// A touch coordinate over its resolution; a resolution of 0 reads as 0.
float TouchCoordinate(uint16_t value, uint16_t resolution) {
  return resolution == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(resolution);
}

} // namespace

template <class Policy>
PadDevice<Policy>::PadDevice(int32_t deviceId, const Guid& identity, pad::InputDevice* device,
                             platform::os::WindowHandle window, KSKR::KSAllocator* allocator, Manager* manager)
    : KSUserInputDeviceImpl<Policy>(allocator), manager_(manager), deviceId_(deviceId), identity_(identity),
      window_(window), device_(device) {
  // A failed set-up keeps the identity claimed: a device-change request
  // later tries the same controller again.
  if (device_ && !SetUpDirectInput()) DropDirectInputDevice(device_);
  rumble_.AttachPad(this);
}

template <class Policy> PadDevice<Policy>::~PadDevice() {
  rumble_.DetachPad();
  const bool active = IsConnected();
  DropDirectInputDevice(device_);
  if (active) {
    manager_->Lock();
    manager_->ReleaseDeviceGuid(identity_);
    manager_->Unlock();
  }
}

// --- connection ---

template <class Policy> bool PadDevice<Policy>::SetUpDirectInput() {
  if (!device_) return false;
  if (pad::Failed(device_->SetDataFormat(pad::DataFormat::Joystick))) return false;
  const uint32_t level =
      pad::kCoopExclusive | (manager_->IsPadForeground() ? pad::kCoopForeground : pad::kCoopBackground);
  if (pad::Failed(device_->SetCooperativeLevel(window_, level))) return false;
  pad::DeviceCaps caps;
  // A failed capability read leaves the flags clear: no polling.
  device_->GetCapabilities(&caps);
  needsPoll_ = (caps.flags & pad::kCapsPolledDataFormat) != 0;
  diAxes_ = 0;
  analogAvailable_ = 0;
  std::fill(std::begin(axisMin_), std::end(axisMin_), 0);
  std::fill(std::begin(axisMax_), std::end(axisMax_), 0);
  if (device_->EnumObjects(&OnAxisObject, this, pad::kObjAll) != pad::kOk) return false;
  device_->Acquire();
  return true;
}

template <class Policy> bool PadDevice<Policy>::OnAxisObject(const pad::ObjectInstance& object, void* context) {
  auto* self = static_cast<PadDevice*>(context);
  static const pad::Guid* const kAxes[6] = {&pad::kGuidXAxis,  &pad::kGuidYAxis,  &pad::kGuidZAxis,
                                            &pad::kGuidRxAxis, &pad::kGuidRyAxis, &pad::kGuidRzAxis};
  for (int32_t i = 0; i < 6; ++i) {
    if (!(object.typeGuid == *kAxes[i])) continue;
    self->diAxes_ |= static_cast<uint16_t>(1u << i);
    self->analogAvailable_ |= 1u << i;
    self->device_->SetAxisDeadZone(object.type, 0, 10000);
    int32_t minimum = 0, maximum = 0;
    if (pad::Failed(self->device_->GetAxisRange(object.type, &minimum, &maximum))) {
      minimum = 0;
      maximum = 0xFFFF;
    }
    self->axisMin_[i] = minimum;
    self->axisMax_[i] = maximum;
    return true;
  }
  if (object.typeGuid == pad::kGuidPov) {
    self->diAxes_ |= 0x40;
    self->analogAvailable_ |= 0xC0;
  }
  return true;
}

template <class Policy> bool PadDevice<Policy>::TryConnect() {
  if (reconnectRequested_.exchange(false) && ConnectDirectInput()) return true;
  manager_->Lock();
  const bool xinput = manager_->IsXInputEnabled(), library = manager_->IsPadLibraryEnabled();
  if (!xinput && !library) {
    manager_->Unlock();
    return ConnectDirectInput();
  }
  if ((xinput && ConnectXInput()) || (library && ConnectPadLibrary())) {
    manager_->Unlock();
    return true;
  }
  // An unmatched pad falls back to a device object only while the pad's
  // cooperative level is foreground.
  const bool foreground = KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetBool(
      u"Ext.UserInput.CooperativeLevel.SetForeGround.Pad", false);
  manager_->Unlock();
  return foreground && ConnectDirectInput();
}

template <class Policy> bool PadDevice<Policy>::ConnectDirectInput() {
  if (IsXInputActive() || IsPadLibraryActive()) return false;
  manager_->Lock();
  manager_->ClearDeviceList();
  DropDirectInputDevice(device_);
  identity_ = manager_->GetDeviceGuid(deviceId_);
  device_ = manager_->CreateDirectInputDevice(identity_);
  const bool ok = SetUpDirectInput();
  if (!ok) {
    DropDirectInputDevice(device_);
    rumble_.DetachPad();
    manager_->ReleaseDeviceGuid(identity_);
    identity_ = Guid();
  }
  manager_->Unlock();
  if (ok) rumble_.AttachPad(this);
  return ok;
}

template <class Policy> bool PadDevice<Policy>::ConnectXInput() {
  if (IsDirectInputActive() || IsPadLibraryActive()) return false;
  manager_->Lock();
  manager_->ScanXInputPads();
  identity_ = manager_->GetDeviceGuid(deviceId_);
  xinputIndex_ = manager_->GetXInputIndex(identity_);
  manager_->Unlock();
  if (xinputIndex_ < 0) return false;
  analogAvailable_ = kXInputAnalogAvailable;
  rumble_.AttachPad(this);
  return true;
}

template <class Policy> bool PadDevice<Policy>::ConnectPadLibrary() {
  if (IsDirectInputActive() || IsXInputActive()) return false;
  manager_->Lock();
  manager_->ScanPadLibraryPads();
  identity_ = manager_->GetDeviceGuid(deviceId_);
  const int32_t handle = manager_->GetPadLibraryHandle(identity_);
  libReadState_ = manager_->GetPadReadStateFunction();
  libResetOrientation_ = manager_->GetPadResetOrientationFunction();
  libDeadband_ = manager_->GetPadAngularVelocityDeadbandFunction();
  libTilt_ = manager_->GetPadTiltCorrectionFunction();
  libInformation_ = manager_->GetPadControllerInformationFunction();
  manager_->Unlock();
  if (handle < 0 || !libReadState_ || !libResetOrientation_ || !libDeadband_ || !libTilt_ || !libInformation_) {
    libReadState_ = nullptr;
    libResetOrientation_ = nullptr;
    libDeadband_ = nullptr;
    libTilt_ = nullptr;
    libInformation_ = nullptr;
    return false;
  }
  libHandle_ = handle;
  rumble_.AttachPad(this);
  analogAvailable_ = kPadLibraryAnalogAvailable;
  libDeadband_(libHandle_, angularVelocityDeadband_);
  libTilt_(libHandle_, tiltCorrection_);
  return true;
}

template <class Policy> bool PadDevice<Policy>::Disconnect() {
  // The rumble effects go before the device object they belong to.
  rumble_.DetachPad();
  xinputIndex_ = -1;
  DropDirectInputDevice(device_);
  libReadState_ = nullptr;
  libResetOrientation_ = nullptr;
  libDeadband_ = nullptr;
  libTilt_ = nullptr;
  libInformation_ = nullptr;
  libHandle_ = -1;
  libInfoValid_ = false;
  std::memset(libInfo_, 0, sizeof(libInfo_));
  manager_->Lock();
  manager_->ReleaseDeviceGuid(identity_);
  manager_->Unlock();
  identity_ = Guid();
  std::fill(std::begin(analog_), std::end(analog_), 0.0f);
  return false;
}

// --- reads ---

template <class Policy> bool PadDevice<Policy>::ReadState() {
  if (manager_->IsPadForeground() && !manager_->IsApplicationActive()) return false;
  if (IsPadLibraryActive()) return ReadPadLibrary();
  if (IsXInputActive()) return ReadXInput();
  return ReadDirectInput();
}

template <class Policy> bool PadDevice<Policy>::ReadPadLibrary() {
  uint8_t state[kPadLibraryStateSize] = {};
  if (libReadState_(libHandle_, state) != 0) return Disconnect();
  if (state[kStateConnected] == 0) return Disconnect();
  if (!libInfoValid_) {
    uint8_t info[kPadInformationSize] = {};
    if (libInformation_(libHandle_, info) != 0) return false;
    std::memcpy(libInfo_, info, sizeof(libInfo_));
    libInfoValid_ = true;
  }
  const uint8_t dz[2] = {libInfo_[kInfoDeadZones], libInfo_[kInfoDeadZones + 1]};
  const size_t stickOffsets[2] = {kStateLeftStick, kStateRightStick};
  for (int s = 0; s < 2; ++s) {
    const uint8_t x = state[stickOffsets[s]], y = state[stickOffsets[s] + 1];
    const bool zeroX = stickDeadZoneEnabled_ && InDeadZone(x, dz[s]);
    const bool zeroY = stickDeadZoneEnabled_ && InDeadZone(y, dz[s]);
    analog_[s * 3] = zeroX ? 0.0f : StickX(x);
    analog_[s * 3 + 1] = zeroY ? 0.0f : StickY(y);
  }
  analog_[10] = static_cast<float>(state[kStateTriggers]) / 255.0f;
  analog_[11] = static_cast<float>(state[kStateTriggers + 1]) / 255.0f;
  for (int i = 0; i < 3; ++i) {
    analog_[12 + i] = Motion(Load<float>(state, kStateAcceleration + 4 * i), 3.0f);
    analog_[15 + i] = Motion(Load<float>(state, kStateAngularVelocity + 4 * i), kMaxAngularVelocity);
  }
  const uint8_t* touch = state + kStateTouch;
  const uint8_t count = touch[kTouchCount];
  const uint16_t resolution[2] = {Load<uint16_t>(libInfo_, kInfoResolution),
                                  Load<uint16_t>(libInfo_, kInfoResolution + 2)};
  const size_t points[2] = {kTouchPoint0, kTouchPoint1};
  for (int p = 0; p < 2; ++p) {
    float* out = analog_ + 22 + 3 * p;
    if (count > p) {
      out[0] = static_cast<float>(touch[points[p] + 4]) / 127.0f;
      out[1] = TouchCoordinate(Load<uint16_t>(touch, points[p]), resolution[0]);
      out[2] = TouchCoordinate(Load<uint16_t>(touch, points[p] + 2), resolution[1]);
    } else {
      out[0] = -1.0f;
      out[1] = out[2] = 0.0f;
    }
  }
  libButtons_ = Load<uint32_t>(state, kStateButtons);
  std::memcpy(libTouch_, touch, sizeof(libTouch_));
  for (int i = 0; i < 4; ++i)
    analog_[18 + i] = Finite(Load<float>(state, kStateOrientation + 4 * i));
  return true;
}

template <class Policy> bool PadDevice<Policy>::ReadXInput() {
  pad::PadSlotState state;
  if (pad::GetPadSlotState(static_cast<uint32_t>(xinputIndex_), &state) != pad::kPadSlotSuccess) return Disconnect();
  analog_[0] = static_cast<float>(state.thumbLX) / 65535.0f * 2.0f;
  analog_[1] = static_cast<float>(state.thumbLY) / 65535.0f * 2.0f;
  analog_[3] = static_cast<float>(state.thumbRX) / 65535.0f * 2.0f;
  analog_[4] = static_cast<float>(state.thumbRY) / 65535.0f * 2.0f;
  analog_[8] = static_cast<float>(state.leftTrigger) / 255.0f;
  analog_[9] = static_cast<float>(state.rightTrigger) / 255.0f;
  xinputButtons_ = state.buttons;
  return true;
}

template <class Policy> bool PadDevice<Policy>::ReadDirectInput() {
  if (!device_) return false;
  if (needsPoll_) device_->Poll();
  const pad::Result r = device_->GetDeviceState(sizeof(diState_), &diState_);
  if (pad::Failed(r)) return Disconnect();
  if (r != pad::kOk) return true;
  const int32_t raw[6] = {diState_.x, diState_.y, diState_.z, diState_.rx, diState_.ry, diState_.rz};
  static constexpr float kScale[6] = {2.0f, -2.0f, 2.0f, 2.0f, -2.0f, 2.0f};
  for (int i = 0; i < 6; ++i) {
    if (!((diAxes_ >> i) & 1)) continue;
    const int64_t span = int64_t{axisMax_[i]} - axisMin_[i];
    // A range without width carries no position.
    analog_[i] =
        span == 0 ? 0.0f
                  : (static_cast<float>(int64_t{raw[i]} - axisMin_[i]) / static_cast<float>(span) - 0.5f) * kScale[i];
  }
  if (diAxes_ & 0x40) {
    const uint32_t pov = diState_.pov[0];
    if ((pov & 0xFFFF) == 0xFFFF) {
      analog_[6] = analog_[7] = 0.0f;
    } else {
      const float angle = (static_cast<float>(pov) + 27000.0f) / 100.0f / 180.0f * kPi;
      analog_[6] = std::cos(angle);
      analog_[7] = -std::sin(angle);
    }
  }
  return true;
}

// --- raw keys ---

template <class Policy> uint32_t PadDevice<Policy>::XInputBitOfKey(int32_t key) {
  return key >= kFirstXInputKey && key <= kLastXInputKey ? kXInputBits[key - kFirstXInputKey] : 0;
}

template <class Policy> uint32_t PadDevice<Policy>::PadLibraryBitOfKey(int32_t key) {
  return key >= kFirstLibraryKey && key <= kLastLibraryKey ? kLibraryBits[key - kFirstLibraryKey] : 0;
}

template <class Policy> float PadDevice<Policy>::GetRawAnalog(int32_t key) {
  const int32_t i = key - kFirstAnalogKey;
  return i >= 0 && i < kAnalogCount ? analog_[i] : 0.0f;
}

template <class Policy> bool PadDevice<Policy>::IsAnalogKeyAvailable(int32_t key) {
  const int32_t i = key - kFirstAnalogKey;
  return i >= 0 && i < kAnalogCount ? ((analogAvailable_ >> i) & 1u) != 0 : true;
}

template <class Policy> void PadDevice<Policy>::SetRawAnalog(int32_t key, float value) {
  const int32_t i = key - kFirstAnalogKey;
  if (i >= 0 && i < kAnalogCount) analog_[i] = value;
}

template <class Policy> bool PadDevice<Policy>::IsRawDigitalDown(int32_t key) {
  if (IsPadLibraryActive()) return (libButtons_ & PadLibraryBitOfKey(key)) != 0;
  if (IsXInputActive()) return (xinputButtons_ & XInputBitOfKey(key)) != 0;
  if (device_ && key >= kFirstDirectInputKey && key <= kLastDirectInputKey)
    return (diState_.buttons[key - kFirstDirectInputKey] & 0x80) != 0;
  return false;
}

template <class Policy> void PadDevice<Policy>::SetRawDigital(int32_t key, bool down) {
  if (IsPadLibraryActive()) {
    const uint32_t bit = PadLibraryBitOfKey(key);
    libButtons_ = down ? (libButtons_ | bit) : (libButtons_ & ~bit);
  } else if (IsXInputActive()) {
    const uint16_t bit = static_cast<uint16_t>(XInputBitOfKey(key));
    xinputButtons_ = static_cast<uint16_t>(down ? (xinputButtons_ | bit) : (xinputButtons_ & ~bit));
  } else if (device_ && key >= kFirstDirectInputKey && key <= kLastDirectInputKey) {
    uint8_t& b = diState_.buttons[key - kFirstDirectInputKey];
    b = static_cast<uint8_t>(down ? (b | 0x80) : (b & 0x7F));
  }
}

template <class Policy> void PadDevice<Policy>::ReadRawState(RawState* out) {
  static_assert(kFirstAnalogKey + kAnalogCount <= RawState::kAnalogKeys);
  static_assert(kLastLibraryKey < RawState::kDigitalKeys);
  // Every back end answers "up" outside its own keys, all inside 8 to 69.
  std::memset(out->digital, 0, sizeof out->digital);
  for (int32_t key = kFirstDirectInputKey; key <= kLastLibraryKey; ++key)
    if (PadDevice::IsRawDigitalDown(key)) RawState::Put(out->digital, key, true);
  std::memset(out->available, 0xFF, sizeof out->available);
  std::memset(out->analog, 0, sizeof out->analog);
  for (int32_t i = 0; i < kAnalogCount; ++i) {
    RawState::Put(out->available, kFirstAnalogKey + i, ((analogAvailable_ >> i) & 1u) != 0);
    out->analog[kFirstAnalogKey + i] = analog_[i];
  }
}

// --- pad-library queries ---

template <class Policy> bool PadDevice<Policy>::ResetOrientation() {
  this->Lock();
  const bool ok = IsPadLibraryActive() ? libResetOrientation_(libHandle_) == 0 : true;
  this->Unlock();
  return ok;
}

template <class Policy> bool PadDevice<Policy>::SetAngularVelocityDeadband(bool enable) {
  this->Lock();
  const bool ok = !IsPadLibraryActive() || libDeadband_(libHandle_, enable) == 0;
  if (ok) angularVelocityDeadband_ = enable;
  this->Unlock();
  return ok;
}

template <class Policy> bool PadDevice<Policy>::SetTiltCorrection(bool enable) {
  this->Lock();
  const bool ok = !IsPadLibraryActive() || libTilt_(libHandle_, enable) == 0;
  if (ok) tiltCorrection_ = enable;
  this->Unlock();
  return ok;
}

template <class Policy> void PadDevice<Policy>::GetTouchPoints(KSUI::KSUserInputTouchPoint* points, int32_t count) {
  if (!points) return;
  this->Lock();
  if (!IsPadLibraryActive()) {
    for (int32_t i = 0; i < count; ++i)
      points[i] = KSUI::KSUserInputTouchPoint{-1, 0.0f, 0.0f};
  } else {
    const size_t offsets[2] = {kTouchPoint0, kTouchPoint1};
    for (int32_t i = 0; i < std::min(count, 2); ++i) {
      // A point the record does not count has no id.
      const int32_t id = libTouch_[kTouchCount] > i ? libTouch_[offsets[i] + 4] : -1;
      points[i] = KSUI::KSUserInputTouchPoint{id, analog_[23 + 3 * i], analog_[24 + 3 * i]};
    }
  }
  this->Unlock();
}

template <class Policy> bool PadDevice<Policy>::GetStickDeadZones(float* out) {
  this->Lock();
  const uint8_t left = libInfo_[kInfoDeadZones], right = libInfo_[kInfoDeadZones + 1];
  const bool ok = out && IsPadLibraryActive() && left != 0 && right != 0;
  if (ok) {
    out[0] = static_cast<float>(left) / 255.0f * 2.0f;
    out[1] = static_cast<float>(right) / 255.0f * 2.0f;
  }
  this->Unlock();
  return ok;
}

template <class Policy>
int32_t PadDevice<Policy>::OnWindowMessage(platform::os::WindowHandle, uint32_t message, uint64_t wparam, int64_t) {
  if (message == kWmActivate) {
    manager_->SetApplicationActive((wparam & 0xFFFF) != 0);
    return 0;
  }
  if (message != kWmDeviceChange) return 0;
  this->Lock();
  const bool request = !IsConnected();
  if (request) reconnectRequested_.store(true);
  this->Unlock();
  return request ? 1 : 0;
}

template <class Policy> KSUserInputDeviceOutputInterface* PadDevice<Policy>::QueryInterface(const void* runtimeClass) {
  const auto* asked = static_cast<const KSRF::KSRuntimeClass*>(runtimeClass);
  if (asked && asked->GetTypeKey() == KSUI::KSUserInputDeviceRumbleInterface::GetStaticRuntimeClass()->GetTypeKey())
    return &rumble_;
  return nullptr;
}

template class PadDevice<KSKR::KSMultiThreadingPolicy>;
template class PadDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
