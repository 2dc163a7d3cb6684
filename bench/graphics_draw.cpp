// Draw entities: collecting an add-order scene of 10,000 box entities
// against four cameras into six entries of mixed masks, against a baseline
// of four frustum-box tests and up to six push_backs into reserved vectors
// per entity (bar: 1.3 times, and no heap allocation during Collect); and a
// redundant shader-set bind against a loop of handle compares with the same
// stage checks and branches (bar: 1.5 times).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/math/KSIIntersection.h"
#include "tests/support/CountingNew.h"

// Global operator new calls of the calling thread (graphics_resource_heap.cpp).

namespace {

using namespace KSHG;
using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;
using KSMT::KS_VECTOR4AL;

constexpr int kEntities = 10000;
constexpr int kCameras = 4;
constexpr int kEntries = 6;

// Entry masks: required cameras (bits 0-3), stages.
constexpr uint32_t kRequired[kEntries] = {0x1, 0x2, 0x3, 0x4, 0x0, 0x8};
constexpr uint32_t kStages[kEntries] = {0x1, 0x1, 0x2, 0x1, 0x4, 0x3};

// A box entity as a game writes one.
class BoxEntity : public HGDrawEntity {
public:
  BoxEntity(HGSystem* system, uint32_t handle, uint32_t stages, const KS_VECTOR4AL& lo, const KS_VECTOR4AL& hi)
      : HGDrawEntity(system, handle, stages), box_(lo, hi) {}
  const HGRegion& GetRegion() const override { return box_; }
  void Collect(HGDrawEntitySelector& selector) override {
    selector.Cull(box_);
    MatchDrawEntitySelectors(selector, this, GetHandle());
  }

private:
  HGAabb box_;
};

class BoxEntitySeed : public HGEntitySeed {
public:
  BoxEntitySeed(uint32_t s, const KS_VECTOR4AL& l, const KS_VECTOR4AL& h) : stages(s), lo(l), hi(h) {}
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<BoxEntity>(system, handle, stages, lo, hi);
  }
  uint32_t stages;
  KS_VECTOR4AL lo, hi;
};

struct Box {
  KSMT::KS_AABB box;
  uint32_t stages;
  BoxEntity* entity;
};

// Boxes scattered around four cameras looking along +x, -x, +z and -z.
struct SceneWorld {
  SceneWorld() : area(64u << 20) {
    heap.Initialize(area.data(), area.size(), 0);
    system = new HGSystem(heap.GetAllocator(), 16384, 8u << 20);
    const KS_VECTOR4AL targets[kCameras] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < kCameras; ++i) {
      cameras[i] = CreateCameraEntity(system);
      RecordCameraLookAt(system->GetCommandBuffer(), cameras[i], {0, 0, 0, 1}, targets[i], {0, 1, 0, 0});
    }
    scene = CreateAddOrderSceneEntity(system);
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<uint32_t> handles;
    for (int i = 0; i < kEntities; ++i) {
      const float x = unit(random) * 400.0f - 200.0f, y = unit(random) * 40.0f - 20.0f,
                  z = unit(random) * 400.0f - 200.0f;
      const uint32_t stages = 1u + (random() % 7u);
      handles.push_back(HGRecordCreate<BoxEntitySeed>(system, {}, stages, KS_VECTOR4AL{x - 2, y - 2, z - 2, 0},
                                                      KS_VECTOR4AL{x + 2, y + 2, z + 2, 0}));
      RecordSceneAddEntity(system->GetCommandBuffer(), scene, handles.back());
      RecordRelease(handles.back());
    }
    system->SubmitFrame();
    for (const HGDrawEntity* member : SceneEntity().GetMembers()) {
      auto* entity = const_cast<BoxEntity*>(static_cast<const BoxEntity*>(member));
      boxes.push_back({static_cast<const HGAabb&>(entity->GetRegion()).GetBox(), entity->GetDrawStageMask(), entity});
    }
    for (int i = 0; i < kCameras; ++i)
      frusta[i] = HGFindEntityOf<HGCameraEntity>(cameras[i])->GetWorldFrustum().GetPlanes();
  }
  ~SceneWorld() {
    for (uint32_t camera : cameras)
      RecordRelease(camera);
    RecordRelease(scene);
    system->SubmitFrame();
    delete system;
  }
  void RecordRelease(uint32_t handle) {
    system->GetCommandBuffer().BeginCommand(kHGCommandRelease, handle);
    system->GetCommandBuffer().EndCommand();
  }
  template <class T> T* HGFindEntityOf(uint32_t handle) { return static_cast<T*>(system->GetEntity(handle)); }
  HGAddOrderSceneEntity& SceneEntity() { return *HGFindEntityOf<HGAddOrderSceneEntity>(scene); }

  std::vector<uint8_t> area;
  Heap heap;
  HGSystem* system;
  uint32_t cameras[kCameras];
  uint32_t scene;
  std::vector<Box> boxes;
  KSMT::KS_FRUSTUM frusta[kCameras];
};

SceneWorld& World() {
  static SceneWorld* world = new SceneWorld();
  return *world;
}

void BM_CollectScene(benchmark::State& state) {
  SceneWorld& world = World();
  std::vector<uint8_t> itemMemory(8u << 20);
  uint64_t allocations = 0, pushed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HGDrawEntitySelectorBuffer buffer(world.system->GetAllocator());
    HGDrawEntityItemBuffer items(itemMemory.data(), itemMemory.size());
    HGDrawEntitySelector* selector = HGDrawEntitySelector::Create(world.system, buffer);
    uint32_t bits[kCameras];
    for (int i = 0; i < kCameras; ++i)
      bits[i] = selector->AddRegion(world.cameras[i]);
    for (int e = 0; e < kEntries; ++e) {
      uint32_t required = 0;
      for (int i = 0; i < kCameras; ++i)
        if (kRequired[e] & (1u << i)) required |= bits[i];
      selector->AddCollector(0, &items, &buffer, required, kStages[e], ~0u);
    }
    const uint64_t newBefore = CountedThreadAllocations();
    const size_t blocksBefore = world.heap.GetAllocatedBlockCount();
    state.ResumeTiming();
    world.SceneEntity().Collect(*selector);
    state.PauseTiming();
    allocations += CountedThreadAllocations() - newBefore;
    allocations += world.heap.GetAllocatedBlockCount() - blocksBefore;
    pushed = items.GetUsedBytes();
    HGDrawEntitySelector::Destroy(selector);
    state.ResumeTiming();
  }
  if (allocations) state.SkipWithError("Collect allocated");
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["itemBytes"] = static_cast<double>(pushed);
}
BENCHMARK(BM_CollectScene)->Unit(benchmark::kMicrosecond);

void BM_CollectBaseline(benchmark::State& state) {
  SceneWorld& world = World();
  std::vector<std::pair<BoxEntity*, uint64_t>> lists[kEntries];
  for (auto& list : lists)
    list.reserve(kEntities);
  for (auto _ : state) {
    for (auto& list : lists)
      list.clear();
    for (const Box& box : world.boxes) {
      uint32_t seen = 0;
      for (int i = 0; i < kCameras; ++i)
        if (KSMT::KSIIntersection::Test(world.frusta[i], box.box) != KSMT::KSIIntersection::KS_INTERSECT_OUTSIDE)
          seen |= 1u << i;
      for (int e = 0; e < kEntries; ++e)
        if ((kStages[e] & box.stages) && (kRequired[e] & seen) == kRequired[e])
          lists[e].push_back({box.entity, box.entity->GetHandle()});
    }
    benchmark::DoNotOptimize(lists[0].data());
  }
}
BENCHMARK(BM_CollectBaseline)->Unit(benchmark::kMicrosecond);

// A set bound once, bound again and again for the same stage.
struct ShaderWorld {
  ShaderWorld() : area(4u << 20) {
    heap.Initialize(area.data(), area.size(), 0);
    system = new HGSystem(heap.GetAllocator(), 64, 64u << 10);
    const uint32_t shaderContext = CreateShaderContextEntity(system);
    const uint32_t vertexShader = WrapVertexShader(system, nullptr);
    const uint32_t fragmentShader = WrapPixelShader(system, nullptr);
    HGShaderSetEntitySeed seed(shaderContext);
    seed.SetPermutation(0, 0, vertexShader, fragmentShader);
    set = CreateShaderSetEntity(system, seed);
    system->SubmitFrame();
    context = HGNewDrawContext(system, nullptr);
    context->SetDrawStage(0);
    context->SetShaderSet(set, 0);
  }
  std::vector<uint8_t> area;
  Heap heap;
  HGSystem* system;
  uint32_t set;
  HGDrawContext* context;
};

ShaderWorld& Shaders() {
  static ShaderWorld* world = new ShaderWorld();
  return *world;
}

void BM_RedundantSetShaderSet(benchmark::State& state) {
  ShaderWorld& world = Shaders();
  uint32_t set = world.set;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set);
    world.context->SetShaderSet(set, 0);
  }
}
BENCHMARK(BM_RedundantSetShaderSet);

// The bound handles a binding compares against, and the same checks.
struct BoundHandles {
  int32_t stage = 0;
  uint32_t context = 1, vertexShader = 2, fragmentShader = 3, declaration = 0;
};

[[gnu::noinline]] void CompareHandles(BoundHandles& bound, uint32_t set, const HGShaderStage& wanted,
                                      uint32_t wantedContext) {
  if (set == 0) {
    bound.context = 0;
    return;
  }
  if (bound.stage < 0 || bound.stage >= 32) return;
  if (wantedContext != bound.context) bound.context = wantedContext;
  if (wanted.vertexShader != bound.vertexShader) bound.vertexShader = wanted.vertexShader;
  if (wanted.fragmentShader != bound.fragmentShader) bound.fragmentShader = wanted.fragmentShader;
  if (wanted.declaration != bound.declaration) bound.declaration = wanted.declaration;
}

void BM_HandleCompareBaseline(benchmark::State& state) {
  BoundHandles bound;
  const HGShaderStage wanted = {0, 2, 3};
  uint32_t set = 5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set);
    CompareHandles(bound, set, wanted, 1);
    benchmark::DoNotOptimize(bound);
  }
}
BENCHMARK(BM_HandleCompareBaseline);

} // namespace
