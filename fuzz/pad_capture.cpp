// Fuzz target: capture files of any bytes are loaded as the pad recorder
// loads them, then played through a player step into a device.
#include <cstddef>
#include <cstdint>

#include "engine/input/KSUserInput.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "game/pad/PadRecorder.h"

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

// A capture within the cap can hold millions of frames; a few thousand show
// the player's handling of any of them.
constexpr int kMaxFrames = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUI::KSUserInputRecording recording(heap);
  NS_PYRN::LoadCaptureBytes(data, size, recording);
  if (recording.GetWordCount() < 0 || static_cast<uint32_t>(recording.GetWordCount()) > NS_PYRN::kCaptureMaxWords)
    __builtin_trap();
  if (size < NS_PYRN::kCaptureHeaderSize && recording.GetWordCount() != 0) __builtin_trap();
  NullDevice device(heap);
  KSUI::KSUserInputPlayer player(heap);
  player.Play(recording);
  for (int i = 0; i < kMaxFrames && player.IsPlaying(); ++i)
    player.Update(&device, 1.0f / 60.0f);
  return 0;
}
