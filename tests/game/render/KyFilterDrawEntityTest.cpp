// Tests of the menu filter pass: what the factory's seed makes of the stage
// mask and the shader set, the states and the quad it draws at stage 8, a
// stage without bit 8, a missing source texture, the texture cache of a
// second draw, and a pass made before any shader manager was registered.
#include "game/render/KyFilterDrawEntity.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "game/render/PyrnDrawContext.h"
#include "game/render/ShaderManEntity.h"
#include "tests/game/render/RenderTestSupport.h"

namespace KyFilterDrawEntityTest_test {
namespace {

using namespace NS_PYRN;
namespace gpu = platform::gpu;

class FilterTest : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    states.emplace(device, nullptr);
    system->SetSharedRenderStates(&*states);
    vertexShader = Own(Bytecode(gpu::ShaderStage::Vertex, "Filter.VS"));
    fragmentShader = Own(Bytecode(gpu::ShaderStage::Pixel, "Filter.PS"));
    shaderContext = Own(KSHG::CreateShaderContextEntity(system));
    Replay();
    KSHG::HGShaderSetEntitySeed seed(shaderContext);
    seed.SetPermutation(8, 0, vertexShader, fragmentShader);
    shaderSet = KSHG::CreateShaderSetEntity(system, seed);
    shaderMan = Own(factory->Create<ShaderManEntitySeed>());
    Replay();
    // The manager's entry takes over the set's creation reference.
    Recording().BeginCommand(kShaderManCommandSetShaderSet, shaderMan);
    Recording().Write(static_cast<int32_t>(shaderSet), 4);
    Recording().Write(kMenuFilterShaderSet, 4);
    Recording().EndCommand();
    environment->RegisterEntity(kDrawEnvSlotShader, shaderMan);
    texture = Own(KSHG::CreateTexture2DEntity(system, 4, 4, 45, 1, nullptr));
    otherTexture = Own(KSHG::CreateTexture2DEntity(system, 4, 4, 45, 1, nullptr));
    Replay();
  }
  void TearDown() override {
    context.reset();
    environment->UnregisterEntity(kDrawEnvSlotShader);
    Recording().BeginCommand(kShaderManCommandReleaseShaderSet, shaderMan);
    Recording().Write(kMenuFilterShaderSet, 4);
    Recording().EndCommand();
    for (uint32_t handle : made)
      KSHG::RecordRelease(Recording(), handle);
    Replay();
    system->SetSharedRenderStates(nullptr);
    states.reset();
    RenderFixture::TearDown();
  }
  uint32_t Own(uint32_t handle) {
    made.push_back(handle);
    return handle;
  }
  uint32_t Bytecode(gpu::ShaderStage stage, const char* name) {
    blobs.push_back(gpu::BuildProgramBlob(stage, name, nullptr));
    const std::vector<uint8_t>& blob = blobs.back();
    return stage == gpu::ShaderStage::Vertex
               ? KSHG::CreateVertexShaderEntity(system, blob.data(), static_cast<int32_t>(blob.size()))
               : KSHG::CreateFragmentShaderEntity(system, blob.data(), static_cast<int32_t>(blob.size()));
  }
  KyFilterDrawEntity* Filter(uint32_t source) {
    const uint32_t handle = Own(factory->CreateKyFilterDrawEntity(source));
    Replay();
    return Find<KyFilterDrawEntity>(handle);
  }
  // A game draw context begun at the stage.
  PyrnDrawContext& Begin(int32_t stage) {
    context.emplace(system, device, environment->GetEntityHandle(), 0, 0, 0);
    context->Begin();
    context->SetDrawStage(stage);
    return *context;
  }
  gpu::Context* Immediate() { return device->GetImmediateContext(); }
  template <class S> static uint64_t Serial(const S* state) { return state->GetD3DObject()->GetSerial(); }
  uint64_t TextureSerial(uint32_t handle) {
    return Find<KSHG::HGTextureEntity>(handle)->GetTexture()->GetShaderResourceView()->GetSerial();
  }

  std::optional<KSGR::KSStandardRenderStates> states;
  std::optional<PyrnDrawContext> context;
  std::vector<std::vector<uint8_t>> blobs;
  std::vector<uint32_t> made;
  uint32_t shaderContext = 0, vertexShader = 0, fragmentShader = 0, shaderSet = 0, shaderMan = 0, texture = 0,
           otherTexture = 0;
};

TEST_F(FilterTest, TheSeedMakesAStage8PassWithTheMenuFilterSet) {
  const KyFilterDrawEntity* filter = Filter(texture);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetDrawStageMask(), kKyFilterStageMask) << "whatever the seed says";
  EXPECT_EQ(filter->GetDrawGroupMask(), 0u);
  EXPECT_EQ(filter->GetTexture(), texture);
  EXPECT_EQ(filter->GetShaderSet(), shaderSet);
  EXPECT_STREQ(filter->GetRuntimeClass()->GetName(), "KyFilterDrawEntity");
  EXPECT_TRUE(filter->GetRuntimeClass()->IsDerivedFrom(KSRF::KSRuntimeClassImpl<PyrnDrawSceneEntity>::GetInstance()));
  EXPECT_NE(KSRF::KSRuntimeClass::FindByName("KyFilterDrawEntitySeed"), nullptr);
}

TEST_F(FilterTest, AtStage8ItDrawsAFourVertexStripWithItsStates) {
  KyFilterDrawEntity* filter = Filter(texture);
  PyrnDrawContext& dc = Begin(8);
  // Another pass left other blend and depth-stencil states bound.
  dc.SetDepthStencilState(3);
  dc.SetBlendState(7);
  filter->Draw(dc, 0);
  EXPECT_EQ(dc.GetTextureSlotHandle(0), texture);
  EXPECT_EQ(dc.GetDepthStencilIndex(), 0);
  EXPECT_EQ(dc.GetRasterizerIndex(), kRasterizerDefault) << "the permutation's states are back";
  dc.End();
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), 1u);
  const gpu::DrawRecord& record = log[0];
  EXPECT_EQ(record.call.kind, gpu::DrawKind::Draw);
  EXPECT_EQ(record.call.count, 4u);
  EXPECT_EQ(record.call.start, 0u);
  EXPECT_EQ(record.topology, gpu::Topology::TriangleStrip);
  EXPECT_EQ(record.programs[static_cast<size_t>(gpu::ShaderStage::Vertex)], "Filter.VS");
  EXPECT_EQ(record.programs[static_cast<size_t>(gpu::ShaderStage::Pixel)], "Filter.PS");
  EXPECT_EQ(record.rasterizerState, Serial(states->GetRasterizerState(4)));
  EXPECT_EQ(record.blendState, Serial(states->GetBlendState(2)));
  EXPECT_EQ(record.depthStencilState, Serial(states->GetDepthStencilState(0)));
  EXPECT_EQ(record.stencilRef, 1u);
  ASSERT_FALSE(record.samplers.empty());
  const KSGR::KSSamplerDesc& sampler = states->GetSamplerDesc(3);
  EXPECT_EQ(sampler.filter, 0u);
  EXPECT_EQ(sampler.addressU, 2u);
  EXPECT_EQ(record.samplers[0], Serial(states->GetSamplerState(3))) << "point filter, clamped";
  const auto& resources = record.shaderResources[static_cast<size_t>(gpu::ShaderStage::Pixel)];
  ASSERT_FALSE(resources.empty());
  EXPECT_EQ(resources[0], TextureSerial(texture));
}

TEST_F(FilterTest, WithoutStageBit8ItChangesNothing) {
  KyFilterDrawEntity* filter = Filter(texture);
  for (int32_t stage : {0, 9, 24}) {
    SCOPED_TRACE(stage);
    PyrnDrawContext& dc = Begin(stage);
    dc.SetBlendState(7);
    dc.SetRasterizerState(11);
    dc.SetDepthStencilState(5);
    dc.SetTexture(0, otherTexture);
    const uint64_t binds = dc.GetDeviceContext()->GetBindCallCount();
    filter->Draw(dc, 0);
    EXPECT_EQ(dc.GetBlendIndex(), 7);
    EXPECT_EQ(dc.GetRasterizerIndex(), 11);
    EXPECT_EQ(dc.GetDepthStencilIndex(), 5);
    EXPECT_EQ(dc.GetTextureSlotHandle(0), otherTexture);
    EXPECT_EQ(dc.GetDeviceContext()->GetSamplerState(0), nullptr);
    EXPECT_EQ(dc.GetVertexShaderHandle(), 0u);
    EXPECT_EQ(dc.GetDeviceContext()->GetBindCallCount(), binds);
    dc.End();
    EXPECT_TRUE(Immediate()->GetDrawLog().empty());
  }
}

TEST_F(FilterTest, TextureZeroUnbindsSlot0AndStillDraws) {
  KyFilterDrawEntity* filter = Filter(0);
  PyrnDrawContext& dc = Begin(8);
  dc.SetTexture(0, otherTexture);
  filter->Draw(dc, 0);
  EXPECT_EQ(dc.GetTextureSlotHandle(0), 0u);
  dc.End();
  const std::vector<gpu::DrawRecord>& log = Immediate()->GetDrawLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].call.count, 4u);
  const auto& resources = log[0].shaderResources[static_cast<size_t>(gpu::ShaderStage::Pixel)];
  EXPECT_TRUE(resources.empty() || resources[0] == 0u) << "nothing in slot 0";
}

TEST_F(FilterTest, ASecondDrawWithTheCachedTextureMakesNoBindCall) {
  KyFilterDrawEntity* filter = Filter(texture);
  PyrnDrawContext& dc = Begin(8);
  filter->Draw(dc, 0);
  const uint64_t binds = dc.GetDeviceContext()->GetBindCallCount();
  filter->Draw(dc, 0);
  EXPECT_EQ(dc.GetDeviceContext()->GetBindCallCount(), binds) << "set and texture are cached";
  dc.SetTexture(0, otherTexture);
  const uint64_t rebound = dc.GetDeviceContext()->GetBindCallCount();
  filter->Draw(dc, 0);
  EXPECT_EQ(dc.GetDeviceContext()->GetBindCallCount(), rebound + 1) << "a changed slot is bound again";
  dc.End();
  EXPECT_EQ(Immediate()->GetDrawLog().size(), 3u);
}

TEST_F(FilterTest, APassMadeBeforeTheShaderManagerDrawsNothing) {
  environment->UnregisterEntity(kDrawEnvSlotShader);
  Replay();
  KyFilterDrawEntity* filter = Filter(texture);
  EXPECT_EQ(filter->GetShaderSet(), 0u);
  PyrnDrawContext& dc = Begin(8);
  dc.SetBlendState(7);
  filter->Draw(dc, 0);
  EXPECT_EQ(dc.GetBlendIndex(), 7) << "nothing changes";
  EXPECT_EQ(dc.GetTextureSlotHandle(0), 0u);
  dc.End();
  EXPECT_TRUE(Immediate()->GetDrawLog().empty()) << "no set, no draw";
}

} // namespace
} // namespace KyFilterDrawEntityTest_test
