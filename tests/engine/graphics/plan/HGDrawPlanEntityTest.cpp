// Tests of draw-plan nodes and entities: kind words, the end-of-stream
// node, every append op as a record-to-node round trip, the flush record's
// exact layout, bounds on records and tiles, clearing and disabling, and
// precompiled plans (compiling, references, release and recompiling).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "tests/engine/graphics/plan/PlanTestSupport.h"

namespace draw_plan_entity_test {

namespace {

using namespace KSHG;
using namespace plan_test;

TEST(HGDrawPlanNodeTest, KindWordsCarryCategoryAndId) {
  HGDrawPlan_BeginTargetScene scene(0x80000005u);
  HGDrawPlan_EndTargetScene end;
  HGDrawPlan_AddLight light(7);
  EXPECT_EQ(scene.m_kind, 0x10005u);
  EXPECT_EQ(end.m_kind, 0x20005u);
  EXPECT_EQ(light.m_kind, 0x3000Eu);
  EXPECT_EQ(scene.GetCategory(), 1u);
  EXPECT_EQ(light.GetId(), 14u);
  EXPECT_EQ(scene.GetSceneEntity(), 0x80000005u);
  HGDrawPlan& none = HGDrawPlan_None::GetInstance();
  EXPECT_EQ(&none, &HGDrawPlan_None::GetInstance());
  EXPECT_EQ(none.m_kind, 0u);
  EXPECT_EQ(none.GetCategory(), 0u);
}

TEST(HGDrawPlanNodeTest, OptionalValuesAnswerNullWhenNotGiven) {
  const HGTargetRect rect{1, 2, 3, 4};
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  HGFlushParameters param{11, colour, {}, 22};
  HGDrawPlan_BeginFlushRenderTarget given(1, 2, 3, &rect, nullptr, 4, 5, &param, 1);
  EXPECT_NE(given.GetSrcRect(), nullptr);
  EXPECT_EQ(given.GetSrcRect()->bottom, 4);
  EXPECT_EQ(given.GetDstPoint(), nullptr);
  ASSERT_NE(given.GetParam(), nullptr);
  EXPECT_NE(given.GetParam()->clearColor, colour) << "the node keeps its own copy of the colour";
  EXPECT_EQ(given.GetParam()->clearColor, given.GetClearColor());
  EXPECT_EQ(given.GetClearColor()[2], 0.75f);
  EXPECT_EQ(given.GetParam()->last, 22u);
  HGDrawPlan_BeginFlushRenderTarget_Own own(9, nullptr);
  EXPECT_EQ(own.GetSrcRect(), nullptr);
  const uint32_t words[3] = {1, 2, 3};
  HGDrawPlan_BeginStretchRect stretch(1, 2, nullptr, &rect, words);
  EXPECT_EQ(stretch.GetSrcRect(), nullptr);
  EXPECT_EQ(stretch.GetDstRect()->left, 1);
  HGTilingParameters none{};
  HGDrawPlan_BeginPredicatedTilingTargetSurface tiled(1, 2, 3, 4, 0, none, none);
  EXPECT_EQ(tiled.GetResolveClearParam(), nullptr);
}

// One append op and what it must make.
struct AppendCase {
  const char* name;
  uint32_t op;
  std::function<void(HGDrawPlanAppendRecord&)> fields;
  std::vector<uint32_t> kinds;
  std::function<void(const HGDrawPlan&)> check;
};

const HGTargetRect kRect{-1, 2, 30, 40};

template <class Node> const Node& As(const HGDrawPlan& node) { return static_cast<const Node&>(node); }

std::vector<AppendCase> AppendCases() {
  auto none = [](HGDrawPlanAppendRecord&) {};
  auto one = [](uint32_t v) { return [v](HGDrawPlanAppendRecord& r) { r.U32(v); }; };
  return {
      {"create",
       6,
       one(0x80000011u),
       {0x10006, 0x20006},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_BeginCreateRenderTarget>(n).GetEntity(), 0x80000011u); }},
      {"destroy", 7, one(5), {0x10007, 0x20007}, nullptr},
      {"clear",
       9,
       [](HGDrawPlanAppendRecord& r) { r.U32(6).U32(0xFF102030u).Float(0.5f).U32(0x1FF); },
       {0x10009, 0x20009},
       [](const HGDrawPlan& n) {
         const auto& c = As<HGDrawPlan_BeginClearRenderTarget>(n);
         EXPECT_EQ(c.GetClearFlag(), 6u);
         EXPECT_EQ(*c.GetColor(), 0xFF102030u);
         EXPECT_EQ(c.GetDepth(), 0.5f);
         EXPECT_EQ(c.GetStencil(), 0x1FFu);
       }},
      {"clear index",
       10,
       [](HGDrawPlanAppendRecord& r) { r.U32(3).U32(0x80FF0000u); },
       {0x1000A, 0x2000A},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_BeginClearRenderTargetIndex>(n).GetIndex(), 3u); }},
      {"custom", 11, one(8), {0x1000B, 0x2000B}, nullptr},
      {"screen shot", 12, one(8), {0x1000C, 0x2000C}, nullptr},
      {"flush own with rect",
       28,
       [](HGDrawPlanAppendRecord& r) { r.U32(4).OptionalRect(&kRect); },
       {0x1001C, 0x2001C},
       [](const HGDrawPlan& n) {
         ASSERT_NE(As<HGDrawPlan_BeginFlushRenderTarget_Own>(n).GetSrcRect(), nullptr);
         EXPECT_EQ(As<HGDrawPlan_BeginFlushRenderTarget_Own>(n).GetSrcRect()->right, 30);
       }},
      {"flush own without rect",
       28,
       [](HGDrawPlanAppendRecord& r) { r.U32(4).OptionalRect(nullptr); },
       {0x1001C, 0x2001C},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_BeginFlushRenderTarget_Own>(n).GetSrcRect(), nullptr); }},
      {"stretch",
       29,
       [](HGDrawPlanAppendRecord& r) {
         r.U32(1).U32(2).OptionalRect(nullptr).OptionalRect(&kRect).U32(7).U32(8).U32(9);
       },
       {0x1001D, 0x2001D},
       [](const HGDrawPlan& n) {
         const auto& s = As<HGDrawPlan_BeginStretchRect>(n);
         EXPECT_EQ(s.GetSrcRect(), nullptr);
         EXPECT_EQ(s.GetDstRect()->top, 2);
         EXPECT_EQ(s.GetStretchParameters()[2], 9u);
       }},
      {"precompiled", 32, one(3), {0x10020, 0x20020}, nullptr},
      {"begin frame", 34, none, {0x10022, 0x20022}, nullptr},
      {"object ids on", 35, none, {0x10023, 0x20023}, nullptr},
      {"object ids off", 36, none, {0x10024, 0x20024}, nullptr},
      {"checkerboard",
       37,
       [](HGDrawPlanAppendRecord& r) { r.Byte(1).Byte(200); },
       {0x10025, 0x20025},
       [](const HGDrawPlan& n) {
         EXPECT_EQ(As<HGDrawPlan_BeginSetCheckerboardState>(n).GetCheckerboardParameter(), 200);
       }},
      {"flip", 38, one(2), {0x10026, 0x20026}, nullptr},
      {"decompress", 39, one(2), {0x10027, 0x20027}, nullptr},
      {"begin group", 0x10001, none, {0x10001}, nullptr},
      {"begin surface",
       0x10002,
       [](HGDrawPlanAppendRecord& r) { r.U32(1).U32(2).U32(3); },
       {0x10002},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_BeginTargetSurface>(n).GetTargetSurfaceArgument(), 3u); }},
      {"begin camera", 0x10004, one(9), {0x10004}, nullptr},
      {"begin scene", 0x10005, one(9), {0x10005}, nullptr},
      {"begin deferred", 0x10021, none, {0x10021}, nullptr},
      {"end group", 0x20001, none, {0x20001}, nullptr},
      {"end tiled", 0x20003, none, {0x20003}, nullptr},
      {"end scene", 0x20005, none, {0x20005}, nullptr},
      {"end deferred", 0x20021, none, {0x20021}, nullptr},
      {"include",
       0x30001,
       [](HGDrawPlanAppendRecord& r) { r.U32(4).U32(0).U32(6); },
       {0x30001},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_AddDrawPlan>(n).GetIncludeArgument(), 6u); }},
      {"add target",
       0x30002,
       [](HGDrawPlanAppendRecord& r) { r.U32(4).U32(12); },
       {0x30002},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_AddTargetSurface>(n).GetRenderTargetIndex(), 4u); }},
      {"culling camera", 0x3000D, one(1), {0x3000D}, nullptr},
      {"light", 0x3000E, one(1), {0x3000E}, nullptr},
      {"context factory", 0x3000F, one(1), {0x3000F}, nullptr},
      {"collector factory", 0x30010, one(1), {0x30010}, nullptr},
      {"stage mask", 0x30011, one(15), {0x30011}, nullptr},
      {"group mask", 0x30012, one(3), {0x30012}, nullptr},
      {"viewport",
       0x30013,
       [](HGDrawPlanAppendRecord& r) { r.Rect(kRect).Float(0.25f).Float(0.75f); },
       {0x30013},
       [](const HGDrawPlan& n) {
         EXPECT_EQ(As<HGDrawPlan_AddViewport>(n).GetViewport()->rect.left, -1);
         EXPECT_EQ(As<HGDrawPlan_AddViewport>(n).GetViewport()->maxZ, 0.75f);
       }},
      {"viewport rect", 0x30014, [](HGDrawPlanAppendRecord& r) { r.Rect(kRect); }, {0x30014}, nullptr},
      {"viewport z",
       0x30015,
       [](HGDrawPlanAppendRecord& r) { r.Float(0.1f).Float(0.9f); },
       {0x30015},
       [](const HGDrawPlan& n) { EXPECT_EQ(As<HGDrawPlan_AddViewportZ>(n).GetViewportFarZ(), 0.9f); }},
      {"surface viewport", 0x30016, one(1), {0x30016}, nullptr},
      {"texture viewport", 0x30017, one(1), {0x30017}, nullptr},
      {"scissor", 0x30018, [](HGDrawPlanAppendRecord& r) { r.Rect(kRect); }, {0x30018}, nullptr},
      {"surface scissor", 0x30019, one(1), {0x30019}, nullptr},
      {"texture scissor", 0x3001A, one(1), {0x3001A}, nullptr},
      {"swap texture", 0x3001B, one(1), {0x3001B}, nullptr},
      // A leaf's Begin kind, an Add of a block-only id and unknown words.
      {"leaf by its begin kind", 0x10006, one(1), {}, nullptr},
      {"begin of an add-only id", 0x1000D, one(1), {}, nullptr},
      {"add of a block-only id", 0x30004, one(1), {}, nullptr},
      {"unknown", 0x40001, one(1), {}, nullptr},
      {"zero", 0, none, {}, nullptr},
      // Records too short for their op append nothing.
      {"short clear", 9, one(6), {}, nullptr},
      {"short viewport", 0x30013, one(6), {}, nullptr},
  };
}

using PlanEntityTest = PlanTest;

TEST_F(PlanEntityTest, EveryAppendOpMakesItsNodes) {
  for (const AppendCase& c : AppendCases()) {
    SCOPED_TRACE(c.name);
    const uint32_t plan = NewPlan();
    {
      HGDrawPlanAppendRecord record(Recording(), plan, c.op);
      c.fields(record);
    }
    Replay();
    HGDrawPlanEntity& entity = Plan(plan);
    ASSERT_EQ(entity.GetNodeCount(), c.kinds.size());
    for (uint32_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_EQ(entity.GetNode(i)->m_kind, c.kinds[i]) << i;
    EXPECT_EQ(entity.GetNode(static_cast<uint32_t>(c.kinds.size())), nullptr) << "null at the count";
    if (c.check) c.check(*entity.GetNode(0));
  }
}

TEST_F(PlanEntityTest, FlushRecordWithNothingOptionalHasItsExactLayout) {
  const uint32_t plan = NewPlan();
  Replay();
  HGDrawPlanAppendRecord(Recording(), plan, 8)
      .U32(0x80000021u)
      .U32(0x80000022u)
      .U32(3)
      .OptionalRect(nullptr)
      .OptionalPoint(nullptr)
      .U32(4)
      .U32(5)
      .OptionalFlushParameters(nullptr)
      .Byte(1);
  // The frame's first payload starts the block.
  const uint8_t* payload = static_cast<const uint8_t*>(Recording().GetBase());
  ASSERT_EQ(Recording().GetUsedPayloadBytes(), 32u);
  const uint8_t expected[32] = {8, 0, 0, 0, 0x21, 0, 0, 0x80, 0x22, 0, 0, 0x80, 3, 0, 0, 0,
                                1, 1, 0, 0, 4,    0, 0, 0,    5,    0, 0, 0,    1, 1, 0, 0};
  EXPECT_EQ(std::memcmp(payload, expected, sizeof expected), 0);
  Replay();
  ASSERT_EQ(Plan(plan).GetNodeCount(), 2u);
  const auto& flush = As<HGDrawPlan_BeginFlushRenderTarget>(*Plan(plan).GetNode(0));
  EXPECT_EQ(flush.GetTextureEntity(), 0x80000022u);
  EXPECT_EQ(flush.GetDefaultFlags(), 7u);
  EXPECT_EQ(flush.GetSrcRect(), nullptr);
  EXPECT_EQ(flush.GetDstPoint(), nullptr);
  EXPECT_EQ(flush.GetParam(), nullptr);
  EXPECT_EQ(flush.GetDstSliceOrFace(), 5u);
  EXPECT_EQ(flush.IsAsync(), 1);
}

TEST_F(PlanEntityTest, FlushRecordCarriesItsParameterBlockAndColour) {
  const uint32_t plan = NewPlan();
  const float colour[4] = {1, 2, 3, 4};
  const HGFlushParameters param{0x1122, colour, {9}, 0x3344};
  const HGTargetPoint point{7, 8};
  HGDrawPlanAppendRecord(Recording(), plan, 8)
      .U32(1)
      .U32(2)
      .U32(3)
      .OptionalRect(&kRect)
      .OptionalPoint(&point)
      .U32(4)
      .U32(5)
      .OptionalFlushParameters(&param)
      .Byte(0);
  Replay();
  const auto& flush = As<HGDrawPlan_BeginFlushRenderTarget>(*Plan(plan).GetNode(0));
  EXPECT_EQ(flush.GetDstPoint()->y, 8);
  ASSERT_NE(flush.GetParam(), nullptr);
  EXPECT_EQ(flush.GetParam()->first, 0x1122u);
  EXPECT_EQ(flush.GetParam()->middle[0], 9);
  EXPECT_EQ(flush.GetParam()->clearColor, flush.GetClearColor());
  EXPECT_EQ(flush.GetClearColor()[3], 4.0f);
}

// Records a tiled target with the given tiles and optional data.
void RecordTiled(HGCommandBuffer& buffer, uint32_t plan, uint32_t count, const HGTargetRect* tiles, bool withColour,
                 bool withParam) {
  struct Record {
    uint32_t flags, padding;
    uint64_t rects, colour;
    float z;
    uint32_t stencil;
  } tiling{0x55, 0, 1, withColour ? 1u : 0u, 0.5f, 6};
  struct Resolve {
    Record base;
    uint64_t param;
  } resolve{{0x66, 0, 1, 0, 1.0f, 7}, withParam ? 1u : 0u};
  HGDrawPlanAppendRecord record(buffer, plan, Begin(kHGDrawPlanPredicatedTilingTargetSurface));
  record.U32(1).U32(2).U32(3).U32(4).U32(count).Bytes(&tiling, sizeof tiling, 8).Bytes(&resolve, sizeof resolve, 8);
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  if (withColour) record.Bytes(colour, sizeof colour, 16);
  const uint32_t param[3] = {10, 11, 12};
  if (withParam) record.Bytes(param, sizeof param, 4);
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < count && tiles; ++i)
      record.Rect(tiles[i]);
}

TEST_F(PlanEntityTest, TiledTargetsCarryTheirTilesAndRefuseMoreThanSixteen) {
  const uint32_t plan = NewPlan();
  const HGTargetRect tiles[17] = {{0, 0, 10, 5}, {0, 5, 10, 10}};
  RecordTiled(Recording(), plan, 0, nullptr, false, false);
  RecordTiled(Recording(), plan, 2, tiles, true, true);
  RecordTiled(Recording(), plan, 17, tiles, false, false);
  Replay();
  ASSERT_EQ(Plan(plan).GetNodeCount(), 2u) << "17 tiles append nothing";
  const auto& empty = As<HGDrawPlan_BeginPredicatedTilingTargetSurface>(*Plan(plan).GetNode(0));
  EXPECT_EQ(empty.GetRectNum(), 0u);
  EXPECT_EQ(empty.GetTilingClearStencil(), 6u);
  EXPECT_EQ(empty.GetResolveClearParam(), nullptr);
  EXPECT_EQ(empty.GetTilingClearColor()[0], 0.0f);
  const auto& two = As<HGDrawPlan_BeginPredicatedTilingTargetSurface>(*Plan(plan).GetNode(1));
  EXPECT_EQ(two.GetRectNum(), 2u);
  EXPECT_EQ(two.GetTilingRectArray()[1].top, 5);
  EXPECT_EQ(two.GetResolveRectArray()[1].bottom, 10);
  EXPECT_EQ(two.GetTilingClearColor()[3], 0.4f);
  ASSERT_NE(two.GetResolveClearParam(), nullptr);
  EXPECT_EQ(two.GetResolveClearParam()[2], 12u);
  EXPECT_EQ(two.GetResolveFlag(), 0x66u);
}

TEST_F(PlanEntityTest, SixteenTilesFillBothArrays) {
  const uint32_t plan = NewPlan();
  HGTargetRect tiles[16];
  for (int32_t i = 0; i < 16; ++i)
    tiles[i] = {i, i + 100, i + 200, i + 300};
  RecordTiled(Recording(), plan, 16, tiles, false, false);
  Replay();
  ASSERT_EQ(Plan(plan).GetNodeCount(), 1u);
  const auto& node = As<HGDrawPlan_BeginPredicatedTilingTargetSurface>(*Plan(plan).GetNode(0));
  ASSERT_EQ(node.GetRectNum(), 16u);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(node.GetTilingRectArray()[i].bottom, i + 300) << i;
    EXPECT_EQ(node.GetResolveRectArray()[i].left, i) << i;
  }
}

// Any non-zero presence byte means absent: the record then carries nothing
// of that item.
TEST_F(PlanEntityTest, EveryNonZeroPresenceByteLeavesItsItemOut) {
  const uint32_t plan = NewPlan();
  for (uint8_t absent : {uint8_t{1}, uint8_t{0x80}, uint8_t{0xFF}})
    HGDrawPlanAppendRecord(Recording(), plan, 8)
        .U32(1)
        .U32(2)
        .U32(3)
        .Byte(absent)
        .Byte(absent)
        .U32(4)
        .U32(5)
        .Byte(absent)
        .Byte(1);
  Replay();
  ASSERT_EQ(Plan(plan).GetNodeCount(), 6u);
  for (uint32_t i = 0; i < 6; i += 2) {
    const auto& flush = As<HGDrawPlan_BeginFlushRenderTarget>(*Plan(plan).GetNode(i));
    EXPECT_EQ(flush.GetDefaultFlags(), 7u);
    EXPECT_EQ(flush.GetDstMipLevel(), 4u) << "no block was read in place of the words";
    EXPECT_EQ(flush.GetDstSliceOrFace(), 5u);
    EXPECT_EQ(flush.IsAsync(), 1);
  }
}

TEST_F(PlanEntityTest, ClearingAndAppendingAgainGivesTheSameNodes) {
  const uint32_t plan = NewPlan();
  auto record = [&] {
    Kind(plan, Begin(kHGDrawPlanDrawPlan));
    HGDrawPlanAppendRecord(Recording(), plan, kHGDrawPlanClearRenderTarget).U32(7).U32(0xFF000000u).Float(1).U32(0);
    Value(plan, Add(kHGDrawPlanSwapTexture), 9);
    Include(plan, 0);
    Kind(plan, End(kHGDrawPlanDrawPlan));
  };
  auto kinds = [&] {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < Plan(plan).GetNodeCount(); ++i)
      out.push_back(Plan(plan).GetNode(i)->m_kind);
    return out;
  };
  record();
  Replay();
  const std::vector<uint32_t> first = kinds();
  EXPECT_EQ(first, (std::vector<uint32_t>{0x10001, 0x10009, 0x20009, 0x3001B, 0x30001, 0x20001}));
  RecordClearNodes(Recording(), plan);
  record();
  Replay();
  EXPECT_EQ(kinds(), first);
  EXPECT_EQ(As<HGDrawPlan_BeginClearRenderTarget>(*Plan(plan).GetNode(1)).GetClearFlag(), 7u);
}

// A plan rebuilt on every frame keeps the memory of its nodes: clearing
// holds on to it, nodes past the first block go on in further blocks, and a
// rebuild with fewer or more nodes (up to the most it had) takes no more
// from the heap, each node holding the value it was given.
TEST_F(PlanEntityTest, RebuiltPlansReuseTheMemoryOfTheirNodes) {
  const uint32_t plan = NewPlan();
  Replay();
  auto build = [&](uint32_t count, uint32_t base) {
    RecordClearNodes(Recording(), plan);
    for (uint32_t i = 0; i < count; ++i)
      Value(plan, Add(kHGDrawPlanDrawStageMask), base + i);
    Replay();
    ASSERT_EQ(Plan(plan).GetNodeCount(), count);
    for (uint32_t i = 0; i < count; ++i)
      ASSERT_EQ(As<HGDrawPlan_AddDrawStageMask>(*Plan(plan).GetNode(i)).GetValue(), base + i) << i;
  };
  build(300, 1000);
  const size_t blocks = heap.LiveBlocks();
  build(100, 2000);
  EXPECT_EQ(heap.LiveBlocks(), blocks);
  build(300, 3000);
  EXPECT_EQ(heap.LiveBlocks(), blocks);
  build(0, 0);
  EXPECT_EQ(Plan(plan).GetNode(0), nullptr);
}

TEST_F(PlanEntityTest, ClearingEmptiesAndDisablingIsAByte) {
  const uint32_t plan = NewPlan();
  RecordClearNodes(Recording(), plan); // nothing to clear
  Value(plan, 6, 1);
  Kind(plan, Begin(kHGDrawPlanDrawPlan));
  RecordSetDisabled(Recording(), plan, 3);
  Replay();
  EXPECT_EQ(Plan(plan).GetNodeCount(), 3u);
  EXPECT_EQ(Plan(plan).m_disabled, 3);
  const uint32_t before = Plan(plan).GetVersion();
  RecordClearNodes(Recording(), plan);
  RecordSetDisabled(Recording(), plan, 0);
  Replay();
  EXPECT_EQ(Plan(plan).GetNode(0), nullptr);
  EXPECT_EQ(Plan(plan).m_disabled, 0);
  EXPECT_NE(Plan(plan).GetVersion(), before);
}

// The shared recorders write the same records the append ops do.
TEST_F(PlanEntityTest, SharedRecordersAppendTargetsViewportsAndCameras) {
  struct Expected {
    uint32_t kind;
    std::vector<uint32_t> values;
  };
  const uint32_t plan = NewPlan();
  Replay();
  Recording().AddDrawPlanTargets(plan, 5, 6, 7);
  Recording().AddDrawPlanTargets(plan, 0, 6, 1);
  Recording().AddDrawPlanTargets(plan, 0, 0, 2);
  Recording().BeginTargetCameraWithCulling(plan, 9, true);
  Recording().BeginTargetCameraWithCulling(plan, 8, false);
  Recording().AddSurfaceViewportRect(plan, 3);
  Recording().AddSurfaceScissorBox(plan, 4);
  Replay();
  const std::vector<Expected> expected = {
      {0x10002, {5, 6, 7}}, {0x30016, {5}}, {0x30019, {5}}, // sized by the colour surface
      {0x10002, {0, 6, 1}}, {0x30016, {6}}, {0x30019, {6}}, // no colour: by the depth surface
      {0x10002, {0, 0, 2}},                                 // neither
      {0x10004, {9}},       {0x3000D, {9}},                 // culling by the camera itself
      {0x10004, {8}},       {0x30016, {3}}, {0x30019, {4}},
  };
  HGDrawPlanEntity& entity = Plan(plan);
  ASSERT_EQ(entity.GetNodeCount(), expected.size());
  for (uint32_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const HGDrawPlan& node = *entity.GetNode(i);
    ASSERT_EQ(node.m_kind, expected[i].kind);
    if (node.m_kind == 0x10002) {
      const auto& surface = As<HGDrawPlan_BeginTargetSurface>(node);
      EXPECT_EQ((std::vector<uint32_t>{surface.GetRenderTargetSurfaceEntity(), surface.GetDepthStencilSurfaceEntity(),
                                       surface.GetTargetSurfaceArgument()}),
                expected[i].values);
    } else {
      const uint32_t value = node.m_kind == 0x10004   ? As<HGDrawPlan_BeginTargetCamera>(node).GetValue()
                             : node.m_kind == 0x3000D ? As<HGDrawPlan_AddCullingCamera>(node).GetValue()
                             : node.m_kind == 0x30016 ? As<HGDrawPlan_AddSurfaceViewportRect>(node).GetValue()
                                                      : As<HGDrawPlan_AddSurfaceScissorBox>(node).GetValue();
      EXPECT_EQ(value, expected[i].values[0]);
    }
  }

  const uint32_t camera = Own(CreateCameraEntity(&System()));
  Replay();
  auto projection = [&] { return Find<HGCameraEntity>(camera)->GetProjectionMatrix(); };
  auto same = [](const KSMT::KS_MATRIX44& a, const KSMT::KS_MATRIX44& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  Recording().SetOrthoProjection(camera, 0, 720, 0, 1280, 0, 1024);
  Replay();
  EXPECT_TRUE(same(projection(), HGOrthographicMatrix(0, 1280, 720, 0, 0, 1024))) << "top, bottom, left, right order";
  Recording().SetPerspectiveProjection(camera, 0.75f, 1.5f, 0.5f, 300);
  Replay();
  EXPECT_TRUE(same(projection(), HGPerspectiveMatrix(0.75f, 1.5f, 0.5f, 300)));
}

class PrecompiledTest : public PlanTest {
protected:
  HGPrecompiledDrawPlanEntity& Compiled(uint32_t handle) { return *Find<HGPrecompiledDrawPlanEntity>(handle); }
  int32_t References(uint32_t handle) { return System().GetEntity(handle)->GetReferenceCount(); }
};

TEST_F(PrecompiledTest, CompilesOnceHoldsItsSourceAndReleases) {
  const uint32_t source = NewPlan();
  Kind(source, Begin(kHGDrawPlanDrawPlan));
  Value(source, Begin(kHGDrawPlanTargetCamera), 0);
  Kind(source, End(kHGDrawPlanTargetCamera));
  Kind(source, End(kHGDrawPlanDrawPlan));
  const uint32_t empty = Own(CreatePrecompiledDrawPlanEntity(&System()));
  const uint32_t atOnce = Own(CreatePrecompiledDrawPlanEntity(&System(), source));
  Replay();
  EXPECT_FALSE(Compiled(empty).IsCompiled());
  EXPECT_TRUE(Compiled(atOnce).IsCompiled()) << "a seed with a handle compiles at once";
  Recording().CompileDrawPlan(empty, source);
  Recording().CompileDrawPlan(atOnce, source);
  Replay();
  ASSERT_TRUE(Compiled(empty).IsCompiled());
  EXPECT_EQ(Compiled(empty).GetSourceDrawPlanEntity(), source);
  EXPECT_EQ(References(source), 3) << "each compilation holds its source";
  const HGPrecompiledDrawPlanParser* root = Compiled(empty).GetCompiledRoot();
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(root->GetChildren()[0]->GetChildren()[0]->GetTypeCode(), 4u);
  const uint64_t expected = 16 + ((sizeof(HGPrecompiledDrawPlanParser) + 15) & ~size_t{15}) +
                            HGDrawPlanParserSize(kHGDrawPlanDrawPlan) + HGDrawPlanParserSize(kHGDrawPlanTargetCamera);
  EXPECT_EQ(Compiled(empty).GetWorkAreaSize(), expected) << "sized by one walk";
  Recording().CompileDrawPlan(empty, 0);
  Release(atOnce);
  Replay();
  EXPECT_FALSE(Compiled(empty).IsCompiled()) << "handle 0 releases and stays uncompiled";
  EXPECT_EQ(References(source), 1);
}

TEST_F(PrecompiledTest, CompilingTheSamePlanAgainParsesItsCurrentNodes) {
  const uint32_t source = NewPlan();
  Value(source, Begin(kHGDrawPlanTargetCamera), 1);
  Kind(source, End(kHGDrawPlanTargetCamera));
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System(), source));
  Replay();
  RecordClearNodes(Recording(), source);
  Kind(source, Begin(kHGDrawPlanDrawPlan));
  Kind(source, End(kHGDrawPlanDrawPlan));
  Kind(source, Begin(kHGDrawPlanDeferredDrawPlan));
  Kind(source, End(kHGDrawPlanDeferredDrawPlan));
  Recording().CompileDrawPlan(compiled, source);
  Replay();
  EXPECT_FALSE(Compiled(compiled).IsStale()) << "parsed after the change";
  EXPECT_EQ(References(source), 2) << "the old reference was given back";
  const HGPrecompiledDrawPlanParser* root = Compiled(compiled).GetCompiledRoot();
  ASSERT_EQ(root->GetChildren().size(), 2u);
  EXPECT_EQ(root->GetChildren()[0]->GetTypeCode(), 1u);
  EXPECT_EQ(root->GetChildren()[1]->GetTypeCode(), 16u);
}

// Add tokens wait in the work area too: a compilation's area holds them.
TEST_F(PrecompiledTest, ACompilationHasRoomForEveryAdd) {
  const uint32_t source = NewPlan();
  Kind(source, Begin(kHGDrawPlanDrawPlan));
  for (uint32_t i = 0; i < 40; ++i)
    Value(source, Add(kHGDrawPlanLight), i);
  Value(source, Begin(kHGDrawPlanTargetCamera), 1);
  Value(source, Add(kHGDrawPlanCullingCamera), 2);
  Kind(source, End(kHGDrawPlanTargetCamera));
  Kind(source, End(kHGDrawPlanDrawPlan));
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System(), source));
  Replay();
  const HGPrecompiledDrawPlanParser* root = Compiled(compiled).GetCompiledRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildren().size(), 1u);
  const HGDrawPlanParser& group = *root->GetChildren()[0];
  EXPECT_EQ(group.GetLights().size(), 40u);
  ASSERT_EQ(group.GetChildren().size(), 1u);
  const HGDrawPlanParser& camera = *group.GetChildren()[0];
  EXPECT_EQ(&camera.GetLights(), &group.GetLights()) << "a block without Adds of its own reads its parent's list";
  EXPECT_EQ(camera.GetCullingCameras().size(), 1u);
  EXPECT_TRUE(group.GetCullingCameras().empty());
}

TEST_F(PrecompiledTest, AStaleCompilationRecompilesBeforeItIsShared) {
  const uint32_t inner = NewPlan();
  const uint32_t source = NewPlan();
  Value(inner, Begin(kHGDrawPlanTargetCamera), 1);
  Kind(inner, End(kHGDrawPlanTargetCamera));
  Include(source, inner);
  const uint32_t compiled = Own(CreatePrecompiledDrawPlanEntity(&System()));
  Replay();
  Recording().CompileDrawPlan(compiled, source);
  Replay();
  EXPECT_EQ(References(inner), 2) << "every container the walk entered is held";
  EXPECT_FALSE(Compiled(compiled).IsStale());
  RecordClearNodes(Recording(), inner);
  Value(inner, Begin(kHGDrawPlanTargetScene), 2);
  Kind(inner, End(kHGDrawPlanTargetScene));
  Replay();
  EXPECT_TRUE(Compiled(compiled).IsStale());
  const HGPrecompiledDrawPlanParser* root = Compiled(compiled).GetCompiledRoot();
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(root->GetChildren()[0]->GetTypeCode(), 5u) << "recompiled from the changed plan";
  EXPECT_FALSE(Compiled(compiled).IsStale());
}

} // namespace

} // namespace draw_plan_entity_test
