#pragma once
// The engine's keyboard: the system keyboard's 256-byte scan-code state as
// raw digital keys 70 to 213 (one key per defined scan code, in ascending
// code order), the modifier queries of the converters and the re-applied
// cooperative level when the Windows-key rule changes.
#include <cstdint>

#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputManagerImpl.h"

namespace KSUID {

constexpr int32_t kFirstKeyboardKey = 70;
constexpr int32_t kLastKeyboardKey = 213;

// Modifier bits and the raw keys they name.
constexpr uint32_t kModifierLeftShift = 0x1, kModifierLeftControl = 0x2, kModifierLeftAlt = 0x4;
constexpr uint32_t kModifierRightShift = 0x8, kModifierRightControl = 0x10, kModifierRightAlt = 0x20;

template <class Policy> class KeyboardDevice : public KSUserInputDeviceImpl<Policy> {
public:
  using RawState = typename KSUserInputDeviceImpl<Policy>::RawState;
  using Manager = KSUserInputManagerImpl<Policy>;

  // A device that fails the set-up is given back; the keyboard then starts
  // disconnected.
  KeyboardDevice(int32_t deviceId, platform::pad::InputDevice* device, platform::os::WindowHandle window,
                 KSKR::KSAllocator* allocator, Manager* manager);
  ~KeyboardDevice() override;

  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return device_ ? 0 : -1; }
  int32_t GetDeviceKind() override { return 1; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override;
  float GetRawAnalog(int32_t) override { return 0.0f; }
  bool IsAnalogKeyAvailable(int32_t) override { return true; }
  void SetRawAnalog(int32_t, float) override {}
  bool IsRawDigitalDown(int32_t key) override;
  void SetRawDigital(int32_t key, bool down) override;
  void ClearRawState() override;
  void ReadRawState(RawState* out) override;
  bool IsRawStateCheap() override { return true; }
  bool TryConnect() override;
  void PreUpdate() override;
  bool AreModifiersDown(int32_t mask) override;
  bool IsAnyModifierDown(int32_t mask) override;
  void RequestCooperativeLevelUpdate() override { cooperativeLevelRequested_ = true; }

  // -1 outside 70 to 213.
  static int32_t ScanCodeOfKey(int32_t key);
  // The raw key of a keyboard-state index (scan code, 0x80 for the extended
  // prefix); -1 for an index no key has.
  static int32_t KeyOfScanCode(int32_t code);
  bool HasDevice() const { return device_ != nullptr; }
  // The level last set successfully (0 before any).
  uint32_t GetCooperativeLevel() const { return level_; }

private:
  static uint32_t LevelFor(bool foreground, bool windowsKeyAllowed);
  bool SetUp();

  Manager* manager_;
  int32_t deviceId_;
  platform::os::WindowHandle window_;
  platform::pad::InputDevice* device_ = nullptr;
  uint8_t keyState_[256] = {};
  bool needsPoll_ = false;
  bool cooperativeLevelRequested_ = false;
  uint32_t level_ = 0;
};

extern template class KeyboardDevice<KSKR::KSMultiThreadingPolicy>;
extern template class KeyboardDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID
