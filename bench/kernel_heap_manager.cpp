// Address lookup and the light mutex against what they stand beside: a
// malloc/free pair and std::mutex.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "tests/support/TestAllocator.h"

namespace {

constexpr size_t kAreaSize = 4096;
alignas(16) unsigned char g_areas[32 * kAreaSize];

// 32 registered areas, the system heap's among them, as a running game has.
void RegisterAreasOnce() {
  static bool done = [] {
    static std::vector<TestAllocator*> owners;
    for (int i = 0; i < 31; ++i) {
      owners.push_back(new TestAllocator(8000 + i));
      KSRegisterHeapArea(owners.back(), g_areas + i * kAreaSize, kAreaSize);
    }
    return true;
  }();
  (void)done;
}

void BM_FindHeapOfAddress(benchmark::State& state) {
  RegisterAreasOnce();
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    const void* address = g_areas + (i++ % 32) * kAreaSize + 100;
    benchmark::DoNotOptimize(KSFindHeapOfAddress(address));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindHeapOfAddress)->Threads(1)->Threads(8)->UseRealTime();

void BM_MallocFreeBaseline(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(64);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocFreeBaseline);

void BM_LightMutexUncontended(benchmark::State& state) {
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> mutex;
  for (auto _ : state) {
    mutex.Lock(KSKR::KS_INFINITE);
    mutex.Unlock();
  }
}
BENCHMARK(BM_LightMutexUncontended);

void BM_StdMutexBaseline(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BM_StdMutexBaseline);

} // namespace
