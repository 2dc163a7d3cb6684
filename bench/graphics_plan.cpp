// Draw plans: building and resolving the parse tree of a 300-node plan
// every frame, against the same plan compiled once and spliced by one
// PrecompiledDrawPlan command (bar: the splice at least 5 times faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"

namespace {

using namespace KSHG;
using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr uint32_t Begin(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryBegin, id); }
constexpr uint32_t End(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryEnd, id); }
constexpr uint32_t Add(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryAdd, id); }

struct PlanFixture {
  PlanFixture() : memory(16u << 20), work(1u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    system.emplace(heap.GetAllocator(), 64, 1u << 20);
    HGCommandBuffer& buffer = system->GetCommandBuffer();
    plan = CreateDrawPlanEntity(&*system);
    AppendDrawPlanKind(buffer, plan, Begin(kHGDrawPlanDrawPlan));
    AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawContextFactory), 0);
    // 2 + 25 blocks of 12 nodes: 302 nodes.
    for (uint32_t i = 0; i < 25; ++i) {
      AppendDrawPlanValue(buffer, plan, Begin(kHGDrawPlanTargetCamera), 0);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawStageMask), 0xF);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanCullingCamera), i);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanLight), i);
      HGDrawPlanAppendRecord(buffer, plan, Add(kHGDrawPlanViewportRect)).Rect({0, 0, 640, 360});
      AppendDrawPlanValue(buffer, plan, Begin(kHGDrawPlanTargetScene), 0);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawGroupMask), 3);
      AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanTargetScene));
      HGDrawPlanAppendRecord(buffer, plan, kHGDrawPlanClearRenderTarget).U32(2).U32(0).Float(1).U32(0);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanSwapTexture), i);
      AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanTargetCamera));
    }
    AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanDrawPlan));
    compiled = CreatePrecompiledDrawPlanEntity(&*system, plan);
    splice = CreateDrawPlanEntity(&*system);
    AppendDrawPlanValue(buffer, splice, kHGDrawPlanPrecompiledDrawPlan, compiled);
    system->SubmitFrame();
  }
  // One frame's parse: MakeTree and FixTree of the plan.
  void Parse(uint32_t root) {
    HGDrawPlanWorkArea area;
    area.Make(work.data(), work.size());
    HGDrawPlanLex lexer(&*system, root);
    auto* parser = new (area.Take(sizeof(HGDrawPlanParser))) HGDrawPlanParser(&*system, &lexer, &area);
    parser->MakeTree();
    parser->FixTree();
    benchmark::DoNotOptimize(parser->GetSwapTexture());
    parser->~HGDrawPlanParser();
  }
  std::vector<uint8_t> memory;
  std::vector<uint8_t> work;
  Heap heap;
  std::optional<HGSystem> system;
  uint32_t plan = 0, compiled = 0, splice = 0;
};

PlanFixture& Fixture() {
  static PlanFixture* fixture = new PlanFixture();
  return *fixture;
}

void BM_DrawPlanParseEveryFrame(benchmark::State& state) {
  PlanFixture& f = Fixture();
  for (auto _ : state)
    f.Parse(f.plan);
}
BENCHMARK(BM_DrawPlanParseEveryFrame);

void BM_DrawPlanPrecompiledSplice(benchmark::State& state) {
  PlanFixture& f = Fixture();
  for (auto _ : state)
    f.Parse(f.splice);
}
BENCHMARK(BM_DrawPlanPrecompiledSplice);

} // namespace
