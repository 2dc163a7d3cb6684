#pragma once
// What the input-recording fuzz targets play into: a connected device with no
// hardware behind it, whose raw state is always released, so every key the
// device reports after an update comes from the recording.
#include <cstdint>

#include "engine/input/KSUserInput.h"

namespace inputfuzz {

class NullInputDevice final : public KSUID::KSUserInputDeviceImpl<KSKR::KSSingleThreadingPolicy> {
public:
  using KSUserInputDeviceImpl::KSUserInputDeviceImpl;
  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return 0; }
  int32_t GetDeviceKind() override { return 0; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override { return true; }
  float GetRawAnalog(int32_t) override { return 0.0f; }
  bool IsAnalogKeyAvailable(int32_t) override { return true; }
  void SetRawAnalog(int32_t, float) override {}
  bool IsRawDigitalDown(int32_t) override { return false; }
  void SetRawDigital(int32_t, bool) override {}
  void ClearRawState() override {}
  bool TryConnect() override { return true; }
};

} // namespace inputfuzz
