// Benchmarks of the mapping extensions and of recording: four mapper slots
// running converters and detectors against a flat loop over as many plain
// rules, and appending or playing recorded frames against copying the state.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/input/KSUserInput.h"
#include "engine/input/detector/KSUserInputDetectors.h"
#include "engine/input/record/KSUserInputRecording.h"
#include "bench/support/FlatRuleBaseline.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

using Policy = KSKR::KSSingleThreadingPolicy;

class MappingBenchDevice final : public KSUID::KSUserInputDeviceImpl<Policy> {
public:
  explicit MappingBenchDevice(KSKR::KSAllocator* allocator) : KSUserInputDeviceImpl(allocator) {}
  float raw[128] = {};
  bool digital[256] = {};
  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return 0; }
  int32_t GetDeviceKind() override { return 0; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override { return true; }
  float GetRawAnalog(int32_t key) override { return raw[key]; }
  bool IsAnalogKeyAvailable(int32_t) override { return true; }
  void SetRawAnalog(int32_t key, float value) override { raw[key] = value; }
  bool IsRawDigitalDown(int32_t key) override { return digital[key]; }
  void SetRawDigital(int32_t key, bool down) override { digital[key] = down; }
  void ClearRawState() override {}
  bool TryConnect() override { return true; }
  // As the engine's own devices do: plain arrays give the whole state at once.
  void ReadRawState(RawState* out) override {
    // Eight bools (bytes of 0 or 1) at a time: the multiply gathers byte i's
    // bit into bit 56 + i, with no carries between them.
    for (int32_t w = 0; w < RawState::kDigitalKeys / 32; ++w) {
      uint32_t word = 0;
      for (int32_t part = 0; part < 4; ++part) {
        uint64_t bytes;
        std::memcpy(&bytes, digital + w * 32 + part * 8, sizeof bytes);
        word |= static_cast<uint32_t>((bytes * 0x0102040810204080ull) >> 56) << (part * 8);
      }
      out->digital[w] = word;
    }
    std::memset(out->available, 0xFF, sizeof out->available);
    std::memcpy(out->analog, raw, sizeof out->analog);
  }
  bool IsRawStateCheap() override { return true; }
};

constexpr int kPerKind = 25;
constexpr int kSlots = 4;
// Per slot: five kinds of mapping rule, and the detectors' rules.
constexpr int kDetectorRules = 10 + 10 + 5 + 5;
constexpr int kRules = kSlots * (5 * kPerKind + kDetectorRules);

void BM_SlotUpdate(benchmark::State& state) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  MappingBenchDevice device(heap);
  KSUI::KSUserInputMapper<Policy> mapper(heap);
  KSUI::KSUserInputTraits<Policy> traits(heap);
  for (int i = 0; i < kPerKind; ++i) {
    mapper.AddA2D(i, i % 16, 0.25f, 1.0f, {0, 0, static_cast<uint32_t>(i % 2)});
    mapper.AddAA2D(32 + i, i % 16, (i + 1) % 16, 0.25f, 1.0f, -0.5f, 0.5f, {});
    mapper.AddD2D(64 + i, i, {0, 0, static_cast<uint32_t>(i % 2)});
    mapper.AddD2A(16 + i, 100 + i, i % 2 ? 1.0f : -1.0f, {});
    mapper.AddA2A(48 + i, i % 16);
  }
  auto* sup = traits.GetExtensionSetting<KSUI::KSUserInputSuppressorSetting>(false);
  auto* press = traits.GetExtensionSetting<KSUI::KSUserInputPressDetectorSetting>(false);
  auto* repeat = traits.GetExtensionSetting<KSUI::KSUserInputRepeatDetectorSetting>(false);
  auto* hold = traits.GetExtensionSetting<KSUI::KSUserInputHoldDetectorSetting>(false);
  for (int i = 0; i < 10; ++i) {
    sup->AddSuppression(static_cast<uint32_t>(i), static_cast<uint32_t>(64 + i), i % 2 == 0);
    press->SetPress(32 + i, true);
  }
  for (int i = 0; i < 5; ++i) {
    repeat->SetRepeat(70 + i, 0.1f, 0.2f);
    hold->SetHoldTime(75 + i, 0.2f);
  }
  KSUI::KSUserInputMapperSet<Policy> set(heap);
  set.Add(&mapper, &traits, false);
  for (int s = 0; s < kSlots; ++s)
    device.PushMapperSet(s, &set, false);
  int frame = 0;
  for (auto _ : state) {
    for (int k = 0; k < 16; ++k)
      device.raw[k] = static_cast<float>((frame + k) % 5) * 0.3f - 0.6f;
    for (int k = 0; k < 125; ++k)
      device.digital[k] = ((frame + k) & 3) != 0;
    device.ClearWorkingData();
    {
      // As the device's update runs its slots: one raw-state read for all.
      MappingBenchDevice::RawSnapshotScope snapshot(&device);
      for (int s = 0; s < kSlots; ++s)
        device.PeekMapperSlot(s)->Update(&device, 1.0f / 60.0f);
    }
    benchmark::ClobberMemory();
    ++frame;
  }
  state.counters["rules"] = kRules;
}

// The floor: as many rules, each a read of a float or a bit, a comparison
// and a set bit or a merge.
void BM_SlotUpdateFlatBaseline(benchmark::State& state) { benchsupport::RunFlatRuleBaseline(state, kRules); }

// range(0): 0 idle (nothing changes), 1 busy (every key changes).
void BM_RecordingAppend(benchmark::State& state) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUID::VirtualInputData input(heap);
  input.Clear();
  KSUI::KSUserInputRecording recording(heap);
  constexpr int32_t kReserve = 1 << 20;
  recording.ResetWords(kReserve);
  const bool busy = state.range(0) != 0;
  float flip = 1.0f;
  for (auto _ : state) {
    if (busy) {
      flip = -flip;
      float* a = input.GetAnalog().data();
      for (int k = 0; k < 128; ++k)
        a[k] = flip * static_cast<float>(k + 1);
      uint32_t* d = input.GetDigital().GetWords();
      for (int j = 0; j < 8; ++j)
        d[j] = ~d[j];
    }
    recording.AppendFrame(input);
    if (recording.GetWordCount() > kReserve - 400) recording.ResetWords(kReserve);
    benchmark::ClobberMemory();
  }
}

void BM_RecordingAppendBaseline(benchmark::State& state) {
  float analog[128] = {}, lastAnalog[128] = {};
  uint32_t digital[8] = {}, lastDigital[8] = {};
  const bool busy = state.range(0) != 0;
  float flip = 1.0f;
  for (auto _ : state) {
    if (busy) {
      flip = -flip;
      for (int k = 0; k < 128; ++k)
        analog[k] = flip * static_cast<float>(k + 1);
      for (uint32_t& d : digital)
        d = ~d;
    }
    benchmark::DoNotOptimize(analog);
    const bool same =
        std::memcmp(analog, lastAnalog, sizeof analog) == 0 && std::memcmp(digital, lastDigital, sizeof digital) == 0;
    benchmark::DoNotOptimize(same);
    std::memcpy(lastAnalog, analog, sizeof analog);
    std::memcpy(lastDigital, digital, sizeof digital);
    benchmark::ClobberMemory();
  }
}

// range(0): 0 idle frames (the end word only), 1 busy (every key changed).
void BM_RecordingPlay(benchmark::State& state) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSUID::VirtualInputData input(heap);
  input.Clear();
  KSUI::KSUserInputRecording recording(heap);
  recording.ResetWords(1 << 20);
  const bool busy = state.range(0) != 0;
  for (int f = 0; f < 1000; ++f) {
    if (!busy) {
      recording.AppendFrame(input);
      continue;
    }
    float* a = input.GetAnalog().data();
    for (int k = 0; k < 128; ++k)
      a[k] = static_cast<float>((f + k) % 7);
    uint32_t* d = input.GetDigital().GetWords();
    for (int j = 0; j < 8; ++j)
      d[j] = static_cast<uint32_t>(f * 2654435761u + j);
    recording.AppendFrame(input);
  }
  for (auto _ : state) {
    if (!recording.PlayFrame()) recording.RewindPlayback();
    benchmark::ClobberMemory();
  }
}

void BM_RecordingPlayBaseline(benchmark::State& state) {
  float from[128] = {}, to[128] = {};
  uint32_t fromBits[8] = {}, toBits[8] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(from);
    std::memcpy(to, from, sizeof to);
    std::memcpy(toBits, fromBits, sizeof toBits);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
}

} // namespace

BENCHMARK(BM_SlotUpdate);
BENCHMARK(BM_SlotUpdateFlatBaseline);
BENCHMARK(BM_RecordingAppend)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordingAppendBaseline)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordingPlay)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordingPlayBaseline);
