// Tests of the game draw context and its factory entity: the render state of
// each permutation, the draw-parameter bank defaults, texture lookup by name,
// the environment-light bindings and their cache, camera matrices, the depth
// swap's refusals, the factory's options and a missing shader context.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "game/render/DrawParamManEntity.h"
#include "game/render/PyrnDrawContext.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnDrawContextTest_test {
namespace {

using namespace NS_PYRN;

template <class E> class PlainSeed : public KSHG::HGEntitySeed {
public:
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<E>(system, handle);
  }
};

// A light bank with one diffuse and one specular texture per listed index.
class FakeLightBank : public EnvLightBankEntity {
public:
  using EnvLightBankEntity::EnvLightBankEntity;
  int32_t GetRecordCount() const override { return count; }
  uint32_t GetDiffuseTexture(int32_t index) const override { return index >= 0 && index < 4 ? diffuse[index] : 0; }
  uint32_t GetSpecularTexture(int32_t index) const override { return index >= 0 && index < 4 ? specular[index] : 0; }
  const char16_t* GetBankName() const override { return name.c_str(); }
  int32_t count = 4;
  uint32_t diffuse[4] = {};
  uint32_t specular[4] = {};
  std::u16string name = u"m10";
};

class DrawContextTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    states.emplace(device, nullptr);
    system->SetSharedRenderStates(&*states);
    settings = GetPyrnDrawContextSettings();
  }
  void TearDown() override {
    GetPyrnDrawContextSettings() = settings;
    context.reset();
    for (uint32_t handle : made)
      KSHG::RecordRelease(Recording(), handle);
    for (int32_t slot : {kDrawEnvSlotTexture, kDrawEnvSlotDrawParam})
      environment->UnregisterEntity(slot);
    Replay();
    system->SetSharedRenderStates(nullptr);
    states.reset();
    RenderFixture::TearDown();
  }
  template <class E> E* Make(uint32_t* handle = nullptr) {
    const uint32_t h = factory->Create<PlainSeed<E>>();
    made.push_back(h);
    Replay();
    if (handle) *handle = h;
    return static_cast<E*>(system->GetEntity(h));
  }
  uint32_t Texture() {
    const uint32_t h = KSHG::CreateTexture2DEntity(system, 4, 4, 45, 1, nullptr);
    made.push_back(h);
    return h;
  }
  // Registers a draw-parameter table and a texture-name table.
  void Tables() {
    table = Make<DrawParamManEntity>(&tableHandle);
    names = Make<TextureNameTableEntity>(&namesHandle);
    environment->RegisterEntity(kDrawEnvSlotDrawParam, tableHandle);
    environment->RegisterEntity(kDrawEnvSlotTexture, namesHandle);
    Replay();
  }
  PyrnDrawContext& Context(uint8_t stencilAlpha = 0, uint8_t stencilTranslucent = 0) {
    context.emplace(system, device, environment->GetEntityHandle(), stencilAlpha, stencilTranslucent, 0);
    return *context;
  }

  std::optional<KSGR::KSStandardRenderStates> states;
  std::optional<PyrnDrawContext> context;
  std::vector<uint32_t> made;
  DrawParamManEntity* table = nullptr;
  TextureNameTableEntity* names = nullptr;
  uint32_t tableHandle = 0;
  uint32_t namesHandle = 0;
  PyrnDrawContextSettings settings;
};

TEST_F(DrawContextTest, EachPermutationSetsItsStates) {
  struct Case {
    int32_t stage;
    bool clip;
    int32_t blend, depthStencil, alphaFunction;
    uint32_t alphaReference;
  };
  // depthStencil -1: left as it was (7 before the stage).
  const Case cases[] = {
      {0, false, 0, 2, 0, 0},   {30, true, 30, 2, 0, 0}, {4, false, 0, 2, 1, 128},  {31, true, 30, 2, 1, 128},
      {8, false, 2, -1, 0, 0},  {8, true, 32, -1, 0, 0}, {12, false, 2, 2, 0, 0},   {16, false, 2, 2, 1, 128},
      {18, false, 7, 3, 0, 0},  {18, true, 37, 3, 0, 0}, {19, false, 59, 2, 0, 0},  {19, true, 59, 2, 0, 0},
      {20, false, 2, 2, 1, 0},  {21, true, 32, 3, 0, 0}, {22, false, 2, 3, 1, 128}, {24, false, 5, 3, 1, 0},
      {24, true, 35, 3, 1, 0},  {25, false, 4, 3, 1, 0}, {28, false, 5, 0, 1, 0},   {28, true, 35, 0, 1, 0},
      {5, false, -1, -1, 9, 9},
  };
  PyrnDrawContext& dc = Context();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "permutation " << c.stage << (c.clip ? " clip" : ""));
    dc.SetBlendState(50);
    dc.SetDepthStencilState(7);
    dc.SetRasterizerState(2);
    dc.SetAlphaTest(9, 9);
    dc.SetClipPlaneActive(c.clip ? 1 : 0);
    dc.SetDrawStage(c.stage);
    EXPECT_EQ(dc.GetRasterizerIndex(), kRasterizerDefault);
    EXPECT_EQ(dc.GetBlendIndex(), c.blend < 0 ? 50 : c.blend);
    EXPECT_EQ(dc.GetDepthStencilIndex(), c.depthStencil < 0 ? 7 : c.depthStencil);
    EXPECT_EQ(dc.GetAlphaFunction(), c.alphaFunction);
    EXPECT_EQ(dc.GetAlphaReference(), c.alphaReference);
  }
}

TEST_F(DrawContextTest, StencilOptionsSelectDepthStencilThree) {
  PyrnDrawContext& dc = Context(1, 1);
  dc.SetDepthStencilState(7);
  dc.SetDrawStage(8);
  EXPECT_EQ(dc.GetDepthStencilIndex(), 3);
  dc.SetDrawStage(16);
  EXPECT_EQ(dc.GetDepthStencilIndex(), 3);
}

TEST_F(DrawContextTest, BanksFallBackToRowElevenAndRowsOutOfRangeGiveTheDefault) {
  Tables();
  table->SetBank(kDrawParamCommonRow, kBankKindLight, 0x111);
  table->SetBank(kDrawParamCommonRow, kBankKindFog, 0x222);
  table->SetBank(3, kBankKindLight, 0x333);
  table->SetBank(3, kBankKindSecondLight, 0x444);
  PyrnDrawContext& dc = Context();
  EXPECT_EQ(dc.GetLightBank(3), 0x333u);
  EXPECT_EQ(dc.GetLightBank(4), 0x111u);
  EXPECT_EQ(dc.GetLightBank(12), 0x111u);
  EXPECT_EQ(dc.GetLightBank(-1), 0x111u);
  EXPECT_EQ(dc.GetFogBank(3), 0x222u);
  EXPECT_EQ(dc.GetScatteringBank(3), 0u) << "no default of that kind";
  EXPECT_EQ(dc.GetSecondLightBank(3), 0x444u);
  EXPECT_EQ(dc.GetSecondLightBank(5), 0x111u) << "the second light falls back to the light default";
  EXPECT_EQ(table->GetBankHandle(0, 13), 0u);
}

TEST_F(DrawContextTest, WithoutTablesEverythingFallsBackToNone) {
  PyrnDrawContext& dc = Context();
  EXPECT_EQ(dc.GetLightBank(0), 0u);
  EXPECT_EQ(dc.FindTexture(u"anything"), 0u);
  EXPECT_EQ(dc.GetEnvironmentShaderContext(), nullptr);
  // The shader contexts arrive later: Begin and End bind nothing and work.
  dc.Begin();
  dc.SetDrawStage(8);
  dc.End();
}

TEST_F(DrawContextTest, FindTextureFallsBackToTheInvalidTextureAndCutsNamesAt31) {
  Tables();
  names->Add(u"SYSTEX_INVALID", 0x99);
  names->Add(u"tex_a", 0x5);
  names->Add(u"zero", 0);
  const std::u16string longName = u"a_name_of_exactly_thirty_one_u_";
  ASSERT_EQ(longName.size(), 31u);
  names->Add(longName, 0x31);
  PyrnDrawContext& dc = Context();
  EXPECT_EQ(dc.FindTexture(u"tex_a"), 0x5u);
  EXPECT_EQ(dc.FindTexture(u"missing"), 0x99u);
  EXPECT_EQ(dc.FindTexture(u"zero"), 0x99u);
  EXPECT_EQ(dc.FindTexture(longName + u"_and_more_beyond_it"), 0x31u);
}

class LightTest : public DrawContextTest {
protected:
  void SetUp() override {
    DrawContextTest::SetUp();
    Tables();
    bankA = Make<FakeLightBank>(&bankAHandle);
    bankB = Make<FakeLightBank>(&bankBHandle);
    for (int32_t i = 0; i < 4; ++i) {
      bankA->diffuse[i] = Texture();
      bankA->specular[i] = Texture();
      bankB->diffuse[i] = Texture();
      bankB->specular[i] = Texture();
    }
    table->SetBank(kDrawParamCommonRow, kBankKindLight, bankAHandle);
    table->SetBank(2, kBankKindLight, bankBHandle);
    Replay();
  }
  FakeLightBank* bankA = nullptr;
  FakeLightBank* bankB = nullptr;
  uint32_t bankAHandle = 0;
  uint32_t bankBHandle = 0;
};

TEST_F(LightTest, MapLightsWithEqualIdsBindOneTextureTwice) {
  GetPyrnDrawContextSettings().lightingMode = 3;
  PyrnDrawContext& dc = Context();
  const int16_t id = static_cast<int16_t>((2 << 8) | 1);
  dc.BindMapLightTextures(0, id, id);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankB->diffuse[1]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseB), bankB->diffuse[1]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularA), bankB->specular[1]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularB), bankB->specular[1]);

  // Different ids: each from its own record; a row without a bank uses row 11.
  dc.BindMapLightTextures(0, id, static_cast<int16_t>((5 << 8) | 3));
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankB->diffuse[1]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseB), bankA->diffuse[3]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularB), bankA->specular[3]);
}

TEST_F(LightTest, EnvironmentMapOverrideForcesBothIndicesAndModesGateTheBinding) {
  PyrnDrawContext& dc = Context();
  const int16_t a = static_cast<int16_t>((2 << 8) | 1);
  const int16_t b = static_cast<int16_t>((11 << 8) | 3);
  dc.BindMapLightTextures(0, a, b);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), 0u) << "lighting mode 0 and no GI light: nothing";
  dc.BindMapLightTextures(3, a, b);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankB->diffuse[1]) << "the model's own lighting kind 3";
  GetPyrnDrawContextSettings().envMapOverride = 0x102;
  dc.BindMapLightTextures(3, a, b);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankB->diffuse[2]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseB), bankA->diffuse[2]);
}

TEST_F(LightTest, CharacterLightsAreCachedAndRebindOnlySlotsElevenAndTwelve) {
  GetPyrnDrawContextSettings().characterEnvLight = true;
  names->Add(u"EnvDif_m10_001", bankA->diffuse[0]);
  names->Add(u"EnvSpc_m10_001", bankA->specular[0]);
  names->Add(u"EnvDif_m10_002", bankB->diffuse[0]);
  names->Add(u"EnvSpc_m10_002", bankB->specular[0]);
  PyrnDrawContext& dc = Context();
  const int16_t a = static_cast<int16_t>(11 << 8);
  const int16_t b = static_cast<int16_t>(2 << 8);
  dc.BindCharacterLightTextures(a, 1, b, 2);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankA->diffuse[0]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularA), bankA->specular[0]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseB), bankB->diffuse[0]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularB), bankB->specular[0]);
  EXPECT_EQ(dc.GetLastDiffuse(), bankA->diffuse[0]);
  for (uint32_t slot : {kSlotDiffuseA, kSlotSpecularA, kSlotDiffuseB, kSlotSpecularB})
    dc.SetTexture(slot, 0);
  dc.BindCharacterLightTextures(a, 1, b, 2);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankA->diffuse[0]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularA), bankA->specular[0]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseB), 0u) << "the cache rebinds 11 and 12 only";
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotSpecularB), 0u);
}

TEST_F(LightTest, LightTextureNamesAreCutAt31Units) {
  GetPyrnDrawContextSettings().characterEnvLight = true;
  bankA->name = u"a_bank_name_that_runs_long"; // EnvDif_ + 26 + _001 = 37 units
  const std::u16string cut = std::u16string(u"EnvDif_a_bank_name_that_runs_long_001").substr(0, 31);
  names->Add(cut, bankA->diffuse[3]);
  PyrnDrawContext& dc = Context();
  const int16_t a = static_cast<int16_t>(11 << 8);
  dc.BindCharacterLightTextures(a, 1, a, 1);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseA), bankA->diffuse[3]);
  EXPECT_EQ(dc.GetTextureSlotHandle(kSlotDiffuseB), bankA->diffuse[3]);
  PyrnTextureName name;
  bankA->BuildDiffuseName(9, name);
  EXPECT_EQ(std::u16string(name.c_str()), u"envLight") << "an index beyond the records";
}

TEST_F(DrawContextTest, CameraMatricesAreComputedOncePerCamera) {
  const uint32_t first = KSHG::CreateCameraEntity(system);
  const uint32_t second = KSHG::CreateCameraEntity(system);
  made.push_back(first);
  made.push_back(second);
  environment->SetCameraPosition({10.0f, 20.0f, 30.0f, 1.0f});
  Replay();
  PyrnDrawContext& dc = Context();
  dc.UpdateCameraMatrices();
  EXPECT_EQ(dc.GetCameraComputations(), 0u) << "no camera";
  dc.SetCamera(first);
  dc.UpdateCameraMatrices();
  dc.UpdateCameraMatrices();
  EXPECT_EQ(dc.GetCameraComputations(), 1u);
  EXPECT_FLOAT_EQ(dc.GetShiftedWorld()[3].x, -10.0f);
  EXPECT_FLOAT_EQ(dc.GetShiftedWorld()[3].z, -30.0f);
  EXPECT_FLOAT_EQ(dc.GetShiftedView()[3].y, 20.0f) << "the inverse of the shifted world";
  dc.SetCamera(second);
  dc.UpdateCameraMatrices();
  EXPECT_EQ(dc.GetCameraComputations(), 2u);
}

TEST_F(DrawContextTest, DepthSwapRefusesUnlessReadyAndOnTheMainReadOnlyDepth) {
  PyrnDrawContext& dc = Context();
  EXPECT_FALSE(dc.BeginDepthSwap(false));
  dc.SetDepthSwapReady(true);
  EXPECT_FALSE(dc.BeginDepthSwap(false)) << "no main depth target is bound";
  EXPECT_FALSE(dc.BeginDepthSwap(true));
  EXPECT_EQ(dc.GetDepthTargetHandle(), 0u);
  dc.EndDepthSwap(); // nothing to undo
}

TEST_F(DrawContextTest, FactoryTakesItsOptionsByCommandAndMakesGameContexts) {
  const uint32_t handle = factory->CreatePyrnDrawContextFactoryEntity();
  made.push_back(handle);
  PyrnDrawContextFactoryEntity::SetStencilOptions(Recording(), handle, 1, 0);
  PyrnDrawContextFactoryEntity::SetReferenceCamera(Recording(), handle, 1);
  PyrnDrawContextFactoryEntity::SetFourthOption(Recording(), handle, 7);
  Replay();
  auto* entity = Find<PyrnDrawContextFactoryEntity>(handle);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetEnvironmentHandle(), environment->GetEntityHandle());
  EXPECT_EQ(entity->GetStencilOnAlphaStage(), 1);
  EXPECT_EQ(entity->GetStencilOnTranslucentAlpha(), 0);
  EXPECT_EQ(entity->GetUseReferenceCamera(), 1);
  EXPECT_EQ(entity->GetFourthOption(), 7);
  KSHG::HGDrawContext* created = entity->CreateDrawContext(device);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetRuntimeClass()->GetName(), std::string("PyrnDrawContext"));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(created) % 128, 0u);
  auto* game = static_cast<PyrnDrawContext*>(created);
  EXPECT_EQ(game->GetEnvironment(), Environment());
  game->SetDepthStencilState(7);
  game->SetDrawStage(8);
  EXPECT_EQ(game->GetDepthStencilIndex(), 3);
  game->SetDrawStage(16);
  EXPECT_EQ(game->GetDepthStencilIndex(), 2) << "the second option was off";
  KSHG::HGDestroyDrawContext(created);
}

} // namespace
} // namespace PyrnDrawContextTest_test
