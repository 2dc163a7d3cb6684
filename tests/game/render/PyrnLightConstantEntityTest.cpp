// Tests of the light, fog, scattering, effect and colour-correction
// constant writers: which bank each selection reads (area slot, common-slot
// fallbacks, second light bank), the registers each writer fills, the
// single-id memory of fog and scattering in the draw context's cache, the
// blend paths, the neutral values of missing banks and rows, and the colour
// matrix.
#include "game/render/PyrnLightConstantEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGEntityFactory.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/support/graphics/Vector4Compare.h"

namespace PyrnLightConstantEntityTest_test {
namespace {

using namespace NS_PYRN;
using KSMT::KS_VECTOR4AL;
using namespace vector4_compare;

template <class E> class PlainSeed : public KSHG::HGEntitySeed {
public:
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<E>(system, handle);
  }
};

// Banks whose values name the bank (tag), the row and the vector, so a test
// reads off which bank and row a register came from. Rows 0 to 15 exist.
constexpr int32_t kRows = 16;
bool HasRow(int32_t id) { return id >= 0 && (id & 0xFF) < kRows; }
float RowOf(int32_t id) { return static_cast<float>(id & 0xFF); }

class TestLightBank : public LightBankEntity {
public:
  using LightBankEntity::LightBankEntity;
  void GetLightBlock(int32_t id, LightBlock& out) const override {
    asked.push_back(id);
    if (!HasRow(id)) return LightBankEntity::GetLightBlock(id, out);
    for (int32_t i = 0; i < LightBlock::kVectors; ++i)
      out.v[i] = {tag, RowOf(id), static_cast<float>(i), 0.5f};
  }
  void GetEnvColours(int32_t id, EnvColours& out) const override {
    if (!HasRow(id)) return LightBankEntity::GetEnvColours(id, out);
    out.v[0] = out.v[2] = {tag, RowOf(id), 11, 0};
    out.v[1] = out.v[3] = {tag, RowOf(id), 12, 0};
  }
  float tag = 0;
  mutable std::vector<int32_t> asked;
};

class TestFogBank : public FogBankEntity {
public:
  using FogBankEntity::FogBankEntity;
  FogPair GetFogPair(int32_t id) const override {
    ++reads;
    if (!HasRow(id)) return FogBankEntity::GetFogPair(id);
    return {{near, far - near, 0, 0.5f}, {colour[0], colour[1], colour[2], 0.5f}};
  }
  float near = 10, far = 30;
  float colour[3] = {0.5f, 1.0f, -0.5f};
  mutable int32_t reads = 0;
};

class TestScatteringBank : public LightScatteringBankEntity {
public:
  using LightScatteringBankEntity::LightScatteringBankEntity;
  void GetScatteringBlock(int32_t id, ScatteringBlock& out) const override {
    if (!HasRow(id)) return LightScatteringBankEntity::GetScatteringBlock(id, out);
    for (int32_t i = 0; i < ScatteringBlock::kVectors; ++i)
      out.s[i] = {tag, RowOf(id), static_cast<float>(i), 2};
  }
  float tag = 0;
};

// The framework context, with the stale marking that binding a new shader
// context or fragment shader does.
class TestContext : public KSHG::HGDrawContext {
public:
  using HGDrawContext::HGDrawContext;
  using HGDrawContext::MarkConstantsStale;
};

class LightConstantTest : public testing::Test {
protected:
  void SetUp() override {
    table = Make<DrawParamManEntity>(&tableHandle);
    context = std::make_unique<TestContext>(&fixture.system, nullptr);
    dirLight = Constant<ShaderConstant_DirLightEntity>(&CreatePyrnShaderConstantEntity<8>);
    fog = Constant<ShaderConstant_FogEntity>(&CreatePyrnShaderConstantEntity<10>);
    scattering = Constant<ShaderConstant_LightScatteringEntity>(&CreatePyrnShaderConstantEntity<11>);
    dof = Constant<ShaderConstant_DofParamEntity>(&CreatePyrnShaderConstantEntity<18>);
    sfx = Constant<ShaderConstant_SfxEntity>(&CreatePyrnShaderConstantEntity<25>);
  }
  void TearDown() override {
    context.reset();
    for (uint32_t handle : handles)
      fixture.system.ReleaseReference(handle);
    EXPECT_EQ(fixture.system.DestroyLiveEntities(), 0u);
  }
  template <class E> E* Make(uint32_t* handle = nullptr) {
    const uint32_t h = KSHG::HGRecordCreate<PlainSeed<E>>(&fixture.system, {});
    fixture.system.SubmitFrame();
    handles.push_back(h);
    if (handle) *handle = h;
    return static_cast<E*>(fixture.system.GetEntity(h));
  }
  template <class E> E* Constant(uint32_t (*create)(KSHG::HGSystem*)) {
    const uint32_t h = create(&fixture.system);
    fixture.system.SubmitFrame();
    handles.push_back(h);
    return KSHG::HGFindEntity<E>(&fixture.system, h);
  }
  // A bank of class B with the tag in area slot and kind.
  template <class B> B* Bank(int32_t slot, int32_t kind, float tag = 0) {
    uint32_t handle = 0;
    B* bank = Make<B>(&handle);
    if constexpr (requires { bank->tag; }) bank->tag = tag;
    table->SetBank(slot, kind, handle);
    return bank;
  }
  KS_VECTOR4AL Pixel(uint32_t reg) const { return Read(context->GetConstantStaging().pixelBank[reg]); }
  KS_VECTOR4AL Vertex(uint32_t reg) const { return Read(context->GetConstantStaging().vertexBank[reg]); }
  static KS_VECTOR4AL Read(const uint8_t (&bytes)[16]) {
    KS_VECTOR4AL v;
    std::memcpy(&v, bytes, 16);
    return v;
  }
  // Fills every register with a value no writer produces.
  void Poison() {
    auto& staging = context->GetConstantStaging();
    std::memset(staging.vertexBank, 0x7F, sizeof staging.vertexBank);
    std::memset(staging.pixelBank, 0x7F, sizeof staging.pixelBank);
  }
  bool Poisoned(const KS_VECTOR4AL& v) const {
    uint8_t bytes[16];
    std::memcpy(bytes, &v, 16);
    for (uint8_t b : bytes)
      if (b != 0x7F) return false;
    return true;
  }

  graphics_test::SystemFixture fixture{64, 64u << 10};
  std::vector<uint32_t> handles;
  DrawParamManEntity* table = nullptr;
  uint32_t tableHandle = 0;
  std::unique_ptr<TestContext> context;
  ShaderConstant_DirLightEntity* dirLight = nullptr;
  ShaderConstant_FogEntity* fog = nullptr;
  ShaderConstant_LightScatteringEntity* scattering = nullptr;
  ShaderConstant_DofParamEntity* dof = nullptr;
  ShaderConstant_SfxEntity* sfx = nullptr;
};

TEST_F(LightConstantTest, TheLightBankComesFromTheIdsAreaSlotElseTheCommonSlot) {
  struct Case {
    const char* what;
    int16_t id;
    bool slotBank;
    bool secondSlotBank, secondCommonBank;
    bool second;
    float tag; // of the bank that must answer
    float row; // the row it must answer, or -1 for its neutral block
  };
  // Tags: 1 slot 1 light, 11 common light, 2 slot 1 second light, 12 common
  // second light.
  const Case cases[] = {
      {"area slot 1, row 5", 0x0105, true, false, false, false, 1, 5},
      {"no bank in slot 1: the common one, same row", 0x0105, false, false, false, false, 11, 5},
      {"a slot past the table falls back", 0x7F05, true, false, false, false, 11, 5},
      {"a negative id reads the common bank's neutral block", -1, true, false, false, false, 11, -1},
      {"second bank of the slot", 0x0103, true, true, true, true, 2, 3},
      {"second bank of the common slot", 0x0103, true, false, true, true, 12, 3},
      {"no second bank anywhere: the common light bank", 0x0103, true, false, false, true, 11, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t kind : {kBankKindLight, kBankKindSecondLight})
      for (int32_t slot : {1, kDrawParamCommonRow})
        table->SetBank(slot, kind, 0);
    TestLightBank* common = Bank<TestLightBank>(kDrawParamCommonRow, kBankKindLight, 11);
    if (c.slotBank) Bank<TestLightBank>(1, kBankKindLight, 1);
    if (c.secondSlotBank) Bank<TestLightBank>(1, kBankKindSecondLight, 2);
    if (c.secondCommonBank) Bank<TestLightBank>(kDrawParamCommonRow, kBankKindSecondLight, 12);
    Poison();
    const DrawParamSelection light{c.id, c.id, 0.0f};
    if (c.second) {
      dirLight->WriteLightSecondBank(*context, table, light, 1.0f);
    } else {
      dirLight->WriteLight(*context, table, light, 1.0f);
    }
    if (c.row < 0) {
      EXPECT_EQ(common->asked.back(), -1) << "the row reader gets the negative id";
      EXPECT_TRUE(Same(Pixel(5), V(0, 0, 0, 0))) << Text(Pixel(5));
      EXPECT_TRUE(Same(Pixel(1), V(1, 0, 0, 0))) << "missing row's environment colour";
      continue;
    }
    EXPECT_TRUE(Same(Pixel(5), V(c.tag, c.row, 8, 0.5f))) << Text(Pixel(5));
    EXPECT_TRUE(Same(Pixel(6), V(c.tag, c.row, c.second ? 10.0f : 9.0f, 0.5f))) << Text(Pixel(6));
    EXPECT_TRUE(Same(Pixel(7), V(c.tag, c.row, 6, 0.5f)));
    EXPECT_TRUE(Same(Pixel(8), V(c.tag, c.row, 7, 0.5f)));
    EXPECT_TRUE(Same(Pixel(1), V(c.tag, c.row, 11, 0))) << "single case: target pair = current pair, weight 0";
    EXPECT_TRUE(Same(Pixel(2), V(c.tag, c.row, 12, 0)));
    EXPECT_TRUE(Same(Pixel(3), V(c.tag, c.row, 11, 0)));
    EXPECT_TRUE(Same(Pixel(4), V(c.tag, c.row, 12, 0)));
    EXPECT_TRUE(Poisoned(Pixel(0)) && Poisoned(Pixel(9))) << "only c1 to c8";
  }
}

TEST_F(LightConstantTest, TheScaleMultipliesTheColoursButNotTheirWeightNorTheDirections) {
  Bank<TestLightBank>(1, kBankKindLight, 1);
  dirLight->WriteLight(*context, table, {0x0102, 0x0103, 0.25f}, 2.0f);
  // Blend: c1/c2 the target row's colours with the weight in w, c3/c4 the
  // current row's.
  EXPECT_TRUE(Same(Pixel(1), V(2, 6, 22, 0.25f))) << Text(Pixel(1));
  EXPECT_TRUE(Same(Pixel(2), V(2, 6, 24, 0.25f))) << Text(Pixel(2));
  EXPECT_TRUE(Same(Pixel(3), V(2, 4, 22, 0))) << Text(Pixel(3));
  EXPECT_TRUE(Same(Pixel(4), V(2, 4, 24, 0)));
  // The block is interpolated a quarter of the way from row 2 to row 3.
  EXPECT_TRUE(Same(Pixel(5), V(1, 2.25f, 8, 0.5f))) << Text(Pixel(5));
  EXPECT_TRUE(Same(Pixel(6), V(2, 4.5f, 18, 0.5f))) << Text(Pixel(6));
  EXPECT_TRUE(Same(Pixel(7), V(1, 2.25f, 6, 0.5f)));
  EXPECT_TRUE(Same(Pixel(8), V(1, 2.25f, 7, 0.5f)));
}

TEST_F(LightConstantTest, ABlendReadsOneRowAtItsEnds) {
  Bank<TestLightBank>(1, kBankKindLight, 1);
  struct Case {
    float weight;
    float row;
  };
  for (const Case c : {Case{0.0f, 2}, Case{-3.0f, 2}, Case{1.0f, 3}, Case{7.0f, 3}, Case{NAN, 2}}) {
    SCOPED_TRACE(c.weight);
    dirLight->WriteLight(*context, table, {0x0102, 0x0103, c.weight}, 1.0f);
    EXPECT_TRUE(Same(Pixel(5), V(1, c.row, 8, 0.5f))) << Text(Pixel(5));
    EXPECT_TRUE(Same(Pixel(1), V(1, c.row, 11, 0))) << "a single row's pair has weight 0";
  }
}

TEST_F(LightConstantTest, FogIsWrittenOnceForTheSameSingleIdWhileABlendAlwaysWrites) {
  TestFogBank* bank = Bank<TestFogBank>(kDrawParamCommonRow, kBankKindFog);
  fog->WriteFog(*context, table, {5, 5, 0});
  EXPECT_EQ(bank->reads, 1);
  Poison();
  fog->WriteFog(*context, table, {5, 5, 0});
  EXPECT_EQ(bank->reads, 1) << "the remembered id costs no bank read";
  EXPECT_TRUE(Poisoned(Vertex(7)) && Poisoned(Pixel(12)));

  fog->WriteFog(*context, table, {6, 7, 0.5f});
  EXPECT_EQ(bank->reads, 3) << "a blend reads both rows";
  EXPECT_FALSE(Poisoned(Vertex(7)));
  Poison();
  fog->WriteFog(*context, table, {6, 7, 0.5f});
  EXPECT_FALSE(Poisoned(Vertex(7))) << "and writes every time";
  Poison();
  fog->WriteFog(*context, table, {5, 5, 0});
  EXPECT_TRUE(Poisoned(Vertex(7))) << "a blend leaves the remembered id alone";

  fog->WriteFog(*context, table, {6, 6, 0});
  EXPECT_FALSE(Poisoned(Vertex(7))) << "another id writes";
  Poison();
  context->MarkConstantsStale();
  fog->WriteFog(*context, table, {6, 6, 0});
  EXPECT_FALSE(Poisoned(Vertex(7))) << "a fresh cache forgets the id";
  int32_t remembered;
  std::memcpy(&remembered, context->GetShaderConstantCache() + kLastFogIdOffset, 4);
  EXPECT_EQ(remembered, 6);
}

TEST_F(LightConstantTest, FogRegistersInvertTheRangeAndLineariseTheColour) {
  struct Case {
    const char* what;
    bool bank;
    float near, far;
    KS_VECTOR4AL vertex, pixel;
  };
  const float half = std::pow(0.5f, 2.2f);
  const Case cases[] = {
      {"a range of 20", true, 10, 30, V(10, 0.05f, 0, 0.5f), V(half, 1, half, 0.5f)},
      {"equal distances give 0, not infinity", true, 10, 10, V(10, 0, 0, 0.5f), V(half, 1, half, 0.5f)},
      {"no bank: the neutral pair", false, 0, 0, V(0, 1, 0, 0), V(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table->SetBank(kDrawParamCommonRow, kBankKindFog, 0);
    if (c.bank) {
      TestFogBank* bank = Bank<TestFogBank>(kDrawParamCommonRow, kBankKindFog);
      bank->near = c.near;
      bank->far = c.far;
    }
    context->MarkConstantsStale();
    fog->WriteFog(*context, table, {3, 3, 0});
    EXPECT_TRUE(Near(Vertex(7), c.vertex)) << Text(Vertex(7));
    EXPECT_TRUE(Near(Pixel(12), c.pixel)) << Text(Pixel(12));
  }
  context->MarkConstantsStale();
  fog->WriteFog(*context, nullptr, {3, 3, 0});
  EXPECT_TRUE(Same(Vertex(7), V(0, 1, 0, 0))) << "no table at all: the neutral pair";
}

TEST_F(LightConstantTest, ScatteringFillsBothFilesAndRemembersItsOwnId) {
  Bank<TestScatteringBank>(2, kBankKindScattering, 7);
  TestFogBank* fogBank = Bank<TestFogBank>(kDrawParamCommonRow, kBankKindFog);
  fog->WriteFog(*context, table, {0x0204, 0x0204, 0});
  scattering->WriteScattering(*context, table, {0x0204, 0x0204, 0});
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_TRUE(Same(Vertex(8 + i), V(7, 4, static_cast<float>(i), 2))) << i;
    EXPECT_TRUE(Same(Pixel(13 + i), V(7, 4, static_cast<float>(i), 2))) << i;
  }
  Poison();
  scattering->WriteScattering(*context, table, {0x0204, 0x0204, 0});
  EXPECT_TRUE(Poisoned(Vertex(8)) && Poisoned(Pixel(20)));
  scattering->WriteScattering(*context, table, {0x0204, 0x0205, 0.5f});
  EXPECT_TRUE(Same(Vertex(8), V(7, 4.5f, 0, 2))) << Text(Vertex(8));
  EXPECT_TRUE(Same(Pixel(20), V(7, 4.5f, 7, 2)));
  EXPECT_EQ(fogBank->reads, 1);

  // Without a bank the block is the neutral one.
  context->MarkConstantsStale();
  scattering->WriteScattering(*context, table, {0x0604, 0x0604, 0});
  const KS_VECTOR4AL neutral[8] = {V(1, 1, 1, 1), V(0, 0, 0, 0), V(1, 1, 1, 1), V(1, 1, 0, 0),
                                   V(1, 1, 1, 1), V(1, 1, 1, 1), V(0, 0, 0, 0), V(0, 1, 0, 1)};
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_TRUE(Same(Vertex(8 + i), neutral[i])) << i;
}

TEST_F(LightConstantTest, TheEffectWritersFillVertexC22ToC29) {
  uint32_t bankHandle = 0;
  Make<TestScatteringBank>(&bankHandle)->tag = 3;
  uint32_t fogHandle = 0;
  Make<TestFogBank>(&fogHandle);
  sfx->WriteScattering(*context, bankHandle, 9);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_TRUE(Same(Vertex(22 + i), V(3, 9, static_cast<float>(i), 2))) << i;

  const KS_VECTOR4AL missingRow[8] = {V(1, 1, 1, 1), V(0, 0, 0, 0), V(1, 1, 1, 1), V(1, 1, 0, 0),
                                      V(1, 1, 1, 1), V(1, 1, 1, 1), V(0, 0, 0, 0), V(0, 1, 0, 1)};
  for (uint32_t handle : {0u, fogHandle, 0x7FFFFFu}) {
    SCOPED_TRACE(handle);
    Poison();
    sfx->WriteScattering(*context, handle, 9);
    for (uint32_t i = 0; i < 8; ++i)
      EXPECT_TRUE(Same(Vertex(22 + i), missingRow[i])) << i;
  }
  const KS_VECTOR4AL neutral[8] = {V(1, 1, 1, 1), V(0, 0, 0, 0), V(1, 1, 1, 1), V(1, 1, 1, 1),
                                   V(1, 1, 1, 1), V(1, 1, 1, 1), V(0, 0, 0, 0), V(0, 1, 0, 1)};
  Poison();
  sfx->WriteNeutralScattering(*context);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_TRUE(Same(Vertex(22 + i), neutral[i])) << i;
  EXPECT_TRUE(Poisoned(Vertex(21)) && Poisoned(Vertex(30)));
}

TEST_F(LightConstantTest, TheColourMatrixScalesContrastsDesaturatesAndTurnsTheHue) {
  // The colour through the matrix whose transpose is in c62 to c65.
  auto through = [this](const KS_VECTOR4AL& c) {
    float out[4];
    for (uint32_t row = 0; row < 4; ++row) {
      const KS_VECTOR4AL m = Pixel(62 + row);
      out[row] = m.x * c.x + m.y * c.y + m.z * c.z + m.w * c.w;
    }
    return V(out[0], out[1], out[2], out[3]);
  };
  struct Case {
    const char* what;
    KS_VECTOR4AL p, q, colour, expected;
  };
  const float grey = 0.3086f * 0.2f + 0.6094f * 0.5f + 0.082f * 0.9f;
  const Case cases[] = {
      {"neutral settings", V(1, 1, 1, 1), V(1, 1, 1, 0), V(0.2f, 0.5f, 0.9f, 1), V(0.2f, 0.5f, 0.9f, 1)},
      {"saturation 0 gives the weighted grey", V(1, 1, 1, 0), V(1, 1, 1, 0), V(0.2f, 0.5f, 0.9f, 1),
       V(grey, grey, grey, 1)},
      {"brightness per channel", V(2, 1, 0.5f, 1), V(1, 1, 1, 0), V(0.2f, 0.5f, 0.9f, 1), V(0.4f, 0.5f, 0.45f, 1)},
      {"contrast about one half", V(1, 1, 1, 1), V(2, 1, 0, 0), V(0.75f, 0.25f, 0.9f, 1), V(1, 0.25f, 0.5f, 1)},
      {"a third of a turn takes red to green", V(1, 1, 1, 1), V(1, 1, 1, 120), V(1, 0, 0, 1), V(0, 1, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dof->WriteColorMatrix(*context, c.p, c.q);
    EXPECT_TRUE(Near(through(c.colour), c.expected, 1e-4f)) << Text(through(c.colour));
  }
  dof->WriteColorMatrix(*context, V(1, 1, 1, 1), V(1, 1, 1, 0));
  for (uint32_t row = 0; row < 4; ++row) {
    KS_VECTOR4AL unit = {0, 0, 0, 0};
    (&unit.x)[row] = 1;
    EXPECT_TRUE(Near(Pixel(62 + row), unit)) << "identity row " << row << " " << Text(Pixel(62 + row));
  }
}

} // namespace
} // namespace PyrnLightConstantEntityTest_test
