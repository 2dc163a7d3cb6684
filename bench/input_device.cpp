// Benchmarks of the input core: one device update without mapper slots or
// extensions (read, clear, publish) against its floor, a copy of 128 floats
// and 32 bytes plus a clear of 128 floats.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/input/KSUserInput.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

class BenchDevice final : public KSUID::KSUserInputDeviceImpl<KSKR::KSMultiThreadingPolicy> {
public:
  explicit BenchDevice(KSKR::KSAllocator* allocator) : KSUserInputDeviceImpl(allocator) {}
  int32_t GetReservedId() override { return -1; }
  int32_t GetStatus() override { return 0; }
  int32_t GetDeviceKind() override { return 0; }
  int32_t GetReservedIndex() override { return -1; }
  bool ReadState() override {
    SetWorkingDigital(70, true);
    MergeVirtualAnalog(3, 0.5f);
    return true;
  }
  float GetRawAnalog(int32_t) override { return 0.0f; }
  bool IsAnalogKeyAvailable(int32_t) override { return true; }
  void SetRawAnalog(int32_t, float) override {}
  bool IsRawDigitalDown(int32_t) override { return false; }
  void SetRawDigital(int32_t, bool) override {}
  void ClearRawState() override {}
  bool TryConnect() override { return true; }
};

void BM_DevicePublish(benchmark::State& state) {
  BenchDevice device(KSGetRuntimeHeapAllocator());
  for (auto _ : state) {
    benchmark::DoNotOptimize(device.Update(1.0f / 60.0f));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DevicePublish);

void BM_DevicePublishFloor(benchmark::State& state) {
  alignas(16) static float working[128], published[128];
  alignas(16) static unsigned char bits[32], publishedBits[32];
  for (auto _ : state) {
    std::memset(working, 0, sizeof(working));
    working[3] = 0.5f;
    bits[8] = 0x40;
    benchmark::ClobberMemory();
    std::memcpy(published, working, sizeof(working));
    std::memcpy(publishedBits, bits, sizeof(bits));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DevicePublishFloor);

} // namespace
