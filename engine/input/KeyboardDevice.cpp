// Implements the keyboard device: set-up, reads, reconnection and the
// cooperative-level re-application.
#include "engine/input/KeyboardDevice.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/input/DirectInputDevices.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSUID {

namespace pad = platform::pad;

namespace {

// The defined keyboard scan codes as runs of consecutive codes, ascending.
struct Run {
  uint8_t first, last;
};
constexpr Run kRuns[] = {{0x01, 0x53}, {0x56, 0x58}, {0x64, 0x66}, {0x70, 0x70}, {0x73, 0x73}, {0x79, 0x79},
                         {0x7B, 0x7B}, {0x7D, 0x7E}, {0x8D, 0x8D}, {0x90, 0x97}, {0x99, 0x99}, {0x9C, 0x9D},
                         {0xA0, 0xA2}, {0xA4, 0xA4}, {0xAE, 0xAE}, {0xB0, 0xB0}, {0xB2, 0xB3}, {0xB5, 0xB5},
                         {0xB7, 0xB8}, {0xC5, 0xC5}, {0xC7, 0xC9}, {0xCB, 0xCB}, {0xCD, 0xCD}, {0xCF, 0xD3},
                         {0xDB, 0xDF}, {0xE3, 0xE3}, {0xE5, 0xED}};

constexpr int32_t kKeyCount = kLastKeyboardKey - kFirstKeyboardKey + 1;

constexpr std::array<uint8_t, kKeyCount> MakeCodes() {
  std::array<uint8_t, kKeyCount> codes{};
  size_t n = 0;
  for (const Run& r : kRuns)
    for (int c = r.first; c <= r.last; ++c)
      codes[n++] = static_cast<uint8_t>(c);
  return codes;
}
constexpr std::array<uint8_t, kKeyCount> kCodes = MakeCodes();
static_assert(kCodes[0] == 0x01 && kCodes[kKeyCount - 1] == 0xED);
static_assert(kCodes[98 - kFirstKeyboardKey] == 0x1D && kCodes[176 - kFirstKeyboardKey] == 0x9D);
static_assert(kCodes[187 - kFirstKeyboardKey] == 0xB8 && kCodes[190 - kFirstKeyboardKey] == 0xC8);

// The raw keys of the modifier bits, bit 0 first.
constexpr int32_t kModifierKeys[6] = {111, 98, 125, 123, 176, 187};

bool ReadForegroundSetting() {
  return KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetBool(
      u"Ext.UserInput.CooperativeLevel.SetForeGround.Keyboard", false);
}

} // namespace

template <class Policy>
KeyboardDevice<Policy>::KeyboardDevice(int32_t deviceId, pad::InputDevice* device, platform::os::WindowHandle window,
                                       KSKR::KSAllocator* allocator, Manager* manager)
    : KSUserInputDeviceImpl<Policy>(allocator), manager_(manager), deviceId_(deviceId), window_(window),
      device_(device) {
  if (device_ && !SetUp()) DropDirectInputDevice(device_);
}

template <class Policy> KeyboardDevice<Policy>::~KeyboardDevice() { DropDirectInputDevice(device_); }

template <class Policy> uint32_t KeyboardDevice<Policy>::LevelFor(bool foreground, bool windowsKeyAllowed) {
  return pad::kCoopNonExclusive | (foreground ? pad::kCoopForeground : pad::kCoopBackground) |
         (windowsKeyAllowed ? 0u : pad::kCoopNoWindowsKey);
}

template <class Policy> bool KeyboardDevice<Policy>::SetUp() {
  if (!device_) return false;
  if (pad::Failed(device_->SetDataFormat(pad::DataFormat::Keyboard))) return false;
  manager_->Lock();
  const uint32_t level = LevelFor(manager_->IsKeyboardForeground(), manager_->IsWindowsKeyAllowed());
  manager_->Unlock();
  if (pad::Failed(device_->SetCooperativeLevel(window_, level))) return false;
  level_ = level;
  pad::DeviceCaps caps;
  if (pad::Failed(device_->GetCapabilities(&caps))) return false;
  needsPoll_ = (caps.flags & pad::kCapsPolledDataFormat) != 0;
  return !pad::Failed(device_->Acquire());
}

template <class Policy> bool KeyboardDevice<Policy>::TryConnect() {
  return ConnectDirectInputDevice(manager_, deviceId_, device_, [this] { return SetUp(); });
}

template <class Policy> bool KeyboardDevice<Policy>::ReadState() {
  if (!device_) return false;
  if (needsPoll_) device_->Poll();
  const pad::Result r = device_->GetDeviceState(sizeof(keyState_), keyState_);
  if (!pad::Failed(r)) return true;
  // Input lost, like every other error, disconnects; the object is given
  // back and a new one made on reconnection.
  DropDirectInputDevice(device_);
  return false;
}

template <class Policy> void KeyboardDevice<Policy>::PreUpdate() {
  if (!cooperativeLevelRequested_ || !device_) return;
  manager_->Lock();
  const bool windowsKeyAllowed = manager_->IsWindowsKeyAllowed();
  cooperativeLevelRequested_ = false;
  manager_->Unlock();
  const bool foreground = ReadForegroundSetting();
  if (pad::Failed(device_->Unacquire())) return;
  const uint32_t level = LevelFor(foreground, windowsKeyAllowed);
  if (!pad::Failed(device_->SetCooperativeLevel(window_, level))) level_ = level;
  device_->Acquire();
}

template <class Policy> int32_t KeyboardDevice<Policy>::ScanCodeOfKey(int32_t key) {
  if (key < kFirstKeyboardKey || key > kLastKeyboardKey) return -1;
  return kCodes[static_cast<size_t>(key - kFirstKeyboardKey)];
}

template <class Policy> int32_t KeyboardDevice<Policy>::KeyOfScanCode(int32_t code) {
  const auto* end = kCodes.end();
  const auto* found = std::lower_bound(kCodes.begin(), end, code);
  if (found == end || *found != code) return -1;
  return kFirstKeyboardKey + static_cast<int32_t>(found - kCodes.begin());
}

template <class Policy> bool KeyboardDevice<Policy>::IsRawDigitalDown(int32_t key) {
  const int32_t code = ScanCodeOfKey(key);
  return code >= 0 && (keyState_[code] & 0x80) != 0;
}

template <class Policy> void KeyboardDevice<Policy>::SetRawDigital(int32_t key, bool down) {
  const int32_t code = ScanCodeOfKey(key);
  if (code < 0) return;
  if (down)
    keyState_[code] |= 0x80;
  else
    keyState_[code] &= 0x7F;
}

template <class Policy> void KeyboardDevice<Policy>::ClearRawState() { std::memset(keyState_, 0, sizeof(keyState_)); }

template <class Policy> void KeyboardDevice<Policy>::ReadRawState(RawState* out) {
  static_assert(kLastKeyboardKey < RawState::kDigitalKeys);
  std::memset(out->digital, 0, sizeof out->digital);
  for (int32_t i = 0; i < kKeyCount; ++i)
    if (keyState_[kCodes[static_cast<size_t>(i)]] & 0x80) RawState::Put(out->digital, kFirstKeyboardKey + i, true);
  std::memset(out->available, 0xFF, sizeof out->available);
  std::memset(out->analog, 0, sizeof out->analog);
}

template <class Policy> bool KeyboardDevice<Policy>::AreModifiersDown(int32_t mask) {
  for (int bit = 0; bit < 6; ++bit)
    if ((mask & (1 << bit)) && !IsRawDigitalDown(kModifierKeys[bit])) return false;
  return true;
}

template <class Policy> bool KeyboardDevice<Policy>::IsAnyModifierDown(int32_t mask) {
  for (int bit = 0; bit < 6; ++bit)
    if ((mask & (1 << bit)) && IsRawDigitalDown(kModifierKeys[bit])) return true;
  return false;
}

template class KeyboardDevice<KSKR::KSMultiThreadingPolicy>;
template class KeyboardDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
