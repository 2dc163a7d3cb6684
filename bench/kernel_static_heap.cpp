// What the heap adapters cost: the same churn (2000 live blocks of 16 to 2048
// bytes, one freed and one allocated per step) through a dynamic heap's
// adapter, through a static heap's adapter, and on a regular heap guarded by
// a plain mutex with direct calls. The adapters should stay within 1.3x of
// the direct form.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSStaticHeap.h"

namespace {

constexpr size_t kLiveBlocks = 2000;
constexpr size_t kSteps = size_t{1} << 14;
constexpr size_t kAreaSize = size_t{16} << 20;

using Strategy = KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>;
using BenchStaticHeap = KSKR::KSStaticHeap<30, Strategy>;

struct Step {
  uint32_t slot;
  uint32_t size;
};

const std::vector<Step>& TheSteps() {
  static const std::vector<Step> steps = [] {
    std::vector<Step> s;
    std::mt19937_64 random(777);
    for (size_t i = 0; i < kSteps; ++i) {
      const double exponent = std::uniform_real_distribution<double>(4.0, 11.0)(random);
      s.push_back({static_cast<uint32_t>(random() % kLiveBlocks), static_cast<uint32_t>(std::exp2(exponent))});
    }
    return s;
  }();
  return steps;
}

template <class Allocate, class Free> void Churn(benchmark::State& state, Allocate&& allocate, Free&& release) {
  std::vector<void*> live(kLiveBlocks);
  for (size_t i = 0; i < kLiveBlocks; ++i)
    live[i] = allocate(64);
  const std::vector<Step>& steps = TheSteps();
  size_t at = 0;
  for (auto _ : state) {
    const Step& step = steps[at];
    at = (at + 1) & (kSteps - 1);
    release(live[step.slot]);
    live[step.slot] = allocate(step.size);
    benchmark::DoNotOptimize(live[step.slot]);
  }
  for (void* p : live)
    release(p);
}

void BM_DirectMutexRegularHeap(benchmark::State& state) {
  void* area = std::aligned_alloc(4096, kAreaSize);
  KSKR::KSRegularHeap heap;
  heap.Initialize(area, kAreaSize);
  std::mutex mutex;
  Churn(
      state,
      [&](size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        return heap.Allocate(size);
      },
      [&](void* block) {
        std::lock_guard<std::mutex> lock(mutex);
        heap.Free(block);
      });
  heap.Finalize();
  std::free(area);
}
BENCHMARK(BM_DirectMutexRegularHeap);

void BM_DynamicHeapAdapter(benchmark::State& state) {
  void* area = std::aligned_alloc(4096, kAreaSize);
  {
    KSKR::KSDynamicHeap<Strategy> heap;
    heap.Initialize(area, kAreaSize, 0);
    KSKR::KSAllocator* a = heap.GetAllocator();
    Churn(
        state, [&](size_t size) { return a->Allocate(size); }, [&](void* block) { a->Free(block); });
  }
  std::free(area);
}
BENCHMARK(BM_DynamicHeapAdapter);

void BM_StaticHeapAdapter(benchmark::State& state) {
  BenchStaticHeap::SetAreaSetting(kAreaSize, 2);
  KSKR::KSAllocator* a = BenchStaticHeap::GetAllocator();
  Churn(
      state, [&](size_t size) { return a->Allocate(size); }, [&](void* block) { a->Free(block); });
}
BENCHMARK(BM_StaticHeapAdapter);

} // namespace
