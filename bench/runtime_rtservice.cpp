// The real-time service on the real clock: what one idle dispatcher costs the
// process, and how often a 10 Hz service really runs. Both measure wall-clock
// intervals, so each repetition takes a few seconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/rtservice/KSRealtimeServiceManagerImpl.h"
#include "platform/os/process/ProcessCpuTime.h"

namespace {

class CountingService : public KSSY::KSRealtimeService {
public:
  const char16_t* GetName() override { return u"bench"; }
  int32_t Update(int64_t) override {
    runs.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(mutex_);
    ran_.notify_all();
    return 0;
  }
  bool WaitForFirstRun() {
    std::unique_lock<std::mutex> hold(mutex_);
    return ran_.wait_for(hold, std::chrono::seconds(10), [&] { return runs.load() > 0; });
  }
  std::atomic<int32_t> runs{0};

private:
  std::mutex mutex_;
  std::condition_variable ran_;
};

KSSY::KSRealtimeServiceSettings At(float frequency) {
  KSSY::KSRealtimeServiceSettings settings;
  settings.frequency = frequency;
  return settings;
}

// Process CPU time over one second of wall-clock time while one dispatcher
// waits between passes with a service that is never due. The benchmark's own
// thread sleeps meanwhile, so nearly all of it is the dispatcher's.
void BM_RealtimeIdleDispatcherCpu(benchmark::State& state) {
  KSSYD::KSRealtimeServiceManagerImpl manager(KSGetSystemHeapAllocator(), nullptr);
  CountingService service;
  if (manager.RegisterService(&service, At(0.001f)) != 0 || !service.WaitForFirstRun()) {
    state.SkipWithError("the service did not start");
    return;
  }
  double percent = 0;
  for (auto _ : state) {
    const uint64_t cpuBefore = platform::os::GetProcessCpuTimeNanoseconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t cpu = platform::os::GetProcessCpuTimeNanoseconds() - cpuBefore;
    const auto wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wallBefore).count();
    percent = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_RealtimeIdleDispatcherCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs of a 10 Hz service in the three seconds after its first run.
void BM_RealtimeTenHertzRunsInThreeSeconds(benchmark::State& state) {
  int32_t runs = 0;
  for (auto _ : state) {
    KSSYD::KSRealtimeServiceManagerImpl manager(KSGetSystemHeapAllocator(), nullptr);
    CountingService service;
    if (manager.RegisterService(&service, At(10.0f)) != 0 || !service.WaitForFirstRun()) {
      state.SkipWithError("the service did not start");
      return;
    }
    const int32_t first = service.runs.load();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    runs = service.runs.load() - first;
  }
  state.counters["runs"] = runs;
}
BENCHMARK(BM_RealtimeTenHertzRunsInThreeSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
