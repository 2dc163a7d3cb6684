// Address lookup and the light mutex against what they stand beside: a
// malloc/free pair and std::mutex.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSHeapPageMap.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "tests/support/TestAllocator.h"

namespace {

constexpr size_t kAreaSize = KSKR::KSHeapPageMap::kPageSize;
// Heap areas from the platform span whole pages of the map; those carved
// from another heap begin and end mid-page, which the second set stands for.
alignas(kAreaSize) unsigned char g_areas[32 * kAreaSize];
alignas(kAreaSize) unsigned char g_carvedAreas[32 * kAreaSize];

// 32 registered areas, the system heap's among them, as a running game has.
void RegisterAreasOnce(unsigned char* base, size_t offset, int32_t firstId) {
  static std::vector<TestAllocator*> owners;
  for (int i = 0; i < 31; ++i) {
    owners.push_back(new TestAllocator(firstId + i));
    KSRegisterHeapArea(owners.back(), base + i * kAreaSize + offset, kAreaSize - 2 * offset);
  }
}

void FindHeapOfAddress(benchmark::State& state, const unsigned char* base) {
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    const void* address = base + (i++ % 32) * kAreaSize + 100;
    benchmark::DoNotOptimize(KSFindHeapOfAddress(address));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindHeapOfAddress(benchmark::State& state) {
  static bool registered = (RegisterAreasOnce(g_areas, 0, 8000), true);
  (void)registered;
  FindHeapOfAddress(state, g_areas);
}
BENCHMARK(BM_FindHeapOfAddress)->Threads(1)->Threads(8)->UseRealTime();

// Every page is shared by the edges of two areas: the ordered-table path.
void BM_FindHeapOfAddressSharedPages(benchmark::State& state) {
  static bool registered = (RegisterAreasOnce(g_carvedAreas, 16, 8100), true);
  (void)registered;
  FindHeapOfAddress(state, g_carvedAreas);
}
BENCHMARK(BM_FindHeapOfAddressSharedPages)->Threads(1)->Threads(8)->UseRealTime();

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
