// Draw-plan execution end to end: a plan of 200 Begins and 2,000 nodes, 8
// levels deep, naming 16 scenes of 1,000 draw entities collected in add
// order, executed by the system (parse, resolve, collect, draw) against a
// straightforward tree over the same tokens: nodes in std::unique_ptr,
// children, collectors and their items in std::vector (bar: at most half the
// time, and heap allocations per execution at most parser objects plus
// scenes, 216). The entities either collect through their own Collect or
// say that they collect by their masks, which lets the scene match them in
// runs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/plan/HGDrawPlanEntity.h"
#include "engine/graphics/plan/HGDrawPlanParser.h"
#include "engine/graphics/system/HGSystem.h"
#include "tests/support/CountingNew.h"
#include "tests/support/TestAllocator.h"

namespace graphics_plan_execution_bench {

namespace {

using namespace KSHG;

constexpr uint32_t kScenes = 16;
constexpr uint32_t kEntitiesPerScene = 1000;
constexpr uint32_t kDrawStage = 8;
constexpr uint32_t kCameraStages = 1u << 0 | 1u << kDrawStage;
constexpr uint32_t kParserObjects = 200;

constexpr uint32_t Begin(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryBegin, id); }
constexpr uint32_t End(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryEnd, id); }
constexpr uint32_t Add(uint32_t id) { return HGDrawPlanKind(kHGDrawPlanCategoryAdd, id); }

uint64_t gDraws = 0;

// Collected by every selector that asks; drawing it only counts. It either
// collects through its own Collect, or says that it collects by its masks
// and lets the scene match it.
class CountedEntity : public HGDrawEntity {
public:
  CountedEntity(HGSystem* system, uint32_t handle) : HGDrawEntity(system, handle, 1u << kDrawStage) {}
  void Collect(HGDrawEntitySelector& selector) override { MatchDrawEntitySelectors(selector, this, GetHandle()); }
  void Draw(HGDrawContext&, uint64_t) override { ++gDraws; }
};
class MaskCountedEntity : public HGDrawEntity {
public:
  MaskCountedEntity(HGSystem* system, uint32_t handle) : HGDrawEntity(system, handle, 1u << kDrawStage) {
    SetCollectsByMasks();
  }
  void Draw(HGDrawContext&, uint64_t) override { ++gDraws; }
};
template <class Entity> class CountedEntitySeed : public HGEntitySeed {
public:
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<Entity>(system, handle);
  }
};

// Fourteen Adds that leave the state as it was, the way a producer repeats
// what its parent already set.
void PlainAdds(HGCommandBuffer& buffer, uint32_t plan) {
  for (int i = 0; i < 2; ++i) {
    AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawStageMask), ~0u);
    AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawGroupMask), ~0u);
    HGDrawPlanAppendRecord(buffer, plan, Add(kHGDrawPlanViewportRect)).Rect({0, 0, 1280, 720});
    HGDrawPlanAppendRecord(buffer, plan, Add(kHGDrawPlanViewportZ)).Float(0).Float(1);
    HGDrawPlanAppendRecord(buffer, plan, Add(kHGDrawPlanScissorBox)).Rect({0, 0, 1280, 720});
    AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawContextFactory), 0);
    AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanCollectorFactory), 0);
  }
}

struct PlanWorld {
  PlanWorld(uint32_t entitiesPerScene, bool byMasks) : system(&allocator, 20000, 8u << 20), work(16u << 20) {
    HGCommandBuffer& buffer = system.GetCommandBuffer();
    camera = CreateCameraEntity(&system);
    plan = CreateDrawPlanEntity(&system);
    AppendDrawPlanKind(buffer, plan, Begin(kHGDrawPlanDrawPlan));
    for (uint32_t s = 0; s < kScenes; ++s) {
      const uint32_t scene = CreateAddOrderSceneEntity(&system);
      scenes.push_back(scene);
      for (uint32_t e = 0; e < entitiesPerScene; ++e) {
        const uint32_t entity = byMasks ? HGRecordCreate<CountedEntitySeed<MaskCountedEntity>>(&system, {})
                                        : HGRecordCreate<CountedEntitySeed<CountedEntity>>(&system, {});
        RecordSceneAddEntity(buffer, scene, entity);
        RecordRelease(buffer, entity);
      }
      // Seven levels below the root's group: surface, group, camera, three
      // groups and the scene, with five leaves beside the scene.
      HGDrawPlanAppendRecord(buffer, plan, Begin(kHGDrawPlanTargetSurface)).U32(0).U32(0).U32(0);
      PlainAdds(buffer, plan);
      AppendDrawPlanKind(buffer, plan, Begin(kHGDrawPlanDrawPlan));
      PlainAdds(buffer, plan);
      AppendDrawPlanValue(buffer, plan, Begin(kHGDrawPlanTargetCamera), camera);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanCullingCamera), camera);
      AppendDrawPlanValue(buffer, plan, Add(kHGDrawPlanDrawStageMask), kCameraStages);
      PlainAdds(buffer, plan);
      for (int level = 0; level < 3; ++level) {
        AppendDrawPlanKind(buffer, plan, Begin(kHGDrawPlanDrawPlan));
        PlainAdds(buffer, plan);
      }
      for (uint32_t leaf : {kHGDrawPlanDecompressDepthSurface, kHGDrawPlanEnableObjectIds, kHGDrawPlanDisableObjectIds,
                            kHGDrawPlanDecompressDepthSurface})
        AppendDrawPlanValue(buffer, plan, leaf, 0);
      HGDrawPlanAppendRecord(buffer, plan, kHGDrawPlanClearRenderTarget).U32(0).U32(0).Float(1).U32(0);
      AppendDrawPlanValue(buffer, plan, Begin(kHGDrawPlanTargetScene), scene);
      PlainAdds(buffer, plan);
      AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanTargetScene));
      for (int level = 0; level < 3; ++level)
        AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanDrawPlan));
      AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanTargetCamera));
      AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanDrawPlan));
      AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanTargetSurface));
    }
    for (int leaf = 0; leaf < 7; ++leaf)
      AppendDrawPlanValue(buffer, plan, kHGDrawPlanDecompressDepthSurface, 0);
    AppendDrawPlanKind(buffer, plan, End(kHGDrawPlanDrawPlan));
    system.SubmitFrame();
    nodes = static_cast<HGDrawPlanEntity*>(system.GetEntity(plan))->GetNodeCount();
  }

  TestAllocator allocator;
  HGSystem system;
  std::vector<uint8_t> work;
  uint32_t camera = 0;
  uint32_t plan = 0;
  uint32_t nodes = 0;
  std::vector<uint32_t> scenes;
};

// The plan with 1,000 entities per scene (collecting through their
// own Collect, or by their masks), and the same plan over empty scenes,
// where only the plan's own work is left.
PlanWorld& World(int64_t entitiesPerScene, int64_t byMasks) {
  // The straightforward tree frees all it allocated at the end of every
  // execution, and glibc may give the top of the heap back to the kernel
  // then: whether it paid page faults on every execution would depend on
  // what ran before it in the process.
  static const int keepHeap = mallopt(M_TRIM_THRESHOLD, 1 << 30);
  (void)keepHeap;
  static PlanWorld* full = new PlanWorld(kEntitiesPerScene, false);
  static PlanWorld* masks = new PlanWorld(kEntitiesPerScene, true);
  static PlanWorld* empty = new PlanWorld(0, false);
  return entitiesPerScene ? (byMasks ? *masks : *full) : *empty;
}

// The straightforward tree: the same walk, resolution, collection and
// drawing over the same tokens, held the obvious way.
struct Collector {
  uint32_t stageMask;
  uint32_t groupMask;
  uint32_t regionMask;
  std::vector<std::pair<HGDrawEntity*, uint64_t>> items;
};
struct SceneEntry {
  uint32_t handle;
  std::vector<uint32_t> regions;
  std::vector<std::unique_ptr<Collector>> collectors;
};
struct Node {
  uint32_t id = 0;
  const HGDrawPlan* begin = nullptr;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<const HGDrawPlan*> adds;
  uint32_t flags = 0;
  uint32_t targets[4] = {};
  uint32_t depth = 0;
  uint32_t camera = 0;
  uint32_t scene = 0;
  std::vector<uint32_t> culling;
  std::vector<uint32_t> lights;
  uint32_t drawFactory = 0;
  uint32_t collectorFactory = 0;
  uint32_t stageMask = ~0u;
  uint32_t groupMask = ~0u;
  HGDrawPlanViewport viewport = {{0, 0, 1, 1}, 0.0f, 1.0f};
  HGTargetRect scissor = {0, 0, 1, 1};
  uint32_t swap = 0;
  Collector* collector = nullptr;

  // Reads tokens up to this node's End.
  void Parse(HGDrawPlanLex& lexer) {
    for (;;) {
      const HGDrawPlan* token = lexer.GetCurrent();
      if (token->m_kind == 0) return;
      const uint32_t category = token->GetCategory();
      if (category == kHGDrawPlanCategoryAdd) {
        adds.push_back(token);
      } else if (category == kHGDrawPlanCategoryEnd) {
        return;
      } else if (category == kHGDrawPlanCategoryBegin) {
        auto child = std::make_unique<Node>();
        child->id = token->GetId();
        child->begin = token;
        child->parent = this;
        child->flags = flags;
        std::copy(targets, targets + 4, child->targets);
        child->depth = depth;
        child->camera = camera;
        child->scene = scene;
        if (child->id == kHGDrawPlanTargetSurface) {
          const auto& node = static_cast<const HGDrawPlan_BeginTargetSurface&>(*token);
          child->flags |= 1;
          child->targets[0] = node.GetRenderTargetSurfaceEntity();
          child->depth = node.GetDepthStencilSurfaceEntity();
        } else if (child->id == kHGDrawPlanTargetCamera) {
          child->flags |= 2;
          child->camera = static_cast<const HGDrawPlan_BeginTargetCamera&>(*token).GetCameraEntity();
        } else if (child->id == kHGDrawPlanTargetScene) {
          child->flags |= 4;
          child->scene = static_cast<const HGDrawPlan_BeginTargetScene&>(*token).GetSceneEntity();
        }
        lexer.Advance();
        child->Parse(lexer);
        children.push_back(std::move(child));
      }
      lexer.Advance();
    }
  }

  void Apply(const HGDrawPlan& add) {
    switch (add.GetId()) {
    case kHGDrawPlanCullingCamera:
      culling.push_back(static_cast<const HGDrawPlan_AddCullingCamera&>(add).GetValue());
      break;
    case kHGDrawPlanLight:
      lights.push_back(static_cast<const HGDrawPlan_AddLight&>(add).GetValue());
      break;
    case kHGDrawPlanDrawContextFactory:
      drawFactory = static_cast<const HGDrawPlan_AddDrawContextFactory&>(add).GetValue();
      break;
    case kHGDrawPlanCollectorFactory:
      collectorFactory = static_cast<const HGDrawPlan_AddCollectorFactory&>(add).GetValue();
      break;
    case kHGDrawPlanDrawStageMask:
      stageMask &= static_cast<const HGDrawPlan_AddDrawStageMask&>(add).GetValue();
      break;
    case kHGDrawPlanDrawGroupMask:
      groupMask &= static_cast<const HGDrawPlan_AddDrawGroupMask&>(add).GetValue();
      break;
    case kHGDrawPlanViewportRect:
      viewport.rect = *static_cast<const HGDrawPlan_AddViewportRect&>(add).GetViewportRect();
      break;
    case kHGDrawPlanViewportZ:
      viewport.minZ = static_cast<const HGDrawPlan_AddViewportZ&>(add).GetViewportNearZ();
      viewport.maxZ = static_cast<const HGDrawPlan_AddViewportZ&>(add).GetViewportFarZ();
      break;
    case kHGDrawPlanScissorBox:
      scissor = *static_cast<const HGDrawPlan_AddScissorBox&>(add).GetScissorBox();
      break;
    case kHGDrawPlanSwapTexture:
      swap = static_cast<const HGDrawPlan_AddSwapTexture&>(add).GetValue();
      break;
    default:
      break;
    }
  }

  void Resolve() {
    if (parent) {
      if (parent->flags & 1) std::copy(parent->targets, parent->targets + 4, targets);
      culling = parent->culling;
      lights = parent->lights;
      drawFactory = parent->drawFactory;
      collectorFactory = parent->collectorFactory;
      stageMask = parent->stageMask;
      groupMask = parent->groupMask;
      viewport = parent->viewport;
      scissor = parent->scissor;
      swap = parent->swap;
    }
    for (const HGDrawPlan* add : adds)
      Apply(*add);
    adds.clear();
    adds.shrink_to_fit();
    for (auto& child : children) {
      child->Resolve();
      drawFactory = child->drawFactory;
      swap = child->swap;
      if (flags & 1) std::copy(child->targets, child->targets + 4, targets);
      if (flags & 2) {
        viewport = child->viewport;
        scissor = child->scissor;
      }
    }
  }

  void Collect(std::vector<SceneEntry>& scenes) {
    if (id == kHGDrawPlanTargetScene && (flags & 2)) {
      SceneEntry* entry = nullptr;
      for (SceneEntry& candidate : scenes)
        if (candidate.handle == scene) entry = &candidate;
      if (!entry) {
        scenes.push_back({scene, {}, {}});
        entry = &scenes.back();
      }
      uint32_t regionMask = 0;
      for (uint32_t handle : culling) {
        size_t slot = 0;
        while (slot < entry->regions.size() && entry->regions[slot] != handle)
          ++slot;
        if (slot == entry->regions.size()) entry->regions.push_back(handle);
        regionMask |= 1u << slot;
      }
      entry->collectors.push_back(std::make_unique<Collector>(Collector{stageMask, groupMask, regionMask, {}}));
      collector = entry->collectors.back().get();
    }
    for (auto& child : children)
      child->Collect(scenes);
  }

  void Draw(HGDrawContext& context) {
    if (id == kHGDrawPlanTargetCamera) {
      context.SetCamera(camera);
      context.SetViewport({viewport.rect.left, viewport.rect.top, viewport.rect.right, viewport.rect.bottom},
                          viewport.minZ, viewport.maxZ);
      context.SetScissorBox({scissor.left, scissor.top, scissor.right, scissor.bottom});
      for (int32_t stage = 0; stage < 32; ++stage) {
        if (!(stageMask >> stage & 1u)) continue;
        context.SetDrawStage(stage);
        for (auto& child : children)
          child->Draw(context);
      }
      return;
    }
    if (id == kHGDrawPlanTargetScene && collector) {
      context.SetDrawGroupMask(groupMask);
      for (const auto& [entity, user] : collector->items)
        entity->Draw(context, user);
    }
    for (auto& child : children)
      child->Draw(context);
  }
};

// Out of line, so that a profile can single out one execution.
[[gnu::noinline]] uint64_t ExecuteStraightforward(PlanWorld& world) {
  auto lexer = std::make_unique<HGDrawPlanLex>(&world.system, world.plan);
  auto root = std::make_unique<Node>();
  root->Parse(*lexer);
  root->Resolve();
  std::vector<SceneEntry> scenes;
  scenes.reserve(16);
  root->Collect(scenes);
  for (SceneEntry& entry : scenes) {
    const auto* scene = static_cast<const HGAddOrderSceneEntity*>(world.system.GetEntity(entry.handle));
    for (HGDrawEntity* entity : scene->GetMembers())
      for (auto& collector : entry.collectors)
        if ((entity->GetDrawStageMask() & collector->stageMask) && (entity->GetDrawGroupMask() & collector->groupMask))
          collector->items.emplace_back(entity, entity->GetHandle());
  }
  HGDrawContext* context = world.system.CreateDrawContext(root->drawFactory);
  context->Begin();
  root->Draw(*context);
  context->End();
  HGDestroyDrawContext(context);
  return uint64_t{static_cast<uint32_t>(scenes.size())} << 32 | root->swap;
}

void Report(benchmark::State& state, uint64_t allocations, uint64_t draws) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["allocs_per_run"] = static_cast<double>(allocations) / runs;
  state.counters["draws_per_run"] = static_cast<double>(draws) / runs;
  state.counters["nodes"] = World(state.range(0), state.range(1)).nodes;
}

void BM_PlanExecution(benchmark::State& state) {
  PlanWorld& world = World(state.range(0), state.range(1));
  uint64_t allocations = 0;
  gDraws = 0;
  for (auto _ : state) {
    const uint64_t before = world.allocator.allocations + CountedThreadAllocations();
    HGDrawPlanWorkArea area;
    area.Make(world.work.data(), world.work.size());
    const uint64_t result = world.system.ExecuteDrawPlan(nullptr, world.plan, &area, 16);
    benchmark::DoNotOptimize(result);
    allocations += world.allocator.allocations + CountedThreadAllocations() - before;
    if (result >> 32 != kScenes) state.SkipWithError("not every scene was collected");
  }
  if (allocations > uint64_t{kParserObjects + kScenes} * static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("more heap allocations than parser objects and scenes");
  Report(state, allocations, gDraws);
}
BENCHMARK(BM_PlanExecution)
    ->Args({kEntitiesPerScene, 1})
    ->Args({kEntitiesPerScene, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_PlanExecutionStraightforward(benchmark::State& state) {
  PlanWorld& world = World(state.range(0), state.range(1));
  uint64_t allocations = 0;
  gDraws = 0;
  for (auto _ : state) {
    const uint64_t before = world.allocator.allocations + CountedThreadAllocations();
    const uint64_t result = ExecuteStraightforward(world);
    benchmark::DoNotOptimize(result);
    allocations += world.allocator.allocations + CountedThreadAllocations() - before;
    if (result >> 32 != kScenes) state.SkipWithError("not every scene was collected");
  }
  Report(state, allocations, gDraws);
}
BENCHMARK(BM_PlanExecutionStraightforward)
    ->Args({kEntitiesPerScene, 1})
    ->Args({kEntitiesPerScene, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace graphics_plan_execution_bench
