// The robust heap and the small-object wrapper against glibc malloc/free on
// the same churns: a fixed number of live blocks of log-uniform sizes; each
// step frees one at random and allocates a fresh one in its place.
//   small: 5000 live blocks of 1 to 128 bytes (robust heap, wrapper, malloc);
//   large: 500 live blocks of 4 KiB to 256 KiB (robust heap, malloc).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"

namespace {

constexpr size_t kSteps = size_t{1} << 16; // the sequence repeats after this

struct Step {
  uint32_t slot;
  uint32_t size;
};

struct Churn {
  std::vector<uint32_t> initialSizes;
  std::vector<Step> steps;
};

Churn MakeChurn(size_t live, double lowExponent, double highExponent, uint64_t seed) {
  Churn c;
  std::mt19937_64 random(seed);
  const auto size = [&] {
    return static_cast<uint32_t>(std::exp2(std::uniform_real_distribution<double>(lowExponent, highExponent)(random)));
  };
  for (size_t i = 0; i < live; ++i)
    c.initialSizes.push_back(size());
  for (size_t i = 0; i < kSteps; ++i) {
    const uint32_t slot = static_cast<uint32_t>(random() % live);
    c.steps.push_back({slot, size()});
  }
  return c;
}

const Churn& SmallChurn() {
  static const Churn churn = MakeChurn(5000, 0.0, 7.0, 12345);
  return churn;
}

const Churn& LargeChurn() {
  static const Churn churn = MakeChurn(500, 12.0, 18.0, 54321);
  return churn;
}

// Runs a churn on anything with allocate and free; the first byte of each
// block is written, as a real owner would.
template <class Allocate, class Free>
void RunChurn(benchmark::State& state, const Churn& churn, Allocate&& allocate, Free&& release) {
  const size_t liveCount = churn.initialSizes.size();
  std::vector<void*> live(liveCount);
  for (size_t i = 0; i < liveCount; ++i) {
    live[i] = allocate(churn.initialSizes[i]);
    if (live[i] == nullptr) {
      state.SkipWithError("initial allocation failed");
      return;
    }
    static_cast<uint8_t*>(live[i])[0] = 1;
  }
  size_t i = 0;
  for (auto _ : state) {
    const Step& step = churn.steps[i++ & (kSteps - 1)];
    release(live[step.slot]);
    void* p = allocate(step.size);
    if (p == nullptr) {
      state.SkipWithError("allocation failed");
      break;
    }
    static_cast<uint8_t*>(p)[0] = 1;
    live[step.slot] = p;
  }
  for (void* p : live)
    release(p);
  state.SetItemsProcessed(state.iterations());
}

void* Area(size_t size) { return std::aligned_alloc(4096, size); }

constexpr size_t kSmallArea = size_t{16} << 20;
constexpr size_t kLargeArea = size_t{128} << 20;

void BM_RobustSmallChurn_Malloc(benchmark::State& state) {
  RunChurn(
      state, SmallChurn(), [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_RobustSmallChurn_Malloc);

void BM_RobustSmallChurn_RobustHeap(benchmark::State& state) {
  static void* area = Area(kSmallArea);
  KSKR::KSRobustHeap heap;
  heap.Initialize(area, kSmallArea);
  RunChurn(
      state, SmallChurn(), [&](size_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}
BENCHMARK(BM_RobustSmallChurn_RobustHeap);

void BM_RobustSmallChurn_SmallObjectWrapper(benchmark::State& state) {
  static void* area = Area(kSmallArea);
  KSKR::KSSmallObjectHeapWrapper<KSKR::KSRobustHeap, true, 4096, 128, 16> heap;
  heap.Initialize(area, kSmallArea);
  RunChurn(
      state, SmallChurn(), [&](size_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}
BENCHMARK(BM_RobustSmallChurn_SmallObjectWrapper);

void BM_RobustLargeChurn_Malloc(benchmark::State& state) {
  RunChurn(
      state, LargeChurn(), [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_RobustLargeChurn_Malloc);

void BM_RobustLargeChurn_RobustHeap(benchmark::State& state) {
  static void* area = Area(kLargeArea);
  KSKR::KSRobustHeap heap;
  heap.Initialize(area, kLargeArea);
  RunChurn(
      state, LargeChurn(), [&](size_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}
BENCHMARK(BM_RobustLargeChurn_RobustHeap);

} // namespace
