// The fixed and small-object allocators against glibc malloc/free:
// - small-object churn: 4096 live objects of 1 to 128 bytes; each step frees
//   one at random and allocates a fresh one in its place, on one thread;
// - fixed-size batches of 64-byte blocks freed in reverse (LIFO) or in
//   allocation order (FIFO), beside one block that stays live;
// - objects allocated on one thread and freed on another, handed over
//   through a single-producer single-consumer ring.
// Chunks come from the runtime heap, as for any allocator without a heap of
// its own.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "engine/kernel/allocator/KSFastFixedAllocator.h"
#include "engine/kernel/allocator/KSFastSmallObjectAllocator.h"
#include "engine/kernel/allocator/KSFixedAllocator.h"
#include "engine/kernel/allocator/KSSmallObjectAllocator.h"
#include "engine/kernel/allocator/KSStdAllocator.h"

namespace {

constexpr size_t kLiveObjects = 4096;
constexpr size_t kSteps = size_t{1} << 16; // the sequence repeats after this

struct Step {
  uint32_t slot;
  uint32_t size;
};

struct Churn {
  std::vector<uint32_t> initialSizes;
  std::vector<Step> steps;
};

const Churn& TheChurn() {
  static const Churn churn = [] {
    Churn c;
    std::mt19937_64 random(2024);
    std::uniform_int_distribution<uint32_t> size(1, 128);
    for (size_t i = 0; i < kLiveObjects; ++i)
      c.initialSizes.push_back(size(random));
    for (size_t i = 0; i < kSteps; ++i)
      c.steps.push_back({static_cast<uint32_t>(random() % kLiveObjects), size(random)});
    return c;
  }();
  return churn;
}

// Runs the churn on anything that allocates by size and frees by block and
// size; the first byte of each object is written, as a real owner would.
template <class Allocate, class Free> void RunChurn(benchmark::State& state, Allocate&& allocate, Free&& release) {
  const Churn& churn = TheChurn();
  std::vector<void*> live(kLiveObjects);
  std::vector<uint32_t> sizes = churn.initialSizes;
  for (size_t i = 0; i < kLiveObjects; ++i) {
    live[i] = allocate(sizes[i]);
    if (live[i] == nullptr) {
      state.SkipWithError("initial allocation failed");
      return;
    }
    static_cast<uint8_t*>(live[i])[0] = 1;
  }
  size_t i = 0;
  for (auto _ : state) {
    const Step& step = churn.steps[i++ & (kSteps - 1)];
    release(live[step.slot], sizes[step.slot]);
    void* p = allocate(step.size);
    if (p == nullptr) {
      state.SkipWithError("allocation failed");
      break;
    }
    static_cast<uint8_t*>(p)[0] = 1;
    live[step.slot] = p;
    sizes[step.slot] = step.size;
  }
  for (size_t k = 0; k < kLiveObjects; ++k)
    release(live[k], sizes[k]);
  state.SetItemsProcessed(state.iterations());
}

template <class Policy> void BM_SmallObjectChurn(benchmark::State& state) {
  KSKR::KSSmallObjectAllocator<Policy> allocator(KSGetRuntimeHeapAllocator(), 4096, 128, 8, 16);
  RunChurn(
      state, [&](size_t n) { return allocator.Allocate(n); }, [&](void* p, size_t n) { allocator.Free(p, n); });
  if (allocator.GetAllocatedBlockCount(true) != 0) state.SkipWithError("objects leaked");
}
BENCHMARK(BM_SmallObjectChurn<KSKR::KSMultiThreadingPolicy>);
BENCHMARK(BM_SmallObjectChurn<KSKR::KSSingleThreadingPolicy>);

template <class Policy> void BM_FastSmallObjectChurn(benchmark::State& state) {
  KSKR::KSFastSmallObjectAllocator<Policy> allocator(KSGetRuntimeHeapAllocator(), 4096, 128, 8, 16, 16);
  RunChurn(
      state, [&](size_t n) { return allocator.Allocate(n); }, [&](void* p, size_t n) { allocator.Free(p, n); });
  if (allocator.GetTotalSize() != 0) state.SkipWithError("objects leaked");
}
BENCHMARK(BM_FastSmallObjectChurn<KSKR::KSMultiThreadingPolicy>);
BENCHMARK(BM_FastSmallObjectChurn<KSKR::KSSingleThreadingPolicy>);

void BM_MallocSmallChurn(benchmark::State& state) {
  RunChurn(
      state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); });
}
BENCHMARK(BM_MallocSmallChurn);

// Batches of 64-byte blocks: state.range(0) blocks allocated, then freed in
// reverse (LIFO) or in the same order (FIFO). Items are allocate-free pairs.
constexpr size_t kBlockSize = 64;

template <class Allocate, class Free>
void RunBatches(benchmark::State& state, bool lifo, Allocate&& allocate, Free&& release) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(count);
  // A pool in use is seldom empty: one block stays live throughout, so that
  // the allocator that gives an emptied chunk back at once does not do so
  // after every batch.
  void* anchor = allocate();
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      blocks[i] = allocate();
      static_cast<uint8_t*>(blocks[i])[0] = 1;
    }
    if (lifo) {
      for (size_t i = count; i-- > 0;)
        release(blocks[i]);
    } else {
      for (size_t i = 0; i < count; ++i)
        release(blocks[i]);
    }
  }
  release(anchor);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

template <class Fixed> void FixedBatches(benchmark::State& state, bool lifo) {
  Fixed fixed;
  fixed.Initialize(KSGetRuntimeHeapAllocator(), kBlockSize, 4096, 16);
  RunBatches(
      state, lifo, [&] { return fixed.Allocate(); }, [&](void* p) { fixed.Deallocate(p); });
}

void BM_FixedLifo(benchmark::State& state) { FixedBatches<KSKR::KSFixedAllocator>(state, true); }
void BM_FixedFifo(benchmark::State& state) { FixedBatches<KSKR::KSFixedAllocator>(state, false); }
void BM_FastFixedLifo(benchmark::State& state) { FixedBatches<KSKR::KSFastFixedAllocator>(state, true); }
void BM_FastFixedFifo(benchmark::State& state) { FixedBatches<KSKR::KSFastFixedAllocator>(state, false); }
void BM_MallocLifo(benchmark::State& state) {
  RunBatches(
      state, true, [] { return std::malloc(kBlockSize); }, [](void* p) { std::free(p); });
}
void BM_MallocFifo(benchmark::State& state) {
  RunBatches(
      state, false, [] { return std::malloc(kBlockSize); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_FixedLifo)->Arg(32)->Arg(1024);
BENCHMARK(BM_FastFixedLifo)->Arg(32)->Arg(1024);
BENCHMARK(BM_MallocLifo)->Arg(32)->Arg(1024);
BENCHMARK(BM_FixedFifo)->Arg(32)->Arg(1024);
BENCHMARK(BM_FastFixedFifo)->Arg(32)->Arg(1024);
BENCHMARK(BM_MallocFifo)->Arg(32)->Arg(1024);

// Allocated on the benchmark thread, freed on a consumer thread.
class HandOver {
public:
  struct Item {
    void* block;
    uint32_t size;
  };

  template <class Free> explicit HandOver(Free release) {
    consumer_ = std::thread([this, release] {
      uint64_t tail = 0;
      uint64_t head = 0; // what the consumer last saw of the producer
      for (;;) {
        for (uint32_t spins = 0; tail == head; ++spins) {
          head = head_.load(std::memory_order_acquire);
          if (tail != head) break;
          if (done_.load(std::memory_order_acquire) && tail == head_.load(std::memory_order_acquire)) return;
          Wait(spins);
        }
        const Item item = items_[tail % kCapacity];
        release(item.block, item.size);
        tail_.store(++tail, std::memory_order_release);
      }
    });
  }
  ~HandOver() {
    done_.store(true, std::memory_order_release);
    consumer_.join();
  }
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // The other side's index is read again only when the ring looks full or
  // empty, so the two threads do not trade its cache line on every item.
  void Push(Item item) {
    for (uint32_t spins = 0; head_ - tailSeen_ == kCapacity; ++spins) {
      tailSeen_ = tail_.load(std::memory_order_acquire);
      if (head_ - tailSeen_ != kCapacity) break;
      Wait(spins);
    }
    items_[head_ % kCapacity] = item;
    head_.store(head_ + 1, std::memory_order_release);
  }

private:
  static constexpr uint64_t kCapacity = 1024;
  // Spins briefly, then lets the other side run: on a busy machine the
  // partner thread may not be on a core at all.
  static void Wait(uint32_t spins) {
    if (spins < 64) {
      __builtin_ia32_pause();
    } else {
      std::this_thread::yield();
    }
  }

  std::array<Item, kCapacity> items_{};
  alignas(64) std::atomic<uint64_t> head_{0};
  uint64_t tailSeen_ = 0; // the producer's view of tail_
  alignas(64) std::atomic<uint64_t> tail_{0};
  alignas(64) std::atomic<bool> done_{false};
  std::thread consumer_;
};

template <class Allocate, class Free> void RunHandOver(benchmark::State& state, Allocate&& allocate, Free release) {
  const Churn& churn = TheChurn();
  {
    HandOver handOver(release);
    size_t i = 0;
    for (auto _ : state) {
      const uint32_t size = churn.steps[i++ & (kSteps - 1)].size;
      void* p = allocate(size);
      static_cast<uint8_t*>(p)[0] = 1;
      handOver.Push({p, size});
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SmallObjectCrossThread(benchmark::State& state) {
  KSKR::KSSmallObjectAllocator<KSKR::KSMultiThreadingPolicy> allocator(KSGetRuntimeHeapAllocator(), 4096, 128, 8, 16);
  RunHandOver(
      state, [&](size_t n) { return allocator.Allocate(n); }, [&](void* p, size_t n) { allocator.Free(p, n); });
  if (allocator.GetAllocatedBlockCount(true) != 0) state.SkipWithError("objects leaked");
}
BENCHMARK(BM_SmallObjectCrossThread)->UseRealTime();

void BM_MallocCrossThread(benchmark::State& state) {
  RunHandOver(
      state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); });
}
BENCHMARK(BM_MallocCrossThread)->UseRealTime();

} // namespace
