// One whole frame of the graphics manager in frame-rate mode 3 (not paced)
// with the default scene plan (a clear of the back buffer) against the
// graphics system alone submitting the same clear plan to the same render
// thread: the submit ping-pong, the clear and the present's composition
// without the manager's recording. The manager's frame should cost at most
// 1.2 times as much. Process CPU time covers both threads; the main
// thread's CPU per frame is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/support/BenchGameWindow.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/HgMan.h"

namespace gamerender_frame_bench {
namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr int64_t kFrames = 10000;
constexpr int32_t kUnpacedMode = 3;
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A manager of its own for the run, unless another benchmark of this binary
// made the single one already; the one made here goes at the end.
class ManagerScope {
public:
  ManagerScope() : memory_(32u << 20) {
    if (NS_PYRN::HgMan::Exists()) return;
    heap_.Initialize(memory_.data(), memory_.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap_.GetAllocator());
    KSSetShaderBytecodeAllocator(context, heap_.GetAllocator());
    KSSetTextureUploadAllocator(context, heap_.GetAllocator());
    KSHG::HGSystemConfig config;
    config.allocator = heap_.GetAllocator();
    config.entityCount = 256;
    config.commandBufferSize = 1u << 20;
    config.display.colorSurfaceKind = NS_PYRN::HgManGameConfig::kDisplaySurfaceKind;
    config.display.width = config.display.targetWidth = 320;
    config.display.height = config.display.targetHeight = 200;
    config.window = &window_;
    NS_PYRN::HgMan::CreateWithConfig(config, &window_, 320, 200);
    owned_ = true;
  }
  ~ManagerScope() {
    if (owned_) NS_PYRN::HgMan::Destroy();
  }
  NS_PYRN::HgManImp* Get() const { return NS_PYRN::HgMan::Get(); }

private:
  std::vector<uint8_t> memory_;
  Heap heap_;
  benchsupport::BenchGameWindow window_;
  bool owned_ = false;
};

void Report(benchmark::State& state, double mainCpu) {
  state.counters["main_cpu_us_per_frame"] =
      benchmark::Counter(mainCpu * 1e6 / static_cast<double>(state.iterations()), benchmark::Counter::kDefaults);
}

void BM_ManagerFrameUnpaced(benchmark::State& state) {
  ManagerScope scope;
  NS_PYRN::HgManImp* man = scope.Get();
  man->SetFrameRateMode(kUnpacedMode);
  man->Update();
  const double start = ThreadCpuSeconds();
  for (auto _ : state)
    man->Update();
  Report(state, ThreadCpuSeconds() - start);
}
BENCHMARK(BM_ManagerFrameUnpaced)->Iterations(kFrames)->UseRealTime()->MeasureProcessCPUTime();

void BM_SystemClearAndPresent(benchmark::State& state) {
  ManagerScope scope;
  NS_PYRN::HgManImp* man = scope.Get();
  man->SetFrameRateMode(kUnpacedMode);
  man->Update();
  KSHG::HGSystem* system = man->GetSystem();
  // The clear plan is the default scene plan's twin; submitted as the root,
  // it is cleared, executed and presented without any manager step.
  const uint32_t plan = man->GetClearPlan();
  const double start = ThreadCpuSeconds();
  for (auto _ : state)
    system->Submit(plan);
  Report(state, ThreadCpuSeconds() - start);
}
BENCHMARK(BM_SystemClearAndPresent)->Iterations(kFrames)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
} // namespace gamerender_frame_bench
