// This file implements the XInput pad and the keyboard of the PC input layer.
#include "game/pad/PcInputDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/os/time/Clock.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"

namespace NS_PYRN {

namespace {

constexpr uint16_t kButtonMasks[14] = {0x0040, 0x0080, 0x0010, 0x0020, 0x0001, 0x0008, 0x0002,
                                       0x0004, 0x0100, 0x0200, 0x8000, 0x2000, 0x1000, 0x4000};
constexpr int32_t kTriggerThreshold = 30;
constexpr float kLeftStickRadius = 7849.0f;
constexpr float kRightStickRadius = 8689.0f;
constexpr int32_t kLastKeyboardCodeRead = 235;

// The vibration clock in 100 ns ticks.
int64_t NowTicks() { return platform::os::PerformanceCounter() / 100; }

struct Shares {
  float horizontal;
  float vertical;
};

// Once the stick leaves its circle, each axis's share of the radius.
Shares RadialShares(int16_t x, int16_t y, float radius) {
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float length = std::sqrt(fx * fx + fy * fy);
  if (length == 0.0f) return {radius, radius};
  return {std::fabs(fx / length * radius), std::fabs(fy / length * radius)};
}

} // namespace

QKeyCaptureState& GetKeyCaptureState() {
  static QKeyCaptureState state;
  return state;
}

QXInputPad::QXInputPad(uint32_t userIndex)
    : QInputDevice<24>(kDeviceKindXInput, {kTriggerThreshold, 7849, 0}), userIndex_(userIndex) {}

void QXInputPad::Initialize() {
  for (int32_t i = 0; i < 14; ++i)
    keys_[static_cast<size_t>(i)] = {0, 0, kButtonMasks[i], kKeyKindDigital};
  keys_[14].kind = kKeyKindTrigger;
  keys_[15].kind = kKeyKindTrigger;
  for (size_t i = 16; i < 24; ++i)
    keys_[i].kind = kKeyKindAxis;
  previous_ = keys_;
}

void QXInputPad::RefreshConnection() {
  platform::pad::PadSlotState state;
  connected_ = platform::pad::GetPadSlotState(userIndex_, &state) == platform::pad::kPadSlotSuccess;
}

bool QXInputPad::Update(void* /*context*/) {
  ClearKeys();
  if (!connected_) return false;
  platform::pad::PadSlotState state;
  if (platform::pad::GetPadSlotState(userIndex_, &state) != platform::pad::kPadSlotSuccess) state = {};
  const Shares left = RadialShares(state.thumbLX, state.thumbLY, kLeftStickRadius);
  const Shares right = RadialShares(state.thumbRX, state.thumbRY, kRightStickRadius);
  for (int32_t i = 0; i < 14; ++i)
    if ((state.buttons & kButtonMasks[i]) != 0) SetKey(i, 1, 0);
  if (state.leftTrigger > kTriggerThreshold) SetKey(14, 0, state.leftTrigger);
  if (state.rightTrigger > kTriggerThreshold) SetKey(15, 0, state.rightTrigger);
  const auto axis = [this](int32_t negativeKey, int32_t positiveKey, int16_t value, float share) {
    if (static_cast<float>(value) < -share) SetKey(negativeKey, 0, value);
    if (static_cast<float>(value) > share) SetKey(positiveKey, 0, value);
  };
  axis(16, 17, state.thumbLX, left.horizontal);
  // Up is the positive direction of the vertical axes.
  axis(19, 18, state.thumbLY, left.vertical);
  axis(20, 21, state.thumbRX, right.horizontal);
  axis(23, 22, state.thumbRY, right.vertical);
  UpdateStates(-1);
  if (vibrationStopSet_ && (NowTicks() - vibrationStart_) / 10 >= vibrationDuration_) {
    vibrationStart_ = 0;
    platform::pad::SetPadSlotVibration(userIndex_, 0, 0);
  }
  return anyInput_ != 0;
}

void QXInputPad::Vibrate(int64_t duration, int32_t strength) {
  vibrationStart_ = NowTicks();
  vibrationDuration_ = duration;
  const auto speed = static_cast<uint16_t>(0u - static_cast<uint32_t>(strength));
  platform::pad::SetPadSlotVibration(userIndex_, speed, speed);
  vibrationStopSet_ = true;
}

namespace {

constexpr uint32_t kLeftWindowsKey = 0x5B;
constexpr uint32_t kRightWindowsKey = 0x5C;

// The one hook of the process.
bool g_KeyboardHookInstalled = false;
bool (*g_KeyboardHookActive)() = nullptr;

bool LowLevelKeyboardProc(uint32_t virtualKey, bool down, void* /*context*/) {
  const bool windowsKey = virtualKey == kLeftWindowsKey || virtualKey == kRightWindowsKey;
  return !down && windowsKey && g_KeyboardHookActive != nullptr && g_KeyboardHookActive();
}

} // namespace

void SetKeyboardHookActiveQuery(bool (*isActive)()) { g_KeyboardHookActive = isActive; }
bool IsKeyboardHookInstalled() { return g_KeyboardHookInstalled; }

QKeyboard::QKeyboard(bool installHook) : QInputDevice<256>(kDeviceKindKeyboard, {1, 1, 0}) {
  if (!installHook) return;
  hookHolder_ = std::make_unique<bool>(false);
  SetLowLevelHook(true);
}

QKeyboard::~QKeyboard() { SetLowLevelHook(false); }

void QKeyboard::SetLowLevelHook(bool on) {
  if (hookHolder_ == nullptr || *hookHolder_ == on) return;
  *hookHolder_ = on;
  if (on) {
    if (!g_KeyboardHookInstalled) {
      platform::pad::SetKeyEventFilter(&LowLevelKeyboardProc, nullptr);
      g_KeyboardHookInstalled = true;
    }
    platform::pad::HideImeUi();
    return;
  }
  if (g_KeyboardHookInstalled) {
    platform::pad::SetKeyEventFilter(nullptr, nullptr);
    g_KeyboardHookInstalled = false;
  }
}

void QKeyboard::Initialize() {
  for (int32_t i = 8; i < 256; ++i)
    keys_[static_cast<size_t>(i)] = {0, 0, i, kKeyKindDigital};
  previous_ = keys_;
}

bool QKeyboard::Update(void* /*context*/) {
  ClearKeys();
  for (int32_t i = 8; i <= kLastKeyboardCodeRead; ++i) {
    const auto bits = static_cast<uint16_t>(platform::pad::GetAsyncKeyState(keys_[static_cast<size_t>(i)].parameter));
    if ((bits & 0x8001) == 0) continue;
    // The side-neutral modifiers stay up: their sided keys carry them.
    if (i == 16 || i == 17 || i == 18) continue;
    SetKey(i, 1, 0);
  }
  UpdateStates(0);
  return anyInput_ != 0;
}

namespace {

// Lost input is retried, but never for ever within one update.
constexpr int32_t kMaxAcquireAttempts = 8;

int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The mouse's movement keys take no part in key capture.
bool IsCapturableMouseKey(int32_t index) { return index < 8 || index > 11; }

} // namespace

QMouseWindows::QMouseWindows(platform::pad::InputSystem* system)
    : QInputDevice<14>(kDeviceKindMouse, {1, 1, 0}), system_(system) {}

QMouseWindows::~QMouseWindows() { Finalize(); }

void QMouseWindows::Initialize() {
  if (system_ != nullptr && device_ == nullptr &&
      system_->CreateDevice(platform::pad::kGuidSysMouse, &device_) == platform::pad::kOk && device_ != nullptr) {
    device_->SetCooperativeLevel(platform::os::GetForegroundWindow(),
                                 platform::pad::kCoopNonExclusive | platform::pad::kCoopBackground);
    device_->SetDataFormat(platform::pad::DataFormat::Mouse);
    device_->Acquire();
  }
  platform::os::ShowCursor(false);
  for (size_t i = 0; i < 14; ++i)
    keys_[i].kind = i < 8 ? kKeyKindDigital : kKeyKindRelative;
  previous_ = keys_;
}

void QMouseWindows::Finalize() {
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
}

void QMouseWindows::SetCursorVisible(bool show) {
  if (show == cursorVisible_) return;
  platform::os::ShowCursor(show);
  cursorVisible_ = show;
}

void QMouseWindows::ClipCursorToWindow() {
  const platform::os::WindowHandle window = platform::os::GetForegroundWindow();
  platform::os::Rect rect{};
  if (!platform::os::GetClientRect(window, &rect)) return;
  platform::os::Point topLeft{rect.left, rect.top};
  platform::os::ClientToScreen(window, &topLeft);
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  const platform::os::Rect screen{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height};
  clientWidth_ = width;
  clientHeight_ = height;
  platform::os::ClipCursor(&screen);
}

bool QMouseWindows::Update(void* /*context*/) {
  ClearKeys();
  platform::os::Point point{};
  if (platform::os::GetCursorPosition(&point)) {
    platform::os::ScreenToClient(platform::os::GetForegroundWindow(), &point);
    cursor_ = point;
  }
  // Before the client size is known the normalised position is 0.
  normalizedX_ = clientWidth_ == 0 ? 0.0f : static_cast<float>(cursor_.x) / static_cast<float>(clientWidth_);
  normalizedY_ = clientHeight_ == 0 ? 0.0f : static_cast<float>(cursor_.y) / static_cast<float>(clientHeight_);
  if (device_ == nullptr) return false;
  if (device_->Poll() < 0) {
    platform::pad::Result result = platform::pad::kErrInputLost;
    for (int32_t attempt = 0; attempt < kMaxAcquireAttempts && result == platform::pad::kErrInputLost; ++attempt)
      result = device_->Acquire();
    if (result == platform::pad::kFalse || result == platform::pad::kErrUnplugged ||
        result == platform::pad::kErrInputLost)
      return false;
  }
  platform::pad::MouseState state;
  if (device_->GetDeviceState(sizeof(state), &state) != platform::pad::kOk) return false;
  if (clipCursor_) ClipCursorToWindow();
  const int32_t x = Saturate(int64_t{state.x} * sensitivity);
  const int32_t y = Saturate(int64_t{state.y} * sensitivity);
  const int32_t z = Saturate(int64_t{state.z} * sensitivity);
  if (x < 0) SetKey(8, 0, x);
  if (x > 0) SetKey(9, 0, x);
  if (y < 0) SetKey(10, 0, y);
  if (y > 0) SetKey(11, 0, y);
  for (int32_t button = 0; button < 8; ++button)
    if (state.buttons[button] != 0) SetKey(button, 1, 0);
  if (z < 0) SetKey(13, 0, 1);
  if (z > 0) SetKey(12, 0, -1);
  QKeyCaptureState& capture = GetKeyCaptureState();
  if (capture.on) capture.captured = {kNothingCaptured, kNothingCaptured};
  UpdateStates(kMouseCodeBase, IsCapturableMouseKey);
  return anyInput_ != 0;
}

namespace {

constexpr double kRotationThreshold = 16383.0;
constexpr int32_t kListedTriggerTop = 32767;
// Which parameters a vibration sets: duration, magnitude, and start at once.
constexpr uint32_t kEffectParamDuration = 0x1;
constexpr uint32_t kEffectParamTypeSpecific = 0x100;
constexpr uint32_t kEffectParamStart = 0x20000000;

struct RangeContext {
  platform::pad::InputDevice* device;
  bool listedModel;
};

bool SetAxisRanges(const platform::pad::ObjectInstance& object, void* context) {
  auto* ranges = static_cast<RangeContext*>(context);
  if ((object.type & platform::pad::kObjAxis) == 0) return true;
  const bool trigger = ranges->listedModel &&
                       (object.typeGuid == platform::pad::kGuidRxAxis || object.typeGuid == platform::pad::kGuidRyAxis);
  return ranges->device->SetAxisRange(object.type, trigger ? 0 : -kListedTriggerTop, kListedTriggerTop) ==
         platform::pad::kOk;
}

// Positive and negative keys of one axis against its share of the dead zone.
template <typename Set>
void AxisKeys(Set&& set, int32_t positiveKey, int32_t negativeKey, int32_t value, double share) {
  if (static_cast<double>(value) < -share) set(negativeKey, value);
  if (static_cast<double>(value) > share) set(positiveKey, value);
}

} // namespace

QDirectInputPad::QDirectInputPad(double deadZone)
    : QInputDevice<32>(kDeviceKindDirectInput, {16383, 16383, 0}), deadZone_(deadZone) {}

QDirectInputPad::~QDirectInputPad() { CloseDirectInputPad(); }

void QDirectInputPad::Initialize() {
  for (size_t i = 0; i < 32; ++i)
    keys_[i].kind = i < 12 ? kKeyKindAxis : kKeyKindDigital;
  previous_ = keys_;
}

void QDirectInputPad::CloseDirectInputPad() {
  if (effect_ != nullptr) effect_->Release();
  if (device_ != nullptr) {
    device_->Unacquire();
    device_->Release();
  }
  effect_ = nullptr;
  device_ = nullptr;
  hasForceFeedback_ = false;
  instanceGuid_.clear();
  ClearKeys();
}

bool QDirectInputPad::OpenDirectInputPad(platform::pad::InputSystem* system, platform::os::WindowHandle window,
                                         const std::string& instanceGuid, const std::string& productGuid) {
  CloseDirectInputPad();
  instanceGuid_ = instanceGuid;
  productGuid_ = productGuid;
  platform::pad::Guid instance;
  if (system == nullptr || !platform::pad::GuidFromText(instanceGuid.c_str(), &instance) ||
      system->CreateDevice(instance, &device_) != platform::pad::kOk || device_ == nullptr ||
      device_->SetDataFormat(platform::pad::DataFormat::Joystick) != platform::pad::kOk ||
      device_->SetCooperativeLevel(window, platform::pad::kCoopExclusive | platform::pad::kCoopBackground) !=
          platform::pad::kOk) {
    if (device_ == nullptr) instanceGuid_.clear();
    CloseDirectInputPad();
    return false;
  }
  RangeContext ranges{device_, IsListedModel()};
  if (device_->EnumObjects(&SetAxisRanges, &ranges, platform::pad::kObjAll) < 0) {
    CloseDirectInputPad();
    return false;
  }
  // The stand-in lists no effect types: a force-feedback controller stands for
  // one whose first effect is a constant force.
  platform::pad::DeviceCaps caps;
  if (device_->GetCapabilities(&caps) == platform::pad::kOk && (caps.flags & platform::pad::kCapsForceFeedback) != 0) {
    static const uint32_t kAxes[2] = {0, 4};
    static const int32_t kDirections[2] = {0, 0};
    platform::pad::EffectDesc desc;
    desc.flags = platform::pad::kEffectCartesian | platform::pad::kEffectObjectIds;
    desc.gain = 10000;
    desc.axisCount = 2;
    desc.axes = kAxes;
    desc.directions = kDirections;
    desc.magnitude = 10000;
    hasForceFeedback_ =
        device_->CreateEffect(platform::pad::kGuidConstantForce, desc, &effect_) == platform::pad::kOk &&
        effect_ != nullptr;
  }
  return true;
}

void QDirectInputPad::Vibrate(int64_t duration, int32_t strength) {
  if (!hasForceFeedback_ || effect_ == nullptr) return;
  static const uint32_t kAxes[2] = {0, 4};
  static const int32_t kDirections[2] = {0, 0};
  platform::pad::EffectDesc desc;
  desc.flags = platform::pad::kEffectCartesian | platform::pad::kEffectObjectIds;
  desc.duration = static_cast<uint32_t>(std::clamp<int64_t>(duration, 0, platform::pad::kInfinite - 1));
  desc.gain = 10000;
  desc.axisCount = 2;
  desc.axes = kAxes;
  desc.directions = kDirections;
  desc.magnitude = Saturate(int64_t{strength} * 10000);
  if (effect_->SetParameters(desc, kEffectParamDuration | kEffectParamTypeSpecific | kEffectParamStart) ==
      platform::pad::kOk)
    effect_->Start(1, 0);
}

bool QDirectInputPad::Update(void* /*context*/) {
  ClearKeys();
  if (device_ == nullptr) return false;
  if (device_->Poll() < 0) {
    platform::pad::Result result = platform::pad::kErrInputLost;
    for (int32_t attempt = 0; attempt < kMaxAcquireAttempts && result == platform::pad::kErrInputLost; ++attempt)
      result = device_->Acquire();
    if (result == platform::pad::kFalse || result == platform::pad::kErrUnplugged ||
        result == platform::pad::kErrInputLost)
      return false;
  }
  platform::pad::JoystickState state;
  if (device_->GetDeviceState(sizeof(state), &state) == platform::pad::kOk) {
    const auto set = [this](int32_t key, int32_t value) { SetKey(key, 0, value); };
    for (int32_t button = 0; button < 16; ++button)
      if ((state.buttons[button] & 0x80) != 0) SetKey(16 + button, 1, 0);
    const auto stick = [&](int32_t x, int32_t y, int32_t xPositive, int32_t yPositive) {
      // Squares in 64 bits: two full-range axes overflow 32.
      const double length = std::sqrt(static_cast<double>(int64_t{x} * x + int64_t{y} * y));
      const double xShare = length == 0.0 ? deadZone_ : std::fabs(x / length * deadZone_);
      const double yShare = length == 0.0 ? deadZone_ : std::fabs(y / length * deadZone_);
      AxisKeys(set, xPositive, xPositive + 1, x, xShare);
      AxisKeys(set, yPositive, yPositive + 1, y, yShare);
    };
    stick(state.x, state.y, 0, 2);
    stick(state.z, state.rz, 4, 10);
    AxisKeys(set, 6, 7, state.rx, kRotationThreshold);
    AxisKeys(set, 8, 9, state.ry, kRotationThreshold);
    const auto hat = static_cast<int32_t>(state.pov[0]);
    if (hat >= 0) {
      if (!(hat >= 9000 && hat <= 27000)) SetKey(12, 1, 0);
      if (hat >= 1 && hat <= 17999) SetKey(13, 1, 0);
      if (hat >= 9001 && hat <= 26999) SetKey(14, 1, 0);
      if (hat >= 18001 && hat <= 35999) SetKey(15, 1, 0);
    }
  }
  UpdateStates(-1);
  return anyInput_ != 0;
}

} // namespace NS_PYRN
