// What the debugging services cost when someone switches them on:
//   debug heap: one allocate/free pair through the locked debug heap against
//               the bare regular heap it wraps;
//   thread debugger: the four hooks around one lock and unlock of a mutex,
//               with 1000 other objects registered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/debug/KSDebugHeap.h"
#include "engine/kernel/debug/KSDebuggerSwitches.h"
#include "engine/kernel/debug/KSThreadDebugger.h"

namespace {

constexpr size_t kAreaSize = size_t{1} << 20;

void BM_DebugHeapAllocateFree(benchmark::State& state) {
  std::vector<unsigned char> area(kAreaSize);
  KSKR::KSDebugHeap heap(KSKR::KS_HEAP_ID_MEMORY_DEBUGGER);
  heap.Initialize(area.data(), area.size());
  for (auto _ : state) {
    void* block = heap.Allocate(64);
    benchmark::DoNotOptimize(block);
    heap.Free(block);
  }
  heap.Finalize();
}
BENCHMARK(BM_DebugHeapAllocateFree);

void BM_RegularHeapAllocateFree(benchmark::State& state) {
  std::vector<unsigned char> area(kAreaSize);
  KSKR::KSRegularHeap heap(area.data(), area.size());
  for (auto _ : state) {
    void* block = heap.Allocate(64);
    benchmark::DoNotOptimize(block);
    heap.Free(block);
  }
  heap.Finalize();
}
BENCHMARK(BM_RegularHeapAllocateFree);

void BM_ThreadDebuggerLockHooks(benchmark::State& state) {
  KSSetThreadDebuggerEnabled(true);
  KSKR::KSThreadDebugger* debugger = KSGetThreadDebugger();
  std::vector<int> others(1000);
  for (int& other : others)
    debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &other, 0, 0, __FILE__, __LINE__);
  int mutex = 0;
  debugger->OnSyncObjectCreated(KSKR::KS_SYNC_KIND_EXCLUSIVE, &mutex, 0, 0, __FILE__, __LINE__);
  for (auto _ : state) {
    debugger->OnLockBegin(&mutex, -1, __FILE__, __LINE__);
    debugger->OnLocked(&mutex, true, __FILE__, __LINE__);
    debugger->OnUnlockBegin(&mutex);
    debugger->OnUnlocked(&mutex);
  }
  KSShutdownThreadDebugger();
}
BENCHMARK(BM_ThreadDebuggerLockHooks);

} // namespace
