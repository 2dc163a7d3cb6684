// Tests of the shader constant entities: every family's register counts and
// runtime class, the start registers of the matrix families, the per-frame
// command and the upload counts of two shader contexts' constant sets.
#include "game/render/PyrnShaderConstantEntity.h"

#include <algorithm>
#include <string>

#include "engine/graphics/entity/HGEntityFactory.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"

namespace PyrnShaderConstantEntityTest_test {
namespace {

using namespace NS_PYRN;

struct Row {
  uint32_t (*create)(KSHG::HGSystem*);
  const char* name;
  uint32_t vertex;
  uint32_t pixel;
};

#define ROW(Slot, Name, V, P)                                                                                          \
  { &CreatePyrnShaderConstantEntity<Slot>, Name, V, P }
const Row kFamilies[] = {
    ROW(1, "ShaderConstant_DbgFontEntity", 11, 0),
    ROW(2, "ShaderConstant_DbgPrimEntity", 14, 0),
    ROW(3, "ShaderConstant_MenuEntity", 31, 1),
    ROW(4, "ShaderConstant_WorldViewClipMtxEntity", 16, 67),
    ROW(5, "ShaderConstant_CameraMtxEntity", 5, 0),
    ROW(6, "ShaderConstant_LocalWorldMtxEntity", 142, 0),
    ROW(7, "ShaderConstant_LocalWorldMtx_WithPrevEntity", 256, 10),
    ROW(8, "ShaderConstant_DirLightEntity", 28, 103),
    ROW(10, "ShaderConstant_FogEntity", 8, 13),
    ROW(11, "ShaderConstant_LightScatteringEntity", 16, 21),
    ROW(12, "ShaderConstant_PointLightEntity", 0, 100),
    ROW(13, "ShaderConstant_WaterEntity", 25, 76),
    ROW(15, "ShaderConstant_ToneMapEntity", 0, 36),
    ROW(16, "ShaderConstant_GhostParamEntity", 0, 78),
    ROW(17, "ShaderConstant_Normal2AlphaParamEntity", 0, 75),
    ROW(18, "ShaderConstant_DofParamEntity", 73, 108),
    ROW(25, "ShaderConstant_SfxEntity", 30, 0),
};
#undef ROW

class ShaderConstantTest : public testing::Test {
public:
  PyrnShaderConstantEntity* Make(uint32_t (*create)(KSHG::HGSystem*)) {
    const uint32_t handle = create(&fixture.system);
    fixture.system.SubmitFrame();
    handles.push_back(handle);
    return KSHG::HGFindEntity<PyrnShaderConstantEntity>(&fixture.system, handle);
  }
  void TearDown() override {
    for (uint32_t handle : handles)
      fixture.system.ReleaseReference(handle);
    EXPECT_EQ(fixture.system.DestroyLiveEntities(), 0u);
  }
  graphics_test::SystemFixture fixture{64, 64u << 10};
  std::vector<uint32_t> handles;
};

TEST_F(ShaderConstantTest, EveryFamilyDeclaresItsRegisterCounts) {
  KSRF::KSRuntimeClass* base = KSRF::KSRuntimeClassImpl<PyrnShaderConstantEntity>::GetInstance();
  for (const Row& row : kFamilies) {
    SCOPED_TRACE(row.name);
    const PyrnShaderConstantEntity* entity = Make(row.create);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetVertexRegisterCount(), row.vertex);
    EXPECT_EQ(entity->GetFragmentRegisterCount(), row.pixel);
    EXPECT_STREQ(entity->GetRuntimeClass()->GetName(), row.name);
    EXPECT_TRUE(entity->GetRuntimeClass()->IsDerivedFrom(base));
    EXPECT_NE(KSRF::KSRuntimeClass::FindByName((std::string(row.name) + "Seed").c_str()), nullptr);
  }
  EXPECT_TRUE(base->IsDerivedFrom(KSRF::KSRuntimeClassImpl<KSHG::HGShaderConstantEntity>::GetInstance()));
  EXPECT_EQ(sizeof(ShaderConstant_CameraMtxEntitySeed), 8u);
}

TEST_F(ShaderConstantTest, AContextUploadsTheLargestCountsOfItsConstants) {
  auto upload = [&](std::initializer_list<uint32_t (*)(KSHG::HGSystem*)> constants) {
    uint32_t vertex = 0, pixel = 0;
    for (auto create : constants) {
      const PyrnShaderConstantEntity* entity = Make(create);
      vertex = std::max(vertex, entity->GetVertexRegisterCount());
      pixel = std::max(pixel, entity->GetFragmentRegisterCount());
    }
    return std::pair(vertex, pixel);
  };
  EXPECT_EQ(upload({&CreatePyrnShaderConstantEntity<5>}), std::pair(5u, 0u));
  EXPECT_EQ(upload({&CreatePyrnShaderConstantEntity<6>, &CreatePyrnShaderConstantEntity<10>}), std::pair(142u, 13u));
}

TEST_F(ShaderConstantTest, MatrixFamiliesStartAtRegistersZeroAndTwentyEight) {
  const auto* wvc = static_cast<ShaderConstant_WorldViewClipMtxEntity*>(Make(&CreatePyrnShaderConstantEntity<4>));
  const auto* local = static_cast<ShaderConstant_LocalWorldMtxEntity*>(Make(&CreatePyrnShaderConstantEntity<6>));
  const auto* prev =
      static_cast<ShaderConstant_LocalWorldMtx_WithPrevEntity*>(Make(&CreatePyrnShaderConstantEntity<7>));
  EXPECT_EQ(wvc->GetStartRegister(), 0);
  EXPECT_EQ(local->GetStartRegister(), 28);
  EXPECT_EQ(prev->GetStartRegister(), 28);
}

TEST_F(ShaderConstantTest, ThePerFrameCommandIsHandledAndChangesNothing) {
  PyrnShaderConstantEntity* entity = Make(&CreatePyrnShaderConstantEntity<8>);
  RecordShaderConstantUpdate(fixture.Recording(), entity->GetHandle());
  RecordShaderConstantUpdate(fixture.Recording(), entity->GetHandle());
  const KSHG::HGReplayCounts counts = fixture.system.SubmitFrame();
  EXPECT_EQ(counts.executed, 2u);
  EXPECT_EQ(counts.skipped, 0u);
  EXPECT_EQ(entity->GetVertexRegisterCount(), 28u);
  EXPECT_EQ(entity->GetFragmentRegisterCount(), 103u);
  EXPECT_EQ(entity->GetReferenceCount(), 1);
  EXPECT_TRUE(
      entity->ExecuteCustomCommand(kPyrnCommandShaderConstantUpdate, fixture.system.GetExecutingCommandBuffer()));
  EXPECT_FALSE(entity->ExecuteCustomCommand(0x8033, fixture.system.GetExecutingCommandBuffer()))
      << "left to the generic dispatch";
}

} // namespace
} // namespace PyrnShaderConstantEntityTest_test
