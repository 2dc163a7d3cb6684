// The graphics manager's per-frame recording (every step but the submit)
// against recording the same commands straight through the command buffer.
// Both run on a manager over a real render thread; the recording buffer is
// reset after each frame instead of being submitted. The manager's run
// counts the thread's global allocations and the graphics heap's blocks
// made during the loop: both must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/BenchGameWindow.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/HgMan.h"
#include "game/render/PyrnCommandDispatcherCustomEntity.h"
#include "game/sys/PcOptionData.h"
#include "tests/support/CountingNew.h"

namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;
using KSHG::HGDrawPlanKind;

struct ManagerSetup {
  ManagerSetup() : memory(32u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap.GetAllocator());
    KSSetShaderBytecodeAllocator(context, heap.GetAllocator());
    KSSetTextureUploadAllocator(context, heap.GetAllocator());
    KSHG::HGSystemConfig config;
    config.allocator = heap.GetAllocator();
    config.entityCount = 256;
    config.commandBufferSize = 1u << 20;
    config.display.colorSurfaceKind = 6;
    config.window = &window;
    NS_PYRN::HgMan::CreateWithConfig(config, &window, 320, 200);
    man = NS_PYRN::HgMan::Get();
    // One whole frame, so every entity exists before the loops.
    man->Update();
  }
  ~ManagerSetup() { NS_PYRN::HgMan::Destroy(); }

  std::vector<uint8_t> memory;
  Heap heap;
  benchsupport::BenchGameWindow window;
  NS_PYRN::HgManImp* man = nullptr;
};

ManagerSetup& Setup() {
  static ManagerSetup setup;
  return setup;
}

void BM_ManagerRecording(benchmark::State& state) {
  ManagerSetup& setup = Setup();
  NS_PYRN::HgManImp& man = *setup.man;
  KSHG::HGCommandBuffer& buffer = man.GetCommandBuffer();
  buffer.Reset();
  const uint64_t allocations = CountedThreadAllocations();
  const size_t blocks = setup.heap.GetAllocatedBlockCount();
  for (auto _ : state) {
    man.RecordFrame();
    man.FinishFrame();
    buffer.Reset();
  }
  state.counters["allocations"] = static_cast<double>(CountedThreadAllocations() - allocations);
  state.counters["heap_blocks"] = static_cast<double>(setup.heap.GetAllocatedBlockCount() - blocks);
}
BENCHMARK(BM_ManagerRecording);

// The same commands, recorded directly.
void BM_DirectRecording(benchmark::State& state) {
  ManagerSetup& setup = Setup();
  NS_PYRN::HgManImp& man = *setup.man;
  KSHG::HGCommandBuffer& buffer = man.GetCommandBuffer();
  buffer.Reset();
  const uint32_t root = man.GetRootPlan();
  const uint32_t scene = man.GetDefaultScenePlan();
  const uint32_t flipPlan = man.GetFlipWaitPlan();
  const uint32_t flipScene = man.GetFlipWaitScene();
  const uint32_t pacing = man.GetCustomDispatcherEntity();
  const uint32_t info = man.GetHgInfoEntity();
  const uint32_t util = man.GetWin32UtilEntity();
  NS_PYRN::PyrnHgInfo* infoRecord = man.GetCurrentHgInfo();
  NS_PYRN::PyrnWin32Util* utilRecord = man.GetCurrentWin32Util();
  KSGR::KSDrawDevice* device = man.GetSystem()->GetDrawDevice();
  auto wrap = [&](uint32_t plan) {
    KSHG::AppendDrawPlanKind(buffer, root, HGDrawPlanKind(KSHG::kHGDrawPlanCategoryBegin, KSHG::kHGDrawPlanDrawPlan));
    KSHG::AppendDrawPlanInclude(buffer, root, plan, 0, 0);
    KSHG::AppendDrawPlanKind(buffer, root, HGDrawPlanKind(KSHG::kHGDrawPlanCategoryEnd, KSHG::kHGDrawPlanDrawPlan));
  };
  for (auto _ : state) {
    KSHG::RecordClearNodes(buffer, root);
    wrap(scene);
    device->SetPresentSyncInterval(NS_PYRN::GetPcOptionData()->GetPcOption(NS_PYRN::kPcOptionVerticalSync) ? 1 : 0);
    wrap(flipPlan);
    NS_PYRN::RecordSetDisableFlipWait(buffer, flipScene, 1);
    NS_PYRN::RecordFrameRateMode(buffer, pacing, 4);
    NS_PYRN::RecordEndHgInfoSection(buffer, info, 0);
    NS_PYRN::RecordSetHgInfoTarget(buffer, info, infoRecord);
    NS_PYRN::RecordBeginHgInfoSection(buffer, info, 0);
    NS_PYRN::RecordSetWin32Util(buffer, util, utilRecord);
    NS_PYRN::RecordSampleMouseButtons(buffer, util);
    benchmark::ClobberMemory();
    buffer.Reset();
  }
}
BENCHMARK(BM_DirectRecording);

} // namespace
