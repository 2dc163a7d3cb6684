#pragma once
// The PC input devices: each presents its input as a fixed array of keys (a
// button, half of an axis, a trigger or a relative movement) with per-frame
// edges, held-frame counts, the frame's last pressed key and the key capture
// the key-option dialog uses to learn a new binding. The devices only fill
// the current key records; the edges are computed here.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "game/pad/BindingInfoMgr.h"
#include "game/pad/KeyBinding.h"
#include "platform/os/window/WindowTypes.h"

namespace platform::pad {
class InputDevice;
class InputEffect;
class InputSystem;
} // namespace platform::pad

namespace NS_PYRN {

// Key kinds.
constexpr int32_t kKeyKindUnused = 0;
constexpr int32_t kKeyKindDigital = 1;
constexpr int32_t kKeyKindAxis = 2;
constexpr int32_t kKeyKindTrigger = 3;
constexpr int32_t kKeyKindRelative = 4;

// "Nothing captured" in the captured pair.
constexpr int32_t kNothingCaptured = 301;

struct QKeyRecord {
  uint8_t state = 0;
  int32_t value = 0;
  int32_t parameter = 0;
  int32_t kind = kKeyKindUnused;
};

// One capture for the whole program, shared by the keyboard and the mouse.
struct QKeyCaptureState {
  bool on = false;
  QBinding captured{kNothingCaptured, kNothingCaptured};
  int32_t pending = kNoInput;
};
QKeyCaptureState& GetKeyCaptureState();

struct QInputThresholds {
  int32_t trigger;
  int32_t deadZone;
  int32_t centre;
};

class QInputDeviceBase {
public:
  explicit QInputDeviceBase(int32_t kind) : kind_(kind) {}
  virtual ~QInputDeviceBase() = default;
  QInputDeviceBase(const QInputDeviceBase&) = delete;
  QInputDeviceBase& operator=(const QInputDeviceBase&) = delete;

  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  // Reads the device, computes the edges; whether any key was active.
  virtual bool Update(void* context) = 0;
  void SetCastRange(int32_t first, int32_t last) {
    castFirst_ = first;
    castLast_ = last;
  }
  // Duration in microseconds.
  virtual void Vibrate(int64_t duration, int32_t strength) {
    (void)duration;
    (void)strength;
  }
  virtual int32_t GetLastPressedKey() const = 0;
  void GetCapturedKeys(QBinding& out) const { out = GetKeyCaptureState().captured; }
  void SetKeyCapture(bool on) {
    QKeyCaptureState& capture = GetKeyCaptureState();
    capture.captured = {kNothingCaptured, kNothingCaptured};
    capture.pending = kNoInput;
    capture.on = on;
  }
  // The key's state; a code outside the device gives no input.
  virtual PcKeyState GetKeyState(int32_t code) const = 0;
  virtual int32_t GetKeyCount() const = 0;

  int32_t GetKind() const { return kind_; }
  bool IsConnected() const { return connected_; }
  int32_t GetCastFirst() const { return castFirst_; }
  int32_t GetCastLast() const { return castLast_; }

protected:
  int32_t kind_;
  bool connected_ = false;
  int32_t castFirst_ = 0;
  int32_t castLast_ = 0;
};

template <int32_t N> class QInputDevice : public QInputDeviceBase {
public:
  QInputDevice(int32_t kind, QInputThresholds thresholds) : QInputDeviceBase(kind), thresholds_(thresholds) {}

  int32_t GetLastPressedKey() const override { return lastPressed_; }
  int32_t GetKeyCount() const override { return N; }
  PcKeyState GetKeyState(int32_t code) const override {
    if (code < 0 || code >= N) return {};
    const auto i = static_cast<size_t>(code);
    const QKeyRecord& key = keys_[i];
    const bool down = key.kind == kKeyKindDigital ? key.state != 0 : key.value != 0;
    return {down, pressed_[i], released_[i], held_[i]};
  }
  const QKeyRecord& GetKeyRecord(int32_t code) const { return keys_[static_cast<size_t>(code)]; }
  bool AnyInput() const { return anyInput_ != 0; }

protected:
  void ClearKeys() {
    for (QKeyRecord& key : keys_) {
      key.state = 0;
      key.value = 0;
    }
    anyInput_ = 0;
  }
  void SetKey(int32_t index, uint8_t state, int32_t value) {
    QKeyRecord& key = keys_[static_cast<size_t>(index)];
    key.state = state;
    key.value = value;
    anyInput_ = 1;
  }
  // captureBase: the code offset of key capture, or -1 without capture.
  void UpdateStates(int32_t captureBase, bool (*capturable)(int32_t index) = nullptr) {
    const int32_t t = thresholds_.trigger;
    const int64_t low = int64_t{thresholds_.centre} - thresholds_.deadZone;
    const int64_t high = int64_t{thresholds_.centre} + thresholds_.deadZone;
    QKeyCaptureState& capture = GetKeyCaptureState();
    lastPressed_ = kNoInput;
    for (int32_t index = 0; index < N; ++index) {
      const auto i = static_cast<size_t>(index);
      const QKeyRecord& key = keys_[i];
      const int32_t kind = key.kind;
      const int64_t x = kind == kKeyKindDigital ? key.state : key.value;
      const int64_t y = kind == kKeyKindDigital ? previous_[i].state : previous_[i].value;
      const auto absolute = [](int64_t v) { return v < 0 ? -v : v; };
      bool active = false;
      if (kind == kKeyKindAxis) {
        active = x < low || x > high;
        if (!active) held_[i] = 0;
      } else if (kind == kKeyKindTrigger || kind == kKeyKindRelative) {
        active = absolute(x) >= t;
      } else {
        active = x != 0;
      }
      if (active && held_[i] < std::numeric_limits<int32_t>::max()) ++held_[i];
      const bool yInside = y > low && y < high;
      const bool xInside = x > low && x < high;
      bool press = false;
      bool release = false;
      switch (kind) {
      case kKeyKindDigital:
        press = x != 0 && y == 0;
        release = y != 0 && x == 0;
        break;
      case kKeyKindAxis:
      case kKeyKindRelative:
        press = yInside && !xInside;
        release = !yInside && xInside;
        break;
      case kKeyKindTrigger:
        press = y < t && x >= t;
        release = y >= t && x < t;
        break;
      default:
        break;
      }
      pressed_[i] = press;
      if (press &&
          (lastPressed_ == kNoInput || absolute(key.value) > absolute(keys_[static_cast<size_t>(lastPressed_)].value)))
        lastPressed_ = index;
      released_[i] = release;
      if (release) held_[i] = 0;
      if (captureBase >= 0 && capture.on && (capturable == nullptr || capturable(index))) {
        const int32_t code = captureBase + index;
        if (press) {
          if (capture.pending == kNoInput) {
            capture.pending = code;
          } else {
            capture.captured = {code, capture.pending};
            capture.pending = kNoInput;
          }
        }
        if (release && code == capture.pending) {
          capture.captured = {code, kNoInput};
          capture.pending = kNoInput;
        }
      }
    }
    previous_ = keys_;
  }

  std::array<QKeyRecord, N> keys_{};
  std::array<QKeyRecord, N> previous_{};
  std::array<bool, N> pressed_{};
  std::array<bool, N> released_{};
  std::array<int32_t, N> held_{};
  int32_t lastPressed_ = kNoInput;
  uint8_t anyInput_ = 0;
  QInputThresholds thresholds_;
};

// One XInput controller (user index 0-3).
class QXInputPad : public QInputDevice<24> {
public:
  explicit QXInputPad(uint32_t userIndex);
  void Initialize() override;
  void Finalize() override {}
  bool Update(void* context) override;
  // Both motors at the strength (1: full speed) for the duration in
  // microseconds of the platform clock; stopped by the first update after it.
  void Vibrate(int64_t duration, int32_t strength) override;
  // Asks the slot whether a controller is there.
  void RefreshConnection();

private:
  uint32_t userIndex_;
  int64_t vibrationStart_ = 0;
  int64_t vibrationDuration_ = 0;
  bool vibrationStopSet_ = false;
};

// The keyboard: key i is virtual key i, read from the asynchronous key state.
// With the low-level hook, releases of the Windows keys are swallowed while
// the game is active, so they do not open the Start menu; at most one hook
// exists in the process whatever the number of keyboards.
class QKeyboard : public QInputDevice<256> {
public:
  explicit QKeyboard(bool installHook = false);
  ~QKeyboard() override;
  void Initialize() override;
  void Finalize() override {}
  bool Update(void* context) override;
  // Nothing without a hook holder or when already in that state.
  void SetLowLevelHook(bool on);
  bool IsLowLevelHookOn() const { return hookHolder_ != nullptr && *hookHolder_; }

private:
  std::unique_ptr<bool> hookHolder_;
};

// Whether the game is active, asked by the hook (the PC input manager's
// IsActive); without a query the hook lets every key pass.
void SetKeyboardHookActiveQuery(bool (*isActive)());
bool IsKeyboardHookInstalled();

// The mouse: eight buttons, four movement directions and two wheel
// directions read from the system mouse of the input system, the cursor over
// the foreground window, its visibility and its clip.
class QMouseWindows : public QInputDevice<14> {
public:
  // Without an input system only the cursor position is read.
  explicit QMouseWindows(platform::pad::InputSystem* system);
  ~QMouseWindows() override;
  void Initialize() override;
  void Finalize() override;
  bool Update(void* context) override;
  // The mouse codes are 256 plus the key.
  int32_t GetLastPressedKey() const override { return lastPressed_ + kMouseCodeBase; }

  void SetCursorVisible(bool show);
  void SetClipCursor(bool on) { clipCursor_ = on; }
  bool IsClipCursorOn() const { return clipCursor_; }
  void ClipCursorToWindow();

  platform::os::Point GetCursorPosition() const { return cursor_; }
  float GetNormalizedX() const { return normalizedX_; }
  float GetNormalizedY() const { return normalizedY_; }
  int32_t GetClientWidth() const { return clientWidth_; }
  int32_t GetClientHeight() const { return clientHeight_; }
  int32_t sensitivity = 1;

private:
  platform::pad::InputSystem* system_;
  platform::pad::InputDevice* device_ = nullptr;
  bool clipCursor_ = false;
  bool cursorVisible_ = false;
  platform::os::Point cursor_{};
  float normalizedX_ = 0.0f;
  float normalizedY_ = 0.0f;
  int32_t clientWidth_ = 0;
  int32_t clientHeight_ = 0;
};

// One DirectInput game-controller slot: empty until a controller is opened
// into it, empty again when it is closed.
class QDirectInputPad : public QInputDevice<32> {
public:
  explicit QDirectInputPad(double deadZone);
  ~QDirectInputPad() override;
  void Initialize() override;
  void Finalize() override { CloseDirectInputPad(); }
  bool Update(void* context) override;
  // Duration in microseconds; strength 1 is full force.
  void Vibrate(int64_t duration, int32_t strength) override;

  // Opens the controller (texts in the "{...}" form). A failing step leaves
  // the slot empty; false then.
  bool OpenDirectInputPad(platform::pad::InputSystem* system, platform::os::WindowHandle window,
                          const std::string& instanceGuid, const std::string& productGuid);
  void CloseDirectInputPad();
  bool IsOpen() const { return device_ != nullptr; }
  bool HasForceFeedback() const { return hasForceFeedback_; }
  bool IsListedModel() const { return IsListedModelProductGuid(productGuid_); }
  const std::string& GetInstanceGuid() const { return instanceGuid_; }
  const std::string& GetProductGuid() const { return productGuid_; }

private:
  platform::pad::InputDevice* device_ = nullptr;
  platform::pad::InputEffect* effect_ = nullptr;
  std::string instanceGuid_;
  std::string productGuid_;
  double deadZone_;
  bool hasForceFeedback_ = false;
};

} // namespace NS_PYRN
