// Fuzz target: arbitrary word streams played frame by frame, and through a
// player step into a device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/input/KSUserInput.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

class NullDevice final : public KSUID::KSUserInputDeviceImpl<KSKR::KSSingleThreadingPolicy> {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  KSUI::KSUserInputRecording recording(heap);
  recording.Assign(words.data(), static_cast<int32_t>(words.size()));
  size_t frames = 0;
  while (recording.PlayFrame())
    if (++frames > words.size()) __builtin_trap(); // every frame takes a word
  NullDevice device(heap);
  KSUI::KSUserInputPlayer player(heap);
  player.Play(recording);
  for (size_t i = 0; i <= frames && player.IsPlaying(); ++i)
    player.Update(&device, 1.0f / 60.0f);
  if (player.IsPlaying()) __builtin_trap();
  return 0;
}
