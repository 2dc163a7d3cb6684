// Tests of the render-state tables, conversions and state objects.
#include <gtest/gtest.h>

#include "engine/graphics/device/KSRenderState.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

TEST(RenderStateTest, PackedBlendWordUnpacksEveryField) {
  // Source alpha / inverse source alpha over colour, one / zero over alpha,
  // reverse subtract for alpha, red and alpha written.
  const uint32_t word = 1u | (4u << 1) | (0u << 6) | (5u << 9) | (1u << 14) | (2u << 19) | (0u << 22) | (9u << 27);
  KSGR::KSBlendDesc desc = {1, 1, {0x78004002u, word, 0, 0}};
  gpu::BlendDesc out;
  ASSERT_TRUE(KSGR::KSConvertBlendDesc(desc, &out));
  EXPECT_TRUE(out.alphaToCoverage);
  EXPECT_TRUE(out.independentBlend);
  const gpu::RenderTargetBlendDesc& opaque = out.renderTargets[0];
  EXPECT_FALSE(opaque.blendEnable);
  EXPECT_EQ(opaque.srcBlend, gpu::Blend::One);
  EXPECT_EQ(opaque.destBlend, gpu::Blend::Zero);
  EXPECT_EQ(opaque.blendOp, gpu::BlendOp::Add);
  EXPECT_EQ(opaque.srcBlendAlpha, gpu::Blend::One);
  EXPECT_EQ(opaque.destBlendAlpha, gpu::Blend::Zero);
  EXPECT_EQ(opaque.blendOpAlpha, gpu::BlendOp::Add);
  EXPECT_EQ(opaque.writeMask, 0xF);
  const gpu::RenderTargetBlendDesc& alpha = out.renderTargets[1];
  EXPECT_TRUE(alpha.blendEnable);
  EXPECT_EQ(alpha.srcBlend, gpu::Blend::SrcAlpha);
  EXPECT_EQ(alpha.destBlend, gpu::Blend::InvSrcAlpha);
  EXPECT_EQ(alpha.srcBlendAlpha, gpu::Blend::One);
  EXPECT_EQ(alpha.blendOpAlpha, gpu::BlendOp::RevSubtract);
  EXPECT_EQ(alpha.destBlendAlpha, gpu::Blend::Zero);
  EXPECT_EQ(alpha.writeMask, 0x9);
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(out.renderTargets[i].srcBlend, gpu::Blend::Zero) << i;
    EXPECT_EQ(out.renderTargets[i].writeMask, 0) << i;
  }
}

TEST(RenderStateTest, IdTables) {
  struct FilterCase {
    uint32_t id;
    gpu::Filter filter;
    gpu::ComparisonFunc comparison;
  };
  for (const FilterCase c :
       {FilterCase{0, gpu::Filter::MinMagMipPoint, gpu::ComparisonFunc::Always},
        FilterCase{1, gpu::Filter::MinMagLinearMipPoint, gpu::ComparisonFunc::Always},
        FilterCase{2, gpu::Filter::MinMagMipLinear, gpu::ComparisonFunc::Always},
        FilterCase{3, gpu::Filter::Anisotropic, gpu::ComparisonFunc::Always},
        FilterCase{4, gpu::Filter::ComparisonMinMagLinearMipPoint, gpu::ComparisonFunc::Greater}}) {
    KSGR::KSSamplerDesc in = {c.id, 4, 3, 1, -0.5f, 8, 0xDEAD, {0.25f, 0.5f, 0.75f, 1}, 1, 9};
    gpu::SamplerDesc out;
    ASSERT_TRUE(KSGR::KSConvertSamplerDesc(in, &out)) << c.id;
    EXPECT_EQ(out.filter, c.filter) << c.id;
    EXPECT_EQ(out.comparison, c.comparison) << c.id;
    EXPECT_EQ(out.addressU, gpu::AddressMode::MirrorOnce);
    EXPECT_EQ(out.addressV, gpu::AddressMode::Border);
    EXPECT_EQ(out.addressW, gpu::AddressMode::Mirror);
    EXPECT_EQ(out.mipLodBias, -0.5f);
    EXPECT_EQ(out.maxAnisotropy, 8u);
    EXPECT_EQ(out.borderColor[2], 0.75f);
    EXPECT_EQ(out.minLod, 1.0f);
    EXPECT_EQ(out.maxLod, 9.0f);
  }
  gpu::Blend factor;
  for (uint32_t id : {1u, 13u, 14u}) {
    ASSERT_TRUE(KSGR::KSConvertBlendFactor(id, &factor));
    EXPECT_EQ(factor, gpu::Blend::One) << id;
  }
  ASSERT_TRUE(KSGR::KSConvertBlendFactor(12, &factor));
  EXPECT_EQ(factor, gpu::Blend::InvBlendFactor);
  gpu::StencilOp op;
  ASSERT_TRUE(KSGR::KSConvertStencilOp(7, &op));
  EXPECT_EQ(op, gpu::StencilOp::Decr);
}

TEST(RenderStateTest, DepthStencilAndRasterizerConversions) {
  KSGR::KSDepthStencilDesc depth = {1, 5, 1, 6, 0x0F, 0xF0, 1, 2, 3, 4, 5, 6, 7, 0};
  gpu::DepthStencilDesc d;
  ASSERT_TRUE(KSGR::KSConvertDepthStencilDesc(depth, &d));
  EXPECT_TRUE(d.depthWriteAll);
  EXPECT_EQ(d.depthFunc, gpu::ComparisonFunc::GreaterEqual);
  EXPECT_EQ(d.stencilReadMask, 0x0F);
  EXPECT_EQ(d.stencilWriteMask, 0xF0);
  EXPECT_EQ(d.frontFace.failOp, gpu::StencilOp::Zero);
  EXPECT_EQ(d.frontFace.func, gpu::ComparisonFunc::Greater);
  EXPECT_EQ(d.backFace.passOp, gpu::StencilOp::Decr);
  EXPECT_EQ(d.backFace.func, gpu::ComparisonFunc::Never);
  depth.depthWriteEnable = 0;
  ASSERT_TRUE(KSGR::KSConvertDepthStencilDesc(depth, &d));
  EXPECT_FALSE(d.depthWriteAll);

  struct RasterCase {
    uint32_t fill, cull;
    gpu::FillMode fillMode;
    gpu::CullMode cullMode;
  };
  for (const RasterCase c : {RasterCase{0, 0, gpu::FillMode::Wireframe, gpu::CullMode::None},
                             RasterCase{1, 1, gpu::FillMode::Wireframe, gpu::CullMode::Back},
                             RasterCase{2, 2, gpu::FillMode::Solid, gpu::CullMode::Front}}) {
    KSGR::KSRasterizerDesc in = {c.fill, c.cull, -500, 0.5f, 2.0f, 0, 1, 1, 1};
    gpu::RasterizerDesc r;
    ASSERT_TRUE(KSGR::KSConvertRasterizerDesc(in, &r));
    EXPECT_EQ(r.fillMode, c.fillMode);
    EXPECT_EQ(r.cullMode, c.cullMode);
    EXPECT_TRUE(r.frontCounterClockwise);
    EXPECT_EQ(r.depthBias, -500);
    EXPECT_EQ(r.slopeScaledDepthBias, 2.0f);
    EXPECT_FALSE(r.depthClipEnable);
    EXPECT_TRUE(r.scissorEnable);
  }
}

TEST(RenderStateTest, IdsOutsideTheTablesAreRefusedNotRead) {
  gpu::SamplerDesc s;
  EXPECT_FALSE(KSGR::KSConvertSamplerDesc({5, 0, 0, 0, 0, 1, 0, {}, 0, 1}, &s));
  EXPECT_FALSE(KSGR::KSConvertSamplerDesc({0, 0, 5, 0, 0, 1, 0, {}, 0, 1}, &s));
  gpu::BlendDesc b;
  EXPECT_FALSE(KSGR::KSConvertBlendDesc({0, 0, {0, 0, 0, 15u << 1}}, &b)); // source factor 15
  EXPECT_FALSE(KSGR::KSConvertBlendDesc({0, 0, {5u << 6, 0, 0, 0}}, &b));  // operation 5
  gpu::DepthStencilDesc d;
  EXPECT_FALSE(KSGR::KSConvertDepthStencilDesc({1, 1, 0, 8, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 7}, &d));
  EXPECT_FALSE(KSGR::KSConvertDepthStencilDesc({1, 1, 0, 3, 0xFF, 0xFF, 0, 0, 8, 7, 0, 0, 0, 7}, &d));
  gpu::RasterizerDesc r;
  EXPECT_FALSE(KSGR::KSConvertRasterizerDesc({3, 0, 0, 0, 0, 1, 0, 0, 0}, &r));
  EXPECT_FALSE(KSGR::KSConvertRasterizerDesc({2, 3, 0, 0, 0, 1, 0, 0, 0}, &r));
}

class RenderStateObjectTest : public DeviceTest {};

TEST_F(RenderStateObjectTest, StatesAreMadeOnTheDeviceAndReportFailure) {
  InitializeDevice();
  auto* blend = KSGR::KSNewGfxObject<KSGR::KSBlendState>(nullptr, device);
  EXPECT_EQ(blend->GetResourceKind(), KSGR::KS_RESOURCE_BLEND_STATE);
  EXPECT_FALSE(blend->IsValid());
  ASSERT_TRUE(blend->Create({0, 0, {0x78004002u, 0, 0, 0}}));
  EXPECT_TRUE(blend->IsValid());
  EXPECT_EQ(blend->GetD3DObject()->GetDesc().renderTargets[0].writeMask, 0xF);
  EXPECT_EQ(blend->GetDevice(), device);

  gpu::InjectFailure(gpu::CallKind::CreateState, 0, 1);
  auto* sampler = KSGR::KSNewGfxObject<KSGR::KSSamplerState11>(nullptr, device);
  EXPECT_FALSE(sampler->Create({4, 2, 2, 2, 0, 1, 0, {}, 0, 1}));
  EXPECT_FALSE(sampler->IsValid());
  ASSERT_TRUE(sampler->Create({4, 2, 2, 2, 0, 1, 0, {}, 0, 1}));
  EXPECT_EQ(sampler->GetD3DObject()->GetDesc().comparison, gpu::ComparisonFunc::Greater);
  EXPECT_EQ(sampler->GetResourceKind(), KSGR::KS_RESOURCE_SAMPLER_STATE);

  auto* raster = KSGR::KSNewGfxObject<KSGR::KSRasterizerState>(nullptr, device);
  EXPECT_FALSE(raster->Create({9, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_FALSE(raster->IsValid());
  EXPECT_EQ(raster->GetResourceKind(), KSGR::KS_RESOURCE_RASTERIZER_STATE);
  auto* depth = KSGR::KSNewGfxObject<KSGR::KSDepthStencilState>(nullptr, device);
  EXPECT_EQ(depth->GetResourceKind(), KSGR::KS_RESOURCE_DEPTH_STENCIL_STATE);
  for (KSGR::KSGPUResource* r : std::initializer_list<KSGR::KSGPUResource*>{blend, sampler, raster, depth}) {
    EXPECT_EQ(r->GetMemorySize(), 0u);
    r->Unref();
  }
}

} // namespace
