// A temporary scope against what it replaces: short-lived buffers taken and
// given back with malloc and free.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"

namespace {

constexpr size_t kSizes[8] = {16, 24, 40, 64, 100, 128, 256, 512};

// The sizes are multiples of 8, so plain front allocations stay 8-aligned.
void BM_TemporaryScope8(benchmark::State& state) {
  KSCreateThreadTemporaryHeap();
  for (auto _ : state) {
    KSKR::KSTemporaryHeap scope;
    for (size_t size : kSizes) {
      void* p = KSAllocateThreadTemporary(size);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_TemporaryScope8);

void BM_TemporaryScope8Aligned(benchmark::State& state) {
  KSCreateThreadTemporaryHeap();
  for (auto _ : state) {
    KSKR::KSTemporaryHeap scope;
    for (size_t size : kSizes) {
      void* p = KSAllocateThreadTemporaryAligned(size, 16);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_TemporaryScope8Aligned);

// The same through the allocator interface, as code holding an allocator
// pointer reaches it.
void BM_TemporaryScope8ThroughInterface(benchmark::State& state) {
  KSKR::KSAllocator* front = KSGetThreadTemporaryFrontAllocator();
  for (auto _ : state) {
    KSKR::KSTemporaryHeap scope;
    for (size_t size : kSizes) {
      void* p = front->AllocateAligned(size, 8);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_TemporaryScope8ThroughInterface);

void BM_MallocFree8(benchmark::State& state) {
  void* blocks[8];
  for (auto _ : state) {
    for (size_t i = 0; i < 8; ++i) {
      blocks[i] = std::malloc(kSizes[i]);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for (size_t i = 8; i-- > 0;)
      std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_MallocFree8);

// Short-lived containers on the back view against the runtime heap's.
void BM_TemporaryVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int, KSKR::KSStdAllocator<int, KSUT::KSTemporaryMemoryTraits>> values;
    for (int i = 0; i < 64; ++i)
      values.push_back(i);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_TemporaryVectorPushBack);

void BM_RuntimeHeapVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int, KSKR::KSStdAllocator<int>> values;
    for (int i = 0; i < 64; ++i)
      values.push_back(i);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_RuntimeHeapVectorPushBack);

} // namespace
