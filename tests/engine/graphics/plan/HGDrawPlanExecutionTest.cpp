// Tests of draw-plan execution: the result word, scene collection and draw
// order per stage, the debug timers and report value, immediate execution
// and its work-size bounds, the executant, and deferred blocks handed to the
// HG workers, whose draw log must not depend on whether they run threads
// (this binary also runs under the thread sanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/debug/HGDebugRecord.h"
#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/dispatch/HGCommandWorker.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/plan/HGDrawPlanExecutant.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/runtime/KSPropertyTable.h"
#include "tests/engine/graphics/plan/PlanTestSupport.h"

namespace hg_draw_plan_execution_test {

namespace {

using namespace KSHG;
using namespace plan_test;

class ExecutionTest : public PlanTest {
protected:
  void TearDown() override {
    SetMultiThreaded(u"true");
    PlanTest::TearDown();
  }
  static void SetMultiThreaded(const char16_t* value) {
    KSSY::KSRuntime::GetInstance()->GetPropertyTable()->SetString(u"YEPO.HGSystem.MTRenderingEnabled", value);
  }
  uint64_t Execute(uint32_t plan, size_t size = 64u << 10) {
    std::vector<uint8_t> memory(size);
    HGDrawPlanWorkArea area;
    area.Make(memory.data(), size);
    return System().ExecuteDrawPlan(device, plan, &area, 16);
  }
  // A camera block with one scene inside.
  void CameraScene(uint32_t plan, uint32_t scene, uint32_t stages = 1) {
    Value(plan, Begin(kHGDrawPlanTargetCamera), 0);
    Value(plan, Add(kHGDrawPlanDrawStageMask), stages);
    Value(plan, Begin(kHGDrawPlanTargetScene), scene);
    Kind(plan, End(kHGDrawPlanTargetScene));
    Kind(plan, End(kHGDrawPlanTargetCamera));
  }
  std::vector<uint32_t> DrawnCounts() {
    std::vector<uint32_t> counts;
    for (const platform::gpu::DrawRecord& record : Immediate()->GetDrawLog())
      counts.push_back(record.call.count);
    return counts;
  }
  // The draw log's calls, viewports and scissors as bytes.
  std::string DrawLogBytes() {
    std::string bytes;
    for (const platform::gpu::DrawRecord& record : Immediate()->GetDrawLog()) {
      bytes.append(reinterpret_cast<const char*>(&record.call.count), sizeof record.call.count);
      bytes.append(reinterpret_cast<const char*>(&record.viewport), sizeof record.viewport);
      bytes.append(reinterpret_cast<const char*>(&record.scissor), sizeof record.scissor);
    }
    return bytes;
  }
};

TEST_F(ExecutionTest, AnEmptyPlanGivesNothing) {
  const uint32_t plan = NewPlan();
  Replay();
  EXPECT_EQ(Execute(plan), 0u);
  EXPECT_EQ(Execute(0), 0u);
  EXPECT_TRUE(DrawnCounts().empty());
}

TEST_F(ExecutionTest, AnEmptyPlanStillBeginsAndEndsADefaultDrawContext) {
  const uint32_t plan = NewPlan();
  Replay();
  const uint32_t queued = device->GetQueuedContextCount();
  EXPECT_EQ(Execute(plan), 0u) << "no swap texture, no scene";
  EXPECT_EQ(device->GetQueuedContextCount(), queued + 1);
}

TEST_F(ExecutionTest, OneSceneNamedTwiceIsOneEntryWithTwoCollectorsAndTwoRegions) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  const uint32_t near = Own(CreateCameraEntity(&System())), far = Own(CreateCameraEntity(&System()));
  NewDrawing(scene, 3);
  for (uint32_t culling : {near, far}) {
    Value(plan, Begin(kHGDrawPlanTargetCamera), culling);
    Value(plan, Add(kHGDrawPlanCullingCamera), culling);
    Value(plan, Add(kHGDrawPlanDrawStageMask), 1);
    Value(plan, Begin(kHGDrawPlanTargetScene), scene);
    Kind(plan, End(kHGDrawPlanTargetScene));
    Kind(plan, End(kHGDrawPlanTargetCamera));
  }
  Replay();
  {
    Parse parse(System(), plan, 4096);
    HGDrawEntityItemBuffer items(parse.area.current, parse.area.GetRemaining());
    HGDrawEntitySelectorBuffer selectors(System().GetAllocator());
    HGDrawPlanSceneList scenes(System().GetAllocator(), &items, &selectors);
    parse.root->Collect(scenes);
    ASSERT_EQ(scenes.entries.size(), 1u);
    HGDrawEntitySelector& selector = *scenes.entries[0].selector;
    EXPECT_EQ(selector.GetEntryCount(), 2u) << "one collector per TargetScene";
    EXPECT_EQ(selector.GetActiveMask(), 3u) << "one culling region per camera";
    const auto& first = static_cast<const HGDrawPlanParser_TargetScene&>(parse.Child({0, 0}));
    const auto& second = static_cast<const HGDrawPlanParser_TargetScene&>(parse.Child({1, 0}));
    EXPECT_NE(first.GetCollector(), second.GetCollector());
    HGDrawEntitySelector::Destroy(&selector);
  }
  EXPECT_EQ(Execute(plan) >> 32, 1u);
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{3, 3}));
}

TEST_F(ExecutionTest, PlansThatNestEachOtherRunEachOnce) {
  const uint32_t a = NewPlan(), b = NewPlan(), sceneA = NewScene(), sceneB = NewScene();
  NewDrawing(sceneA, 5);
  NewDrawing(sceneB, 7);
  CameraScene(a, sceneA);
  Include(a, b);
  Include(a, a);
  CameraScene(b, sceneB);
  Include(b, a);
  Replay();
  EXPECT_EQ(Execute(a) >> 32, 2u);
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{5, 7}));
}

TEST_F(ExecutionTest, ASplicedPlansSwapTextureIsTheExecutedRootsResult) {
  const uint32_t source = NewPlan(), plan = NewPlan();
  Kind(source, Begin(kHGDrawPlanDrawPlan));
  Value(source, Add(kHGDrawPlanSwapTexture), 0x80000042u);
  Kind(source, End(kHGDrawPlanDrawPlan));
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System(), source));
  const uint32_t empty = Own(CreatePrecompiledDrawPlanEntity(&System()));
  Value(plan, kHGDrawPlanPrecompiledDrawPlan, empty); // holds no parse: skipped
  Value(plan, kHGDrawPlanPrecompiledDrawPlan, compiled);
  Replay();
  EXPECT_EQ(Execute(plan), 0x80000042u);
}

// A work area of 1 KiB: the parse and the item buffer end inside it, and
// what does not fit is left out.
TEST_F(ExecutionTest, ASmallWorkAreaRunsWhatFits) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  for (uint32_t i = 0; i < 64; ++i)
    NewDrawing(scene, 1);
  for (uint32_t i = 0; i < 8; ++i)
    CameraScene(plan, scene);
  const uint32_t deep = NewPlan();
  for (int i = 0; i < 10000; ++i)
    Kind(deep, Begin(kHGDrawPlanDrawPlan));
  Replay();
  std::vector<uint8_t> memory(1024 + 256, 0xA5);
  for (uint32_t root : {plan, deep}) {
    HGDrawPlanWorkArea area;
    area.Make(memory.data(), 1024);
    System().ExecuteDrawPlan(device, root, &area, 16);
    for (size_t i = 1024; i < memory.size(); ++i)
      ASSERT_EQ(memory[i], 0xA5) << "nothing written past the work area";
  }
  EXPECT_LT(DrawnCounts().size(), 8u * 64) << "the item buffer ran out";
  EXPECT_EQ(Execute(deep), 0u) << "10,000 open blocks run capped";
}

// Twelve camera blocks inside each other, each with all 32 stages: 32^12
// passes as written. The execution stops at its step limit instead.
TEST_F(ExecutionTest, NestedStagePassesStopAtTheStepLimit) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  NewDrawing(scene, 1);
  for (int i = 0; i < 12; ++i)
    Value(plan, Begin(kHGDrawPlanTargetCamera), 0);
  Value(plan, Begin(kHGDrawPlanTargetScene), scene);
  Replay();
  EXPECT_EQ(System().GetDrawPlanStepLimit(), HGSystem::kDrawPlanStepLimit);
  System().SetDrawPlanStepLimit(4096);
  Execute(plan);
  EXPECT_EQ(System().GetDrawPlanSteps(), 4096u);
  EXPECT_GT(DrawnCounts().size(), 0u);
  EXPECT_LT(DrawnCounts().size(), size_t{4096});
  // The next execution has its own budget.
  const uint32_t small = NewPlan();
  CameraScene(small, scene, 0x3);
  Replay();
  Immediate()->ClearDrawLog();
  Execute(small);
  EXPECT_EQ(DrawnCounts().size(), 2u);
  EXPECT_LT(System().GetDrawPlanSteps(), 16u);
}

TEST_F(ExecutionTest, ScenesAreCollectedOnceAndDrawnPerStageAndBlock) {
  const uint32_t plan = NewPlan(), scene = NewScene(), outside = NewScene();
  std::vector<int32_t> stages;
  NewDrawing(scene, 3, &stages);
  NewDrawing(outside, 9);
  Value(plan, Add(kHGDrawPlanSwapTexture), 0x80000077u);
  CameraScene(plan, scene, 0x5);
  CameraScene(plan, scene, 0x2);
  // Outside any camera block: skipped.
  Value(plan, Begin(kHGDrawPlanTargetScene), outside);
  Kind(plan, End(kHGDrawPlanTargetScene));
  Replay();
  const uint64_t result = Execute(plan);
  EXPECT_EQ(result & 0xFFFFFFFFu, 0x80000077u);
  EXPECT_EQ(result >> 32, 1u) << "one scene, collected once";
  EXPECT_EQ(stages, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{3, 3, 3}));
}

TEST_F(ExecutionTest, DebugTimersCountCompileAndExecutePhases) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  NewDrawing(scene, 3);
  CameraScene(plan, scene);
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System()));
  Replay();
  HGDebugRecord& debug = *System().GetDebugRecord();
  debug.SetDebugValue(kHGDebugValueDrawPlanReport, 1);
  debug.SetDebugValue(kHGDebugValueLexerTrace, 1);
  Recording().CompileDrawPlan(compiled, plan);
  RecordExecuteImmediate(Recording(), plan, 64u << 10);
  Replay();
  EXPECT_EQ(debug.GetTimer(3).count, 2u);
  EXPECT_EQ(debug.GetTimer(4).count, 2u);
  EXPECT_EQ(debug.GetTimer(5).count, 1u);
  EXPECT_EQ(debug.GetTimer(6).count, 1u);
  EXPECT_EQ(debug.GetDebugValue(kHGDebugValueDrawPlanReport), 0) << "the report request is consumed";
  EXPECT_EQ(debug.GetDebugValue(kHGDebugValueLexerTrace), 0) << "so is the trace request, by the first lexer";
  EXPECT_EQ(DrawnCounts(), std::vector<uint32_t>{3});
}

TEST_F(ExecutionTest, ImmediateExecutionBoundsItsWorkArea) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  NewDrawing(scene, 4);
  CameraScene(plan, scene);
  Replay();
  // Draw-context blocks the system keeps for the next frame are no leak.
  const size_t liveBefore = heap.LiveBlocks() - System().GetFreeDrawContextBlocks();
  RecordExecuteImmediate(Recording(), plan, uint64_t{1} << 40); // capped at the buffer size
  RecordExecuteImmediate(Recording(), plan, 64);                // too small for the root
  RecordExecuteImmediate(Recording(), plan, 0);
  Replay();
  EXPECT_EQ(DrawnCounts(), std::vector<uint32_t>{4});
  EXPECT_EQ(heap.LiveBlocks() - System().GetFreeDrawContextBlocks(), liveBefore) << "every work area was given back";
  EXPECT_EQ(Execute(plan, 64), 0u);
}

TEST_F(ExecutionTest, AnExecutantThatNeverRanReportsItsInitialResult) {
  HGDrawPlanWorkArea area;
  HGDrawPlanExecutant executant(&System(), device, 5, &area);
  EXPECT_EQ(executant.GetSwapTexture(), 0u);
  EXPECT_EQ(executant.GetSceneCount(), 16u);
  executant.SetResult(uint64_t{3} << 32 | 0x80000009u);
  EXPECT_EQ(executant.GetSwapTexture(), 0x80000009u);
  EXPECT_EQ(executant.GetSceneCount(), 3u);
}

TEST_F(ExecutionTest, ClearsReachOnlyTheTargetsTheirFlagsAndSlotsName) {
  auto target = [&](int32_t kind) {
    KSGR::KSTexture2D* texture = KSGR::KSNewGfxObject<KSGR::KSTexture2D>(nullptr, device);
    EXPECT_TRUE(texture->CreateRenderTarget(1, 1, kind, 1, nullptr, nullptr));
    return texture;
  };
  KSGR::KSTexture2D* colour = target(6);
  KSGR::KSTexture2D* depth = target(19);
  const uint32_t colourEntity = Own(WrapSurface(&System(), colour->GetSurface(0)));
  const uint32_t depthEntity = Own(WrapSurface(&System(), depth->GetSurface(0)));
  auto texel = [](KSGR::KSTexture2D* texture) {
    uint32_t word = 0;
    std::memcpy(&word, texture->GetD3DObject()->GetBytes(0), 4);
    return word;
  };
  auto clearPlan = [&](const std::function<void(uint32_t)>& clears) {
    const uint32_t plan = NewPlan();
    HGDrawPlanAppendRecord(Recording(), plan, Begin(kHGDrawPlanTargetSurface))
        .U32(colourEntity)
        .U32(depthEntity)
        .U32(0);
    clears(plan);
    Kind(plan, End(kHGDrawPlanTargetSurface));
    Replay();
    Execute(plan);
  };
  clearPlan([&](uint32_t plan) {
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTarget).U32(0).U32(0xFFFFFFFFu).Float(1).U32(7);
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTarget).U32(6).U32(0xFFFFFFFFu).Float(1).U32(0x15A);
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTargetIndex).U32(4).U32(0xFFFFFFFFu);
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTargetIndex).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
  });
  EXPECT_EQ(texel(colour), 0u) << "flags 0 and 6 and slots above 3 leave colour alone";
  EXPECT_EQ(texel(depth), 0x5AFFFFFFu) << "depth 1.0 and the stencil's low byte";
  clearPlan([&](uint32_t plan) {
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTarget).U32(1).U32(0xFFFFFFFFu).Float(0).U32(0);
  });
  EXPECT_EQ(texel(colour), 0xFFFFFFFFu);
  EXPECT_EQ(texel(depth), 0x5AFFFFFFu);
  clearPlan([&](uint32_t plan) {
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTargetIndex).U32(0).U32(0x80FF0000u);
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTargetIndex).U32(1).U32(0u); // empty slot
    Kind(plan, kHGDrawPlanBeginFrame);
  });
  EXPECT_EQ(texel(colour), 0x80FF0000u);
  clearPlan([&](uint32_t plan) {
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTarget).U32(1).U32(0xFF336699u).Float(0).U32(0);
  });
  const uint8_t bgra[4] = {0x99, 0x66, 0x33, 0xFF};
  EXPECT_EQ(std::memcmp(colour->GetD3DObject()->GetBytes(0), bgra, 4), 0) << "blue, green, red, alpha in memory";
  for (uint32_t handle : {colourEntity, depthEntity})
    Release(handle);
  Replay();
  for (KSGR::KSTexture2D* texture : {colour, depth}) {
    texture->Release();
    texture->Unref();
  }
}

// Counts the flushes it is asked for and keeps the rectangles of its own.
class CountingSurface : public HGSurfaceEntity {
public:
  CountingSurface(HGSystem* system, uint32_t handle)
      : HGSurfaceEntity(system, handle, HGSurfaceEntitySeed_KSSurface(nullptr)) {}
  void FlushRenderTargetOwn(HGDrawContext*, const HGTargetRect* rect) override {
    own.push_back(rect ? *rect : HGTargetRect{-1, -1, -1, -1});
  }
  struct Flush {
    uint32_t texture;
    int32_t flags;
    HGTargetRect rect;
    HGTargetPoint point;
    HGTileResolveParameters parameters;
  };
  void FlushRenderTarget(HGDrawContext*, uint32_t texture, int32_t flags, const HGTargetRect* rect,
                         const HGTargetPoint* point, int32_t, int32_t, const void* parameters, bool) override {
    ++flushes;
    Flush flush{texture, flags, rect ? *rect : HGTargetRect{}, point ? *point : HGTargetPoint{}, {}};
    if (tiled) flush.parameters = *static_cast<const HGTileResolveParameters*>(parameters);
    log.push_back(flush);
  }
  std::vector<HGTargetRect> own;
  std::vector<Flush> log;
  int32_t flushes = 0;
  // Set by tests whose flushes all come from tiled blocks.
  bool tiled = false;
};
class CountingSurfaceSeed : public HGEntitySeed {
public:
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<CountingSurface>(system, handle);
  }
};

TEST_F(ExecutionTest, FlushesInsideATiledBlockFollowItsTiles) {
  const uint32_t surface = Own(HGRecordCreate<CountingSurfaceSeed>(&System(), {}));
  const uint32_t plan = NewPlan();
  const HGTargetRect tiles[4] = {{0, 0, 8, 8}, {8, 0, 16, 8}, {0, 8, 8, 16}, {8, 8, 16, 16}};
  struct Record {
    uint32_t flags, padding;
    uint64_t rects, colour;
    float z;
    uint32_t stencil;
  } tiling{0, 0, 1, 0, 1.0f, 0};
  struct Resolve {
    Record base;
    uint64_t param;
  } resolve{tiling, 0};
  {
    HGDrawPlanAppendRecord record(Recording(), plan, Begin(kHGDrawPlanPredicatedTilingTargetSurface));
    record.U32(0).U32(0).U32(0).U32(0).U32(4).Bytes(&tiling, sizeof tiling, 8).Bytes(&resolve, sizeof resolve, 8);
    for (int pass = 0; pass < 2; ++pass)
      for (const HGTargetRect& tile : tiles)
        record.Rect(tile);
  }
  const HGTargetRect own{4, 4, 12, 12};
  HGDrawPlanAppendRecord(Recording(), plan, 8)
      .U32(surface)
      .U32(0)
      .U32(0)
      .OptionalRect(nullptr)
      .OptionalPoint(nullptr)
      .U32(0)
      .U32(0)
      .OptionalFlushParameters(nullptr)
      .Byte(0);
  HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanFlushRenderTargetOwn).U32(surface).OptionalRect(&own);
  Kind(plan, End(kHGDrawPlanPredicatedTilingTargetSurface));
  HGDrawPlanAppendRecord(Recording(), plan, 8)
      .U32(surface)
      .U32(0)
      .U32(0)
      .OptionalRect(nullptr)
      .OptionalPoint(nullptr)
      .U32(0)
      .U32(0)
      .OptionalFlushParameters(nullptr)
      .Byte(0);
  HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanFlushRenderTargetOwn).U32(surface).OptionalRect(nullptr);
  Replay();
  Execute(plan);
  auto* counting = static_cast<CountingSurface*>(System().GetEntity(surface));
  EXPECT_EQ(counting->flushes, 1) << "only the flush outside the four tiles";
  ASSERT_EQ(counting->own.size(), 5u) << "once per tile, then once";
  EXPECT_EQ(counting->own[0].left, 4);
  EXPECT_EQ(counting->own[0].right, 8) << "the tile clipped to the node's rectangle";
  EXPECT_EQ(counting->own[3].left, 8);
  EXPECT_EQ(counting->own[3].bottom, 12);
  EXPECT_EQ(counting->own[4].left, -1) << "outside the tiles, no rectangle";
}

TEST_F(ExecutionTest, ResolveFlagsComeFromTheDepthDescriptorsFirstWord) {
  using Tiled = HGDrawPlanParser_PredicatedTilingTargetSurface;
  struct Case {
    uint32_t word, colour, depth;
  } const cases[] = {
      {0x000, 0x000, 0x010}, {0x050, 0x050, 0x010}, {0x070, 0x070, 0x010}, {0x060, 0x060, 0x030},
      {0x020, 0x020, 0x020}, {0x040, 0x040, 0x040}, {0x3FF, 0x1F8, 0x298}, {0x307, 0x100, 0x210},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tiled::ColourResolveFlags(c.word), c.colour) << std::hex << c.word;
    EXPECT_EQ(Tiled::DepthResolveFlags(c.word), c.depth) << std::hex << c.word;
  }
}

TEST_F(ExecutionTest, ATiledBlockResolvesEachDepthTileIntoBothTextures) {
  const uint32_t colour = Own(HGRecordCreate<CountingSurfaceSeed>(&System(), {}));
  const uint32_t depth = Own(HGRecordCreate<CountingSurfaceSeed>(&System(), {}));
  const uint32_t plan = NewPlan();
  struct Record {
    uint32_t flags, padding;
    uint64_t rects, box;
    float z;
    uint32_t word;
  } colourRecord{0x1234, 0, 1, 0, 0.0f, 0};
  struct Depth {
    Record base;
    uint64_t block;
  } depthRecord{{0x3FF, 0, 1, 1, 0.5f, 9}, 1};
  const float box[4] = {1, 2, 3, 4};
  const uint32_t block[3] = {10, 11, 12};
  const HGTargetRect colourTiles[2] = {{100, 100, 101, 101}, {200, 200, 201, 201}};
  const HGTargetRect depthTiles[2] = {{0, 0, 8, 8}, {8, 4, 16, 8}};
  {
    HGDrawPlanAppendRecord record(Recording(), plan, Begin(kHGDrawPlanPredicatedTilingTargetSurface));
    record.U32(colour).U32(depth).U32(5).U32(6).U32(2);
    record.Bytes(&colourRecord, sizeof colourRecord, 8).Bytes(&depthRecord, sizeof depthRecord, 8);
    record.Bytes(box, sizeof box, 16).Bytes(block, sizeof block, 4);
    for (const HGTargetRect& tile : colourTiles)
      record.Rect(tile);
    for (const HGTargetRect& tile : depthTiles)
      record.Rect(tile);
  }
  Kind(plan, End(kHGDrawPlanPredicatedTilingTargetSurface));
  Replay();
  auto* colourSurface = static_cast<CountingSurface*>(System().GetEntity(colour));
  auto* depthSurface = static_cast<CountingSurface*>(System().GetEntity(depth));
  colourSurface->tiled = depthSurface->tiled = true;
  Execute(plan);
  for (CountingSurface* surface : {colourSurface, depthSurface}) {
    const bool isColour = surface == colourSurface;
    SCOPED_TRACE(isColour ? "colour" : "depth");
    ASSERT_EQ(surface->log.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const CountingSurface::Flush& flush = surface->log[i];
      EXPECT_EQ(flush.texture, isColour ? 5u : 6u);
      EXPECT_EQ(flush.flags, isColour ? 0x1F8 : 0x298);
      EXPECT_EQ(flush.rect.left, depthTiles[i].left) << "the depth descriptor's tiles";
      EXPECT_EQ(flush.rect.top, depthTiles[i].top);
      EXPECT_EQ(flush.point.x, depthTiles[i].left);
      EXPECT_EQ(flush.point.y, depthTiles[i].top);
      EXPECT_EQ(flush.parameters.box[3], 4.0f);
      EXPECT_EQ(flush.parameters.depth, 0.5f);
      EXPECT_EQ(flush.parameters.word, 9u);
      EXPECT_EQ(flush.parameters.hasBlock, 1);
      EXPECT_EQ(flush.parameters.block[2], 12u);
    }
  }
  // Without the block: three times 0x7FFFFFFF.
  const uint32_t bare = NewPlan();
  depthRecord.block = 0;
  {
    HGDrawPlanAppendRecord record(Recording(), bare, Begin(kHGDrawPlanPredicatedTilingTargetSurface));
    record.U32(0).U32(depth).U32(5).U32(6).U32(1);
    record.Bytes(&colourRecord, sizeof colourRecord, 8).Bytes(&depthRecord, sizeof depthRecord, 8);
    record.Bytes(box, sizeof box, 16).Rect(colourTiles[0]).Rect(depthTiles[0]);
  }
  Replay();
  depthSurface->log.clear();
  Execute(bare);
  ASSERT_EQ(depthSurface->log.size(), 1u) << "a block with no end still resolves its tiles";
  EXPECT_EQ(depthSurface->log[0].parameters.hasBlock, 0);
  EXPECT_EQ(depthSurface->log[0].parameters.block[0], 0x7FFFFFFFu);
}

// A plan with work before, between and after three deferred blocks.
class DeferredTest : public ExecutionTest {
protected:
  uint32_t BuildPlan() {
    const uint32_t plan = NewPlan();
    uint32_t indices = 1;
    auto block = [&](bool deferred) {
      const uint32_t scene = NewScene();
      NewDrawing(scene, indices++);
      NewDrawing(scene, indices++);
      if (deferred) Kind(plan, Begin(kHGDrawPlanDeferredDrawPlan));
      CameraScene(plan, scene, 0x3);
      if (deferred) Kind(plan, End(kHGDrawPlanDeferredDrawPlan));
    };
    for (bool deferred : {false, true, false, true, true, false})
      block(deferred);
    Replay();
    return plan;
  }
};

TEST_F(DeferredTest, ADeferredBodySubmitsBetweenThePlanBeforeAndAfterIt) {
  const uint32_t plan = NewPlan();
  uint32_t indices = 1;
  for (bool deferred : {false, true, false}) {
    const uint32_t scene = NewScene();
    NewDrawing(scene, indices++);
    if (deferred) Kind(plan, Begin(kHGDrawPlanDeferredDrawPlan));
    CameraScene(plan, scene);
    if (deferred) Kind(plan, End(kHGDrawPlanDeferredDrawPlan));
  }
  Replay();
  for (const char16_t* setting : {u"true", u"false"}) {
    SetMultiThreaded(setting);
    HGCommandWorkers workers;
    ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
    System().SetCommandWorkers(&workers);
    Immediate()->ClearDrawLog();
    const uint32_t queued = device->GetQueuedContextCount();
    Execute(plan);
    EXPECT_EQ(device->GetQueuedContextCount(), queued + 3) << "threads " << (setting[0] == u't');
    EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{1, 2, 3})) << "plan-before, deferred body, plan-after";
    System().SetCommandWorkers(nullptr);
    workers.Stop();
  }
}

TEST_F(DeferredTest, OneFrameDrawsTheSameWithAndWithoutWorkerThreads) {
  const uint32_t plan = BuildPlan();
  // Reference: no workers at all, everything inline.
  Execute(plan);
  const std::string inlineLog = DrawLogBytes();
  const std::vector<uint32_t> counts = DrawnCounts();
  const uint32_t steps = System().GetDrawPlanSteps();
  ASSERT_EQ(counts.size(), 24u) << "six scenes, two entities, two stages";
  EXPECT_EQ(counts[0], 2u) << "newest member first";
  for (const char16_t* setting : {u"true", u"false"}) {
    SetMultiThreaded(setting);
    HGCommandWorkers workers;
    ASSERT_TRUE(workers.Start(&System(), &System().GetExecutingCommandBuffer()));
    System().SetCommandWorkers(&workers);
    for (int frame = 0; frame < 3; ++frame) {
      Immediate()->ClearDrawLog();
      EXPECT_EQ(Execute(plan) >> 32, 6u);
      EXPECT_EQ(DrawLogBytes(), inlineLog) << "frame " << frame << ", threads " << (setting[0] == u't');
      EXPECT_EQ(System().GetDrawPlanSteps(), steps) << "every step counted, whichever thread took it";
    }
    EXPECT_EQ(workers.GetNextWorker(), 1) << "nine deferred blocks went to 0, 1, 0, ...";
    EXPECT_EQ(workers.GetWorker(0)->GetPending(), 0u);
    System().SetCommandWorkers(nullptr);
    workers.Stop();
  }
}

} // namespace

} // namespace hg_draw_plan_execution_test
