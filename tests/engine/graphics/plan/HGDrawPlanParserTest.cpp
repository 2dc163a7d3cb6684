// Tests of the draw-plan lexer and the parse tree: the walk over containers
// (disabled, null entries, nesting, self-inclusion, depth, dead handles),
// tree building and inherited state, limits of the work area and of block
// nesting, markers, and splicing precompiled plans.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "tests/engine/graphics/plan/PlanTestSupport.h"

namespace hg_draw_plan_parser_test {

namespace {

using namespace KSHG;
using namespace plan_test;

class ParserTest : public PlanTest {
protected:
  // The values of the Light nodes the lexer hands out, in order.
  std::vector<uint32_t> Lights(uint32_t root, uint32_t* warnings = nullptr) {
    HGDrawPlanLex lexer(&System(), root);
    std::vector<uint32_t> values;
    for (const HGDrawPlan* node = lexer.GetCurrent(); node->m_kind != 0; lexer.Advance(), node = lexer.GetCurrent()) {
      EXPECT_EQ(node->m_kind, Add(kHGDrawPlanLight));
      values.push_back(static_cast<const HGDrawPlan_AddLight*>(node)->GetValue());
    }
    EXPECT_EQ(lexer.GetCurrent(), &HGDrawPlan_None::GetInstance());
    if (warnings) *warnings = lexer.GetWarningCount();
    return values;
  }
  void Light(uint32_t plan, uint32_t value) { Value(plan, Add(kHGDrawPlanLight), value); }
  void Block(uint32_t plan, uint32_t id, uint32_t value = 0) {
    if (id == kHGDrawPlanTargetCamera || id == kHGDrawPlanTargetScene)
      Value(plan, Begin(id), value);
    else
      Kind(plan, Begin(id));
  }
};

TEST_F(ParserTest, NestedPlansAreSplicedInPlace) {
  const uint32_t outer = NewPlan(), middle = NewPlan(), inner = NewPlan();
  Light(outer, 1);
  Include(outer, middle);
  Include(outer, 0); // yields nothing
  Light(outer, 5);
  Light(middle, 2);
  Include(middle, inner);
  Light(middle, 4);
  Light(inner, 3);
  Replay();
  EXPECT_EQ(Lights(outer), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ParserTest, DisabledContainersAndNullEntriesEndTheirPart) {
  const uint32_t outer = NewPlan(), nested = NewPlan();
  Light(outer, 1);
  Include(outer, nested);
  Light(outer, 3);
  Light(nested, 2);
  HGDrawPlan_AddLight a(10), b(11);
  const std::vector<const HGDrawPlan*> list = {&a, nullptr, &b};
  const uint32_t withNull = NewList(&list);
  Replay();
  RecordSetDisabled(Recording(), nested, 1);
  Replay();
  EXPECT_EQ(Lights(outer), (std::vector<uint32_t>{1, 3})) << "a disabled plan is skipped with all it includes";
  RecordSetDisabled(Recording(), nested, 0);
  RecordSetDisabled(Recording(), outer, 1);
  Replay();
  EXPECT_TRUE(Lights(outer).empty());
  EXPECT_EQ(Lights(withNull), (std::vector<uint32_t>{10})) << "the null entry ends the container";
}

TEST_F(ParserTest, SelfInclusionDeadHandlesAndIncludeEntitiesAreSkipped) {
  const uint32_t a = NewPlan(), b = NewPlan(), scene = NewScene();
  Light(a, 1);
  Include(a, a);
  Include(a, b);
  Include(a, scene);                                  // not a container
  Include(a, 0x80000000u | 0x3F);                     // no entity
  AppendDrawPlanInclude(Recording(), a, b, scene, 9); // an include entity
  Light(a, 4);
  Light(b, 2);
  Include(b, a);
  Light(b, 3);
  Replay();
  uint32_t warnings = 0;
  EXPECT_EQ(Lights(a, &warnings), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_GE(warnings, 4u);
}

TEST_F(ParserTest, InclusionDepthIsCapped) {
  std::vector<uint32_t> chain;
  for (int i = 0; i < 100; ++i)
    chain.push_back(NewPlan());
  for (size_t i = 0; i < chain.size(); ++i) {
    Light(chain[i], static_cast<uint32_t>(i));
    if (i + 1 < chain.size()) Include(chain[i], chain[i + 1]);
  }
  Replay();
  uint32_t warnings = 0;
  EXPECT_EQ(Lights(chain[0], &warnings).size(), HGDrawPlanLex::kMaxDepth);
  EXPECT_EQ(warnings, 1u);
}

TEST_F(ParserTest, BlocksInheritAndPassUpTheirState) {
  const uint32_t plan = NewPlan();
  Value(plan, Add(kHGDrawPlanDrawStageMask), 15);
  Value(plan, Add(kHGDrawPlanCullingCamera), 100);
  Block(plan, kHGDrawPlanTargetCamera, 7);
  {
    Value(plan, Add(kHGDrawPlanDrawStageMask), 3);
    Value(plan, Add(kHGDrawPlanCullingCamera), 101);
    Value(plan, Add(kHGDrawPlanDrawContextFactory), 50);
    Value(plan, Add(kHGDrawPlanDrawContextFactory), 51);
    Block(plan, kHGDrawPlanTargetScene, 8);
    Value(plan, Add(kHGDrawPlanSwapTexture), 77);
    Kind(plan, End(kHGDrawPlanTargetScene));
    // After the nested block, still applied before it.
    Value(plan, Add(kHGDrawPlanDrawGroupMask), 0xF0);
  }
  Kind(plan, End(kHGDrawPlanTargetCamera));
  Replay();
  Parse parse(System(), plan, 4096);
  ASSERT_NE(parse.root, nullptr);
  const HGDrawPlanParser& camera = parse.Child({0});
  const HGDrawPlanParser& scene = parse.Child({0, 0});
  EXPECT_EQ(camera.GetTypeCode(), 4u);
  EXPECT_EQ(camera.GetDrawStageMask(), 3u) << "15 & 3";
  EXPECT_EQ(camera.GetCullingCameras().size(), 2u);
  EXPECT_EQ(scene.GetCameraEntity(), 7u);
  EXPECT_EQ(scene.GetSceneEntity(), 8u);
  EXPECT_EQ(scene.GetDrawStageMask(), 3u) << "a child starts from its parent's mask";
  EXPECT_EQ(scene.GetDrawGroupMask(), 0xF0u) << "the late Add applied to the parent first";
  EXPECT_EQ(scene.GetCullingCameras().size(), 2u);
  EXPECT_EQ(scene.GetFlags(), HGDrawPlanParser::kExistCameraFlag | HGDrawPlanParser::kExistSceneFlag);
  EXPECT_EQ(camera.GetDrawContextFactory(), 51u) << "the second factory wins";
  EXPECT_EQ(parse.root->GetDrawContextFactory(), 51u) << "and passes up";
  EXPECT_EQ(parse.root->GetSwapTexture(), 77u) << "the swap texture rises to the root";
  EXPECT_EQ(parse.root->GetDrawStageMask(), 15u);
}

TEST_F(ParserTest, AddsReachTheirBlockInStreamOrderWhereverTheRunsBreak) {
  // Lights are appended, so their order shows the order the Adds were
  // applied in: runs of Adds broken by inclusions, by a list container
  // read one node at a time, by a nested block and by the end of a plan.
  const uint32_t plan = NewPlan(), nested = NewPlan();
  HGDrawPlan_AddLight listed(6);
  const std::vector<const HGDrawPlan*> list = {&listed};
  const uint32_t fromList = NewList(&list);
  Block(plan, kHGDrawPlanDrawPlan);
  Light(plan, 1);
  Light(plan, 2);
  Include(plan, nested);
  Light(plan, 5);
  Include(plan, fromList);
  Block(plan, kHGDrawPlanTargetCamera, 7);
  Light(plan, 9);
  Kind(plan, End(kHGDrawPlanTargetCamera));
  Light(plan, 7);
  Light(plan, 8);
  Kind(plan, End(kHGDrawPlanDrawPlan));
  Light(nested, 3);
  Light(nested, 4);
  Replay();
  const auto values = [](const KSUT::KSVector<uint32_t>& lights) {
    return std::vector<uint32_t>(lights.begin(), lights.end());
  };
  Parse parse(System(), plan, 4096);
  ASSERT_NE(parse.root, nullptr);
  EXPECT_EQ(values(parse.Child({0}).GetLights()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(values(parse.Child({0, 0}).GetLights()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(parse.area.current - parse.area.start,
            static_cast<ptrdiff_t>(HGMeasureDrawPlan(&System(), plan) - 16 - 3 * kHGDrawPlanPendingAddSize))
      << "a run of Adds takes one entry: six for nine Adds";
}

// A surface and a texture with rectangles of their own: the scissor box
// one pixel inside the viewport rect.
class RectSurface : public HGSurfaceEntity {
public:
  RectSurface(HGSystem* system, uint32_t handle)
      : HGSurfaceEntity(system, handle, HGSurfaceEntitySeed_KSSurface(nullptr)) {}
  void GetViewportRect(HGTargetRect* rect) const override { *rect = {0, 0, 640, 360}; }
  void GetScissorRect(HGTargetRect* rect) const override { *rect = {1, 1, 639, 359}; }
};
class RectTexture : public HGTextureEntity {
public:
  RectTexture(HGSystem* system, uint32_t handle)
      : HGTextureEntity(system, handle, static_cast<KSGR::KSTextureBase*>(nullptr)) {}
  void GetViewportRect(HGTargetRect* rect) const override { *rect = {0, 0, 256, 128}; }
  void GetScissorRect(HGTargetRect* rect) const override { *rect = {1, 1, 255, 127}; }
};
template <class Entity> class RectSeed : public HGEntitySeed {
public:
  HGEntity* CreateEntity(HGSystem* system, uint32_t handle) const override {
    return HGNewEntity<Entity>(system, handle);
  }
};

TEST_F(ParserTest, SurfaceAndTextureAddsTakeTheEntitysRectangles) {
  const uint32_t surface = Own(HGRecordCreate<RectSeed<RectSurface>>(&System(), {}));
  const uint32_t texture = Own(HGRecordCreate<RectSeed<RectTexture>>(&System(), {}));
  using Rect = std::array<int32_t, 4>;
  struct Case {
    uint32_t id, handle;
    Rect viewport, scissor;
  };
  const Rect viewport = {2, 2, 9, 9}, scissor = {3, 3, 8, 8};
  const Case cases[] = {
      {kHGDrawPlanSurfaceViewportRect, surface, {0, 0, 640, 360}, scissor},
      {kHGDrawPlanSurfaceScissorBox, surface, viewport, {1, 1, 639, 359}},
      {kHGDrawPlanTextureViewportRect, texture, {0, 0, 256, 128}, scissor},
      {kHGDrawPlanTextureScissorBox, texture, viewport, {1, 1, 255, 127}},
      // A handle of the other class, or of nothing, changes nothing.
      {kHGDrawPlanSurfaceViewportRect, texture, viewport, scissor},
      {kHGDrawPlanTextureScissorBox, surface, viewport, scissor},
      {kHGDrawPlanSurfaceScissorBox, 0x80000F00u, viewport, scissor},
  };
  const uint32_t plan = NewPlan();
  for (const Case& c : cases) {
    Block(plan, kHGDrawPlanDrawPlan);
    HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanViewportRect)).Rect({2, 2, 9, 9});
    HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanScissorBox)).Rect({3, 3, 8, 8});
    Value(plan, Add(c.id), c.handle);
    Kind(plan, End(kHGDrawPlanDrawPlan));
  }
  Replay();
  Parse parse(System(), plan, 16384);
  ASSERT_EQ(parse.root->GetChildren().size(), std::size(cases));
  auto asArray = [](const HGTargetRect& r) { return Rect{r.left, r.top, r.right, r.bottom}; };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const HGDrawPlanParser& block = *parse.root->GetChildren()[i];
    EXPECT_EQ(asArray(block.GetViewport().rect), cases[i].viewport) << "case " << i;
    EXPECT_EQ(asArray(block.GetScissorBox()), cases[i].scissor) << "case " << i;
  }
}

// A plan entity keeps its runs of Adds and what those of plain values do to
// a block; a list container over the very same nodes is read one node at a
// time. Random runs of every Add, some nested blocks between them, must
// resolve alike either way.
TEST_F(ParserTest, KeptRunsOfAddsResolveAsTheirAddsOneByOne) {
  const uint32_t surface = Own(HGRecordCreate<RectSeed<RectSurface>>(&System(), {}));
  const uint32_t ids[] = {kHGDrawPlanDrawStageMask,
                          kHGDrawPlanDrawGroupMask,
                          kHGDrawPlanViewport,
                          kHGDrawPlanViewportRect,
                          kHGDrawPlanViewportZ,
                          kHGDrawPlanScissorBox,
                          kHGDrawPlanDrawContextFactory,
                          kHGDrawPlanCollectorFactory,
                          kHGDrawPlanSwapTexture,
                          kHGDrawPlanLight,
                          kHGDrawPlanCullingCamera,
                          kHGDrawPlanTargetSurface,
                          kHGDrawPlanSurfaceViewportRect,
                          kHGDrawPlanSurfaceScissorBox};
  uint32_t random = 12345;
  const auto next = [&random](uint32_t below) {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % below;
  };
  using State = std::vector<uint64_t>;
  const auto stateOf = [](const HGDrawPlanParser& block) {
    State state = {block.GetDrawStageMask(),    block.GetDrawGroupMask(), block.GetDrawContextFactory(),
                   block.GetCollectorFactory(), block.GetSwapTexture(),   block.GetDepthStencilTarget(),
                   block.GetObjectIdTarget(),   block.GetTileCount()};
    const HGDrawPlanViewport& v = block.GetViewport();
    const HGTargetRect& s = block.GetScissorBox();
    for (int32_t value : {v.rect.left, v.rect.top, v.rect.right, v.rect.bottom, s.left, s.top, s.right, s.bottom})
      state.push_back(static_cast<uint32_t>(value));
    for (float z : {v.minZ, v.maxZ}) {
      uint32_t bits;
      std::memcpy(&bits, &z, sizeof bits);
      state.push_back(bits);
    }
    for (uint32_t slot = 0; slot < 4; ++slot)
      state.push_back(block.GetRenderTarget(slot));
    state.push_back(~0ull);
    state.insert(state.end(), block.GetLights().begin(), block.GetLights().end());
    state.push_back(~0ull);
    state.insert(state.end(), block.GetCullingCameras().begin(), block.GetCullingCameras().end());
    return state;
  };
  for (int round = 0; round < 40; ++round) {
    const uint32_t plan = NewPlan();
    Block(plan, kHGDrawPlanDrawPlan);
    int open = 0;
    for (int op = 0; op < 40; ++op) {
      const uint32_t pick = next(40);
      if (pick == 0 && open < 3) {
        Block(plan, kHGDrawPlanDrawPlan);
        ++open;
        continue;
      }
      if (pick == 1 && open > 0) {
        Kind(plan, End(kHGDrawPlanDrawPlan));
        --open;
        continue;
      }
      // Plain values most of the time, so that some runs fold whole.
      const uint32_t id = ids[next(4) ? next(9) : next(static_cast<uint32_t>(std::size(ids)))];
      const int32_t a = static_cast<int32_t>(next(50)), b = a + static_cast<int32_t>(next(50));
      switch (id) {
      case kHGDrawPlanViewport:
        HGDrawPlanAppendRecord(Recording(), plan, Add(id)).Rect({a, a, b, b}).Float(0.25f * a).Float(0.5f * b);
        break;
      case kHGDrawPlanViewportRect:
      case kHGDrawPlanScissorBox:
        HGDrawPlanAppendRecord(Recording(), plan, Add(id)).Rect({a, b, b, b});
        break;
      case kHGDrawPlanViewportZ:
        HGDrawPlanAppendRecord(Recording(), plan, Add(id)).Float(0.5f * a).Float(0.75f * b);
        break;
      case kHGDrawPlanTargetSurface:
        HGDrawPlanAppendRecord(Recording(), plan, Add(id)).U32(next(9)).U32(static_cast<uint32_t>(b));
        break;
      case kHGDrawPlanSurfaceViewportRect:
      case kHGDrawPlanSurfaceScissorBox:
        Value(plan, Add(id), surface);
        break;
      default:
        Value(plan, Add(id), next(2) ? ~(1u << next(32)) : static_cast<uint32_t>(b));
        break;
      }
    }
    for (; open > 0; --open)
      Kind(plan, End(kHGDrawPlanDrawPlan));
    Kind(plan, End(kHGDrawPlanDrawPlan));
    Replay();
    uint32_t count = 0;
    const HGDrawPlan* const* array = Plan(plan).GetNodeArray(count);
    const std::vector<const HGDrawPlan*> nodes(array, array + count);
    const uint32_t list = NewList(&nodes);
    Replay();
    Parse kept(System(), plan, 1 << 16), oneByOne(System(), list, 1 << 16);
    ASSERT_NE(kept.root, nullptr);
    ASSERT_NE(oneByOne.root, nullptr);
    std::vector<const HGDrawPlanParser*> left = {kept.root}, right = {oneByOne.root};
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_EQ(left[i]->GetChildren().size(), right[i]->GetChildren().size()) << "round " << round;
      EXPECT_EQ(stateOf(*left[i]), stateOf(*right[i])) << "round " << round << ", block " << i;
      for (const HGDrawPlanParser* child : left[i]->GetChildren())
        left.push_back(child);
      for (const HGDrawPlanParser* child : right[i]->GetChildren())
        right.push_back(child);
    }
  }
}

TEST_F(ParserTest, APlanKeepsItsRunsOfAddsAndTheSummariesOfThoseThatFold) {
  const uint32_t plan = NewPlan(), other = NewPlan();
  // Nodes 0 to 9: a Begin, a run that folds whole, a run with a Light, an
  // inclusion between two runs of one, and the End.
  Block(plan, kHGDrawPlanDrawPlan);
  Value(plan, Add(kHGDrawPlanDrawStageMask), 0xF0);
  Value(plan, Add(kHGDrawPlanDrawStageMask), 0x3C);
  HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanScissorBox)).Rect({1, 2, 3, 4});
  Block(plan, kHGDrawPlanDrawPlan);
  Value(plan, Add(kHGDrawPlanSwapTexture), 5);
  Light(plan, 6);
  Value(plan, Add(kHGDrawPlanSwapTexture), 7);
  Include(plan, other);
  Value(plan, Add(kHGDrawPlanDrawContextFactory), 8);
  Replay();
  struct Case {
    uint32_t index, count;
    bool summary;
  };
  const Case cases[] = {{0, 0, false}, {1, 3, true},  {2, 2, false}, {4, 0, false},  {5, 3, false},
                        {7, 1, false}, {8, 0, false}, {9, 1, true},  {10, 0, false}, {99, 0, false}};
  for (const Case& c : cases) {
    uint32_t count = 99;
    const HGDrawPlanAddSummary* summary = Plan(plan).GetAddRun(c.index, count);
    EXPECT_EQ(count, c.count) << "node " << c.index;
    EXPECT_EQ(summary != nullptr, c.summary) << "node " << c.index;
  }
  uint32_t count = 0;
  const HGDrawPlanAddSummary* summary = Plan(plan).GetAddRun(1, count);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->drawStageMask, 0x30u);
  EXPECT_EQ(summary->set, uint32_t{HGDrawPlanAddSummary::kScissorBox});
  EXPECT_EQ(summary->scissorBox.bottom, 4);
  // Cleared and appended again, the runs start afresh.
  RecordClearNodes(Recording(), plan);
  Value(plan, Add(kHGDrawPlanDrawGroupMask), 3);
  Replay();
  summary = Plan(plan).GetAddRun(0, count);
  EXPECT_EQ(count, 1u);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->drawGroupMask, 3u);
  EXPECT_EQ(Plan(plan).GetAddRun(1, count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(ParserTest, AnEmptyRootHasNoChildrenAndNothingToPassUp) {
  const uint32_t plan = NewPlan();
  Replay();
  EXPECT_EQ(HGDrawPlanLex(&System(), plan).GetCurrent(), &HGDrawPlan_None::GetInstance());
  Parse parse(System(), plan, 4096);
  EXPECT_TRUE(parse.root->GetChildren().empty());
  EXPECT_EQ(parse.root->GetSwapTexture(), 0u);
  EXPECT_EQ(parse.root->GetDrawContextFactory(), 0u);
}

TEST_F(ParserTest, DepthRangeAndMasksStayInTheirBlock) {
  const uint32_t plan = NewPlan();
  Block(plan, kHGDrawPlanDrawPlan);
  HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanViewportZ)).Float(0.25f).Float(0.75f);
  Value(plan, Add(kHGDrawPlanDrawStageMask), 0x0F);
  Value(plan, Add(kHGDrawPlanDrawStageMask), 0x3C);
  Kind(plan, End(kHGDrawPlanDrawPlan));
  Replay();
  Parse parse(System(), plan, 4096);
  const HGDrawPlanParser& group = parse.Child({0});
  EXPECT_EQ(group.GetViewport().minZ, 0.25f);
  EXPECT_EQ(group.GetViewport().maxZ, 0.75f);
  EXPECT_EQ(group.GetViewport().rect.right, 1);
  EXPECT_EQ(group.GetViewport().rect.bottom, 1);
  EXPECT_EQ(group.GetDrawStageMask(), 0x0Cu);
  EXPECT_EQ(parse.root->GetViewport().minZ, 0.0f) << "no camera scope at the root: nothing comes back up";
  EXPECT_EQ(parse.root->GetViewport().maxZ, 1.0f);
  EXPECT_EQ(parse.root->GetDrawStageMask(), 0xFFFFFFFFu);
}

TEST_F(ParserTest, ASwapTextureDeepInsideRisesToTheRoot) {
  const uint32_t plan = NewPlan(), nested = NewPlan();
  Value(nested, Add(kHGDrawPlanSwapTexture), 0x80000031u);
  HGDrawPlanAppendRecord(Recording(), plan, Begin(kHGDrawPlanTargetSurface)).U32(1).U32(2).U32(0);
  Block(plan, kHGDrawPlanTargetCamera, 3);
  Include(plan, nested);
  Kind(plan, End(kHGDrawPlanTargetCamera));
  Kind(plan, End(kHGDrawPlanTargetSurface));
  Replay();
  Parse parse(System(), plan, 4096);
  EXPECT_EQ(parse.root->GetSwapTexture(), 0x80000031u);
}

// A level inside a target surface: its children copied the depth target
// when they were made, but take colour targets in Resolve.
TEST_F(ParserTest, AddTargetSurfaceReachesChildrenOnlyThroughColourTargets) {
  const uint32_t plan = NewPlan();
  HGDrawPlanAppendRecord(Recording(), plan, Begin(kHGDrawPlanTargetSurface)).U32(1).U32(2).U32(0);
  HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanTargetSurface)).U32(4).U32(40);
  HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanTargetSurface)).U32(0).U32(30);
  Block(plan, kHGDrawPlanDrawPlan);
  Kind(plan, End(kHGDrawPlanDrawPlan));
  Kind(plan, End(kHGDrawPlanTargetSurface));
  Replay();
  Parse parse(System(), plan, 4096);
  EXPECT_EQ(parse.Child({0}).GetDepthStencilTarget(), 40u);
  EXPECT_EQ(parse.Child({0, 0}).GetDepthStencilTarget(), 2u);
  EXPECT_EQ(parse.Child({0, 0}).GetRenderTarget(0), 30u);
}

TEST_F(ParserTest, AnEndOfAnotherNumberClosesTheInnermostBlock) {
  const uint32_t plan = NewPlan();
  Block(plan, kHGDrawPlanTargetCamera, 7);
  Block(plan, kHGDrawPlanDrawPlan);
  Kind(plan, End(kHGDrawPlanTargetScene)); // closes the DrawPlan
  Block(plan, kHGDrawPlanTargetScene, 8);
  Kind(plan, End(kHGDrawPlanDrawPlan)); // closes the scene
  Kind(plan, End(kHGDrawPlanTargetCamera));
  Light(plan, 1); // back at the root
  Replay();
  Parse parse(System(), plan, 4096);
  ASSERT_EQ(parse.root->GetChildren().size(), 1u);
  ASSERT_EQ(parse.Child({0}).GetChildren().size(), 2u);
  EXPECT_EQ(parse.Child({0, 0}).GetTypeCode(), 1u);
  EXPECT_EQ(parse.Child({0, 1}).GetTypeCode(), 5u);
  EXPECT_EQ(parse.root->GetLights().size(), 1u);
}

TEST_F(ParserTest, TheEstimateCountsOneParserObjectPerBeginToken) {
  const uint32_t plan = NewPlan();
  Block(plan, kHGDrawPlanDrawPlan);
  HGDrawPlanAppendRecord(Recording(), plan, Begin(kHGDrawPlanTargetSurface)).U32(1).U32(2).U32(0);
  HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTarget).U32(7).U32(0).Float(1).U32(0);
  Kind(plan, End(kHGDrawPlanTargetSurface));
  Kind(plan, End(kHGDrawPlanDrawPlan));
  Replay();
  EXPECT_EQ(EstimateParserBytes(&System(), plan), HGDrawPlanParserSize(kHGDrawPlanDrawPlan) +
                                                      HGDrawPlanParserSize(kHGDrawPlanTargetSurface) +
                                                      HGDrawPlanParserSize(kHGDrawPlanClearRenderTarget));
  for (uint32_t id : {kHGDrawPlanDrawPlan, kHGDrawPlanTargetSurface, kHGDrawPlanClearRenderTarget})
    EXPECT_EQ(HGDrawPlanParserSize(id) % 16, 0u);
  // The estimate is exactly what a parse carves after its root.
  Parse parse(System(), plan, 4096);
  const uint64_t root = (sizeof(HGDrawPlanParser) + 15) & ~uint64_t{15};
  EXPECT_EQ(static_cast<uint64_t>(parse.area.current - parse.area.start), root + EstimateParserBytes(&System(), plan));
}

TEST_F(ParserTest, TargetSlotsOfAddTargetSurface) {
  const uint32_t plan = NewPlan();
  HGDrawPlanAppendRecord(Recording(), plan, Begin(kHGDrawPlanTargetSurface)).U32(1).U32(2).U32(9);
  for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 100u})
    HGDrawPlanAppendRecord(Recording(), plan, Add(kHGDrawPlanTargetSurface)).U32(index).U32(10 + index);
  Kind(plan, End(kHGDrawPlanTargetSurface));
  Replay();
  Parse parse(System(), plan, 4096);
  const HGDrawPlanParser& surface = parse.Child({0});
  for (uint32_t slot = 0; slot < 4; ++slot)
    EXPECT_EQ(surface.GetRenderTarget(slot), 10 + slot);
  EXPECT_EQ(surface.GetDepthStencilTarget(), 14u);
  EXPECT_EQ(surface.GetObjectIdTarget(), 17u);
  EXPECT_EQ(surface.GetTargetArgument(), 9u);
}

TEST_F(ParserTest, MalformedStreamsStaySound) {
  // A stray End at the root ends the plan; unknown words are skipped; a
  // Begin without End closes at the end of the stream.
  HGDrawPlan_AddLight light(1);
  HGDrawPlan_Begin<13> addOnlyBegin;
  HGDrawPlan_Begin<200> unknown;
  HGDrawPlan_BeginDrawPlan group;
  HGDrawPlan_Begin<kHGDrawPlanPushMarker> push;
  HGDrawPlan_End<kHGDrawPlanPushMarker> pushEnd;
  HGDrawPlan_Begin<kHGDrawPlanPopMarker> pop;
  HGDrawPlan_End<kHGDrawPlanPopMarker> popEnd;
  HGDrawPlan_EndDrawPlan end;
  const std::vector<const HGDrawPlan*> open = {&light, &addOnlyBegin, &unknown, &push, &pushEnd, &pop, &popEnd, &group};
  const std::vector<const HGDrawPlan*> stray = {&group, &end, &end, &group, &end};
  const uint32_t openPlan = NewList(&open), strayPlan = NewList(&stray);
  Replay();
  {
    Parse parse(System(), openPlan, 4096);
    ASSERT_EQ(parse.root->GetChildren().size(), 3u);
    EXPECT_EQ(parse.Child({0}).GetTypeCode(), 13u) << "markers are accepted";
    EXPECT_EQ(parse.Child({1}).GetTypeCode(), 14u);
    EXPECT_EQ(parse.Child({2}).GetTypeCode(), 1u);
    EXPECT_EQ(parse.root->GetLights().size(), 1u) << "an Add outside any block applies to the root";
  }
  Parse parse(System(), strayPlan, 4096);
  EXPECT_EQ(parse.root->GetChildren().size(), 1u) << "the stray End ended the plan";
}

TEST_F(ParserTest, TooSmallAWorkAreaOrTooDeepANestingTruncates) {
  const uint32_t plan = NewPlan();
  for (int i = 0; i < 10000; ++i)
    Kind(plan, Begin(kHGDrawPlanDrawPlan));
  Replay();
  {
    Parse parse(System(), plan, 1 << 20);
    EXPECT_TRUE(parse.lexer->IsStopped());
    EXPECT_EQ(parse.root->GetHeight(), HGDrawPlanParser::kMaxDepth);
  }
  // A small area with guard bytes after it: the tree stops where it ends.
  const size_t area = 1024;
  Parse small(System(), plan, area + 256);
  small.root->~HGDrawPlanParser();
  small.root = nullptr;
  small.area.Make(small.memory.get(), area);
  std::memset(small.memory.get() + area, 0xA5, 256);
  HGDrawPlanLex lexer(&System(), plan);
  HGDrawPlanParser* root =
      new (small.area.Take(sizeof(HGDrawPlanParser))) HGDrawPlanParser(&System(), &lexer, &small.area);
  root->MakeTree();
  root->FixTree();
  EXPECT_TRUE(lexer.IsStopped());
  EXPECT_EQ(lexer.GetWarningCount(), 1u);
  EXPECT_GT(root->GetHeight(), 0u);
  for (size_t i = 0; i < 256; ++i)
    ASSERT_EQ(small.memory[area + i], 0xA5) << "nothing written past the work area";
  root->~HGDrawPlanParser();
  // A 64-byte area cannot even hold the root.
  Parse tiny(System(), plan, 64);
  EXPECT_EQ(tiny.root, nullptr);
}

TEST_F(ParserTest, PrecompiledPlansShareTheirCompiledChildren) {
  const uint32_t source = NewPlan(), plan = NewPlan();
  Value(source, Add(kHGDrawPlanSwapTexture), 33);
  Block(source, kHGDrawPlanTargetCamera, 5);
  Kind(source, End(kHGDrawPlanTargetCamera));
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System(), source));
  Value(plan, kHGDrawPlanPrecompiledDrawPlan, compiled);
  Value(plan, kHGDrawPlanPrecompiledDrawPlan, source); // not a precompiled plan
  Value(plan, kHGDrawPlanPrecompiledDrawPlan, 0);
  Replay();
  Parse parse(System(), plan, 4096);
  ASSERT_EQ(parse.root->GetChildren().size(), 3u);
  const auto& splice = static_cast<const HGDrawPlanParser_BeginPrecompiledDrawPlanParser&>(parse.Child({0}));
  EXPECT_TRUE(splice.IsSpliced());
  const HGDrawPlanParser* compiledRoot = Find<HGPrecompiledDrawPlanEntity>(compiled)->GetCompiledRoot();
  ASSERT_EQ(splice.GetChildren().size(), 1u);
  EXPECT_EQ(splice.GetChildren()[0], compiledRoot->GetChildren()[0]) << "the children are shared";
  EXPECT_EQ(splice.GetSwapTexture(), 33u) << "the compiled root's state";
  EXPECT_EQ(parse.root->GetSwapTexture(), 33u) << "splices that made nothing pass it on unchanged";
  EXPECT_FALSE(static_cast<const HGDrawPlanParser_BeginPrecompiledDrawPlanParser&>(parse.Child({1})).IsSpliced());
  EXPECT_TRUE(parse.Child({2}).GetChildren().empty());
}

TEST_F(ParserTest, APlanThatSplicesItsOwnCompilationCompilesWithoutIt) {
  const uint32_t source = NewPlan();
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System()));
  Block(source, kHGDrawPlanTargetCamera, 5);
  Value(source, kHGDrawPlanPrecompiledDrawPlan, compiled);
  Kind(source, End(kHGDrawPlanTargetCamera));
  Replay();
  Recording().CompileDrawPlan(compiled, source);
  Replay();
  HGPrecompiledDrawPlanEntity& entity = *Find<HGPrecompiledDrawPlanEntity>(compiled);
  ASSERT_TRUE(entity.IsCompiled());
  const HGDrawPlanParser* root = entity.GetCompiledRoot();
  ASSERT_EQ(root->GetChildren().size(), 1u);
  ASSERT_EQ(root->GetChildren()[0]->GetChildren().size(), 1u);
  EXPECT_TRUE(root->GetChildren()[0]->GetChildren()[0]->GetChildren().empty());
}

} // namespace

} // namespace hg_draw_plan_parser_test
