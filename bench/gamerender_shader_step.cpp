// The loading step's largest update: building and recording the material
// shader sets (state 7, 2,496 sets) against copying as many 656-byte set
// seeds with memcpy. The bar: at most 5 times the copy. The bytes the
// update records are reported as a counter. Every round of the bar is a
// first build, as in the loading step: the sets of the round before are
// released and replayed outside the timing. The rebuilt form, which records
// a release before each set, is reported beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSGfxReferenceCountObject.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "game/render/ShaderMan.h"
#include "game/render/ShaderStep.h"
#include "game/render/ShaderTables.h"
#include "platform/gpu/Gpu.h"

namespace {

using namespace NS_PYRN;
using EntityHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr size_t kHeapSize = 64u << 20;
constexpr uint64_t kCommandBufferSize = 3670016;
constexpr int32_t kMaterialSets = 2496;
constexpr size_t kSeedSize = 656;

// A shader manager whose program slots hold the stand-in's programs of
// every name in the tables, and whose declarations exist, as when state 7
// runs in the loading step.
struct Loaded {
  Loaded() {
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, KSGetRuntimeHeapAllocator());
    KSSetShaderBytecodeAllocator(context, KSGetRuntimeHeapAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params{};
    device->Setup(nullptr);
    device->Initialize(params);
    memory.resize(kHeapSize + 4096);
    heap.Initialize(memory.data(), kHeapSize, 0);
    system.emplace(heap.GetAllocator(), 16384, kCommandBufferSize);
    system->SetDrawDevice(device);
    SetResGraphicsSystem(&*system);
    VpoMan::Create();
    FpoMan::Create();
    CpoMan::Create();
    ShaderMan::Create();
    Register(ShaderProgramSpace::Vertex);
    Register(ShaderProgramSpace::Fragment);
    step = KSNewObject<ShaderStep>(KSGetRuntimeHeapAllocator());
    step->CreateVertexDeclarations(0, nullptr);
    Flush();
  }
  ~Loaded() {
    step->Release();
    ShaderMan::Destroy();
    CpoMan::Destroy();
    FpoMan::Destroy();
    VpoMan::Destroy();
    Flush();
    SetResGraphicsSystem(nullptr);
    system->DestroyLiveEntities();
    system.reset();
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
  }
  static void Register(ShaderProgramSpace space) {
    VisitShaderProgramNames(
        space,
        [](void* context, int32_t slot, const char16_t* wide) {
          std::string name;
          for (const char16_t* at = wide; *at; ++at)
            name.push_back(static_cast<char>(*at));
          const bool vertex = *static_cast<ShaderProgramSpace*>(context) == ShaderProgramSpace::Vertex;
          const std::vector<uint8_t> blob = platform::gpu::BuildProgramBlob(
              vertex ? platform::gpu::ShaderStage::Vertex : platform::gpu::ShaderStage::Pixel, name, nullptr);
          ShaderMan& man = *ShaderMan::GetInstance();
          if (vertex) {
            VpoResCap* program = VpoMan::GetOrCreate(wide, blob.data(), blob.size());
            man.SetVertexProgram(slot, program);
            VpoMan::Release(program);
          } else {
            FpoResCap* program = FpoMan::GetOrCreate(wide, blob.data(), blob.size());
            man.SetFragmentProgram(slot, program);
            FpoMan::Release(program);
          }
        },
        &space);
  }
  // Releases every set the last round made and replays the releases.
  void ReleaseSets() {
    for (int32_t set = 0; set < kShaderSetCount; ++set)
      ShaderMan::GetInstance()->ReleaseShaderSetIfNotUsed(set);
    Flush();
  }
  // Replays what was recorded, so the next round starts on an empty buffer.
  uint64_t Flush() {
    KSHG::HGCommandBuffer& recording = system->GetCommandBuffer();
    const uint64_t bytes = recording.GetUsedPayloadBytes() + recording.GetUsedHeaderBytes();
    system->SwapCommandBuffers();
    system->ReplayCommands();
    return bytes;
  }

  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  std::vector<uint8_t> memory;
  EntityHeap heap;
  std::optional<KSHG::HGSystem> system;
  ShaderStep* step = nullptr;
};

// rebuilt: the sets of the round before stay, so every set records the
// release of the one it replaces first, as a second run of the step would.
void RunMaterialSets(benchmark::State& state, bool rebuilt) {
  Loaded loaded;
  uint64_t bytes = 0;
  for (auto _ : state) {
    loaded.step->CreateMaterialShaderSets(0, nullptr);
    state.PauseTiming();
    bytes = loaded.Flush();
    if (!rebuilt) loaded.ReleaseSets();
    state.ResumeTiming();
  }
  if (ShaderMan::GetInstance()->GetRefusals().emptyPermutations != 0) state.SkipWithError("a program was missing");
  state.counters["bytes_recorded"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kMaterialSets);
}

void BM_ShaderStepMaterialSets(benchmark::State& state) { RunMaterialSets(state, false); }
BENCHMARK(BM_ShaderStepMaterialSets)->Unit(benchmark::kMillisecond);

void BM_ShaderStepMaterialSetsRebuilt(benchmark::State& state) { RunMaterialSets(state, true); }
BENCHMARK(BM_ShaderStepMaterialSetsRebuilt)->Unit(benchmark::kMillisecond);

void BM_MemcpyMaterialSeeds(benchmark::State& state) {
  std::vector<uint8_t> seed(kSeedSize * kMaterialSets, 0x5A);
  std::vector<uint8_t> out(kSeedSize * kMaterialSets);
  for (auto _ : state) {
    for (int32_t i = 0; i < kMaterialSets; ++i)
      std::memcpy(out.data() + i * kSeedSize, seed.data() + i * kSeedSize, kSeedSize);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(out.data());
  state.SetItemsProcessed(state.iterations() * kMaterialSets);
}
BENCHMARK(BM_MemcpyMaterialSeeds)->Unit(benchmark::kMillisecond);

} // namespace
