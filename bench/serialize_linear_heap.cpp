// The document heap of the binary loader against the allocators it stands in
// for: a monotonic buffer resource (the same idea in the standard library) and
// malloc with free. One iteration is a whole document of 1M objects of 64
// bytes: create the heap, allocate through the allocator interface, free all.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>
#include <vector>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/serialize/heap/SelfDestructibleLinearHeap.h"

namespace {

constexpr size_t kObjects = 1 << 20;
constexpr size_t kSize = 64;

// The parent is malloc, as for the baselines, so only the carving differs.
class MallocParent : public KSKR::KSAllocator {
public:
  int32_t GetHeapId() override { return 9000; }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t) override { return 0; }
  size_t GetTotalSize() override { return 0; }
  size_t GetFreeSize() override { return 0; }
  size_t GetLargestFreeBlockSize() override { return 0; }
  size_t GetAllocatedBlockCount() override { return 0; }
  size_t GetBlockSize(void*) override { return 0; }
  void* Allocate(size_t size) override { return std::malloc(size); }
  void* AllocateAligned(size_t size, size_t) override { return std::malloc(size); }
  void* Reallocate(void*, size_t) override { return nullptr; }
  void* ReallocateAligned(void*, size_t, size_t) override { return nullptr; }
  void Free(void* block) override { std::free(block); }
  void FreeAll() override {}
  void* AllocateBack(size_t) override { return nullptr; }
  void* AllocateBackAligned(size_t, size_t) override { return nullptr; }
  void* ReallocateBack(void*, size_t) override { return nullptr; }
  void* ReallocateBackAligned(void*, size_t, size_t) override { return nullptr; }
  void FreeBack(void*) override {}
  bool CheckHeap() override { return true; }
  bool Contains(void*) override { return false; }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo*) override { return false; }
  void Lock() override {}
  void Unlock() override {}
  void* CheckBlock(void*) override { return nullptr; }
};

void BM_SelfDestructibleLinearHeap(benchmark::State& state) {
  MallocParent parent;
  for (auto _ : state) {
    auto* heap = KSSZD::SelfDestructibleLinearHeap::Create(&parent, kObjects * kSize);
    KSKR::KSAllocator* a = heap->GetAllocator();
    for (size_t i = 0; i < kObjects; ++i)
      benchmark::DoNotOptimize(a->AllocateAligned(kSize, 8));
    a->FreeAll();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SelfDestructibleLinearHeap)->Unit(benchmark::kMillisecond);

void BM_MonotonicBufferResource(benchmark::State& state) {
  for (auto _ : state) {
    void* buffer = std::malloc(kObjects * kSize);
    std::pmr::monotonic_buffer_resource resource(buffer, kObjects * kSize, std::pmr::null_memory_resource());
    std::pmr::memory_resource* r = &resource;
    for (size_t i = 0; i < kObjects; ++i)
      benchmark::DoNotOptimize(r->allocate(kSize, 8));
    resource.release();
    std::free(buffer);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MonotonicBufferResource)->Unit(benchmark::kMillisecond);

void BM_MallocAndFree(benchmark::State& state) {
  std::vector<void*> blocks(kObjects);
  for (auto _ : state) {
    for (size_t i = 0; i < kObjects; ++i)
      blocks[i] = std::malloc(kSize);
    benchmark::DoNotOptimize(blocks.data());
    for (void* b : blocks)
      std::free(b);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MallocAndFree)->Unit(benchmark::kMillisecond);

} // namespace
