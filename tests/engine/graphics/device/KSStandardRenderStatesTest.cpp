// Tests of the standard render-state set: every slot as its table row says.
#include <gtest/gtest.h>

#include "engine/graphics/device/KSStandardRenderStates.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;
using Set = KSGR::KSStandardRenderStates;

class StandardRenderStatesTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
  }
};

TEST_F(StandardRenderStatesTest, EverySlotIsMadeAsItsRowSays) {
  Set set(device, nullptr);
  KSHG::HGSharedRenderStates* shared = &set; // one class under every name
  KSGR::KSRenderStateSet* text = shared;
  EXPECT_EQ(text->GetDevice(), device);

  // Depth-stencil: depth test, write, function, stencil (0 off, 1 write, 2 test).
  struct DepthRow {
    bool test, write;
    gpu::ComparisonFunc func;
    int stencil;
  };
  const DepthRow depth[13] = {
      {false, false, gpu::ComparisonFunc::Always, 0},  {true, true, gpu::ComparisonFunc::Always, 0},
      {true, true, gpu::ComparisonFunc::LessEqual, 0}, {true, false, gpu::ComparisonFunc::LessEqual, 0},
      {true, true, gpu::ComparisonFunc::Greater, 0},   {true, false, gpu::ComparisonFunc::Greater, 0},
      {false, false, gpu::ComparisonFunc::Always, 1},  {true, true, gpu::ComparisonFunc::Always, 1},
      {true, true, gpu::ComparisonFunc::LessEqual, 1}, {true, false, gpu::ComparisonFunc::LessEqual, 1},
      {true, true, gpu::ComparisonFunc::Greater, 1},   {true, false, gpu::ComparisonFunc::Greater, 1},
      {false, false, gpu::ComparisonFunc::Always, 2}};
  for (int i = 0; i < 13; ++i) {
    ASSERT_TRUE(set.GetDepthStencilState(i)->IsValid()) << "D" << i;
    const gpu::DepthStencilDesc& d = set.GetDepthStencilState(i)->GetD3DObject()->GetDesc();
    EXPECT_EQ(d.depthEnable, depth[i].test) << "D" << i;
    EXPECT_EQ(d.depthWriteAll, depth[i].write) << "D" << i;
    EXPECT_EQ(d.depthFunc, depth[i].func) << "D" << i;
    EXPECT_EQ(d.stencilEnable, depth[i].stencil != 0) << "D" << i;
    if (depth[i].stencil == 1) {
      EXPECT_EQ(d.stencilReadMask, 0x00);
      EXPECT_EQ(d.stencilWriteMask, 0x01);
      EXPECT_EQ(d.frontFace.passOp, gpu::StencilOp::Replace);
      EXPECT_EQ(d.frontFace.func, gpu::ComparisonFunc::Always);
      EXPECT_EQ(d.backFace.passOp, gpu::StencilOp::Keep);
      EXPECT_EQ(d.backFace.func, gpu::ComparisonFunc::Never);
    } else if (depth[i].stencil == 2) {
      EXPECT_EQ(d.stencilReadMask, 0x01);
      EXPECT_EQ(d.stencilWriteMask, 0x00);
      EXPECT_EQ(d.frontFace.func, gpu::ComparisonFunc::Equal);
      EXPECT_EQ(d.backFace.func, gpu::ComparisonFunc::Equal);
    }
  }

  // Rasterizer: cull, fill, scissor, bias.
  struct RasterRow {
    gpu::CullMode cull;
    gpu::FillMode fill;
    bool scissor;
    int32_t bias;
  };
  const gpu::CullMode none = gpu::CullMode::None, back = gpu::CullMode::Back, front = gpu::CullMode::Front;
  const gpu::FillMode solid = gpu::FillMode::Solid;
  const RasterRow raster[19] = {{none, solid, false, 0},   {back, solid, false, 0},
                                {front, solid, false, 0},  {none, gpu::FillMode::Wireframe, true, 0},
                                {none, solid, true, 0},    {none, solid, true, -500},
                                {none, solid, true, 0},    {none, solid, true, -5},
                                {none, solid, true, -1},   {back, solid, true, 0},
                                {back, solid, true, -500}, {back, solid, true, 0},
                                {back, solid, true, -5},   {back, solid, true, -1},
                                {front, solid, true, 0},   {front, solid, true, -500},
                                {front, solid, true, 0},   {front, solid, true, -5},
                                {front, solid, true, -1}};
  for (int i = 0; i < 19; ++i) {
    const gpu::RasterizerDesc& r = set.GetRasterizerState(i)->GetD3DObject()->GetDesc();
    EXPECT_EQ(r.cullMode, raster[i].cull) << "R" << i;
    EXPECT_EQ(r.fillMode, raster[i].fill) << "R" << i;
    EXPECT_EQ(r.scissorEnable, raster[i].scissor) << "R" << i;
    EXPECT_EQ(r.depthBias, raster[i].bias) << "R" << i;
    EXPECT_TRUE(r.frontCounterClockwise);
    EXPECT_TRUE(r.depthClipEnable);
    EXPECT_EQ(r.slopeScaledDepthBias, 0.0f);
  }

  // Samplers: filter, address, top level only, anisotropy, border.
  for (int i = 0; i < 20; ++i) {
    const gpu::SamplerDesc& s = set.GetSamplerState(i)->GetD3DObject()->GetDesc();
    EXPECT_EQ(s.minLod, 0.0f) << "S" << i;
    EXPECT_EQ(s.mipLodBias, 0.0f) << "S" << i;
    const bool topLevel = i == 2 || i == 5 || i == 8 || i == 19;
    EXPECT_EQ(s.maxLod, topLevel ? 0.0f : 3.402823466e+38f) << "S" << i;
    EXPECT_EQ(s.maxAnisotropy, (i >= 11 && i <= 15) || i == 17 || i == 18 ? 4u : 1u) << "S" << i;
    EXPECT_EQ(s.comparison, i == 19 ? gpu::ComparisonFunc::Greater : gpu::ComparisonFunc::Always) << "S" << i;
    EXPECT_EQ(s.addressU, s.addressW) << "S" << i;
  }
  const gpu::SamplerDesc& s9 = set.GetSamplerState(9)->GetD3DObject()->GetDesc();
  EXPECT_EQ(s9.addressU, gpu::AddressMode::Border);
  EXPECT_EQ(s9.borderColor[3], 1.0f);
  const gpu::SamplerDesc& s15 = set.GetSamplerState(15)->GetD3DObject()->GetDesc();
  EXPECT_EQ(s15.filter, gpu::Filter::Anisotropic);
  EXPECT_EQ(s15.borderColor[0], 0.5f);
  EXPECT_EQ(s15.borderColor[3], 0.0f);
  const gpu::SamplerDesc& s19 = set.GetSamplerState(19)->GetD3DObject()->GetDesc();
  EXPECT_EQ(s19.filter, gpu::Filter::ComparisonMinMagLinearMipPoint);
  EXPECT_EQ(s19.addressV, gpu::AddressMode::Border);
  EXPECT_EQ(s19.borderColor[0], 0.0f);
  EXPECT_EQ(set.GetSamplerDesc(19).filter, 4u);
}

} // namespace

namespace {
using namespace device_test;
namespace gpu = platform::gpu;
using Set = KSGR::KSStandardRenderStates;

TEST_F(StandardRenderStatesTest, BlendSlots) {
  Set set(device, nullptr);
  auto descOf = [&](int32_t index) -> const gpu::BlendDesc& {
    return set.GetBlendState(index)->GetD3DObject()->GetDesc();
  };
  const uint8_t masks[3] = {0xF, 0x7, 0x8};
  for (int32_t slot = 2; slot <= 27; ++slot) {
    const gpu::BlendDesc& a = descOf(slot - 1);
    const gpu::BlendDesc& b = descOf(Set::kVariantBFirst + slot - 1);
    EXPECT_TRUE(a.independentBlend) << slot;
    EXPECT_EQ(a.renderTargets[0].writeMask, masks[(slot - 2) % 3]) << slot;
    EXPECT_EQ(b.renderTargets[0].writeMask, masks[(slot - 2) % 3]) << slot;
    EXPECT_EQ(a.renderTargets[0].srcBlendAlpha, gpu::Blend::One) << slot;
    EXPECT_EQ(a.renderTargets[0].destBlendAlpha, gpu::Blend::Zero) << slot;
    for (int t = 1; t < 4; ++t) {
      EXPECT_EQ(a.renderTargets[t].writeMask, slot <= 4 ? 0xF : masks[(slot - 2) % 3]) << slot << "/" << t;
      EXPECT_FALSE(a.renderTargets[t].blendEnable) << slot;
      EXPECT_EQ(b.renderTargets[t].writeMask, 0) << "B" << slot << "/" << t;
    }
  }
  struct Colour {
    int32_t slot;
    bool enable;
    gpu::Blend source;
    gpu::BlendOp op;
    gpu::Blend dest;
  };
  for (const Colour c : {Colour{2, false, gpu::Blend::One, gpu::BlendOp::Add, gpu::Blend::Zero},
                         Colour{5, true, gpu::Blend::SrcAlpha, gpu::BlendOp::Add, gpu::Blend::InvSrcAlpha},
                         Colour{9, true, gpu::Blend::One, gpu::BlendOp::Add, gpu::Blend::One},
                         Colour{13, true, gpu::Blend::One, gpu::BlendOp::RevSubtract, gpu::Blend::One},
                         Colour{14, true, gpu::Blend::DestColor, gpu::BlendOp::Add, gpu::Blend::Zero},
                         Colour{19, true, gpu::Blend::SrcAlpha, gpu::BlendOp::Add, gpu::Blend::One},
                         Colour{20, true, gpu::Blend::SrcAlpha, gpu::BlendOp::RevSubtract, gpu::Blend::One},
                         Colour{25, true, gpu::Blend::DestColor, gpu::BlendOp::RevSubtract, gpu::Blend::One},
                         Colour{27, true, gpu::Blend::One, gpu::BlendOp::Add, gpu::Blend::SrcAlpha}}) {
    for (int32_t index : {c.slot - 1, Set::kVariantBFirst + c.slot - 1}) {
      const gpu::RenderTargetBlendDesc& t = descOf(index).renderTargets[0];
      EXPECT_EQ(t.blendEnable, c.enable) << c.slot;
      EXPECT_EQ(t.srcBlend, c.source) << c.slot;
      EXPECT_EQ(t.blendOp, c.op) << c.slot;
      EXPECT_EQ(t.destBlend, c.dest) << c.slot;
    }
  }
  // Slot 1 writes nothing; 28 and 29 blend alpha their own way on every target.
  EXPECT_FALSE(descOf(0).independentBlend);
  for (const gpu::RenderTargetBlendDesc& t : descOf(0).renderTargets)
    EXPECT_EQ(t.writeMask, 0);
  const gpu::BlendDesc& a28 = descOf(27);
  EXPECT_FALSE(a28.independentBlend);
  EXPECT_EQ(a28.renderTargets[0].srcBlend, gpu::Blend::SrcAlpha);
  EXPECT_EQ(a28.renderTargets[0].srcBlendAlpha, gpu::Blend::Zero);
  EXPECT_EQ(a28.renderTargets[0].destBlendAlpha, gpu::Blend::InvSrcAlpha);
  const gpu::BlendDesc& a29 = descOf(28);
  EXPECT_EQ(a29.renderTargets[0].destBlend, gpu::Blend::One);
  EXPECT_EQ(a29.renderTargets[0].srcBlendAlpha, gpu::Blend::Zero);
  EXPECT_EQ(a29.renderTargets[0].destBlendAlpha, gpu::Blend::One);

  const gpu::BlendDesc& inverse = descOf(Set::kInverseColorBlend);
  EXPECT_FALSE(inverse.independentBlend);
  EXPECT_TRUE(inverse.renderTargets[0].blendEnable);
  EXPECT_EQ(inverse.renderTargets[0].srcBlend, gpu::Blend::Zero);
  EXPECT_EQ(inverse.renderTargets[0].destBlend, gpu::Blend::InvSrcColor);
  EXPECT_EQ(inverse.renderTargets[0].writeMask, 0x7);
  const gpu::BlendDesc& alpha1 = descOf(Set::kTarget1AlphaBlend);
  EXPECT_TRUE(alpha1.independentBlend);
  EXPECT_EQ(alpha1.renderTargets[0].writeMask, 0);
  EXPECT_EQ(alpha1.renderTargets[1].writeMask, 0x8);
  EXPECT_FALSE(alpha1.renderTargets[1].blendEnable);
  EXPECT_EQ(alpha1.renderTargets[2].writeMask, 0);
  EXPECT_EQ(alpha1.renderTargets[3].writeMask, 0);
}

TEST_F(StandardRenderStatesTest, AStateThatCannotBeAllocatedNamesItsSlot) {
  TestAllocator own(7300);
  own.budget = 3 * sizeof(KSGR::KSDepthStencilState);
  EXPECT_EQ(PanicMessageOf([&] { Set set(device, &own); }),
            "KSStandardRenderStates: cannot allocate depth-stencil state 3");
  EXPECT_EQ(own.liveBlocks, 0u);
  own.budget = SIZE_MAX;
  {
    Set set(device, &own);
    EXPECT_EQ(own.liveBlocks, 112u); // 13 + 60 + 19 + 20
    set.ReleaseSamplers();
    EXPECT_EQ(own.liveBlocks, 92u);
    EXPECT_EQ(set.GetSamplerState(0), nullptr);
  }
  EXPECT_EQ(own.liveBlocks, 0u);
}

} // namespace
