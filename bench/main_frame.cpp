// One frame of the shell with every wired manager idle (an empty scheduler
// line, nothing queued for deferred deletion) against a baseline of 27 empty
// virtual calls, one per step of the frame. The bar: the frame's own cost
// stays below 1% of a 16.67 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/main/SystemFrame.h"
#include "game/main/SystemInit.h"
#include "game/sys/MemoryDomain.h"
#include "platform/steam/SteamClient.h"

namespace {

using namespace NS_PYRN;

void BM_UpdateSystemFrameIdle(benchmark::State& state) {
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  platform::steam::SteamInit();
  InitializeSystem(nullptr);
  UpdateSystemFrame(); // the first frame installs task line 1
  for (auto _ : state)
    benchmark::DoNotOptimize(UpdateSystemFrame());
  FinalizeSystem();
  platform::steam::SteamShutdown();
}
BENCHMARK(BM_UpdateSystemFrameIdle);

struct FrameStepBase {
  virtual ~FrameStepBase() = default;
  virtual void Run() = 0;
};

struct EmptyStep final : FrameStepBase {
  void Run() override {}
};

void BM_EmptyVirtualCalls27(benchmark::State& state) {
  EmptyStep steps[27];
  FrameStepBase* table[27];
  for (int32_t i = 0; i < 27; ++i)
    table[i] = &steps[i];
  benchmark::DoNotOptimize(table);
  for (auto _ : state) {
    for (FrameStepBase* step : table) {
      benchmark::DoNotOptimize(step);
      step->Run();
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EmptyVirtualCalls27);

} // namespace
