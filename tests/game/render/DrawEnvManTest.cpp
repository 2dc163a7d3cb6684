// Tests of the draw environment: slot registration on both sides, the value
// commands, cascades, the camera and its shift, level-of-detail selection,
// teardown, and the light-probe atlases it hands out.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/draw/HGSceneEntity.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "game/render/LightProbeAtlas.h"
#include "tests/game/render/RenderTestSupport.h"

namespace DrawEnvManTest_test {
namespace {

using namespace NS_PYRN;

// A draw-parameter manager whose level-of-detail bank holds one row.
class LodBank : public DrawParamLodSource {
public:
  LodBank(KSHG::HGSystem* system, uint32_t handle, const float* row) : DrawParamLodSource(system, handle) {
    std::memcpy(row_, row, sizeof row_);
  }
  bool GetLodRow(int32_t id, float row[4]) const override {
    if (id != 7) return false;
    std::memcpy(row, row_, sizeof row_);
    return true;
  }

private:
  float row_[4];
};

class LodBankSeed : public KSHG::HGEntitySeed {
public:
  explicit LodBankSeed(const float* r) { std::memcpy(row, r, sizeof row); }
  KSHG::HGEntity* CreateEntity(KSHG::HGSystem* system, uint32_t handle) const override {
    return KSHG::HGNewEntity<LodBank>(system, handle, row);
  }
  float row[4];
};

class DrawEnvManTest : public render_test::RenderFixture {};

TEST_F(DrawEnvManTest, SlotsHoldOneReferenceAndEmptySlotsRecordNothing) {
  uint32_t handles[kDrawEnvSlotCount];
  for (int32_t slot = 0; slot < kDrawEnvSlotCount; ++slot) {
    handles[slot] = KSHG::CreateAddOrderSceneEntity(system);
    environment->RegisterEntity(slot, handles[slot]);
  }
  Replay();
  DrawEnvManEntity* entity = Environment();
  ASSERT_NE(entity, nullptr);
  for (int32_t slot = 0; slot < kDrawEnvSlotCount; ++slot) {
    EXPECT_EQ(environment->GetRegisteredEntity(slot), handles[slot]);
    ASSERT_EQ(entity->GetRegisteredEntity(slot), system->GetEntity(handles[slot])) << "slot " << slot;
    EXPECT_EQ(entity->GetRegisteredEntity(slot)->GetReferenceCount(), 2) << "the creator's and the slot's";
  }
  // Unregistering drops the slot's reference; an empty slot records nothing.
  environment->UnregisterEntity(3);
  const uint64_t before = RecordedBytes();
  environment->UnregisterEntity(3);
  environment->UnregisterEntity(7);
  environment->RegisterEntity(-1, handles[0]);
  environment->RegisterEntity(kDrawEnvSlotCount, handles[0]);
  EXPECT_EQ(RecordedBytes(), before) << "empty and out-of-range slots record nothing";
  Replay();
  EXPECT_EQ(entity->GetRegisteredEntity(3), nullptr);
  EXPECT_EQ(system->GetEntity(handles[3])->GetReferenceCount(), 1);
  // Bad slot numbers that arrive anyway (a raw command) are ignored.
  RecordDrawEnvRegister(Recording(), environment->GetEntityHandle(), handles[0], 9);
  RecordDrawEnvRegister(Recording(), environment->GetEntityHandle(), handles[0], -2);
  Replay();
  EXPECT_EQ(system->GetEntity(handles[0])->GetReferenceCount(), 2);
  // Registering over a slot replaces the entity and gives back the old one's
  // reference.
  environment->RegisterEntity(0, handles[3]);
  Replay();
  EXPECT_EQ(entity->GetRegisteredEntity(0), system->GetEntity(handles[3]));
  EXPECT_EQ(system->GetEntity(handles[0])->GetReferenceCount(), 1);
  EXPECT_EQ(system->GetEntity(handles[3])->GetReferenceCount(), 2);
  for (uint32_t handle : handles)
    KSHG::RecordRelease(Recording(), handle);
}

TEST_F(DrawEnvManTest, ValueCommandsReachTheEntity) {
  environment->AddElapsedTime(0.25f);
  environment->AddTime(0.5f);
  environment->SetShadowMapTexture(11);
  environment->SetTexturePair(12, 13);
  environment->SetQuarterTexture(14);
  environment->SetHalfTexture(15);
  environment->SetHalfDepthTexture(16);
  environment->SetFrameCounter(17);
  environment->SetFlag13(1);
  environment->SetAmbientOcclusion(1);
  environment->SetPostProcessMode(1);
  environment->SetQualityFlags(1, 2);
  environment->SetFlag20(0);
  environment->SetFourValues(1, 2, 3, 4);
  environment->SetRotation({0.5f, -0.25f, 3.0f, 2.0f});
  environment->SetProjectionConstants({1, 2, 3, 4}, {5, 6, 7, 8});
  const KSMT::KS_VECTOR4AL shadow[4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
  environment->SetShadowParameters(shadow);
  DrawEnvManEntity* entity = nullptr;
  Replay();
  entity = Environment();
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(environment->GetElapsedTime(), 0.75f);
  EXPECT_EQ(entity->GetElapsedTime(), 0.75f) << "the command carries the new total";
  EXPECT_EQ(entity->GetShadowMapTexture(), 11u);
  EXPECT_EQ(entity->GetTexturePairFirst(), 12u);
  EXPECT_EQ(entity->GetTexturePairSecond(), 13u);
  EXPECT_EQ(entity->GetQuarterTexture(), 14u);
  EXPECT_EQ(entity->GetHalfTexture(), 15u);
  EXPECT_EQ(entity->GetHalfDepthTexture(), 16u);
  EXPECT_EQ(entity->GetFrameCounter(), 17);
  EXPECT_EQ(entity->GetFlag13(), 1);
  EXPECT_EQ(entity->GetAmbientOcclusion(), 1);
  EXPECT_EQ(entity->GetPostProcessMode(), 1);
  EXPECT_EQ(entity->GetQualityFlag(0), 1);
  EXPECT_EQ(entity->GetQualityFlag(1), 2);
  EXPECT_EQ(entity->GetFlag20(), 0);
  EXPECT_EQ(entity->GetValue(3), 4.0f);
  EXPECT_EQ(entity->GetRotation().y, -0.25f);
  EXPECT_EQ(entity->GetProjection(1).w, 8.0f);
  EXPECT_EQ(entity->GetShadowParameter(3).x, 4.0f);
}

TEST_F(DrawEnvManTest, CascadesOutsideZeroToThreeAreIgnored) {
  environment->SetShadowCascades(3);
  EXPECT_EQ(environment->GetShadowCascadeCount(), 3);
  EXPECT_EQ(environment->GetShadowCascadeRect(1).x0, 0.5f);
  EXPECT_EQ(environment->GetShadowCascadeRect(2).y0, 0.5f);
  EXPECT_EQ(environment->GetShadowCascadeRect(3).x1, 1.0f);
  KSMT::KS_MATRIX44 matrix{};
  matrix[3].x = 9.0f;
  const uint64_t before = RecordedBytes();
  environment->SetCascadeMatrix(4, matrix);
  environment->SetCascadeMatrix(-1, matrix);
  EXPECT_EQ(RecordedBytes(), before);
  environment->SetCascadeMatrix(2, matrix);
  // A raw command with a bad index changes nothing.
  Recording().BeginCommand(kDrawEnvCascadeMatrix, environment->GetEntityHandle());
  Recording().Write<int32_t>(5, 4);
  Recording().Write(matrix, 16);
  Recording().EndCommand();
  Replay();
  DrawEnvManEntity* entity = Environment();
  EXPECT_EQ(entity->GetCascadeMatrix(2)[3].x, 9.0f);
  for (int32_t i : {0, 1, 3})
    EXPECT_EQ(entity->GetCascadeMatrix(i)[3].x, 0.0f) << "identity kept in cascade " << i;
  EXPECT_EQ(entity->GetCascadeMatrix(0)[0].x, 1.0f);
}

TEST_F(DrawEnvManTest, CameraShiftAndCamera) {
  environment->SetCameraPosition({1.0f, 2.0f, 3.0f, 1.0f});
  Replay();
  DrawEnvManEntity* entity = Environment();
  EXPECT_EQ(entity->GetPreviousShift().x, 0.0f) << "the first command leaves the previous shift at 0";
  EXPECT_EQ(entity->GetCurrentShift().x, -1.0f);
  EXPECT_EQ(entity->GetCurrentShift().z, -3.0f);
  EXPECT_EQ(entity->GetCurrentShift().w, 0.0f);
  EXPECT_EQ(entity->GetShiftRow(1).w, -2.0f);
  EXPECT_EQ(entity->GetShiftRow(1).y, 0.0f);
  environment->SetCameraPosition({4.0f, 5.0f, 6.0f, 1.0f});
  Replay();
  EXPECT_EQ(entity->GetPreviousShift().y, -2.0f);
  EXPECT_EQ(entity->GetCurrentShift().y, -5.0f);

  KSMT::KS_MATRIX44 world{};
  world[3] = {7.0f, 8.0f, 9.0f, 1.0f};
  environment->SetCamera(world, 1.5f, 2);
  Replay();
  EXPECT_EQ(entity->GetCameraWorld()[3].y, 8.0f);
  EXPECT_EQ(entity->GetFovRatio(), 1.5f);
  EXPECT_EQ(entity->GetLodOffset(), 2);
}

TEST_F(DrawEnvManTest, SelectLodComparesStrictlyAndClamps) {
  DrawEnvManEntity* entity = nullptr;
  Replay();
  entity = Environment();
  EXPECT_EQ(entity->SelectLod(7, 5, 100.0f), 2) << "without a bank: the current level, clamped";
  EXPECT_EQ(entity->SelectLod(7, -1, 100.0f), 0);
  // d0 10, h0 2, d1 30, h1 4.
  const float row[4] = {10.0f, 2.0f, 30.0f, 4.0f};
  const uint32_t bank = KSHG::HGRecordCreate<LodBankSeed>(system, {}, row);
  environment->RegisterEntity(kDrawEnvSlotDrawParam, bank);
  KSMT::KS_MATRIX44 world{};
  environment->SetCamera(world, 1.0f, 0);
  Replay();
  struct Case {
    int32_t current;
    float distance;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 11.99f, 0}, {0, 12.0f, 1}, {0, 29.99f, 1}, {0, 30.0f, 2}, // level 0: up at d0 + h0, then d1
      {1, 7.99f, 0},  {1, 8.0f, 1},  {1, 33.99f, 1}, {1, 34.0f, 2}, // level 1: down at d0 - h0, up at d1 + h1
      {2, 9.99f, 0},  {2, 10.0f, 1}, {2, 25.99f, 1}, {2, 26.0f, 2}, // level 2: d0 and d1 - h1
  };
  for (const Case& c : cases)
    EXPECT_EQ(entity->SelectLod(7, c.current, c.distance), c.expected) << c.current << " at " << c.distance;
  EXPECT_EQ(entity->SelectLod(8, 1, 100.0f), 1) << "a parameter without a row keeps the level";
  // Offset 2: the current level equal to the offset at exactly d0 + h0 is
  // offset + 1, clamped to 2.
  environment->SetCamera(world, 1.0f, 2);
  Replay();
  EXPECT_EQ(entity->SelectLod(7, 2, 12.0f), 2);
  EXPECT_EQ(entity->SelectLod(7, 2, 5.0f), 2);
  // The field-of-view ratio scales the distance.
  environment->SetCamera(world, 2.0f, 0);
  Replay();
  EXPECT_EQ(entity->SelectLod(7, 0, 6.0f), 1);
  environment->UnregisterEntity(kDrawEnvSlotDrawParam);
  KSHG::RecordRelease(Recording(), bank);
}

TEST_F(DrawEnvManTest, DestructionUnregistersEverySlotAndReleasesTheEntity) {
  const uint32_t scene = KSHG::CreateAddOrderSceneEntity(system);
  environment->RegisterEntity(4, scene);
  Replay();
  const uint32_t handle = environment->GetEntityHandle();
  DrawEnvMan::Destroy();
  EXPECT_EQ(GetDrawEnvMan(), nullptr);
  Replay();
  EXPECT_EQ(system->GetEntity(handle), nullptr);
  EXPECT_EQ(system->GetEntity(scene)->GetReferenceCount(), 1);
  KSHG::RecordRelease(Recording(), scene);
}

TEST(LightProbeAtlasTest, SlotsComeFromAStackAndKeysMapToSlots) {
  LightProbeAtlas atlas;
  atlas.Construct(nullptr, 1, 8, 4);
  EXPECT_EQ(atlas.GetTexture(), nullptr) << "no device, no texture";
  EXPECT_EQ(atlas.AllocateSlot(), 0);
  EXPECT_EQ(atlas.AllocateSlot(), 1);
  EXPECT_EQ(atlas.AllocateSlot(), 2);
  EXPECT_EQ(atlas.AllocateSlot(), 3);
  EXPECT_EQ(atlas.AllocateSlot(), LightProbeAtlas::kNoSlot);
  atlas.FreeSlot(2);
  EXPECT_EQ(atlas.AllocateSlot(), 2);
  // An absent key reads slot 0 and stays in the map.
  EXPECT_EQ(atlas.GetSlot(0xBEEF), 0);
  atlas.InsertProbe(0xBEEF) = 3;
  EXPECT_EQ(atlas.GetSlot(0xBEEF), 3);
  atlas.ReleaseProbe(0xBEEF);
  EXPECT_EQ(atlas.GetSlot(0xBEEF), 0);
  EXPECT_EQ(atlas.AllocateSlot(), 3) << "the released slot is free again";
  // Freeing more than was taken does not write below the stack.
  LightProbeAtlas full;
  full.Construct(nullptr, 1, 8, 2);
  full.FreeSlot(1);
  EXPECT_EQ(full.GetFreeCount(), 2);
}

TEST_F(DrawEnvManTest, AtlasesAreSharedPerFormatAndWidth) {
  LightProbeAtlas* first = environment->FindOrCreateLightProbeAtlas(45, 16, 4);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetTexture(), nullptr);
  EXPECT_EQ(first->GetTexture()->GetWidth(), 16u);
  EXPECT_EQ(first->GetTexture()->GetMipCount(), 5u) << "16, 8, 4, 2, 1";
  EXPECT_EQ(first->GetTexture()->GetRefCount(), 1);
  LightProbeAtlas* again = environment->FindOrCreateLightProbeAtlas(45, 16, 99);
  EXPECT_EQ(again, first) << "another capacity still finds the existing atlas";
  EXPECT_EQ(first->GetTexture()->GetRefCount(), 2);
  LightProbeAtlas* other = environment->FindOrCreateLightProbeAtlas(45, 32, 0);
  EXPECT_NE(other, first);
  EXPECT_EQ(environment->GetLightProbeAtlasCount(), 2u);
  EXPECT_EQ(other->GetFreeCount(), kDefaultLightProbeCapacity);
  first->InsertProbe(5) = 2;
  EXPECT_EQ(environment->GetLightProbeAtlasValue(first->GetTexture(), 5), 2);
  EXPECT_EQ(environment->GetLightProbeAtlasValue(nullptr, 5), 0);
  // The reference handed out with the repeated request is the caller's.
  first->GetTexture()->Unref();
}

} // namespace
} // namespace DrawEnvManTest_test
