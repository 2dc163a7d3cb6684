// Tests of the compute passes' constant buffers and the three effect shader
// constants: buffer sizes, the layouts the writers fill, a width of 0, the
// compare-before-write and changed flags, the size group of the motion-blur
// buffer, the upload of the whole buffer, and the register counts declared.
#include "game/render/PyrnConstantBufferEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/render/PyrnPassShaderConstantEntity.h"
#include "tests/game/render/RenderTestSupport.h"

namespace PyrnConstantBufferEntityTest_test {
namespace {

using namespace NS_PYRN;
using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;

KS_MATRIX44 Diagonal(float a, float b, float c, float d) {
  KS_MATRIX44 m = {};
  m[0].x = a;
  m[1].y = b;
  m[2].z = c;
  m[3].w = d;
  return m;
}

class ConstantBufferTest : public render_test::RenderFixture {
protected:
  void TearDown() override {
    for (uint32_t handle : made)
      KSHG::RecordRelease(Recording(), handle);
    Replay();
    RenderFixture::TearDown();
  }
  template <class T> T* Make(uint32_t (*create)(KSHG::HGSystem*)) {
    const uint32_t handle = create(system);
    made.push_back(handle);
    Replay();
    return Find<T>(handle);
  }
  template <class T> static T At(const uint8_t* data, size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
  }
  static bool Zero(const uint8_t* data, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (data[i] != 0) return false;
    return true;
  }

  std::vector<uint32_t> made;
};

TEST_F(ConstantBufferTest, EachBufferHasItsSizeOnTheDeviceAndItsRuntimeClass) {
  struct Case {
    KSHG::HGConstantBufferEntity* entity;
    int32_t size;
    const char* name;
  };
  const Case cases[] = {
      {Make<ConstantBuffer_SAOEntity>(&CreateConstantBuffer_SAOEntity), 160, "ConstantBuffer_SAOEntity"},
      {Make<ConstantBuffer_SSAOEntity>(&CreateConstantBuffer_SSAOEntity), 128, "ConstantBuffer_SSAOEntity"},
      {Make<ConstantBuffer_MotionBlurEntity>(&CreateConstantBuffer_MotionBlurEntity), 176,
       "ConstantBuffer_MotionBlurEntity"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.entity, nullptr) << c.name;
    EXPECT_EQ(c.entity->GetSize(), c.size) << c.name;
    ASSERT_NE(c.entity->GetBuffer(), nullptr) << c.name;
    EXPECT_EQ(c.entity->GetBuffer()->GetLength(), c.size) << c.name;
    EXPECT_STREQ(c.entity->GetRuntimeClass()->GetName(), c.name);
    EXPECT_TRUE(c.entity->GetRuntimeClass()->IsDerivedFrom(
        KSRF::KSRuntimeClassImpl<KSHG::HGConstantBufferEntity>::GetInstance()));
  }
  ConstantBuffer_SSAOEntitySeed seed;
  EXPECT_EQ(seed.size, 128);
  EXPECT_STREQ(seed.GetRuntimeClass()->GetName(), "ConstantBuffer_SSAOEntitySeed");
}

TEST_F(ConstantBufferTest, ObscuranceBufferLayoutWidthZeroAndChangedFlag) {
  auto* sao = Make<ConstantBuffer_SAOEntity>(&CreateConstantBuffer_SAOEntity);
  EXPECT_FALSE(sao->IsChanged());
  const KS_MATRIX44 projection = Diagonal(2.0f, 4.0f, 1.0f, 1.0f);
  const KS_VECTOR4AL first = {1, 2, 3, 4};
  const KS_VECTOR4AL second = {5, 6, 7, 8};
  sao->WriteDepthPass(0, 10, first, second, projection);
  const uint8_t* d = sao->GetData();
  EXPECT_EQ(At<uint32_t>(d, 0), 1u) << "a width of 0 is written as 1";
  EXPECT_EQ(At<uint32_t>(d, 4), 10u);
  EXPECT_EQ(At<float>(d, 8), 5.0f);
  EXPECT_EQ(At<float>(d, 12), 6.0f);
  EXPECT_EQ(At<float>(d, 28), 4.0f);
  EXPECT_EQ(At<float>(d, 32), -2.0f / (1.0f * 2.0f));
  EXPECT_EQ(At<float>(d, 36), -2.0f / (10.0f * 4.0f));
  EXPECT_EQ(At<float>(d, 40), 0.5f);
  EXPECT_EQ(At<float>(d, 44), 0.25f);
  EXPECT_EQ(At<float>(d, 48), 7.0f);
  EXPECT_EQ(At<float>(d, 52), 8.0f);
  EXPECT_TRUE(Zero(d, 56, 160)) << "bytes never written stay zero";
  EXPECT_TRUE(sao->IsChanged());

  // The same values again change nothing; one new value is a change.
  sao->ClearChanged();
  sao->WriteDepthPass(0, 10, first, second, projection);
  EXPECT_FALSE(sao->IsChanged());
  sao->WriteDepthPass(0, 10, first, {5, 6, 7, 9}, projection);
  EXPECT_TRUE(sao->IsChanged());
  EXPECT_EQ(At<float>(d, 52), 9.0f);
}

TEST_F(ConstantBufferTest, OcclusionBufferNormalisesWeightsAndNeverDividesByZeroWeights) {
  auto* ssao = Make<ConstantBuffer_SSAOEntity>(&CreateConstantBuffer_SSAOEntity);
  PyrnSSAOPassValues values;
  values.inverseRangeFactor = 2.0f;
  for (int32_t i = 0; i < 12; ++i)
    values.sampleWeights[i] = static_cast<float>(i + 1); // sums to 78
  values.sliceWidth = 4.0f;
  values.sliceHeight = 8.0f;
  values.rejectionFalloff = 2.0f;
  values.accentuation = 1.0f;
  values.setting = -5;
  ssao->WriteRenderPass(values);
  const uint8_t* d = ssao->GetData();
  EXPECT_FLOAT_EQ(At<float>(d, 0), 2.0f / std::sqrt(0.96f));
  EXPECT_FLOAT_EQ(At<float>(d, 44), 2.0f / std::sqrt(0.28f));
  float sum = 0.0f;
  for (int32_t i = 0; i < 12; ++i)
    sum += At<float>(d, 48 + 4 * static_cast<size_t>(i));
  EXPECT_FLOAT_EQ(sum, 1.0f);
  EXPECT_FLOAT_EQ(At<float>(d, 48), 1.0f / 78.0f);
  EXPECT_EQ(At<float>(d, 96), 0.25f);
  EXPECT_EQ(At<float>(d, 100), 0.125f);
  EXPECT_EQ(At<float>(d, 104), -0.5f);
  EXPECT_EQ(At<float>(d, 108), 0.5f);
  EXPECT_EQ(At<int32_t>(d, 112), -5);
  EXPECT_TRUE(Zero(d, 116, 128));

  for (float& w : values.sampleWeights)
    w = 0.0f;
  ssao->WriteRenderPass(values);
  for (int32_t i = 0; i < 12; ++i)
    EXPECT_EQ(At<float>(d, 48 + 4 * static_cast<size_t>(i)), 0.0f) << i;
}

TEST_F(ConstantBufferTest, MotionBlurBufferLayoutAndItsSizeGroup) {
  auto* blur = Make<ConstantBuffer_MotionBlurEntity>(&CreateConstantBuffer_MotionBlurEntity);
  const KS_MATRIX44 projection = Diagonal(2.0f, 4.0f, 1.0f, 1.0f);
  KS_MATRIX44 camera = Diagonal(1, 1, 1, 1);
  camera[3] = {5, 6, 7, 1};
  KS_MATRIX44 a = Diagonal(1, 1, 1, 1);
  a[3] = {1, 0, 0, 1};
  const KS_MATRIX44 b = Diagonal(2, 2, 2, 1);
  const KS_VECTOR4AL parameters = {9, 8, 7, 6};
  blur->WritePass(projection, camera, a, b, 0, 0, parameters);
  const uint8_t* d = blur->GetData();
  // Inverse projection times the camera without its translation.
  EXPECT_EQ(At<float>(d, 0), 0.5f);
  EXPECT_EQ(At<float>(d, 20), 0.25f);
  EXPECT_EQ(At<float>(d, 12), 0.0f) << "the translation row was cleared";
  EXPECT_EQ(At<float>(d, 60), 1.0f);
  // a applies first: its translation is scaled by b; transposed it sits in
  // the first row's last lane.
  EXPECT_EQ(At<float>(d, 64 + 12), 2.0f);
  EXPECT_EQ(At<KS_VECTOR4AL>(d, 128).x, 5.0f);
  EXPECT_EQ(At<KS_VECTOR4AL>(d, 128).z, 7.0f);
  const KS_VECTOR4AL size = At<KS_VECTOR4AL>(d, 144);
  EXPECT_EQ((std::vector<float>{size.x, size.y, size.z, size.w}), (std::vector<float>{1, 1, 1, 1}))
      << "a zero size is taken as 1 by 1";
  EXPECT_EQ(At<float>(d, 172), 6.0f);
  EXPECT_TRUE(blur->IsChanged());

  // The same size leaves bytes 144 to 159 alone, even where they were changed.
  blur->WritePass(projection, camera, a, b, 1920, 1080, parameters);
  const float marker = 123.0f;
  std::memcpy(blur->GetData() + 152, &marker, 4);
  std::memcpy(blur->GetData() + 156, &marker, 4);
  blur->ClearChanged();
  blur->WritePass(projection, camera, a, b, 1920, 1080, parameters);
  EXPECT_EQ(At<float>(d, 152), marker);
  EXPECT_EQ(At<float>(d, 156), marker);
  EXPECT_FALSE(blur->IsChanged());
  blur->WritePass(projection, camera, a, b, 1280, 1080, parameters);
  EXPECT_EQ(At<float>(d, 144), 1280.0f);
  EXPECT_EQ(At<float>(d, 152), 1.0f / 1280.0f);
  EXPECT_EQ(At<float>(d, 156), 1.0f / 1080.0f);
  EXPECT_TRUE(blur->IsChanged());
}

TEST_F(ConstantBufferTest, AnUploadCopiesTheWholeBuffer) {
  auto* blur = Make<ConstantBuffer_MotionBlurEntity>(&CreateConstantBuffer_MotionBlurEntity);
  for (int32_t i = 0; i < kMotionBlurConstantBytes; ++i)
    blur->GetData()[i] = static_cast<uint8_t>(i + 1);
  KSHG::HGDrawContext draw(system, device);
  draw.Begin();
  ASSERT_NE(draw.GetDeviceContext(), nullptr);
  blur->Upload(draw.GetDeviceContext());
  draw.End();
  const uint8_t* uploaded = blur->GetBuffer()->GetD3DObject()->GetBytes(0);
  ASSERT_NE(uploaded, nullptr);
  EXPECT_EQ(std::memcmp(uploaded, blur->GetData(), kMotionBlurConstantBytes), 0);
  blur->Upload(nullptr); // no device context: nothing happens
}

TEST_F(ConstantBufferTest, EffectConstantsDeclareOnlyTheirRegisterCounts) {
  struct Case {
    KSHG::HGShaderConstantEntity* entity;
    uint32_t vertex, pixel;
    const char* name;
  };
  const Case cases[] = {
      {Make<ShaderConstant_DeferredLightingEntity>(&CreateShaderConstant_DeferredLightingEntity), 0, 40,
       "ShaderConstant_DeferredLightingEntity"},
      {Make<ShaderConstant_GlowEntity>(&CreateShaderConstant_GlowEntity), 0, 92, "ShaderConstant_GlowEntity"},
      {Make<ShaderConstant_WindParamEntity>(&CreateShaderConstant_WindParamEntity), 7, 0,
       "ShaderConstant_WindParamEntity"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.entity, nullptr) << c.name;
    EXPECT_EQ(c.entity->GetVertexRegisterCount(), c.vertex) << c.name;
    EXPECT_EQ(c.entity->GetFragmentRegisterCount(), c.pixel) << c.name;
    EXPECT_STREQ(c.entity->GetRuntimeClass()->GetName(), c.name);
    EXPECT_TRUE(
        c.entity->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<PyrnShaderConstantEntity>::GetInstance()));
  }
}

} // namespace
} // namespace PyrnConstantBufferEntityTest_test
