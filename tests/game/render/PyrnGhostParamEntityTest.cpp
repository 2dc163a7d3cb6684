// Tests of the ghost parameter constants: the two selectors, the slot
// command and its bad indices, the ghost colour registers for each weight
// and slot case, the ghost light's placement, fade and pulse, the range
// query, and the falloff mode read while another thread changes it.
#include "game/render/PyrnGhostParamEntity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/support/graphics/Vector4Compare.h"

namespace PyrnGhostParamEntityTest_test {
namespace {

using namespace NS_PYRN;
using KSMT::KS_VECTOR4AL;
using namespace vector4_compare;

TEST(GhostSelectors, IsGhostDrawFollowsTheCharacterTypeThenThePhantomKind) {
  struct Case {
    int32_t type, phantom;
    bool iron;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 2, false, 0}, {0, 0, true, 1},  {8, 3, false, 0},  {8, 0, true, 1},   {1, 0, false, 1},
      {2, 0, false, 1}, {4, 0, false, 1}, {13, 0, false, 1}, {6, 0, false, 0},  {6, 2, false, 1},
      {5, 1, false, 1}, {9, 3, false, 1}, {14, 4, true, 0},  {-1, 1, false, 1}, {7, -1, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShaderConstant_GhostParamEntity::IsGhostDraw(c.type, c.phantom, c.iron), c.expected)
        << "type " << c.type << " phantom " << c.phantom << " iron " << c.iron;
}

TEST(GhostSelectors, SelectGhostSlotFollowsTheTable) {
  struct Case {
    int32_t type, vow, selector, phantom;
    bool iron;
    int32_t slot;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, 0},  {8, 0, 0, 2, true, 6},    {13, 0, 0, 0, true, 6},  {1, 3, 0, 0, true, 17},
      {1, 3, 0, 0, false, 16}, {1, 2, 0, 0, true, 7},    {1, 0, 0, 0, false, 2},  {2, 0, 0, 0, false, 3},
      {2, 0, 0, 0, true, 8},   {2, 0, 10, 0, false, 20}, {2, 0, 4, 0, true, 21},  {2, 0, 1, 0, false, 2},
      {2, 0, 5, 0, true, 7},   {2, 0, 11, 0, false, 18}, {2, 0, 7, 0, true, 19},  {3, 0, 0, 0, true, 4},
      {4, 0, 0, 0, false, 4},  {10, 0, 0, 0, false, 5},  {11, 0, 0, 0, true, 1},  {12, 0, 0, 0, false, 20},
      {12, 0, 0, 0, true, 21}, {6, 0, 0, 0, false, 0},   {6, 0, 0, 2, false, 10}, {5, 0, 0, 1, false, 9},
      {9, 0, 0, 3, true, 3},   {14, 0, 0, 2, false, 10}, {7, 0, 0, 4, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShaderConstant_GhostParamEntity::SelectGhostSlot(c.type, c.vow, c.selector, c.phantom, c.iron), c.slot)
        << "type " << c.type << " vow " << c.vow << " selector " << c.selector << " phantom " << c.phantom << " iron "
        << c.iron;
}

TEST(GhostPulse, ThePulseWalksItsSegmentsOverATwoAndAHalfSecondCycle) {
  struct Case {
    float t, p;
  };
  const Case cases[] = {
      {0.0f, 1.0f}, {0.5f, 1.3f},  {1.2f, 1.2f},  {1.7f, 1.3f}, {2.1f, 1.1f},     {2.35f, 1.2f},
      {3.0f, 1.3f}, {-2.0f, 1.3f}, {-0.4f, 1.1f}, {NAN, 1.0f},  {INFINITY, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GhostLightPulse(c.t), c.p, 1e-5f) << "t = " << c.t;
}

class TestContext : public KSHG::HGDrawContext {
public:
  using HGDrawContext::HGDrawContext;
};

class GhostTest : public testing::Test {
protected:
  void SetUp() override {
    handle = CreatePyrnShaderConstantEntity<16>(&fixture.system);
    fixture.system.SubmitFrame();
    ghost = KSHG::HGFindEntity<ShaderConstant_GhostParamEntity>(&fixture.system, handle);
    ASSERT_NE(ghost, nullptr);
    context = std::make_unique<TestContext>(&fixture.system, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
      GhostParamBlock& b = blocks[i];
      const float k = static_cast<float>(i + 1);
      b.edgeColor = V(k, 0, 0, 1);
      b.texColor = V(0, k, 0, 1);
      b.lightPosOffset = V(3 * k, 2 * k, 4 * k, 0);
      b.lightColor = V(0.5f, 0.25f, 1, 0);
      b.lightColorPower = k;
      b.lightFadeStart = 2;
      b.lightFadeEnd = 6;
      b.overrideRoughness = 0.1f * k;
      b.overrideMetalness = 0.2f * k;
      b.flags = kGhostParamRowEnabled;
    }
    savedFalloff = PointLightFalloffMode().load();
  }
  void TearDown() override {
    PointLightFalloffMode().store(savedFalloff);
    context.reset();
    fixture.system.ReleaseReference(handle);
    EXPECT_EQ(fixture.system.DestroyLiveEntities(), 0u);
  }
  void Slot(int32_t slot, const GhostParamBlock* block) {
    RecordGhostSlot(fixture.Recording(), handle, slot, block);
    fixture.system.SubmitFrame();
  }
  KS_VECTOR4AL Pixel(uint32_t reg) const {
    KS_VECTOR4AL v;
    std::memcpy(&v, context->GetConstantStaging().pixelBank[reg], 16);
    return v;
  }
  void Poison() {
    std::memset(context->GetConstantStaging().pixelBank, 0x7F, sizeof context->GetConstantStaging().pixelBank);
  }
  bool Poisoned(uint32_t reg) const {
    for (uint8_t b : context->GetConstantStaging().pixelBank[reg])
      if (b != 0x7F) return false;
    return true;
  }

  graphics_test::SystemFixture fixture{16, 64u << 10};
  uint32_t handle = 0;
  ShaderConstant_GhostParamEntity* ghost = nullptr;
  std::unique_ptr<TestContext> context;
  GhostParamBlock blocks[4];
  int32_t savedFalloff = 0;
};

TEST_F(GhostTest, SlotCommandsFillSlotsZeroToTwentyOneAndIgnoreOthers) {
  EXPECT_EQ(ghost->GetFragmentRegisterCount(), 78u);
  EXPECT_EQ(ghost->GetVertexRegisterCount(), 0u);
  for (int32_t slot = 0; slot < kGhostSlotCount; ++slot)
    EXPECT_EQ(ghost->GetSlotBlock(slot), nullptr) << "empty after construction";
  for (int32_t slot = 0; slot < kGhostSlotCount; ++slot)
    RecordGhostSlot(fixture.Recording(), handle, slot, &blocks[slot % 4]);
  for (int32_t slot : {22, 23, -1, 1000})
    RecordGhostSlot(fixture.Recording(), handle, slot, &blocks[3]);
  const KSHG::HGReplayCounts counts = fixture.system.SubmitFrame();
  EXPECT_EQ(counts.skipped, 0u) << "every slot command is handled, bad ones by being ignored";
  for (int32_t slot = 0; slot < kGhostSlotCount; ++slot)
    EXPECT_EQ(ghost->GetSlotBlock(slot), &blocks[slot % 4]) << slot;
  for (int32_t slot : {22, -1, 1000})
    EXPECT_EQ(ghost->GetSlotBlock(slot), nullptr);
  Slot(3, nullptr);
  EXPECT_EQ(ghost->GetSlotBlock(3), nullptr) << "a null reference empties the slot";

  // A payload cut short changes nothing.
  fixture.Recording().BeginCommand(kPyrnCommandSetGhostSlot, handle);
  fixture.Recording().Write(int32_t{5}, 4);
  fixture.Recording().EndCommand();
  fixture.system.SubmitFrame();
  EXPECT_EQ(ghost->GetSlotBlock(5), &blocks[1]);
}

TEST_F(GhostTest, SlotZeroWritesTheWeightAndTheNeutralLight) {
  PointLightFalloffMode().store(1);
  Slot(0, &blocks[0]);
  const GhostPositions positions{V(5, 0, 5, 1), V(0, 0, 0, 1)};
  ghost->WriteGhost(*context, 0.5f, 0, 0.375f, 2, &positions);
  EXPECT_TRUE(Near(Pixel(36), V(0, 0, 0, 0.375f))) << Text(Pixel(36));
  EXPECT_TRUE(Near(Pixel(37), V(0, 0, 0, 0.375f)));
  EXPECT_TRUE(Near(Pixel(38), V(0, 1, 0, 0))) << "the falloff mode as a float";
  EXPECT_TRUE(Near(Pixel(76), V(0, 0, 0, 1))) << "slot 0 places no light, whatever it holds";
  EXPECT_TRUE(Near(Pixel(77), V(0, 0, 0, 1)));
}

TEST_F(GhostTest, TheWeightAndTheSecondSlotChooseWhatIsWritten) {
  Slot(2, &blocks[1]);  // edge (2, 0, 0, 1)
  Slot(5, &blocks[3]);  // edge (4, 0, 0, 1)
  Slot(11, &blocks[0]); // edge (1, 0, 0, 1)
  const float F = static_cast<float>(kDefaultPointLightFalloffMode);
  struct Case {
    const char* what;
    int32_t i;
    float w;
    int32_t j;
    float t;
    bool writes;
    KS_VECTOR4AL edge, tex, control;
    bool light; // the slot's light rather than the neutral one
  };
  const Case cases[] = {
      {"full weight", 2, 1.0f, 0, 0, true, V(2, 0, 0, 1), V(0, 2, 0, 1), V(1, F, 0, 0), true},
      {"full weight ignores the second slot", 2, 1.5f, 5, 0, true, V(2, 0, 0, 1), V(0, 2, 0, 1), V(1, F, 0, 0), true},
      {"fading alone scales by w squared", 2, 0.5f, 0, 0, true, V(2, 0, 0, 1), V(0, 2, 0, 1), V(0.25f, F, 0, 0), true},
      {"a blend of two slots", 2, 0.25f, 5, 0, true, V(3.5f, 0, 0, 1), V(0, 3.5f, 0, 1), V(1, F, 0, 0), true},
      {"the treasure slot at t = 0", 11, 1.0f, 0, 0, true, V(1, 0, 0, 1), V(0, 1, 0, 1), V(0.5f, F, 0, 0), true},
      {"the treasure slot at t = 1", 11, 1.0f, 0, 1, true, V(1, 0, 0, 1), V(0, 1, 0, 1), V(1, F, 0, 0), true},
      {"the treasure slot at t = 2", 11, 1.0f, 0, 2, true, V(1, 0, 0, 1), V(0, 1, 0, 1), V(0.5f, F, 0, 0), true},
      {"the treasure slot at t = -1", 11, 1.0f, 0, -1, true, V(1, 0, 0, 1), V(0, 1, 0, 1), V(1, F, 0, 0), true},
      {"the treasure pulse fades with w squared", 11, 0.5f, 0, 1, true, V(1, 0, 0, 1), V(0, 1, 0, 1), V(0.25f, F, 0, 0),
       true},
      {"a NaN weight counts as 0", 2, NAN, 0, 0, true, V(2, 0, 0, 1), V(0, 2, 0, 1), V(0, F, 0, 0), true},
  };
  const GhostPositions positions{V(0, 0, 5, 1), V(0, 0, 0, 1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Poison();
    ghost->WriteGhost(*context, c.t, c.i, c.w, c.j, &positions);
    EXPECT_TRUE(Near(Pixel(36), c.edge)) << Text(Pixel(36));
    EXPECT_TRUE(Near(Pixel(37), c.tex)) << Text(Pixel(37));
    EXPECT_TRUE(Near(Pixel(38), c.control)) << Text(Pixel(38));
    EXPECT_FALSE(Poisoned(76) || Poisoned(77));
  }
}

TEST_F(GhostTest, EmptySlotsWriteNothingOrOnlyTheNeutralLight) {
  Slot(2, &blocks[1]);
  const GhostPositions positions{V(0, 0, 5, 1), V(0, 0, 0, 1)};
  struct Case {
    const char* what;
    int32_t i;
    float w;
    int32_t j;
    bool neutralLight; // else nothing at all
  };
  const Case cases[] = {
      {"full weight, empty slot", 7, 1.0f, 0, true},   {"full weight, slot past the table", 22, 1.0f, 0, true},
      {"fading, empty slot", 7, 0.5f, 0, false},       {"blend with an empty second slot", 2, 0.5f, 7, false},
      {"blend from an empty slot", 7, 0.5f, 2, false}, {"blend with a second slot past the table", 2, 0.5f, 40, false},
      {"negative slot, fading", -3, 0.5f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Poison();
    ghost->WriteGhost(*context, 0, c.i, c.w, c.j, &positions);
    EXPECT_TRUE(Poisoned(36) && Poisoned(37) && Poisoned(38)) << "the registers keep what the last draw left";
    if (c.neutralLight) {
      EXPECT_TRUE(Near(Pixel(76), V(0, 0, 0, 1)));
      EXPECT_TRUE(Near(Pixel(77), V(0, 0, 0, 1)));
    } else {
      EXPECT_TRUE(Poisoned(76) && Poisoned(77));
    }
  }
}

TEST_F(GhostTest, TheGhostLightSitsOnTheModelNearbyAndAtTheOffsetFurtherOut) {
  // Offset (3, 2, 4): horizontal length 5, height 2.
  Slot(1, &blocks[0]);
  struct Case {
    const char* what;
    KS_VECTOR4AL eye, model, light;
  };
  const Case cases[] = {
      {"closer than 0.1: on the model", V(10.05f, 7, 20, 1), V(10, 1, 20, 1), V(10, 1, 20, 0.25f)},
      {"0.3 away: half the horizontal length", V(10.3f, 7, 20, 1), V(10, 1, 20, 1), V(12.5f, 3, 20, 0.25f)},
      {"2 away: the full length towards the eye", V(10, 9, 18, 1), V(10, 1, 20, 1), V(10, 3, 15, 0.25f)},
      {"the height of the eye plays no part", V(13, -50, 24, 1), V(10, 1, 20, 1), V(13, 3, 24, 0.25f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GhostPositions positions{c.eye, c.model};
    ghost->WriteGhost(*context, 0, 1, 1.0f, 0, &positions);
    EXPECT_TRUE(Near(Pixel(76), c.light, 1e-4f)) << Text(Pixel(76));
  }
}

TEST_F(GhostTest, TheGhostLightFadesAndPulses) {
  blocks[0].lightFadeStart = blocks[0].lightFadeEnd = 4;
  Slot(1, &blocks[0]); // power 1, colour (0.5, 0.25, 1), equal fade ends
  Slot(2, &blocks[1]); // power 2, fade 2 to 6
  const GhostPositions positions{V(0, 0, 5, 1), V(0, 0, 0, 1)};
  ghost->WriteGhost(*context, 0.5f, 1, 1.0f, 0, &positions);
  EXPECT_EQ(Pixel(76).w, 100000.0f) << "equal fade ends";
  const float k = 1.3f; // the pulse peak at t = 0.5
  EXPECT_TRUE(Near(Pixel(77), V(std::pow(0.5f * k, 2.2f), std::pow(0.25f * k, 2.2f), std::pow(k, 2.2f), 4)))
      << Text(Pixel(77));

  ghost->WriteGhost(*context, 0.0f, 2, 1.0f, 0, &positions);
  EXPECT_EQ(Pixel(76).w, 0.25f) << "1 / (end - start)";
  EXPECT_TRUE(Near(Pixel(77), V(1, std::pow(0.5f, 2.2f), std::pow(2.0f, 2.2f), 6))) << Text(Pixel(77));

  // Blended a quarter of the way from slot 1 to slot 2: power 1.25, fade
  // start 3.5, end 4.5, offset (3.75, 2.5, 5).
  ghost->WriteGhost(*context, 0.0f, 2, 0.25f, 1, &positions);
  EXPECT_TRUE(Near(Pixel(76), V(0, 2.5f, std::sqrt(3.75f * 3.75f + 25.0f), 1), 1e-4f)) << Text(Pixel(76));
  EXPECT_TRUE(Near(Pixel(77), V(std::pow(0.625f, 2.2f), std::pow(0.3125f, 2.2f), std::pow(1.25f, 2.2f), 4.5f)))
      << Text(Pixel(77));
}

TEST_F(GhostTest, MissingOrBadPositionsAndTimesPlaceNoLight) {
  Slot(1, &blocks[0]);
  const GhostPositions nanEye{V(NAN, 0, 0, 1), V(0, 0, 0, 1)};
  const GhostPositions infiniteModel{V(1, 0, 0, 1), V(0, INFINITY, 0, 1)};
  for (const GhostPositions* positions : {static_cast<const GhostPositions*>(nullptr), &nanEye, &infiniteModel}) {
    Poison();
    ghost->WriteGhost(*context, 0, 1, 1.0f, 0, positions);
    EXPECT_TRUE(Near(Pixel(76), V(0, 0, 0, 1))) << Text(Pixel(76));
    EXPECT_TRUE(Near(Pixel(77), V(0, 0, 0, 1)));
    EXPECT_TRUE(Near(Pixel(36), blocks[0].edgeColor)) << "the colours are still written";
  }
  const GhostPositions positions{V(0, 0, 5, 1), V(0, 0, 0, 1)};
  Slot(11, &blocks[0]);
  for (float t : {NAN, INFINITY, -INFINITY}) {
    ghost->WriteGhost(*context, t, 11, 1.0f, 0, &positions);
    EXPECT_TRUE(Near(Pixel(38), V(0.5f, 3, 0, 0))) << "taken as t = 0: " << Text(Pixel(38));
    EXPECT_FALSE(std::isnan(Pixel(77).x));
  }
}

TEST_F(GhostTest, ABlockGivenDirectlyWritesItsColoursAndTheNeutralLight) {
  PointLightFalloffMode().store(4);
  Poison();
  ghost->WriteGhostBlock(*context, nullptr);
  EXPECT_TRUE(Poisoned(36) && Poisoned(38) && Poisoned(77));
  ghost->WriteGhostBlock(*context, &blocks[2]);
  EXPECT_TRUE(Near(Pixel(36), V(3, 0, 0, 1)));
  EXPECT_TRUE(Near(Pixel(37), V(0, 3, 0, 1)));
  EXPECT_TRUE(Near(Pixel(38), V(1, 4, 0, 0)));
  EXPECT_TRUE(Near(Pixel(76), V(0, 0, 0, 1)));
  EXPECT_TRUE(Near(Pixel(77), V(0, 0, 0, 1)));
}

TEST_F(GhostTest, TheRangeOfARowOrOfTwoBlendedRows) {
  Slot(1, &blocks[0]); // 0.1, 0.2
  Slot(2, &blocks[1]); // 0.2, 0.4
  blocks[2].flags = 0;
  Slot(3, &blocks[2]); // present but not enabled
  struct Case {
    int32_t k;
    float t;
    int32_t j;
    float lo, hi;
  };
  const Case cases[] = {
      {0, 1, 0, -1, -1},         {1, 1, 0, 0.1f, 0.2f}, {1, 0.5f, 0, 0.1f, 0.2f}, {1, 2, 2, 0.1f, 0.2f},
      {1, 0.5f, 2, 0.15f, 0.3f}, {1, 0.25f, 3, -1, -1}, {3, 1, 0, -1, -1},        {7, 1, 0, -1, -1},
      {22, 1, 0, -1, -1},        {1, 0.5f, 22, -1, -1}, {-4, 1, 0, -1, -1},       {1, NAN, 2, 0.2f, 0.4f},
  };
  for (const Case& c : cases) {
    float lo = 7, hi = 7;
    ghost->GetGhostParamRange(c.k, c.t, c.j, lo, hi);
    EXPECT_NEAR(lo, c.lo, 1e-6f) << c.k << " " << c.t << " " << c.j;
    EXPECT_NEAR(hi, c.hi, 1e-6f) << c.k << " " << c.t << " " << c.j;
  }
  EXPECT_EQ(ghost->GetGhostParamRow(3), nullptr);
  EXPECT_EQ(ghost->GetGhostParamRow(22), nullptr);
  EXPECT_EQ(ghost->GetGhostParamRow(2), &blocks[1]);
}

TEST_F(GhostTest, TheFalloffModeMayChangeWhileAnotherThreadWrites) {
  Slot(2, &blocks[1]);
  std::atomic<bool> stop{false};
  std::thread page([&] {
    for (int32_t i = 0; !stop.load(); ++i)
      PointLightFalloffMode().store(i % 5);
  });
  const GhostPositions positions{V(0, 0, 5, 1), V(0, 0, 0, 1)};
  for (int32_t draw = 0; draw < 2000; ++draw) {
    ghost->WriteGhost(*context, 0.01f * static_cast<float>(draw), 2, 1.0f, 0, &positions);
    const float mode = Pixel(38).y;
    ASSERT_TRUE(mode >= 0 && mode <= 4 && mode == std::floor(mode)) << mode;
  }
  stop.store(true);
  page.join();
}

} // namespace
} // namespace PyrnGhostParamEntityTest_test
