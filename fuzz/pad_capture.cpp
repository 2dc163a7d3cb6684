// Fuzz target: capture files of any bytes are loaded as the pad recorder
// loads them, then played through a player step into a device.
#include <cstddef>
#include <cstdint>

#include "engine/input/KSUserInput.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "fuzz/NullInputDevice.h"
#include "game/pad/PadRecorder.h"

namespace {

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
  inputfuzz::NullInputDevice device(heap);
  KSUI::KSUserInputPlayer player(heap);
  player.Play(recording);
  for (int i = 0; i < kMaxFrames && player.IsPlaying(); ++i)
    player.Update(&device, 1.0f / 60.0f);
  return 0;
}
