// The render thread's hand-offs against plain code. Submitting empty frames
// to a running graphics system (per frame one waited and two posted
// messages to "HighGraphics") against two threads passing the same three
// messages over std::mutex and std::condition_variable. Waiting for the two
// command workers after three deferred items of about 100 us each: the
// waiting thread's CPU time (the CPU column) against the same hand-off built
// on std::atomic wait/notify_all, and against a literal spin on the count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemConfig.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"

namespace graphics_dispatch_bench {

namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

struct HeapSetup {
  HeapSetup() : memory(32u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap.GetAllocator());
    KSSetShaderBytecodeAllocator(context, heap.GetAllocator());
    KSSetGfxMemoryModelAllocator(context, heap.GetAllocator());
  }
  std::vector<uint8_t> memory;
  Heap heap;
};

void BM_SubmitEmptyFrame(benchmark::State& state) {
  HeapSetup setup;
  KSHG::HGSystemConfig config;
  config.allocator = setup.heap.GetAllocator();
  config.entityCount = 64;
  config.commandBufferSize = 64u << 10;
  KSHG::HGSystemHolder* holder = config.CreateSystem();
  KSHG::HGSystem* system = holder->GetSystem();
  for (auto _ : state)
    system->Submit(0);
  KSDeleteObject(holder);
}
BENCHMARK(BM_SubmitEmptyFrame)->UseRealTime();

// A FIFO of message ids with a reply for the waited ones, as small as such a
// queue gets on the standard library.
class PingPongQueue {
public:
  void Post(int32_t id) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(id);
    }
    wake_.notify_one();
  }
  void Send(int32_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = ++sent_;
    queue_.push_back(id);
    wake_.notify_one();
    replied_.wait(lock, [&] { return answered_ >= ticket; });
  }
  // The receiving thread: false once told to stop.
  bool Receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return !queue_.empty(); });
    const int32_t id = queue_.front();
    queue_.pop_front();
    if (id == kSync) {
      ++answered_;
      replied_.notify_one();
    }
    return id != kStop;
  }
  static constexpr int32_t kSync = 3;
  static constexpr int32_t kStop = -1;

private:
  std::mutex mutex_;
  std::condition_variable wake_, replied_;
  std::deque<int32_t> queue_;
  uint64_t sent_ = 0, answered_ = 0;
};

void BM_MutexCondvarPingPong(benchmark::State& state) {
  PingPongQueue queue;
  std::thread receiver([&] {
    while (queue.Receive()) {
    }
  });
  for (auto _ : state) {
    queue.Send(PingPongQueue::kSync);
    queue.Post(4);
    queue.Post(2);
  }
  queue.Post(PingPongQueue::kStop);
  receiver.join();
}
BENCHMARK(BM_MutexCondvarPingPong)->UseRealTime();

constexpr auto kItemWork = std::chrono::microseconds(100);
constexpr int32_t kItemsPerFrame = 3;

void Work() {
  const auto end = std::chrono::steady_clock::now() + kItemWork;
  while (std::chrono::steady_clock::now() < end) {
  }
}

class BusyItem : public KSHG::HGDrawItem {
public:
  uint32_t GetDrawContextFactory() const override { return 0; }
  void Record(KSHG::HGDrawContext&) override { Work(); }
};

void BM_WorkersWaitIdle(benchmark::State& state) {
  HeapSetup setup;
  KSHG::HGSystem system(setup.heap.GetAllocator(), 64, 64u << 10);
  KSHG::HGCommandWorkers workers;
  workers.Start(&system, &system.GetExecutingCommandBuffer());
  BusyItem items[kItemsPerFrame];
  for (auto _ : state) {
    for (BusyItem& item : items)
      workers.Submit(&item);
    workers.WaitIdle();
  }
  workers.Stop();
}
BENCHMARK(BM_WorkersWaitIdle)->Iterations(1000);

// Two plain workers fed by job counters; the waiting side either blocks on
// the pending count or spins on it.
template <bool kSpin> void AtomicHandOff(benchmark::State& state) {
  std::atomic<uint32_t> jobs[2] = {0, 0};
  std::atomic<uint32_t> pending{0};
  std::atomic<bool> stop{false};
  auto worker = [&](int32_t index) {
    for (;;) {
      uint32_t queued = jobs[index].load(std::memory_order_acquire);
      while (queued == 0 && !stop.load(std::memory_order_acquire)) {
        jobs[index].wait(0, std::memory_order_acquire);
        queued = jobs[index].load(std::memory_order_acquire);
      }
      if (stop.load(std::memory_order_acquire)) return;
      Work();
      jobs[index].fetch_sub(1, std::memory_order_acq_rel);
      if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.notify_all();
    }
  };
  std::thread threads[2] = {std::thread(worker, 0), std::thread(worker, 1)};
  for (auto _ : state) {
    for (int32_t i = 0; i < kItemsPerFrame; ++i) {
      pending.fetch_add(1, std::memory_order_acq_rel);
      jobs[i & 1].fetch_add(1, std::memory_order_acq_rel);
      jobs[i & 1].notify_one();
    }
    if constexpr (kSpin) {
      while (pending.load(std::memory_order_acquire) != 0) {
      }
    } else {
      for (uint32_t left = pending.load(std::memory_order_acquire); left != 0;
           left = pending.load(std::memory_order_acquire))
        pending.wait(left, std::memory_order_acquire);
    }
  }
  stop.store(true, std::memory_order_release);
  // A job count that moves wakes a worker blocked on it; the stop flag then
  // ends it.
  for (auto& jobCount : jobs) {
    jobCount.fetch_add(1, std::memory_order_acq_rel);
    jobCount.notify_all();
  }
  for (std::thread& thread : threads)
    thread.join();
}

void BM_AtomicWaitNotifyHandOff(benchmark::State& state) { AtomicHandOff<false>(state); }
BENCHMARK(BM_AtomicWaitNotifyHandOff)->Iterations(1000);
void BM_SpinHandOff(benchmark::State& state) { AtomicHandOff<true>(state); }
BENCHMARK(BM_SpinHandOff)->Iterations(1000);

} // namespace

} // namespace graphics_dispatch_bench
