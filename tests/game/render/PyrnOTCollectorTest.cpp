// Tests of the ordering-table collector and its factory: bucket selection,
// list orders, entities outside the game's class, the interleaving of an
// effects collector, the clip-plane and depth-bias modes, the forwarding of
// effect entities to the child, and the factory's command and children.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/PyrnOTCollector.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnOTCollectorTest_test {
namespace {

using namespace NS_PYRN;
using Log = std::vector<std::string>;

constexpr uint32_t kOpaque = 1u << 8;
constexpr uint32_t kTrans = 1u << 24;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class GameEntity : public PyrnDrawEntity {
public:
  GameEntity(KSHG::HGSystem* system, std::string n, Log* l, uint32_t stages, float d, uint32_t groups = 0,
             uint8_t flags = 0)
      : PyrnDrawEntity(system, 0, stages, groups, 0, Properties(flags)), name(std::move(n)), log(l), depth(d) {}
  float GetSortDepth(const KSMT::KS_MATRIX44&) const override { return depth; }
  float GetCenterSortDepth(const KSMT::KS_MATRIX44&) const override { return depth - 1000.0f; }
  bool GetCollectorFlag() const override { return hook; }
  void Draw(KSHG::HGDrawContext&, uint64_t) override { log->push_back(name); }
  static PyrnDrawProperties Properties(uint8_t flags) {
    PyrnDrawProperties p;
    p.bytes[0] = flags;
    return p;
  }
  std::string name;
  Log* log;
  float depth;
  bool hook = false;
};

class PlainEntity : public KSHG::HGDrawEntity {
public:
  PlainEntity(KSHG::HGSystem* system, std::string n, Log* l, uint32_t stages)
      : HGDrawEntity(system, 0, stages, 0), name(std::move(n)), log(l) {}
  void Draw(KSHG::HGDrawContext&, uint64_t) override { log->push_back(name); }
  std::string name;
  Log* log;
};

// Effect items by depth; DrawUpTo draws those at or beyond the depth in the
// direction the first call shows.
class FakeEffects : public PyrnFXHGDrawEntityCollector {
public:
  explicit FakeEffects(Log* l) : log(l) {}
  bool Push(KSHG::HGDrawEntity*, uint64_t) override {
    ++pushed;
    return true;
  }
  void SortItems() override { ++sorted; }
  void DrawUpTo(KSHG::HGDrawContext&, float depth) override {
    for (auto& [d, drawn] : items)
      if (!drawn && (reverse ? d >= depth : d <= depth)) {
        log->push_back("fx" + std::to_string(static_cast<int>(d)));
        drawn = true;
      }
  }
  Log* log;
  bool reverse = false;
  std::vector<std::pair<float, bool>> items;
  int pushed = 0;
  int sorted = 0;
};

class OTCollectorTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    states.emplace(device, nullptr);
    system->SetSharedRenderStates(&*states);
    Replay(); // the draw environment exists from here on
  }
  void TearDown() override {
    collector.reset();
    context.reset();
    system->SetSharedRenderStates(nullptr);
    states.reset();
    RenderFixture::TearDown();
  }
  PyrnOTCollector& Make(int32_t n, float nearZ, float farZ, uint32_t reverse = 0, uint8_t bias = 0, uint8_t clip = 0,
                        KSHG::HGDrawEntityCollector* child = nullptr) {
    heads.assign(static_cast<size_t>(3 * n), nullptr);
    collector.emplace(&items, heads.data(), PyrnOTParameters{n, nearZ, farZ, reverse, bias, clip, 0.0f}, child);
    return *collector;
  }
  PyrnDrawContext& Context(int32_t stage) {
    context.emplace(system, device, environment->GetEntityHandle(), 0, 0, 0);
    context->SetDrawStage(stage);
    return *context;
  }

  std::optional<KSGR::KSStandardRenderStates> states;
  alignas(16) uint8_t memory[64u << 10];
  KSHG::HGDrawEntityItemBuffer items{memory, sizeof memory};
  std::vector<PyrnOTCollector::Node*> heads;
  std::optional<PyrnOTCollector> collector;
  std::optional<PyrnDrawContext> context;
  Log log;
};

TEST_F(OTCollectorTest, BucketsRoundHalfUpAndBadDepthsStayInside) {
  PyrnOTCollector& one = Make(1, 0.0f, 10.0f);
  for (float d : {-5.0f, 0.0f, 5.0f, 10.0f, 1e30f, kNaN})
    EXPECT_EQ(one.BucketOf(d), 0) << d;
  PyrnOTCollector& ten = Make(10, 0.0f, 10.0f);
  struct Case {
    float depth;
    int32_t bucket;
  };
  for (const Case& c : {Case{0.5f, 1}, Case{0.49f, 0}, Case{1.5f, 2}, Case{9.6f, 9}, Case{-3.0f, 0}, Case{kInf, 9},
                        Case{-kInf, 0}, Case{kNaN, 9}})
    EXPECT_EQ(ten.BucketOf(c.depth), c.bucket) << c.depth;
  PyrnOTCollector& flat = Make(8, 5.0f, 5.0f);
  EXPECT_EQ(flat.BucketOf(100.0f), 0) << "far = near";
  EXPECT_EQ(flat.BucketOf(kNaN), 7);
  PyrnOTCollector& inverted = Make(8, 5.0f, 1.0f);
  EXPECT_EQ(inverted.BucketOf(3.0f), 0);
}

TEST_F(OTCollectorTest, ListsKeepTheirOrdersAndPlainEntitiesGoLast) {
  PyrnOTCollector& ot = Make(4, 0.0f, 40.0f);
  GameEntity o1(system, "o1", &log, kOpaque, 10.0f), o2(system, "o2", &log, kOpaque, 11.0f);
  GameEntity o0(system, "o0", &log, kOpaque, 0.0f);
  // The translucent depth is the centre depth (depth - 1000) unless the
  // group mask asks for the far one.
  GameEntity t1(system, "t1", &log, kTrans, 20.0f, 0x1), t2(system, "t2", &log, kTrans, 20.0f, 0x1);
  GameEntity t3(system, "t3", &log, kTrans, 22.0f, 0x10), tc(system, "tc", &log, kTrans, 1020.0f);
  PlainEntity plain(system, "plain", &log, kOpaque | kTrans);
  for (KSHG::HGDrawEntity* e : std::initializer_list<KSHG::HGDrawEntity*>{&plain, &o1, &o2, &o0, &t1, &t2, &t3, &tc})
    EXPECT_TRUE(ot.Push(e, 0));
  EXPECT_EQ(ot.GetOpaqueHead(3)->entity, &plain);
  EXPECT_EQ(ot.GetTranslucentHead(3)->entity, &plain);
  ot.Draw(Context(8));
  EXPECT_EQ(log, (Log{"o0", "o2", "o1", "plain"})) << "opaque newest first";
  log.clear();
  ot.Draw(Context(24));
  EXPECT_EQ(log, (Log{"t3", "t1", "t2", "tc", "plain"})) << "far to near, equal depths in order";
}

TEST_F(OTCollectorTest, ManyEqualDepthsStayInArrivalOrder) {
  PyrnOTCollector& ot = Make(2, 0.0f, 10.0f);
  std::vector<std::unique_ptr<GameEntity>> entities;
  for (int i = 0; i < 100; ++i) {
    entities.push_back(std::make_unique<GameEntity>(system, std::to_string(i), &log, kTrans, 3.0f, 0x1));
    ASSERT_TRUE(ot.Push(entities.back().get(), 0));
  }
  ot.Draw(Context(24));
  ASSERT_EQ(log.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(log[static_cast<size_t>(i)], std::to_string(i));
}

TEST_F(OTCollectorTest, ReverseInterleavingDrawsAnEffectAtEqualDepthFirst) {
  auto* fx = KSNewObject<FakeEffects>(heap.Get(), &log);
  fx->reverse = true;
  fx->items = {{30.0f, false}, {20.0f, false}, {5.0f, false}};
  PyrnOTCollector& ot = Make(4, 0.0f, 40.0f, kTrans, 0, 0, fx);
  GameEntity a(system, "a", &log, kTrans, 20.0f, 0x1), b(system, "b", &log, kTrans, 10.0f, 0x1);
  a.hook = true;
  ot.Push(&a, 0);
  ot.Push(&b, 0);
  EXPECT_EQ(ot.GetAfterTranslucentHook(), 1);
  ot.Draw(Context(24));
  EXPECT_EQ(log, (Log{"fx30", "fx20", "a", "b", "fx5"}));
  EXPECT_EQ(fx->sorted, 1);
  EXPECT_EQ(ot.GetAfterTranslucentHook(), 0);
  // Effect entities (group bit 3) go to the child.
  GameEntity effect(system, "e", &log, kTrans, 1.0f, 0x8);
  EXPECT_TRUE(ot.Push(&effect, 0));
  EXPECT_EQ(fx->pushed, 1);
}

TEST_F(OTCollectorTest, EffectStagesDrawTheChildAfterAndWithoutAChildGroupBitThreeIsLost) {
  auto* fx = KSNewObject<FakeEffects>(heap.Get(), &log);
  fx->items = {{1.0f, false}};
  PyrnOTCollector& ot = Make(2, 0.0f, 10.0f, 0, 0, 0, fx);
  GameEntity o(system, "o", &log, (1u << 18) | (1u << 25) | kOpaque, 5.0f);
  ot.Push(&o, 0);
  for (int32_t stage : {18, 25}) {
    fx->items = {{1.0f, false}};
    ot.Draw(Context(stage));
    EXPECT_EQ(log, (Log{"o", "fx1"})) << stage;
    log.clear();
  }
  ot.Draw(Context(8));
  EXPECT_EQ(log, (Log{"o"})) << "other stages draw no effects";
  PyrnOTCollector& alone = Make(2, 0.0f, 10.0f);
  GameEntity effect(system, "e", &log, kTrans, 1.0f, 0x8);
  EXPECT_FALSE(alone.Push(&effect, 0));
}

TEST_F(OTCollectorTest, ClipPlaneModeTakesMarkedEntitiesAndFollowsTheEnvironmentSwitch) {
  GameEntity plain(system, "plain", &log, kOpaque, 1.0f), also(system, "also", &log, kOpaque, 1.0f, 0, 0x40);
  GameEntity only(system, "only", &log, kOpaque, 1.0f, 0, 0x80);
  PyrnOTCollector& normal = Make(2, 0.0f, 10.0f);
  for (GameEntity* e : {&plain, &also, &only})
    EXPECT_TRUE(normal.Push(e, 0)) << "a refused entity still answers true";
  normal.Draw(Context(8));
  EXPECT_EQ(log, (Log{"also", "plain"}));
  log.clear();

  PyrnOTCollector& clip = Make(2, 0.0f, 10.0f, 0, 1, 1);
  for (GameEntity* e : {&plain, &also, &only})
    clip.Push(e, 0);
  PyrnDrawContext& dc = Context(8);
  dc.SetDepthStencilState(7);
  const int32_t blend = dc.GetBlendIndex();
  clip.Draw(dc);
  EXPECT_EQ(log, (Log{"only", "also"}));
  EXPECT_EQ(dc.GetDepthStencilIndex(), 7) << "restored";
  EXPECT_EQ(dc.GetBlendIndex(), blend + kClipPlaneBlendBank) << "left in the clip bank";
  EXPECT_EQ(dc.IsClipPlaneActive(), 0);
  EXPECT_EQ(dc.IsDepthBiasActive(), 0);
  EXPECT_EQ(dc.GetRasterizerIndex(), kRasterizerDefault);

  log.clear();
  environment->SetFlag20(0);
  Replay();
  clip.Draw(Context(8));
  EXPECT_TRUE(log.empty()) << "clip passes are off";
}

TEST_F(OTCollectorTest, DepthBiasHoldsItsRasterizerWhileDrawing) {
  struct Probe : GameEntity {
    using GameEntity::GameEntity;
    void Draw(KSHG::HGDrawContext& c, uint64_t) override {
      auto& dc = static_cast<PyrnDrawContext&>(c);
      seen = dc.GetRasterizerIndex();
      active = dc.IsDepthBiasActive();
    }
    int32_t seen = 0;
    uint8_t active = 0;
  };
  Probe probe(system, "p", &log, kOpaque, 1.0f);
  PyrnOTCollector& ot = Make(2, 0.0f, 10.0f, 0, 1, 0);
  ot.Push(&probe, 0);
  PyrnDrawContext& dc = Context(8);
  ot.Draw(dc);
  EXPECT_EQ(probe.seen, kRasterizerDepthBias);
  EXPECT_EQ(probe.active, 1);
  EXPECT_EQ(dc.GetRasterizerIndex(), kRasterizerDefault);
}

TEST_F(OTCollectorTest, AFullItemBufferRefusesEntities) {
  alignas(16) uint8_t tiny[64];
  KSHG::HGDrawEntityItemBuffer small(tiny, sizeof tiny);
  std::vector<PyrnOTCollector::Node*> h(3, nullptr);
  PyrnOTCollector ot(&small, h.data(), PyrnOTParameters{1, 0.0f, 1.0f, 0, 0, 0, 0.0f}, nullptr);
  GameEntity e(system, "e", &log, kOpaque, 0.5f);
  EXPECT_FALSE(ot.Push(&e, 0));
}

TEST_F(OTCollectorTest, FactoryMakesCollectorsWithItsChildAndTakesTheClipHeight) {
  const uint32_t child = KSHG::CreateAddOrderCollectorFactoryEntity(system);
  const uint32_t handle = factory->CreatePyrnOTCollectorFactoryEntity(16, -12.0f, 500.0f, kTrans, 1, 0, child);
  const uint32_t lone = factory->CreatePyrnOTCollectorFactoryEntity(0, 0.0f, 1.0f, 0, 0, 0, 0);
  PyrnOTCollectorFactoryEntity::SetClipHeight(Recording(), handle, 3.5f);
  KSHG::RecordRelease(Recording(), child); // the factory keeps its child alive
  Replay();
  auto* entity = Find<PyrnOTCollectorFactoryEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetParameters().clipHeight, 3.5f);
  EXPECT_EQ(entity->GetParameters().bucketCount, 16);
  ASSERT_NE(entity->GetChildFactory(), nullptr);
  KSHG::HGDrawEntityCollector* made = entity->CreateCollector(&items);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::string(made->GetRuntimeClass()->GetName()), "PyrnOTCollector");
  EXPECT_NE(static_cast<PyrnOTCollector*>(made)->GetChild(), nullptr);
  KSDeleteObject(made);
  KSHG::HGDrawEntityCollector* single = Find<PyrnOTCollectorFactoryEntity>(lone)->CreateCollector(&items);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(static_cast<PyrnOTCollector*>(single)->BucketOf(1e9f), 0) << "a count below 1 becomes 1";
  KSDeleteObject(single);
  KSHG::RecordRelease(Recording(), handle);
  KSHG::RecordRelease(Recording(), lone);
}

} // namespace
} // namespace PyrnOTCollectorTest_test
