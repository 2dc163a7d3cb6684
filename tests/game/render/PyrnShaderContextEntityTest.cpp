// Tests of the game's shader contexts over the real shader manager and its
// constants: the upload counts each context's bind widens to through the
// draw context's own binding path, the references they hold, the per-frame
// command, the register stores of the writers (bone palettes with their
// cut and identity forms, point lights, materials, depth banks, filters,
// deferred lighting), the wind forwarder and the tuning values under
// concurrent change.
#include "game/render/PyrnShaderContextEntity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/ShaderMan.h"
#include "game/render/ShaderStep.h"
#include "game/res/ResMan.h"
#include "platform/os/debug/Debug.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnShaderContextEntityTest_test {
namespace {

using namespace NS_PYRN;
using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;
using KSMT::Matrix34;

constexpr float kSentinel = -777.0f;

void CollectTrace(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A light the model writers can look up by handle.
class FakeLight : public PyrnPointLightSource {
public:
  using PyrnPointLightSource::PyrnPointLightSource;
  KS_VECTOR4AL GetLightPosition() const override { return position; }
  KS_VECTOR4AL GetLightColor() const override { return color; }
  uint8_t GetLightCategory() const override { return category; }
  KS_VECTOR4AL position = {1, 2, 3, 1};
  KS_VECTOR4AL color = {1, 0.5f, 0.25f, 7};
  uint8_t category = 0;
};

class FakeLightSeed : public KSHG::HGEntitySeed {
public:
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<FakeLight>(system, handle);
  }
};

Matrix34 Translation(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }
Matrix34 Scale(float s) { return {{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}}}; }

class ShaderContextTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    entityCount = 256;
    RenderFixture::SetUp();
    states.emplace(device, nullptr);
    system->SetSharedRenderStates(&*states);
    SetResGraphicsSystem(system);
    ShaderMan::Create();
    man = ShaderMan::GetInstance();
    ASSERT_NE(man, nullptr);
    ASSERT_EQ(CreateShaderConstantEntities(*man), 20);
    ASSERT_EQ(CreateShaderContextEntities(*man), 7);
    Replay();
    draw.emplace(system, device);
    Fill(kSentinel);
  }
  void TearDown() override {
    draw.reset();
    for (uint32_t handle : made)
      KSHG::RecordRelease(Recording(), handle);
    ShaderMan::Destroy();
    Replay();
    SetResGraphicsSystem(nullptr);
    system->SetSharedRenderStates(nullptr);
    states.reset();
    RenderFixture::TearDown();
  }

  template <class T> T* Context(int32_t slot) { return Find<T>(man->GetShaderContextHandle(slot)); }
  ShaderContext_FlverEntity& Flver() { return *Context<ShaderContext_FlverEntity>(4); }
  ShaderContext_FlverVelocityEntity& Velocity() { return *Context<ShaderContext_FlverVelocityEntity>(7); }
  KSHG::HGDrawContext* Draw() { return &*draw; }

  void Fill(float value) {
    KSHG::HGShaderConstantStaging& staging = draw->GetConstantStaging();
    for (uint32_t r = 0; r < KSHG::kHGConstantRegisters; ++r)
      for (int32_t lane = 0; lane < 4; ++lane) {
        std::memcpy(staging.vertexBank[r] + 4 * lane, &value, 4);
        std::memcpy(staging.pixelBank[r] + 4 * lane, &value, 4);
      }
  }
  KS_VECTOR4AL VS(uint32_t reg) {
    KS_VECTOR4AL v;
    std::memcpy(&v, draw->GetConstantStaging().vertexBank[reg], sizeof v);
    return v;
  }
  KS_VECTOR4AL PS(uint32_t reg) {
    KS_VECTOR4AL v;
    std::memcpy(&v, draw->GetConstantStaging().pixelBank[reg], sizeof v);
    return v;
  }
  std::vector<int32_t> PSInts(uint32_t reg) {
    int32_t lanes[4];
    std::memcpy(lanes, draw->GetConstantStaging().pixelBank[reg], sizeof lanes);
    return {lanes[0], lanes[1], lanes[2], lanes[3]};
  }
  static std::vector<float> Lanes(const KS_VECTOR4AL& v) { return {v.x, v.y, v.z, v.w}; }
  uint32_t Light() {
    const uint32_t h = factory->Create<FakeLightSeed>();
    made.push_back(h);
    Replay();
    return h;
  }
  // Rows k of the palette from register first on.
  Matrix34 Rows(uint32_t first, int32_t k) {
    Matrix34 m;
    std::memcpy(m.m, draw->GetConstantStaging().vertexBank[first + 3 * k], sizeof m.m);
    return m;
  }
  static bool Same(const Matrix34& a, const Matrix34& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

  std::optional<KSGR::KSStandardRenderStates> states;
  ShaderMan* man = nullptr;
  std::optional<KSHG::HGDrawContext> draw;
  std::vector<uint32_t> made;
};

TEST_F(ShaderContextTest, BindingASetWidensTheUploadToTheContextsConstants) {
  struct Case {
    int32_t slot;
    uint32_t vertex, pixel;
  };
  // The largest register end among the held (and widened) constants.
  const Case cases[] = {
      {1, 11, 0},    {2, 14, 0}, {3, 31, 1}, {5, 73, 108}, // world-view-clip, camera, depth of field
      {8, 16, 67},                                         // world-view-clip and deferred lighting (40)
      {4, 142, 103},                                       // thirteen constants: local-world and directional light lead
      {7, 256, 67},                                        // the previous palette reaches the end of the file
  };
  draw->SetDrawStage(8);
  // A menu draw first: its small counts must not cap the model context.
  for (int32_t first : {3, 4}) {
    for (const Case& c : cases) {
      KSHG::HGShaderSetEntitySeed menuSeed(man->GetShaderContextHandle(first));
      KSHG::HGShaderSetEntitySeed seed(man->GetShaderContextHandle(c.slot));
      const uint32_t before = KSHG::CreateShaderSetEntity(system, menuSeed);
      const uint32_t set = KSHG::CreateShaderSetEntity(system, seed);
      made.push_back(before);
      made.push_back(set);
      Replay();
      draw->SetShaderSet(before, 0);
      draw->SetShaderSet(set, 0);
      if (c.slot != first) {
        EXPECT_EQ(draw->GetConstantStaging().vertexCount, c.vertex) << c.slot << " after " << first;
        EXPECT_EQ(draw->GetConstantStaging().pixelCount, c.pixel) << c.slot << " after " << first;
      }
      draw->SetShaderSet(0, 0);
    }
  }
}

TEST_F(ShaderContextTest, ContextsHoldTheirConstantsUntilTheyAreReleased) {
  // World-view-clip: the manager, the filter, the deferred, the model and the
  // velocity contexts.
  auto* viewClip = Find<KSHG::HGShaderConstantEntity>(man->GetShaderConstantHandle(4));
  ASSERT_NE(viewClip, nullptr);
  EXPECT_EQ(viewClip->GetReferenceCount(), 5);
  auto* wind = Find<KSHG::HGShaderConstantEntity>(man->GetShaderConstantHandle(19));
  EXPECT_EQ(wind->GetReferenceCount(), 3);
  EXPECT_EQ(Flver().GetViewClipFirstRegister(), 0);
  EXPECT_EQ(Flver().GetLocalWorldFirstRegister(), 28);
  EXPECT_EQ(Velocity().GetLocalWorldFirstRegister(), 28);
  EXPECT_EQ(Flver().GetCachedRecord(0).marker, 1);
  EXPECT_EQ(Flver().GetCachedRecord(3).marker, 2);
  EXPECT_EQ(Flver().GetCachedRecord(2).localWorldFirst, 28);
  EXPECT_EQ(Flver().GetEnvironment(), Environment());
  EXPECT_NE(Flver().GetShaderManEntity(), nullptr);
  // A second model context takes a reference of its own and gives it back
  // when it goes.
  const int32_t environmentReferences = Environment()->GetReferenceCount();
  const uint32_t second = CreateShaderContext_FlverEntity(system);
  Replay();
  EXPECT_EQ(viewClip->GetReferenceCount(), 6);
  EXPECT_EQ(wind->GetReferenceCount(), 4);
  EXPECT_EQ(Environment()->GetReferenceCount(), environmentReferences + 1) << "the environment it was made for";
  KSHG::RecordRelease(Recording(), second);
  Replay();
  EXPECT_EQ(viewClip->GetReferenceCount(), 5);
  EXPECT_EQ(wind->GetReferenceCount(), 3);
  EXPECT_EQ(Environment()->GetReferenceCount(), environmentReferences);
  EXPECT_EQ(Flver().GetDrawParamEntity(), nullptr) << "no draw-parameter table is registered";
}

TEST_F(ShaderContextTest, EveryContextTakesTheFrameCommandAndNothingElse) {
  for (int32_t slot : {1, 2, 3, 4, 5, 7, 8}) {
    auto* context = Context<PyrnShaderContextEntity>(slot);
    ASSERT_NE(context, nullptr) << slot;
    EXPECT_TRUE(context->ExecuteCustomCommand(kPyrnCommandShaderContextUpdate, Recording())) << slot;
    EXPECT_FALSE(context->ExecuteCustomCommand(kPyrnCommandShaderConstantUpdate, Recording())) << slot;
  }
  // The manager's frame sends it to the seven contexts; replaying it is quiet.
  ShaderMan::UpdateFrame();
  Replay();
}

TEST_F(ShaderContextTest, ClassesRegisterUnderTheirNamesAndBases) {
  const char* names[] = {"ShaderContext_DbgFontEntity",       "ShaderContext_DbgPrimEntity",
                         "ShaderContext_MenuEntity",          "ShaderContext_FlverEntity",
                         "ShaderContext_MH_FilterEntity",     "",
                         "ShaderContext_FlverVelocityEntity", "ShaderContext_MH_DeferredLightingEntity"};
  for (int32_t slot : {1, 2, 3, 4, 5, 7, 8}) {
    KSRF::KSRuntimeClass* rc = Context<PyrnShaderContextEntity>(slot)->GetRuntimeClass();
    EXPECT_STREQ(rc->GetName(), names[slot - 1]);
    EXPECT_TRUE(rc->IsDerivedFrom(KSRF::KSRuntimeClassImpl<KSHG::HGShaderContextEntity>::GetInstance()));
  }
  ShaderContext_FlverEntitySeed seed(0);
  EXPECT_STREQ(seed.GetRuntimeClass()->GetName(), "ShaderContext_FlverEntitySeed");
  EXPECT_TRUE(
      seed.GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<KSHG::HGShaderContextEntitySeed>::GetInstance()));
}

TEST_F(ShaderContextTest, BonePaletteWritesParentTimesBoneForEachMeshBoneAndNoMore) {
  const Matrix34 bones[3] = {Translation(1, 2, 3), Translation(4, 5, 6), Translation(7, 8, 9)};
  const int16_t indices[3] = {2, 0, 1};
  PyrnMeshBones mesh{3, indices};
  const Matrix34 parent = Scale(2);
  Flver().SetBoneMatrices(Draw(), {bones, 3}, mesh, nullptr, false, &parent);
  // The parent applies after the bone: scale 2 and twice the translation.
  EXPECT_TRUE(Same(Rows(28, 0), (Matrix34{{{2, 0, 0, 14}, {0, 2, 0, 16}, {0, 0, 2, 18}}})));
  EXPECT_TRUE(Same(Rows(28, 1), (Matrix34{{{2, 0, 0, 2}, {0, 2, 0, 4}, {0, 0, 2, 6}}})));
  EXPECT_EQ(Lanes(VS(36)), (std::vector<float>{0, 0, 2, 12}));
  EXPECT_EQ(VS(37).x, kSentinel) << "c28 to c36 only";
  EXPECT_EQ(VS(27).x, kSentinel);
  // Without a parent the bones go in as they are.
  Flver().SetBoneMatrices(Draw(), {bones, 3}, mesh, nullptr, false, nullptr);
  EXPECT_TRUE(Same(Rows(28, 0), bones[2]));
  // The camera-shift rows are added after the product, row by row.
  const KS_VECTOR4AL shift[3] = {{0, 0, 0, -10}, {0, 0, 0, -20}, {0, 0, 0, -30}};
  EXPECT_EQ(WriteBonePalette(draw->GetConstantStaging().vertexBank, 28, {bones, 3}, mesh, nullptr, shift, &parent), 3);
  EXPECT_TRUE(Same(Rows(28, 0), (Matrix34{{{2, 0, 0, 4}, {0, 2, 0, -4}, {0, 0, 2, -12}}})));
  WriteBonePalette(draw->GetConstantStaging().vertexBank, 28, {bones, 3}, mesh, nullptr, shift, nullptr);
  EXPECT_TRUE(Same(Rows(28, 1), (Matrix34{{{1, 0, 0, -9}, {0, 1, 0, -18}, {0, 0, 1, -27}}})));
}

TEST_F(ShaderContextTest, BoneIndicesThatNameNoBoneWriteIdentityRows) {
  const Matrix34 bones[2] = {Translation(1, 2, 3), Translation(4, 5, 6)};
  const Matrix34 identity = Translation(0, 0, 0);
  const int16_t remapTable[3] = {1, 0, 99};
  struct Case {
    const char* what;
    int16_t index;
    bool remap;
    Matrix34 expected;
  };
  const Case cases[] = {
      {"bone index -1", -1, false, identity},
      {"bone index at the count", 2, false, identity},
      {"remap index 500", 500, true, identity},
      {"remap index -3", -3, true, identity},
      {"remap names bone 99 of 2", 2, true, identity},
      {"remapped", 0, true, bones[1]},
      {"plain", 1, false, bones[1]},
  };
  const PyrnBoneRemap remap{remapTable, 3};
  for (const Case& c : cases) {
    Fill(kSentinel);
    const int16_t indices[1] = {c.index};
    PyrnMeshBones mesh{1, indices};
    Flver().SetBoneMatrices(Draw(), {bones, 2}, mesh, c.remap ? &remap : nullptr, false, nullptr);
    EXPECT_TRUE(Same(Rows(28, 0), c.expected)) << c.what;
  }
}

TEST_F(ShaderContextTest, LongPalettesAreCutTo38BonesWithOneLogLinePerMesh) {
  std::vector<Matrix34> bones(300, Translation(1, 1, 1));
  std::vector<int16_t> indices(255);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<int16_t>(i);
  std::string trace;
  platform::os::SetDebugOutputSink(CollectTrace, &trace);
  for (uint8_t count : {uint8_t{40}, uint8_t{255}}) {
    PyrnMeshBones mesh{count, indices.data()};
    for (int32_t pass = 0; pass < 3; ++pass) {
      Fill(kSentinel);
      Flver().SetBoneMatrices(Draw(), {bones.data(), 300}, mesh, nullptr, false, nullptr);
      EXPECT_EQ(VS(141).w, 1.0f) << "bone 37 is written";
      EXPECT_EQ(VS(142).x, kSentinel) << "nothing past the palette";
      Velocity().SetBoneMatricesWithPrev(Draw(), {bones.data(), 300}, {bones.data(), 300}, mesh, nullptr, false,
                                         nullptr);
      EXPECT_EQ(VS(255).w, 1.0f) << "previous bone 37 is the last register";
    }
  }
  platform::os::SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(Occurrences(trace, "palette cut to 38"), 2u) << trace;
}

TEST_F(ShaderContextTest, SingleBoneWritersIgnoreSlotsPastThePalette) {
  const Matrix34 m = Translation(3, 4, 5);
  const KS_VECTOR4AL shift[3] = {{0, 0, 0, 10}, {0, 0, 0, 20}, {0, 0, 0, 30}};
  Flver().SetBoneMatrix(Draw(), 37, m);
  EXPECT_EQ(VS(139 + 2).w, 5.0f);
  Flver().SetBoneMatrix(Draw(), 38, m);
  Flver().SetBoneMatrix(Draw(), -1, m);
  EXPECT_EQ(VS(142).x, kSentinel);
  EXPECT_EQ(VS(27).x, kSentinel);
  Velocity().SetPrevBoneMatrixShifted(Draw(), 1, m, shift);
  EXPECT_EQ(Lanes(VS(145)), (std::vector<float>{1, 0, 0, 13}));
  EXPECT_EQ(Lanes(VS(147)), (std::vector<float>{0, 0, 1, 35}));
  Velocity().SetPrevBoneMatrix(Draw(), 38, m);
  EXPECT_EQ(VS(255).x, kSentinel);
}

TEST_F(ShaderContextTest, PointLightsStoreLightsOrTheEmptyLightAndStopAtFour) {
  const uint32_t a = Light();
  const uint32_t b = Light();
  auto* light = static_cast<FakeLight*>(system->GetEntity(b));
  light->category = 4;
  light->position = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 1};
  const uint32_t handles[5] = {a, b, 0, 0xDEAD, a};
  Flver().SetPointLights(Draw(), handles, false, 5);
  EXPECT_EQ(Lanes(PS(92)), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(Lanes(PS(96)), (std::vector<float>{1.6f, 0.8f, 0.4f, 7})) << "category 0 scales by 1.6";
  EXPECT_TRUE(std::isnan(PS(93).x)) << "a NaN position is passed on, not trapped";
  EXPECT_EQ(Lanes(PS(97)), (std::vector<float>{1.5f, 0.75f, 0.375f, 7}));
  EXPECT_EQ(Lanes(PS(94)), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(Lanes(PS(98)), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(Lanes(PS(99)), (std::vector<float>{0, 0, 0, 1})) << "a handle of no light counts as none";
  EXPECT_EQ(PS(100).x, kSentinel) << "a fifth light has no register";
  light->category = 200;
  Flver().SetPointLights(Draw(), handles, false, 2);
  EXPECT_EQ(Lanes(PS(97)), (std::vector<float>{1, 0.5f, 0.25f, 7})) << "an unknown category keeps its colour";
  Fill(kSentinel);
  Flver().SetPointLights(Draw(), handles, false, -3);
  EXPECT_EQ(PS(92).x, kSentinel);
}

TEST_F(ShaderContextTest, MaterialWritersPlaceTheirValuesAndGuardTheirDivisions) {
  PyrnMaterialParamsA a;
  for (int32_t i = 0; i < 7; ++i)
    a.scalars[i] = static_cast<float>(i + 1);
  a.vectors[2] = {9, 9, 9, 9};
  Flver().SetMaterialParamsA(Draw(), a);
  EXPECT_EQ(Lanes(PS(25)), (std::vector<float>{2.0f * 1280.0f / 1920.0f, 0, 0, 0}));
  EXPECT_EQ(Lanes(PS(28)), (std::vector<float>{4, 0.25f, 0, 0}));
  EXPECT_EQ(Lanes(VS(20)), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(PS(33).x, kSentinel);

  PyrnMaterialParamsB b;
  for (int32_t i = 0; i < 15; ++i)
    b.scalars[i] = static_cast<float>(i + 1);
  b.scalars[8] = b.scalars[9] = 3.0f; // equal range ends
  b.scalars[12] = 2.0f;
  b.scalars[13] = 6.0f; // a reversed range
  Flver().SetMaterialParamsB(Draw(), b);
  EXPECT_EQ(Lanes(PS(70)), (std::vector<float>{8, 10000.0f, 3, 0}));
  EXPECT_EQ(Lanes(PS(71)), (std::vector<float>{10000.0f, 6, 15, 0}));
  EXPECT_EQ(Lanes(PS(75)), (std::vector<float>{5, 6, 7, 0}));
  EXPECT_EQ(Lanes(VS(24)), (std::vector<float>{12, 0, 0, 0}));

  Flver().SetMaterialRangeC74(Draw(), {2.0f, 2.0f});
  EXPECT_EQ(PS(74).x, 2.00001f);
  EXPECT_TRUE(std::isfinite(PS(74).y));
  Flver().SetMaterialRangeC74(Draw(), {});
  EXPECT_EQ(Lanes(PS(74)), (std::vector<float>{1, 1, 0, 0})) << "the range before the material fills it";

  Flver().SetMaterialParamC82(Draw(), {true, 150});
  EXPECT_EQ(Lanes(PS(82)), (std::vector<float>{1.5f, 150, 0, 0}));
  Flver().SetMaterialParamC82(Draw(), {});
  EXPECT_EQ(Lanes(PS(82)), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(ShaderContextTest, MaterialDepthStateMovesTheIndexToTheMaterialsBank) {
  struct Case {
    int32_t current;
    bool stencil, secondBank;
    int32_t expected;
  };
  const Case cases[] = {{8, false, false, 2}, {2, false, false, 2}, {2, false, true, 8},
                        {3, true, false, 9},  {11, true, true, 11}, {12, false, false, 12}};
  PyrnDrawContext pyrn(system, device, environment->GetEntityHandle(), 0, 0, 0);
  for (const Case& c : cases) {
    pyrn.SetDepthStencilState(c.current);
    PyrnMaterialDepthState material{c.stencil, c.secondBank, {1, 0, 0, 0, 2, 0, 0, 0}};
    Flver().SetMaterialDepthState(&pyrn, material);
    EXPECT_EQ(pyrn.GetDepthStencilIndex(), c.expected) << c.current << c.stencil << c.secondBank;
  }
  int32_t stored[4];
  std::memcpy(stored, pyrn.GetConstantStaging().pixelBank[80], sizeof stored);
  EXPECT_EQ((std::vector<int32_t>{stored[0], stored[1], stored[2], stored[3]}), (std::vector<int32_t>{1, 2, 0, 0}));
}

TEST_F(ShaderContextTest, PackedAndMixedRegisters) {
  ShaderContext_FlverEntity& flver = Flver();
  flver.SetPsFlagsC102(Draw(), 5, 2, 1);
  EXPECT_EQ(PSInts(102), (std::vector<int32_t>{5, 8 | 3, 0, 0}));
  flver.SetPsFlagsC102(Draw(), 0, -1, -1);
  EXPECT_EQ(PSInts(102), (std::vector<int32_t>{0, 0, 0, 0}));
  flver.SetPsParamC89(Draw(), 1, 2, 3, 4);
  EXPECT_EQ(Lanes(PS(89)), (std::vector<float>{1, 4, 2, 3}));
  flver.SetTextureSlots(Draw(), -1, 0, 7, 0.5f);
  EXPECT_EQ(Lanes(PS(100)), (std::vector<float>{0, 1, 8, 0.5f}));
  flver.SetPsParamC101(Draw(), 3, 0.5f, 0.25f);
  EXPECT_EQ(PSInts(101)[0], 3);
  EXPECT_EQ(PS(101).w, 1.0f);
  flver.SetPsVectorC35(Draw(), 2, 3);
  EXPECT_EQ(Lanes(PS(35)), (std::vector<float>{2, 3, 2, 1}));
  flver.SetPsSwitchC91(Draw(), true);
  EXPECT_EQ(Lanes(PS(91)), (std::vector<float>{1, 0, 0, 0}));
  const uint32_t c78[4] = {1, 2, 3, 4};
  flver.SetMaterialParamC78(Draw(), c78);
  EXPECT_EQ(PSInts(78), (std::vector<int32_t>{1, 2, 3, 4}));
  GetShaderContextTuning().materialC78Full.store(false);
  flver.SetMaterialParamC78(Draw(), c78);
  GetShaderContextTuning().materialC78Full.store(true);
  EXPECT_EQ(PSInts(78), (std::vector<int32_t>{1, 2, 3, 0}));
  const KS_VECTOR4AL rows[3] = {{1, 2, 3, 4}, {5, 6, 0, 0}, {7, 8, 0, 0}};
  flver.SetTexScrollFromTime(Draw(), rows, 2.0f);
  EXPECT_EQ(Lanes(VS(25)), (std::vector<float>{2, 4, 6, 8}));
  EXPECT_EQ(Lanes(VS(26)), (std::vector<float>{10, 12, 14, 16}));
  flver.SetTexScroll(Draw(), {1, 2, 3, 4});
  EXPECT_EQ(Lanes(VS(26)), (std::vector<float>{1, 2, 1, 2}));
  PyrnModelParamEntry entry{{1, 1, 1, 1}, {2, 2, 2, 2}, 0.5f, 9};
  const PyrnModelParamOverride override{{3, 3, 3, 3}, 0.75f};
  flver.SetModelParamsC9C11(Draw(), entry, &override);
  EXPECT_EQ(Lanes(PS(10)), (std::vector<float>{3, 3, 3, 3}));
  EXPECT_EQ(Lanes(PS(11)), (std::vector<float>{0.75f, 0.75f, 0.75f, 1}));
  EXPECT_EQ(PSInts(85)[0], 9);
  flver.SetModelParamsC9C11(Draw(), entry, nullptr);
  EXPECT_EQ(Lanes(PS(10)), (std::vector<float>{2, 2, 2, 2}));
}

TEST_F(ShaderContextTest, MatrixWritersTransposeIntoBothFiles) {
  KS_MATRIX44 m;
  for (int32_t r = 0; r < 4; ++r)
    m[r] = {static_cast<float>(4 * r), static_cast<float>(4 * r + 1), static_cast<float>(4 * r + 2),
            static_cast<float>(4 * r + 3)};
  Flver().SetViewProjMatrix(Draw(), m);
  EXPECT_EQ(Lanes(VS(0)), (std::vector<float>{0, 4, 8, 12}));
  EXPECT_EQ(Lanes(PS(66)), (std::vector<float>{3, 7, 11, 15}));
  Flver().SetCameraPosition(Draw(), m);
  EXPECT_EQ(Lanes(VS(4)), (std::vector<float>{12, 13, 14, 15}));
  Flver().SetShadowCascadeMatrix(Draw(), 3, m);
  EXPECT_EQ(Lanes(PS(52)), (std::vector<float>{0, 4, 8, 12}));
  Flver().SetShadowCascadeMatrix(Draw(), 4, m);
  Flver().SetShadowCascadeRect(Draw(), 4, {1, 1, 1, 1});
  Flver().SetShadowCascadeRect(Draw(), -1, {1, 1, 1, 1});
  EXPECT_EQ(PS(56).x, kSentinel) << "cascade 4 has no registers";
  EXPECT_EQ(PS(60).x, kSentinel);
  Flver().SetPrevViewProjMatrix(Draw(), m);
  auto* menu = Context<ShaderContext_MenuEntity>(3);
  menu->SetWorldMatrix(Draw(), Translation(1, 2, 3));
  EXPECT_EQ(VS(28).w, 1.0f);
  Context<ShaderContext_DbgFontEntity>(1)->SetWorldMatrix(Draw(), Translation(1, 2, 3));
  EXPECT_EQ(VS(10).w, 3.0f);
}

TEST_F(ShaderContextTest, FadeFactorGoesToBothFiles) {
  Context<ShaderContext_MenuEntity>(3)->SetFadeFactor(Draw(), 0.25f, 0.5f);
  EXPECT_EQ(Lanes(VS(4)), (std::vector<float>{0.25f, 0.75f, 0.5f, 0}));
  EXPECT_EQ(Lanes(PS(0)), (std::vector<float>{0.25f, 0.75f, 0.5f, 0}));
}

TEST_F(ShaderContextTest, DeferredLightingWriters) {
  auto* deferred = Context<ShaderContext_MH_DeferredLightingEntity>(8);
  deferred->SetTextureSlots(Draw(), -1, 0, 3);
  EXPECT_EQ(Lanes(PS(6)), (std::vector<float>{0, 1, 4, 1}));
  deferred->SetLightColorAndScale(Draw(), {1, 1, 1, 1}, {2, 3, 4, 5});
  EXPECT_EQ(Lanes(PS(39)), (std::vector<float>{2, 3, 4, 5 * 0.2f}));
  deferred->SetLightParamC35C37(Draw(), {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0});
  EXPECT_EQ(PS(37).x, 3.0f);
  KS_MATRIX44 m = {};
  m[0].w = 9.0f;
  deferred->SetShadowCascadeMatrix(Draw(), 1, m);
  EXPECT_EQ(PS(18).x, 9.0f) << "cascade 1 from c15, transposed";
  deferred->SetShadowCascadeRect(Draw(), 3, {1, 2, 3, 4});
  EXPECT_EQ(Lanes(PS(30)), (std::vector<float>{1, 2, 3, 4}));
  deferred->SetShadowCascadeRect(Draw(), 4, {1, 2, 3, 4});
  EXPECT_EQ(PS(31).x, kSentinel);
  deferred->SetPsPositionC4(Draw(), {1, 2, 3, 1}, {10, 10, 10, 0});
  EXPECT_EQ(Lanes(PS(4)), (std::vector<float>{1, 2, 3, 1})) << "no camera shift without the graphics manager";
}

TEST_F(ShaderContextTest, FilterSamplesAreCutToTheirSixteenRegisters) {
  auto* filter = Context<ShaderContext_MH_FilterEntity>(5);
  struct Element {
    KS_VECTOR4AL offset, unused;
  };
  std::vector<Element> offsets(20, Element{{1, 2, 3, 4}, {kSentinel, 0, 0, 0}});
  std::vector<KS_VECTOR4AL> weights(20, KS_VECTOR4AL{5, 6, 7, 8});
  filter->SetSampleOffsets(Draw(), offsets.data(), 20);
  EXPECT_EQ(Lanes(PS(37)), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(PS(38).x, kSentinel) << "the offsets stop before the weights";
  filter->SetSampleWeights(Draw(), weights.data(), 20);
  EXPECT_EQ(Lanes(PS(53)), (std::vector<float>{5, 6, 7, 8}));
  EXPECT_EQ(PS(54).x, kSentinel);
  filter->SetFilterFlagC81(Draw(), 3);
  EXPECT_EQ(PSInts(81), (std::vector<int32_t>{3, 1, 0, 0}));
  filter->SetFilterParamC12(Draw(), {1, 2, 3, 4});
  EXPECT_EQ(Lanes(VS(12)), Lanes(PS(12)));
  filter->SetFilterParamC68(Draw(), {1, 0, 0, 0}, {2, 0, 0, 0});
  EXPECT_EQ(VS(68).x, 1.0f);
  EXPECT_EQ(PS(68).x, 2.0f);
}

TEST_F(ShaderContextTest, WindIsWrittenOnlyForMaterialsThatEnableIt) {
  PyrnMaterialWind wind{false, {1, 2, 3, 4}};
  EXPECT_FALSE(Flver().SetWind(Draw(), wind));
  EXPECT_EQ(VS(6).x, kSentinel);
  wind.enabled = true;
  EXPECT_TRUE(Flver().SetWind(Draw(), wind));
  EXPECT_EQ(Lanes(VS(6)), (std::vector<float>{1, 2, 3, 4}));
  wind.values[0] = 9;
  EXPECT_TRUE(Velocity().SetWind(Draw(), wind));
  EXPECT_EQ(VS(6).x, 9.0f);
}

TEST_F(ShaderContextTest, TuningChangesWhileWorkersWriteAreSafe) {
  const uint32_t a = Light();
  std::atomic<bool> stop{false};
  std::thread page([&] {
    for (int32_t i = 0; !stop.load(); ++i) {
      GetShaderContextTuning().lightColorScale.store(i % 2 ? 0.2f : 0.4f);
      GetShaderContextTuning().pointLightScale[0].store(i % 2 ? 1.6f : 2.0f);
      GetShaderContextTuning().materialC78Full.store(i % 2 == 0);
    }
  });
  auto* deferred = Context<ShaderContext_MH_DeferredLightingEntity>(8);
  const uint32_t handles[1] = {a};
  const uint32_t c78[4] = {1, 2, 3, 4};
  for (int32_t i = 0; i < 2000; ++i) {
    deferred->SetLightColorAndScale(Draw(), {}, {1, 1, 1, 1});
    Flver().SetPointLights(Draw(), handles, false, 1);
    Flver().SetMaterialParamC78(Draw(), c78);
    const float w = PS(39).w;
    ASSERT_TRUE(w == 0.2f || w == 0.4f) << w;
  }
  stop.store(true);
  page.join();
  GetShaderContextTuning().lightColorScale.store(0.2f);
  GetShaderContextTuning().pointLightScale[0].store(1.6f);
  GetShaderContextTuning().materialC78Full.store(true);
}

} // namespace
} // namespace PyrnShaderContextEntityTest_test

namespace PyrnShaderContextEntityTest_test {
namespace {

TEST_F(ShaderContextTest, ModelForwardersLandInTheirConstantsRegisters) {
  ShaderContext_FlverEntity& flver = Flver();
  struct Case {
    const char* what;
    std::function<bool()> call;
    std::vector<uint32_t> vertex, pixel;
  };
  const DrawParamSelection none;
  const Case cases[] = {
      {"light", [&] { return flver.SetDirLight(Draw(), none, 1.0f); }, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"second light", [&] { return flver.SetDirLightAlt(Draw(), none, 1.0f); }, {}, {1, 2, 8}},
      {"fog", [&] { return flver.SetFog(Draw(), none); }, {7}, {12}},
      {"scattering", [&] { return flver.SetLightScattering(Draw(), none); }, {8, 15}, {13, 20}},
      {"ghost blend", [&] { return flver.SetGhostParamBlend(Draw(), 0.5f, 0, 0.0f, 0, nullptr); }, {}, {36, 38}},
  };
  for (const Case& c : cases) {
    Fill(kSentinel);
    EXPECT_TRUE(c.call()) << c.what;
    for (uint32_t reg : c.vertex)
      EXPECT_NE(VS(reg).x, kSentinel) << c.what << " VS c" << reg;
    for (uint32_t reg : c.pixel)
      EXPECT_NE(PS(reg).x, kSentinel) << c.what << " PS c" << reg;
    EXPECT_EQ(PS(0).x, kSentinel) << c.what;
    EXPECT_EQ(VS(0).x, kSentinel) << c.what;
  }
}

TEST_F(ShaderContextTest, GhostForwardersReadTheHeldGhostConstant) {
  ShaderContext_FlverEntity& flver = Flver();
  GhostParamBlock block;
  block.edgeColor = {0.5f, 0.25f, 0.125f, 1};
  block.overrideRoughness = 0.3f;
  block.overrideMetalness = 0.6f;
  block.flags = kGhostParamRowEnabled;
  EXPECT_FALSE(flver.SetGhostParam(Draw(), &block, false)) << "an entry without ghost parameters";
  EXPECT_FALSE(flver.SetGhostParam(Draw(), nullptr, true)) << "an absent entry";
  EXPECT_EQ(PS(36).x, kSentinel);
  EXPECT_TRUE(flver.SetGhostParam(Draw(), &block, true));
  EXPECT_EQ(Lanes(PS(36)), Lanes(block.edgeColor));

  float lo = 0.0f, hi = 0.0f;
  flver.GetGhostParamRange(3, 1.0f, 0, lo, hi);
  EXPECT_EQ(lo, -1.0f) << "an empty slot";
  RecordGhostSlot(Recording(), man->GetShaderConstantHandle(16), 3, &block);
  Replay();
  EXPECT_EQ(flver.GetGhostParamRow(3), &block);
  EXPECT_EQ(flver.GetGhostParamRow(22), nullptr);
  flver.GetGhostParamRange(3, 1.0f, 0, lo, hi);
  EXPECT_EQ(lo, 0.3f);
  EXPECT_EQ(hi, 0.6f);
  flver.GetGhostParamRange(0, 1.0f, 0, lo, hi);
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, -1.0f);
}

TEST_F(ShaderContextTest, FilterDepthOfFieldWriters) {
  auto* filter = Context<ShaderContext_MH_FilterEntity>(5);
  // The colour matrix of P = (1, 1, 1, 1) and Q = (1, 1, 1, 0) is the identity.
  EXPECT_TRUE(filter->SetDofParams(Draw(), {1, 1, 1, 1}, {1, 1, 1, 0}));
  for (uint32_t i = 0; i < 4; ++i) {
    const KS_VECTOR4AL row = PS(62 + i);
    const float lanes[4] = {row.x, row.y, row.z, row.w};
    for (uint32_t j = 0; j < 4; ++j)
      EXPECT_NEAR(lanes[j], i == j ? 1.0f : 0.0f, 1e-6f) << i << j;
  }
  KS_MATRIX44 a = {};
  a[3] = {1, 2, 3, 4};
  KS_MATRIX44 b = {};
  b[0] = {5, 6, 7, 8};
  filter->SetDofMatrices(Draw(), a, b, {9, 9, 9, 9});
  EXPECT_EQ(Lanes(PS(58)), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(Lanes(PS(74)), (std::vector<float>{5, 0, 0, 0}));
  EXPECT_EQ(PS(77).x, 8.0f);
  EXPECT_EQ(Lanes(PS(78)), (std::vector<float>{9, 9, 9, 9}));
}

} // namespace
} // namespace PyrnShaderContextEntityTest_test

namespace PyrnShaderContextEntityTest_test {
namespace {

TEST_F(ShaderContextTest, ViewProjectionGoesToThePixelFileOnlyForTheSceneContexts) {
  KS_MATRIX44 m = {};
  m[0] = {1, 2, 3, 4};
  struct Case {
    int32_t slot;
    std::function<void()> call;
    bool pixel;
  };
  const Case cases[] = {
      {1, [&] { Context<ShaderContext_DbgFontEntity>(1)->SetViewProjMatrix(Draw(), m); }, false},
      {2, [&] { Context<ShaderContext_DbgPrimEntity>(2)->SetViewProjMatrix(Draw(), m); }, false},
      {3, [&] { Context<ShaderContext_MenuEntity>(3)->SetViewProjMatrix(Draw(), m); }, false},
      {4, [&] { Flver().SetViewProjMatrix(Draw(), m); }, true},
      {5, [&] { Context<ShaderContext_MH_FilterEntity>(5)->SetViewProjMatrix(Draw(), m); }, true},
      {7, [&] { Velocity().SetViewProjMatrix(Draw(), m); }, true},
      {8, [&] { Context<ShaderContext_MH_DeferredLightingEntity>(8)->SetViewProjMatrix(Draw(), m); }, true},
  };
  for (const Case& c : cases) {
    Fill(kSentinel);
    c.call();
    // Transposed: the first row becomes the first lane of c0 to c3.
    EXPECT_EQ(VS(3).x, 4.0f) << c.slot;
    EXPECT_EQ(VS(0).y, 0.0f) << c.slot;
    EXPECT_EQ(PS(66).x, c.pixel ? 4.0f : kSentinel) << c.slot;
    EXPECT_EQ(VS(4).x, kSentinel) << c.slot;
  }
}

} // namespace
} // namespace PyrnShaderContextEntityTest_test
