// Deferred deletion: a frame of 1000 requests and one flush against the
// obvious alternative, a vector of std::function filled then run.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "game/sys/frame/DelayDeleteMan.h"

namespace {

constexpr int kRequests = 1000;

void Touch(NS_PYRN::DelayDeleteManImp*, void* data) { ++*static_cast<int*>(data); }

void BM_DelayDeleteFrame(benchmark::State& state) {
  auto man = std::make_unique<NS_PYRN::DelayDeleteManImp>();
  int counter = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i)
      man->AddRequest(0, &counter, &Touch);
    man->Flush();
  }
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_DelayDeleteFrame);

void BM_FunctionVectorFrame(benchmark::State& state) {
  std::vector<std::function<void()>> queue;
  int counter = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      int* data = &counter;
      queue.push_back([data] { Touch(nullptr, data); });
    }
    for (auto& f : queue)
      f();
    queue.clear();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_FunctionVectorFrame);

} // namespace
