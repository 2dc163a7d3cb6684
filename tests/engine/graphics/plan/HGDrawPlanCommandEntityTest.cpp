// Tests of the draw-plan command entities: one table over every member
// (runtime class, yielded kind words, defaults, a parameter command's
// effect, a neighbour's kind that must change nothing), switching off and
// on within a walk, one entity seen by two plans, the tiled-target and
// flush records' keep-what-it-held rules, short payloads, and plans whose
// execution depends on the entities' defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/plan/HGDrawPlanCommandEntity.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/plan/PlanTestSupport.h"

namespace hg_draw_plan_command_entity_test {

namespace {

using namespace KSHG;
using namespace plan_test;

template <class Node> const Node& As(const HGDrawPlan* node) { return *static_cast<const Node*>(node); }

class CommandEntityTest : public PlanTest {
protected:
  HGDrawPlanContainerEntity& Container(uint32_t handle) { return *Find<HGDrawPlanContainerEntity>(handle); }
  // The kind words a walk of the plan yields, without the end of stream.
  std::vector<uint32_t> Walk(uint32_t plan) {
    std::vector<uint32_t> kinds;
    HGDrawPlanLex lexer(&System(), plan);
    for (const HGDrawPlan* node = lexer.GetCurrent(); node && node->m_kind != 0; node = lexer.GetCurrent()) {
      kinds.push_back(node->m_kind);
      lexer.Advance();
    }
    return kinds;
  }
  uint64_t Execute(uint32_t plan) {
    std::vector<uint8_t> memory(64u << 10);
    HGDrawPlanWorkArea area;
    area.Make(memory.data(), memory.size());
    return System().ExecuteDrawPlan(device, plan, &area, 16);
  }
  size_t DrawCount() { return Immediate()->GetDrawLog().size(); }
};

// One member: how it is created, what it yields, its defaults, one
// parameter command and what it must leave.
struct MemberCase {
  const char* name;
  uint32_t (*create)(HGSystem*);
  std::vector<uint32_t> kinds;
  std::function<void(const HGDrawPlan*)> fresh;
  std::function<void(HGCommandBuffer&, uint32_t)> record;
  std::function<void(const HGDrawPlan*)> after;
};

constexpr HGTargetRect kRect{-3, 4, 500, 600};

template <class Node> std::function<void(const HGDrawPlan*)> ValueIs(uint32_t value) {
  return [value](const HGDrawPlan* node) { EXPECT_EQ(As<Node>(node).GetValue(), value); };
}
std::function<void(HGCommandBuffer&, uint32_t)> Values(uint32_t kind, std::initializer_list<uint32_t> values) {
  std::vector<uint32_t> copy(values);
  return [kind, copy](HGCommandBuffer& buffer, uint32_t handle) {
    HGDrawPlanRecordWriter record(buffer, kind, handle);
    for (uint32_t value : copy)
      record.U32(value);
  };
}
void ExpectRect(const HGTargetRect& rect, const HGTargetRect& expected) {
  EXPECT_EQ(std::memcmp(&rect, &expected, sizeof rect), 0);
}

// A value member: handle kind, node class.
#define VALUE_MEMBER(Name, Node, kindWord)                                                                             \
  MemberCase {                                                                                                         \
#Name, CreateDrawPlan_##Name##Entity, kindWord, ValueIs < Node>(0),                                                \
        Values(kHGCommandDrawPlan_##Name, {0x80000042u}), ValueIs < Node>(0x80000042u)                                 \
  }

std::vector<MemberCase> Members() {
  const std::vector<uint32_t> none;
  return {
      {"AddDrawPlan",
       CreateDrawPlan_AddDrawPlanEntity,
       {Add(1)},
       [](const HGDrawPlan* n) {
         EXPECT_EQ(As<HGDrawPlan_AddDrawPlan>(n).GetDrawPlanEntity(), 0u);
         EXPECT_EQ(As<HGDrawPlan_AddDrawPlan>(n).GetIncludeArgument(), 0u);
       },
       Values(23, {5, 6, 7}),
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_AddDrawPlan>(n);
         EXPECT_EQ(node.GetDrawPlanEntity(), 5u);
         EXPECT_EQ(node.GetDrawPlanIncludeEntity(), 6u);
         EXPECT_EQ(node.GetIncludeArgument(), 7u);
       }},
      {"BeginTargetSurface",
       CreateDrawPlan_BeginTargetSurfaceEntity,
       {Begin(2)},
       [](const HGDrawPlan* n) { EXPECT_EQ(As<HGDrawPlan_BeginTargetSurface>(n).GetDepthStencilSurfaceEntity(), 0u); },
       Values(24, {11, 12, 13}),
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginTargetSurface>(n);
         EXPECT_EQ(node.GetRenderTargetSurfaceEntity(), 11u);
         EXPECT_EQ(node.GetDepthStencilSurfaceEntity(), 12u);
         EXPECT_EQ(node.GetTargetSurfaceArgument(), 13u);
       }},
      {"EndTargetSurface", CreateDrawPlan_EndTargetSurfaceEntity, {End(2)}, nullptr, Values(25, {}), nullptr},
      {"AddTargetSurface",
       CreateDrawPlan_AddTargetSurfaceEntity,
       {Add(2)},
       [](const HGDrawPlan* n) { EXPECT_EQ(As<HGDrawPlan_AddTargetSurface>(n).GetRenderTargetIndex(), 0u); },
       Values(26, {4, 99}),
       [](const HGDrawPlan* n) {
         EXPECT_EQ(As<HGDrawPlan_AddTargetSurface>(n).GetRenderTargetIndex(), 4u);
         EXPECT_EQ(As<HGDrawPlan_AddTargetSurface>(n).GetTargetSurfaceEntity(), 99u);
       }},
      {"BeginPredicatedTilingTargetSurface",
       CreateDrawPlan_BeginPredicatedTilingTargetSurfaceEntity,
       {Begin(3), Add(23), Add(26)},
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginPredicatedTilingTargetSurface>(n);
         EXPECT_EQ(node.GetTilingClearZ(), 1.0f);
         EXPECT_EQ(node.GetResolveClearZ(), 1.0f);
         EXPECT_EQ(node.GetResolveClearColor()[3], 0.0f);
         EXPECT_EQ(node.GetRectNum(), 0u);
       },
       [](HGCommandBuffer& buffer, uint32_t handle) {
         const HGTilingParameters tiling{9, &kRect, nullptr, 0.5f, 3, nullptr};
         RecordDrawPlanTilingTarget(buffer, handle, 1, 2, 3, 4, 1, tiling, tiling);
       },
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginPredicatedTilingTargetSurface>(n);
         EXPECT_EQ(node.GetResolveDepthStencilTextureEntity(), 4u);
         EXPECT_EQ(node.GetRectNum(), 1u);
         EXPECT_EQ(node.GetTilingFlag(), 9u);
         ExpectRect(node.GetResolveRectArray()[0], kRect);
       }},
      {"EndPredicatedTilingTargetSurface",
       CreateDrawPlan_EndPredicatedTilingTargetSurfaceEntity,
       {End(3)},
       nullptr,
       Values(28, {}),
       nullptr},
      VALUE_MEMBER(BeginTargetCamera, HGDrawPlan_BeginTargetCamera, {Begin(4)}),
      {"EndTargetCamera", CreateDrawPlan_EndTargetCameraEntity, {End(4)}, nullptr, Values(30, {}), nullptr},
      VALUE_MEMBER(BeginTargetScene, HGDrawPlan_BeginTargetScene, {Begin(5)}),
      {"EndTargetScene", CreateDrawPlan_EndTargetSceneEntity, {End(5)}, nullptr, Values(32, {}), nullptr},
      VALUE_MEMBER(AddTargetScene, HGDrawPlan_BeginTargetScene, (std::vector<uint32_t>{Begin(5), End(5)})),
      VALUE_MEMBER(AddCreateRenderTarget, HGDrawPlan_BeginCreateRenderTarget,
                   (std::vector<uint32_t>{Begin(6), End(6)})),
      VALUE_MEMBER(AddDestroyRenderTarget, HGDrawPlan_BeginDestroyRenderTarget,
                   (std::vector<uint32_t>{Begin(7), End(7)})),
      {"AddFlushRenderTarget",
       CreateDrawPlan_AddFlushRenderTargetEntity,
       {Begin(8), End(8)},
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginFlushRenderTarget>(n);
         EXPECT_EQ(node.IsAsync(), 1u);
         EXPECT_EQ(node.GetDefaultFlags(), 7u);
         EXPECT_EQ(node.GetSrcRect(), nullptr);
       },
       [](HGCommandBuffer& buffer, uint32_t handle) {
         RecordDrawPlanFlush(buffer, handle, 21, 22, 23, &kRect, nullptr, 2, 3, nullptr, 0);
       },
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginFlushRenderTarget>(n);
         EXPECT_EQ(node.GetTextureEntity(), 22u);
         EXPECT_EQ(node.GetDefaultFlags(), 6u);
         ExpectRect(*node.GetSrcRect(), kRect);
         EXPECT_EQ(node.GetDstSliceOrFace(), 3u);
         EXPECT_EQ(node.IsAsync(), 0u);
       }},
      {"AddClearRenderTarget",
       CreateDrawPlan_AddClearRenderTargetEntity,
       {Begin(9), End(9)},
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginClearRenderTarget>(n);
         EXPECT_EQ(node.GetClearFlag(), 7u);
         EXPECT_EQ(*node.GetColor(), 0u);
         EXPECT_EQ(node.GetDepth(), 0.0f);
         EXPECT_EQ(node.GetStencil(), 0u);
       },
       [](HGCommandBuffer& buffer, uint32_t handle) { RecordDrawPlanClear(buffer, handle, 2, 0xFF102030u, 0.75f, 9); },
       [](const HGDrawPlan* n) {
         const auto& node = As<HGDrawPlan_BeginClearRenderTarget>(n);
         EXPECT_EQ(node.GetClearFlag(), 2u);
         EXPECT_EQ(*node.GetColor(), 0xFF102030u);
         EXPECT_EQ(node.GetDepth(), 0.75f);
         EXPECT_EQ(node.GetStencil(), 9u);
       }},
      VALUE_MEMBER(AddScreenShot, HGDrawPlan_BeginScreenShot, (std::vector<uint32_t>{Begin(12), End(12)})),
      VALUE_MEMBER(AddCullingCamera, HGDrawPlan_AddCullingCamera, {Add(13)}),
      VALUE_MEMBER(AddLight, HGDrawPlan_AddLight, {Add(14)}),
      VALUE_MEMBER(AddDrawContextFactory, HGDrawPlan_AddDrawContextFactory, {Add(15)}),
      VALUE_MEMBER(AddCollectorFactory, HGDrawPlan_AddCollectorFactory, {Add(16)}),
      VALUE_MEMBER(AddDrawStageMask, HGDrawPlan_AddDrawStageMask, {Add(17)}),
      VALUE_MEMBER(AddDrawGroupMask, HGDrawPlan_AddDrawGroupMask, {Add(18)}),
      {"AddViewport",
       CreateDrawPlan_AddViewportEntity,
       {Add(19)},
       [](const HGDrawPlan* n) {
         const HGDrawPlanViewport zero{};
         EXPECT_EQ(std::memcmp(As<HGDrawPlan_AddViewport>(n).GetViewport(), &zero, sizeof zero), 0);
       },
       [](HGCommandBuffer& buffer, uint32_t handle) {
         RecordDrawPlanViewport(buffer, handle, {kRect, 0.25f, 0.5f});
       },
       [](const HGDrawPlan* n) {
         const HGDrawPlanViewport* viewport = As<HGDrawPlan_AddViewport>(n).GetViewport();
         ExpectRect(viewport->rect, kRect);
         EXPECT_EQ(viewport->minZ, 0.25f);
         EXPECT_EQ(viewport->maxZ, 0.5f);
       }},
      {"AddViewportRect",
       CreateDrawPlan_AddViewportRectEntity,
       {Add(20)},
       [](const HGDrawPlan* n) { ExpectRect(*As<HGDrawPlan_AddViewportRect>(n).GetViewportRect(), {}); },
       [](HGCommandBuffer& buffer, uint32_t handle) { RecordDrawPlanCommandRect(buffer, handle, 47, kRect); },
       [](const HGDrawPlan* n) { ExpectRect(*As<HGDrawPlan_AddViewportRect>(n).GetViewportRect(), kRect); }},
      {"AddViewportZ",
       CreateDrawPlan_AddViewportZEntity,
       {Add(21)},
       [](const HGDrawPlan* n) { EXPECT_EQ(As<HGDrawPlan_AddViewportZ>(n).GetViewportFarZ(), 0.0f); },
       [](HGCommandBuffer& buffer, uint32_t handle) { RecordDrawPlanViewportZ(buffer, handle, 0.125f, 0.875f); },
       [](const HGDrawPlan* n) {
         EXPECT_EQ(As<HGDrawPlan_AddViewportZ>(n).GetViewportNearZ(), 0.125f);
         EXPECT_EQ(As<HGDrawPlan_AddViewportZ>(n).GetViewportFarZ(), 0.875f);
       }},
      VALUE_MEMBER(AddSurfaceViewportRect, HGDrawPlan_AddSurfaceViewportRect, {Add(22)}),
      VALUE_MEMBER(AddTextureViewportRect, HGDrawPlan_AddTextureViewportRect, {Add(23)}),
      {"AddScissorBox",
       CreateDrawPlan_AddScissorBoxEntity,
       {Add(24)},
       [](const HGDrawPlan* n) { ExpectRect(*As<HGDrawPlan_AddScissorBox>(n).GetScissorBox(), {}); },
       [](HGCommandBuffer& buffer, uint32_t handle) { RecordDrawPlanCommandRect(buffer, handle, 51, kRect); },
       [](const HGDrawPlan* n) { ExpectRect(*As<HGDrawPlan_AddScissorBox>(n).GetScissorBox(), kRect); }},
      VALUE_MEMBER(AddSurfaceScissorBox, HGDrawPlan_AddSurfaceScissorBox, {Add(25)}),
      VALUE_MEMBER(AddTextureScissorBox, HGDrawPlan_AddTextureScissorBox, {Add(26)}),
      VALUE_MEMBER(AddSwapTexture, HGDrawPlan_AddSwapTexture, {Add(27)}),
  };
}

TEST_F(CommandEntityTest, EveryMemberYieldsItsNodesDefaultsAndParameters) {
  const std::vector<MemberCase> members = Members();
  ASSERT_EQ(members.size(), 31u);
  for (const MemberCase& member : members) {
    SCOPED_TRACE(member.name);
    const uint32_t handle = Own(member.create(&System()));
    const uint32_t other = Own(member.create(&System()));
    Replay();
    HGDrawPlanContainerEntity& entity = Container(handle);
    EXPECT_EQ(std::string(entity.GetRuntimeClass()->GetName()), std::string("HGDrawPlan_") + member.name + "Entity");
    EXPECT_TRUE(
        entity.GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<HGDrawPlanContainerEntity>::GetInstance()));
    std::vector<uint32_t> kinds;
    for (uint32_t i = 0; entity.GetNode(i); ++i)
      kinds.push_back(entity.GetNode(i)->m_kind);
    EXPECT_EQ(kinds, member.kinds);
    EXPECT_EQ(entity.GetNode(static_cast<uint32_t>(kinds.size())), nullptr);
    EXPECT_EQ(entity.GetNode(0xFFFFFFFFu), nullptr);
    if (member.fresh) member.fresh(entity.GetNode(0));
    member.record(Recording(), handle);
    // The kind of another member (the viewport's, or the stage mask's for
    // the viewport) reaches nobody else: its fields stay as they were.
    const uint32_t foreign = member.kinds[0] == Add(19) ? 44 : 46;
    RecordDrawPlanCommandValues(Recording(), other, foreign, {1, 2, 3, 4, 5, 6});
    Replay();
    if (member.after) member.after(entity.GetNode(0));
    if (member.fresh) member.fresh(Container(other).GetNode(0));
  }
}

TEST_F(CommandEntityTest, SwitchingOffRemovesAnEntitysNodesFromTheWalk) {
  const uint32_t plan = NewPlan();
  const uint32_t camera = Own(CreateDrawPlan_BeginTargetCameraEntity(&System()));
  const uint32_t scene = Own(CreateDrawPlan_AddTargetSceneEntity(&System()));
  const uint32_t mask = Own(CreateDrawPlan_AddDrawStageMaskEntity(&System()));
  const uint32_t cameraEnd = Own(CreateDrawPlan_EndTargetCameraEntity(&System()));
  for (uint32_t entity : {camera, mask, scene, cameraEnd})
    Include(plan, entity);
  Replay();
  EXPECT_EQ(Walk(plan), (std::vector<uint32_t>{Begin(4), Add(17), Begin(5), End(5), End(4)}));
  RecordSetDisabled(Recording(), scene, 1);
  Replay();
  EXPECT_EQ(Walk(plan), (std::vector<uint32_t>{Begin(4), Add(17), End(4)}));
  // Both halves of a camera block off: the content stays in the stream.
  RecordSetDisabled(Recording(), scene, 0);
  RecordSetDisabled(Recording(), camera, 1);
  RecordSetDisabled(Recording(), cameraEnd, 1);
  Replay();
  EXPECT_EQ(Walk(plan), (std::vector<uint32_t>{Add(17), Begin(5), End(5)}));
}

TEST_F(CommandEntityTest, AnIncludeEntityBringsInAWholePlanOrNothing) {
  const uint32_t outer = NewPlan(), inner = NewPlan();
  const uint32_t include = Own(CreateDrawPlan_AddDrawPlanEntity(&System()));
  Value(inner, Add(kHGDrawPlanLight), 3);
  Include(outer, include);
  Value(outer, Add(kHGDrawPlanCullingCamera), 4);
  Replay();
  EXPECT_EQ(Walk(outer), (std::vector<uint32_t>{Add(13)}));
  RecordDrawPlanCommandValues(Recording(), include, kHGCommandDrawPlan_AddDrawPlan, {inner, 0, 0});
  Replay();
  EXPECT_EQ(Walk(outer), (std::vector<uint32_t>{Add(14), Add(13)}));
}

TEST_F(CommandEntityTest, TwoPlansSeeOneViewportChange) {
  const uint32_t first = NewPlan(), second = NewPlan();
  const uint32_t viewport = Own(CreateDrawPlan_AddViewportEntity(&System()));
  Include(first, viewport);
  Value(second, Add(kHGDrawPlanLight), 1);
  Include(second, viewport);
  Replay();
  RecordDrawPlanViewport(Recording(), viewport, {kRect, 0.0f, 1.0f});
  Replay();
  for (uint32_t plan : {first, second}) {
    HGDrawPlanLex lexer(&System(), plan);
    while (lexer.GetCurrent()->m_kind != Add(kHGDrawPlanViewport))
      lexer.Advance();
    ExpectRect(As<HGDrawPlan_AddViewport>(lexer.GetCurrent()).GetViewport()->rect, kRect);
  }
}

// The tiled target's record in its recorded form, with the pointers set as
// the test says.
TEST_F(CommandEntityTest, TiledTargetRecordsKeepWhatTheyDoNotCarry) {
  const uint32_t handle = Own(CreateDrawPlan_BeginPredicatedTilingTargetSurfaceEntity(&System()));
  const HGTargetRect three[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
  const HGTargetRect two[2] = {{7, 7, 7, 7}, {8, 8, 8, 8}};
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  const uint32_t param[3] = {5, 6, 7};
  RecordDrawPlanTilingTarget(Recording(), handle, 1, 2, 3, 4, 3, {1, three, colour, 0.5f, 8, nullptr},
                             {2, three, colour, 0.25f, 9, param});
  Replay();
  const auto& node = static_cast<const HGDrawPlan_BeginPredicatedTilingTargetSurface&>(*Container(handle).GetNode(0));
  ASSERT_NE(node.GetResolveClearParam(), nullptr);
  EXPECT_EQ(node.GetResolveClearParam()[2], 7u);
  EXPECT_EQ(node.GetTilingClearColor()[1], 0.2f);
  auto& tiled = static_cast<HGDrawPlan_BeginPredicatedTilingTargetSurfaceEntity&>(Container(handle));
  EXPECT_EQ(tiled.GetResolveTexture(), 3u) << "the colour resolve texture sizes the body";
  EXPECT_EQ(static_cast<const HGDrawPlan_AddTextureScissorBox&>(*tiled.GetNode(2)).GetValue(), 3u);
  // Count 2, no colours, no clear parameter.
  RecordDrawPlanTilingTarget(Recording(), handle, 11, 12, 0, 0, 2, {3, two, nullptr, 0.0f, 1, nullptr},
                             {4, two, nullptr, 0.0f, 2, nullptr});
  Replay();
  EXPECT_EQ(node.GetRenderTargetSurfaceEntity(), 11u);
  EXPECT_EQ(node.GetResolveTextureEntity(), 0u);
  EXPECT_EQ(tiled.GetResolveTexture(), 3u) << "no resolve texture at all keeps the last";
  EXPECT_EQ(node.GetRectNum(), 2u);
  ExpectRect(node.GetTilingRectArray()[1], two[1]);
  // Entries past the count keep earlier values.
  ExpectRect(node.GetTilingRectArray()[2], three[2]);
  ExpectRect(node.GetResolveRectArray()[2], three[2]);
  EXPECT_EQ(node.GetTilingClearColor()[1], 0.0f);
  EXPECT_EQ(node.GetResolveClearColor()[3], 0.0f);
  EXPECT_EQ(node.GetResolveClearParam(), nullptr);
  EXPECT_EQ(node.GetTilingFlag(), 3u);
  EXPECT_EQ(node.GetResolveClearStencil(), 2u);
  // Count 0 reads nothing after the records: a trailing word is left over
  // and the command still applies.
  const HGTilingParameters empty{};
  RecordDrawPlanTilingTarget(Recording(), handle, 21, 22, 23, 24, 0, empty, empty);
  Replay();
  EXPECT_EQ(node.GetRectNum(), 0u);
  EXPECT_EQ(node.GetResolveDepthStencilTextureEntity(), 24u);
  EXPECT_EQ(tiled.GetResolveTexture(), 23u);
  RecordDrawPlanTilingTarget(Recording(), handle, 21, 22, 0, 24, 0, empty, empty);
  Replay();
  EXPECT_EQ(tiled.GetResolveTexture(), 24u) << "without a colour one, the depth resolve texture";
  ExpectRect(node.GetTilingRectArray()[0], two[0]);
  // Seventeen tiles: refused whole, the entity keeps its parameters.
  std::vector<HGTargetRect> many(17, HGTargetRect{9, 9, 9, 9});
  RecordDrawPlanTilingTarget(Recording(), handle, 31, 32, 33, 34, 17, {0, many.data(), nullptr, 0, 0, nullptr},
                             {0, many.data(), nullptr, 0, 0, nullptr});
  Replay();
  EXPECT_EQ(node.GetRenderTargetSurfaceEntity(), 21u);
  EXPECT_EQ(node.GetRectNum(), 0u);
}

TEST_F(CommandEntityTest, FlushRecordsReadExactlyAndKeepTheirOwnColour) {
  const uint32_t handle = Own(CreateDrawPlan_AddFlushRenderTargetEntity(&System()));
  // All three absent: three words, a byte, a byte, two words, a byte, a byte
  // (26 bytes, in whole words).
  const uint64_t before = Recording().GetUsedPayloadBytes();
  RecordDrawPlanFlush(Recording(), handle, 1, 2, 3, nullptr, nullptr, 4, 5, nullptr, 0);
  EXPECT_EQ(Recording().GetUsedPayloadBytes() - before, 28u);
  Replay();
  const auto& node = static_cast<const HGDrawPlan_BeginFlushRenderTarget&>(*Container(handle).GetNode(0));
  EXPECT_EQ(node.GetDefaultFlags(), 7u);
  EXPECT_EQ(node.GetDstMipLevel(), 4u);
  const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  HGFlushParameters param{1, colour, {}, 2};
  const HGTargetPoint point{6, 7};
  RecordDrawPlanFlush(Recording(), handle, 1, 2, 3, nullptr, &point, 4, 5, &param, 1);
  Replay();
  ASSERT_NE(node.GetParam(), nullptr);
  EXPECT_EQ(node.GetParam()->clearColor, node.GetClearColor()) << "never a pointer into the command buffer";
  EXPECT_EQ(node.GetClearColor()[2], 0.125f);
  EXPECT_EQ(node.GetDstPoint()->y, 7);
  EXPECT_EQ(node.GetDefaultFlags(), 1u);
  // A block without a colour leaves the earlier copy alone.
  HGFlushParameters plain{3, nullptr, {}, 4};
  RecordDrawPlanFlush(Recording(), handle, 1, 2, 3, nullptr, nullptr, 4, 5, &plain, 1);
  Replay();
  EXPECT_EQ(node.GetParam()->clearColor, nullptr);
  EXPECT_EQ(node.GetParam()->last, 4u);
  EXPECT_EQ(node.GetClearColor()[2], 0.125f);
  EXPECT_EQ(node.GetDefaultFlags(), 3u);
}

TEST_F(CommandEntityTest, AShortPayloadChangesNothing) {
  const uint32_t clear = Own(CreateDrawPlan_AddClearRenderTargetEntity(&System()));
  const uint32_t flush = Own(CreateDrawPlan_AddFlushRenderTargetEntity(&System()));
  const uint32_t tiled = Own(CreateDrawPlan_BeginPredicatedTilingTargetSurfaceEntity(&System()));
  RecordDrawPlanCommandValues(Recording(), clear, kHGCommandDrawPlan_AddClearRenderTarget, {1, 2, 3});
  RecordDrawPlanCommandValues(Recording(), flush, kHGCommandDrawPlan_AddFlushRenderTarget, {1, 2, 3});
  RecordDrawPlanCommandValues(Recording(), tiled, kHGCommandDrawPlan_BeginPredicatedTilingTargetSurface,
                              {1, 2, 3, 4, 0});
  Replay();
  EXPECT_EQ(static_cast<const HGDrawPlan_BeginClearRenderTarget&>(*Container(clear).GetNode(0)).GetClearFlag(), 7u);
  EXPECT_EQ(static_cast<const HGDrawPlan_BeginFlushRenderTarget&>(*Container(flush).GetNode(0)).GetSurfaceEntity(), 0u);
  EXPECT_EQ(static_cast<const HGDrawPlan_BeginPredicatedTilingTargetSurface&>(*Container(tiled).GetNode(0))
                .GetRenderTargetSurfaceEntity(),
            0u);
}

TEST_F(CommandEntityTest, AParameterChangeIsOneCommandWithoutAllocation) {
  const uint32_t mask = Own(CreateDrawPlan_AddDrawStageMaskEntity(&System()));
  Replay();
  Replay();
  RecordDrawPlanCommandValues(Recording(), mask, kHGCommandDrawPlan_AddDrawStageMask, {0x5});
  const uint64_t before = graphics_test::ThreadHeapAllocations();
  const size_t blocks = heap.LiveBlocks();
  Replay();
  EXPECT_EQ(graphics_test::ThreadHeapAllocations(), before);
  EXPECT_EQ(heap.LiveBlocks(), blocks);
  EXPECT_EQ(static_cast<const HGDrawPlan_AddDrawStageMask*>(Container(mask).GetNode(0))->GetValue(), 0x5u);
}

TEST_F(CommandEntityTest, AFreshStageMaskDrawsNothingUntilAMaskIsRecorded) {
  const uint32_t plan = NewPlan(), scene = NewScene();
  NewDrawing(scene, 3);
  const uint32_t mask = Own(CreateDrawPlan_AddDrawStageMaskEntity(&System()));
  const uint32_t block = Own(CreateDrawPlan_AddTargetSceneEntity(&System()));
  Value(plan, Begin(kHGDrawPlanTargetCamera), 0);
  Include(plan, mask);
  Include(plan, block);
  Kind(plan, End(kHGDrawPlanTargetCamera));
  RecordDrawPlanCommandValues(Recording(), block, kHGCommandDrawPlan_AddTargetScene, {scene});
  Replay();
  Execute(plan);
  EXPECT_EQ(DrawCount(), 0u) << "mask 0 removes every stage";
  RecordDrawPlanCommandValues(Recording(), mask, kHGCommandDrawPlan_AddDrawStageMask, {1});
  Replay();
  Execute(plan);
  EXPECT_EQ(DrawCount(), 1u);
  RecordSetDisabled(Recording(), block, 1);
  Replay();
  Execute(plan);
  EXPECT_EQ(DrawCount(), 1u) << "the scene block is gone";
}

TEST_F(CommandEntityTest, ABlockHalfSwitchedOffLeavesAPlanThatStillExecutes) {
  struct Case {
    const char* name;
    uint32_t (*begin)(HGSystem*);
    uint32_t (*end)(HGSystem*);
    uint32_t command;
    size_t wholeDraws; // a fresh surface block names no target to draw to
  };
  const Case cases[] = {
      {"camera", CreateDrawPlan_BeginTargetCameraEntity, CreateDrawPlan_EndTargetCameraEntity, kHGDrawPlanTargetCamera,
       1},
      {"surface", CreateDrawPlan_BeginTargetSurfaceEntity, CreateDrawPlan_EndTargetSurfaceEntity,
       kHGDrawPlanTargetSurface, 0},
  };
  for (const Case& c : cases)
    for (const bool beginOff : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (beginOff ? ": Begin off" : ": End off"));
      const uint32_t plan = NewPlan(), scene = NewScene();
      NewDrawing(scene, 1);
      const uint32_t begin = Own(c.begin(&System()));
      const uint32_t block = Own(CreateDrawPlan_AddTargetSceneEntity(&System()));
      const uint32_t end = Own(c.end(&System()));
      const uint32_t stages = Own(CreateDrawPlan_AddDrawStageMaskEntity(&System()));
      Include(plan, stages);
      for (uint32_t entity : {begin, block, end})
        Include(plan, entity);
      RecordDrawPlanCommandValues(Recording(), stages, kHGCommandDrawPlan_AddDrawStageMask, {1});
      RecordDrawPlanCommandValues(Recording(), block, kHGCommandDrawPlan_AddTargetScene, {scene});
      RecordSetDisabled(Recording(), beginOff ? begin : end, 1);
      Replay();
      const std::vector<uint32_t> inner = {Begin(kHGDrawPlanTargetScene), End(kHGDrawPlanTargetScene)};
      std::vector<uint32_t> expected = {Add(kHGDrawPlanDrawStageMask)};
      if (!beginOff) expected.push_back(Begin(c.command));
      expected.insert(expected.end(), inner.begin(), inner.end());
      if (beginOff) expected.push_back(End(c.command));
      EXPECT_EQ(Walk(plan), expected);
      // Draw-context blocks the system keeps for the next frame are not kept
      // by the execution.
      const size_t blocks = heap.LiveBlocks() - System().GetFreeDrawContextBlocks();
      Execute(plan);
      EXPECT_EQ(heap.LiveBlocks() - System().GetFreeDrawContextBlocks(), blocks)
          << "the unbalanced execution keeps nothing";
      // Switched back on, the block is whole again and executes as one.
      RecordSetDisabled(Recording(), beginOff ? begin : end, 0);
      Replay();
      EXPECT_EQ(Walk(plan).size(), inner.size() + 3);
      Immediate()->ClearDrawLog();
      Execute(plan);
      EXPECT_EQ(DrawCount(), c.wholeDraws);
    }
}

} // namespace

} // namespace hg_draw_plan_command_entity_test
