// The ordering-table collector: 10,000 opaque and 2,000 translucent game
// draw entities with depths spread over [-12, 500] in 256 buckets, pushed
// and drawn, against a baseline of std::stable_sort of (depth, index) pairs
// and a walk that calls each entity's draw (bar: 0.7 times). The same with
// the 2,000 translucent entities at one depth reports the worst case of a
// bucket's sorted insertion. And the game draw context's redundant state
// binding (a stage applied again, caching the states) against binding every
// state anew each time (bar: 0.6 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/PyrnDrawEntity.h"
#include "game/render/PyrnOTCollector.h"

namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr int kOpaque = 10000;
constexpr int kTranslucent = 2000;
constexpr int32_t kBuckets = 256;
constexpr float kNear = -12.0f;
constexpr float kFar = 500.0f;

// A draw entity with a fixed depth whose draw adds to a checksum.
class DepthEntity : public NS_PYRN::PyrnDrawEntity {
public:
  DepthEntity(KSHG::HGSystem* system, uint32_t stages, float depth, uint64_t* sum)
      : PyrnDrawEntity(system, 0, stages, 0x1, 0, {}), depth_(depth), sum_(sum) {}
  float GetSortDepth(const KSMT::KS_MATRIX44&) const override { return depth_; }
  void Draw(KSHG::HGDrawContext&, uint64_t value) override { *sum_ += value; }
  float Depth() const { return depth_; }

private:
  float depth_;
  uint64_t* sum_;
};

struct World {
  explicit World(bool oneDepth) : area(8u << 20), items(64u << 20) {
    heap.Initialize(area.data(), area.size(), 0);
    system = new KSHG::HGSystem(heap.GetAllocator(), 64, 64u << 10);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depth(kNear, kFar);
    for (int i = 0; i < kOpaque; ++i)
      entities.push_back(std::make_unique<DepthEntity>(system, 1u << 8, depth(random), &sum));
    for (int i = 0; i < kTranslucent; ++i)
      entities.push_back(std::make_unique<DepthEntity>(system, 1u << 24, oneDepth ? 100.0f : depth(random), &sum));
  }
  ~World() {
    entities.clear();
    delete system;
  }
  std::vector<uint8_t> area;
  Heap heap;
  KSHG::HGSystem* system = nullptr;
  std::vector<std::unique_ptr<DepthEntity>> entities;
  std::vector<uint8_t> items;
  uint64_t sum = 0;
};

void RunCollector(benchmark::State& state, bool oneDepth) {
  World world(oneDepth);
  KSHG::HGDrawContext context(world.system, nullptr);
  std::vector<NS_PYRN::PyrnOTCollector::Node*> heads(3 * kBuckets);
  for (auto _ : state) {
    KSHG::HGDrawEntityItemBuffer items(world.items.data(), world.items.size());
    NS_PYRN::PyrnOTCollector collector(&items, heads.data(),
                                       NS_PYRN::PyrnOTParameters{kBuckets, kNear, kFar, 0, 0, 0, 0.0f}, nullptr);
    uint64_t value = 0;
    for (const auto& entity : world.entities)
      collector.Push(entity.get(), value++);
    context.SetDrawStage(8);
    collector.Draw(context);
    context.SetDrawStage(24);
    collector.Draw(context);
    benchmark::DoNotOptimize(world.sum);
  }
}

void BM_OrderingTableSpread(benchmark::State& state) { RunCollector(state, false); }
BENCHMARK(BM_OrderingTableSpread)->Unit(benchmark::kMicrosecond);

void BM_OrderingTableOneDepth(benchmark::State& state) { RunCollector(state, true); }
BENCHMARK(BM_OrderingTableOneDepth)->Unit(benchmark::kMicrosecond);

void BM_StableSortBaseline(benchmark::State& state) {
  World world(false);
  KSHG::HGDrawContext context(world.system, nullptr);
  std::vector<std::pair<float, uint32_t>> pairs;
  pairs.reserve(world.entities.size());
  for (auto _ : state) {
    pairs.clear();
    uint32_t index = 0;
    for (const auto& entity : world.entities)
      pairs.emplace_back(entity->Depth(), index++);
    std::stable_sort(pairs.begin(), pairs.end());
    for (const auto& [depth, i] : pairs)
      world.entities[i]->Draw(context, i);
    benchmark::DoNotOptimize(world.sum);
  }
}
BENCHMARK(BM_StableSortBaseline)->Unit(benchmark::kMicrosecond);

// The game context applying the same permutation again: every state is
// already bound, so each costs a compare.
void BM_GameContextRedundantStage(benchmark::State& state) {
  World world(false);
  NS_PYRN::PyrnDrawContext context(world.system, nullptr, 0, 0, 0, 0);
  context.SetDrawStage(24);
  for (auto _ : state) {
    context.BeginStage();
    benchmark::DoNotOptimize(context.GetBlendIndex());
  }
}
BENCHMARK(BM_GameContextRedundantStage);

// Binding everything: each state differs from the one bound before.
void BM_GameContextBindEverything(benchmark::State& state) {
  World world(false);
  NS_PYRN::PyrnDrawContext context(world.system, nullptr, 0, 0, 0, 0);
  int32_t flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    context.SetRasterizerState(2 + flip);
    context.SetBlendState(40 + flip);
    context.SetDepthStencilState(8 + flip);
    context.SetAlphaTest(flip, 64);
    context.SetDrawStage(24);
    benchmark::DoNotOptimize(context.GetBlendIndex());
  }
}
BENCHMARK(BM_GameContextBindEverything);

} // namespace
