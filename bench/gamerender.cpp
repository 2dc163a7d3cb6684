// Frame pacing on the scaled clock (ten times real time): 600 frames in
// modes 0, 4 and 5 through the game's dispatcher entity and the draw
// device's paced present, driven as the render thread drives the hooks. The
// counters give the mean and 99th-percentile present interval as ratios of
// the mode's nominal interval 1 / (rate x 10) in real time, and the share of
// one core the presenting thread burned while it waited.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "platform/os/time/Clock.h"

namespace {
namespace os = platform::os;

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr double kClockScale = 10.0;
constexpr int32_t kFrames = 600;
int g_window;

// A paced draw device and a graphics system with the pacing entity, on a
// heap of their own.
struct PacingSetup {
  PacingSetup() : memory(16u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap.GetAllocator());
    KSSetShaderBytecodeAllocator(context, heap.GetAllocator());
    KSSetTextureUploadAllocator(context, heap.GetAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    device->Setup(nullptr);
    KSGR::KSDrawDeviceParams params;
    std::memset(&params, 0, sizeof(params));
    params.width = 16;
    params.height = 8;
    params.colorSurfaceKind = 6;
    params.window = &g_window;
    params.paced = 1;
    params.presentIntervalMode = 1;
    params.refreshRate = 60;
    params.secondPresentFlag = 1;
    device->Initialize(params);
    system = new KSHG::HGSystem(heap.GetAllocator(), 64, 64u << 10);
    system->SetDrawDevice(device);
    handle = NS_PYRN::CreatePyrnCommandDispatcherCustomEntity(system);
    system->SubmitFrame();
  }
  ~PacingSetup() {
    delete system;
    device->Unref();
    factory->Unref();
  }
  void SendMode(int32_t mode) {
    NS_PYRN::RecordFrameRateMode(system->GetCommandBuffer(), handle, mode);
    system->SubmitFrame();
  }
  // The dispatcher's present path for an installed entity with a present
  // interval: the hooks around the device's paced present.
  void Frame() {
    KSHG::HGCommandDispatcherCustomEntity* hooks = system->GetCommandDispatcherCustomEntity();
    const auto replay = static_cast<uint64_t>(os::PerformanceCounter());
    const KSHG::HGCommandReplayStats stats = {replay, replay, 0, 0};
    hooks->OnFrameStats(&stats);
    benchmark::DoNotOptimize(hooks->SelectPlan(1));
    benchmark::DoNotOptimize(hooks->MayDraw());
    const int32_t result = device->PresentPaced(hooks->PresentInterval(), nullptr, nullptr);
    const KSHG::HGFrameEndRecord record = {replay,
                                           replay,
                                           static_cast<uint64_t>(os::PerformanceCounter()),
                                           static_cast<uint32_t>(device->GetVerticalBlankCount()),
                                           device->GetPresentCount(),
                                           result};
    hooks->OnFrameEnd(&record);
  }

  std::vector<unsigned char> memory;
  Heap heap;
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  KSHG::HGSystem* system = nullptr;
  uint32_t handle = 0;
};

void BM_PacedPresents(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  const auto rate = static_cast<double>(state.range(1));
  os::ClockConfig clock;
  clock.mode = os::ClockMode::Scaled;
  clock.scale = kClockScale;
  os::SetClockConfig(clock);
  PacingSetup setup;
  setup.SendMode(mode);
  const double nominal = 1.0 / (rate * kClockScale);
  std::vector<double> intervals;
  intervals.reserve(kFrames);
  double meanRatio = 0, p99Ratio = 0, cpuShare = 0;
  for (auto _ : state) {
    intervals.clear();
    setup.Frame(); // starts the limiter's clock
    setup.Frame();
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    auto last = wallStart;
    for (int32_t i = 0; i < kFrames; ++i) {
      setup.Frame();
      const auto now = std::chrono::steady_clock::now();
      intervals.push_back(std::chrono::duration<double>(now - last).count());
      last = now;
    }
    const double wall = std::chrono::duration<double>(last - wallStart).count();
    cpuShare = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / wall;
    meanRatio = wall / kFrames / nominal;
    std::sort(intervals.begin(), intervals.end());
    p99Ratio = intervals[intervals.size() * 99 / 100] / nominal;
  }
  state.counters["mean_ratio"] = meanRatio;
  state.counters["p99_ratio"] = p99Ratio;
  state.counters["cpu_share"] = cpuShare;
  os::SetClockConfig(os::ClockConfig());
}
BENCHMARK(BM_PacedPresents)
    ->ArgNames({"mode", "rate"})
    ->Args({0, 30})
    ->Args({4, 60})
    ->Args({5, 140})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
