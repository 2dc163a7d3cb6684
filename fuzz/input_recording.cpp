// Fuzz target: arbitrary word streams played frame by frame, and through a
// player step into a device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/input/KSUserInput.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "fuzz/NullInputDevice.h"

namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  KSUI::KSUserInputRecording recording(heap);
  recording.Assign(words.data(), static_cast<int32_t>(words.size()));
  size_t frames = 0;
  while (recording.PlayFrame())
    if (++frames > words.size()) __builtin_trap(); // every frame takes a word
  inputfuzz::NullInputDevice device(heap);
  KSUI::KSUserInputPlayer player(heap);
  player.Play(recording);
  for (size_t i = 0; i <= frames && player.IsPlaying(); ++i)
    player.Update(&device, 1.0f / 60.0f);
  if (player.IsPlaying()) __builtin_trap();
  return 0;
}
