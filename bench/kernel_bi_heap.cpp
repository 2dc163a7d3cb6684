// The heaps with two ends against glibc malloc/free on the same churn: a set of
// live blocks of log-uniform sizes from 16 to 4096 bytes; each step frees one
// at random and allocates a fresh one in its place, from the front or from the
// back. The argument is the number of live blocks: both heaps search lists
// whose length grows with it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/kernel/heap/KSBiHeap.h"
#include "engine/kernel/heap/KSSegregatedBiHeap.h"
#include "tests/support/TestAllocator.h"

namespace {

constexpr size_t kSteps = size_t{1} << 16; // the sequence repeats after this
constexpr size_t kAreaSize = size_t{64} << 20;

struct Step {
  uint32_t slot;
  uint32_t size;
};

struct Churn {
  std::vector<uint32_t> initialSizes;
  std::vector<Step> steps;
};

uint32_t LogUniformSize(std::mt19937_64& random) {
  const double exponent = std::uniform_real_distribution<double>(4.0, 12.0)(random);
  return static_cast<uint32_t>(std::exp2(exponent));
}

Churn MakeChurn(size_t liveBlocks) {
  Churn c;
  std::mt19937_64 random(12345);
  for (size_t i = 0; i < liveBlocks; ++i)
    c.initialSizes.push_back(LogUniformSize(random));
  for (size_t i = 0; i < kSteps; ++i) {
    const uint32_t slot = static_cast<uint32_t>(random() % liveBlocks);
    c.steps.push_back({slot, LogUniformSize(random)});
  }
  return c;
}

void* TheArea() {
  static void* area = std::aligned_alloc(4096, kAreaSize);
  return area;
}

// Runs the churn on anything with allocate and free; the first byte of each
// block is written, as a real owner would.
template <class Allocate, class Free> void RunChurn(benchmark::State& state, Allocate&& allocate, Free&& release) {
  const Churn churn = MakeChurn(static_cast<size_t>(state.range(0)));
  std::vector<void*> live(churn.initialSizes.size());
  for (size_t i = 0; i < live.size(); ++i) {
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

void BM_BiHeapFrontChurn(benchmark::State& state) {
  KSKR::KSBiHeap heap(TheArea(), kAreaSize);
  RunChurn(
      state, [&](size_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}

void BM_BiHeapBackChurn(benchmark::State& state) {
  KSKR::KSBiHeap heap(TheArea(), kAreaSize);
  RunChurn(
      state, [&](size_t n) { return heap.AllocateBack(n); }, [&](void* p) { heap.Free(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}

void BM_SegregatedBiHeapFrontChurn(benchmark::State& state) {
  TestAllocator nodes;
  KSKR::KSSegregatedBiHeap heap(&nodes, TheArea(), kAreaSize);
  RunChurn(
      state, [&](size_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}

void BM_SegregatedBiHeapBackChurn(benchmark::State& state) {
  TestAllocator nodes;
  KSKR::KSSegregatedBiHeap heap(&nodes, TheArea(), kAreaSize);
  RunChurn(
      state, [&](size_t n) { return heap.AllocateBack(n); }, [&](void* p) { heap.FreeBack(p); });
  if (heap.GetAllocatedBlockCount() != 0) state.SkipWithError("blocks leaked");
  heap.Finalize();
}

void BM_MallocChurnForBiHeaps(benchmark::State& state) {
  RunChurn(
      state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

// Few blocks is what these heaps are for; the larger count shows the cost of
// their linear searches.
BENCHMARK(BM_BiHeapFrontChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_BiHeapBackChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_SegregatedBiHeapFrontChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_SegregatedBiHeapBackChurn)->Arg(64)->Arg(1024);
BENCHMARK(BM_MallocChurnForBiHeaps)->Arg(64)->Arg(1024);

} // namespace
