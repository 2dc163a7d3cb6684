#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/gpu/Format.h"
#include "tests/platform/gpu/GpuFixture.h"

namespace gpu_test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes F32(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return Le32(u);
}

using ClearColour = GpuTest;

// Each case clears a 3×2 target of the format and reads every texel back.
TEST_F(ClearColour, EachFormatStoresTheColourExactly) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Format format;
    float rgba[4];
    Bytes texel;
  };
  const Case cases[] = {
      // 8-bit channels round to nearest, clamp to 0..1, NaN reads as 0.
      {Format::R8G8B8A8Unorm, {1, 0.5f, 0, 0.25f}, {255, 128, 0, 64}},
      {Format::R8G8B8A8Unorm, {-1, 2, nan, 1.0f / 255}, {0, 255, 0, 1}},
      {Format::B8G8R8A8Unorm, {1, 0.5f, 0, 0.25f}, {0, 128, 255, 64}},
      {Format::B8G8R8X8Unorm, {0.2f, 0.4f, 0.6f, 0}, {153, 102, 51, 255}},
      {Format::R8Unorm, {0.5f, 1, 1, 1}, {128}},
      {Format::A8Unorm, {1, 1, 1, 0.5f}, {128}},
      // 10:10:10:2
      {Format::R10G10B10A2Unorm, {1, 0, 0.5f, 1}, Le32(0x3FF | 0u << 10 | 512u << 20 | 3u << 30)},
      {Format::R10G10B10A2Unorm, {0, 1, 0, 0.4f}, Le32(0x3FFu << 10 | 1u << 30)},
      // 11:11:10 floats: no sign, negatives to 0, 6/6/5 mantissa bits, rounded to even.
      {Format::R11G11B10Float, {1, 2, 0.5f, 9}, Le32(0x3C0 | 0x400u << 11 | 0x1C0u << 22)},
      {Format::R11G11B10Float, {-1, 65536, inf, 0}, Le32(0 | 0x7C0u << 11 | 0x3E0u << 22)},
      {Format::R11G11B10Float, {1.0f + 1.0f / 128, 1.0f + 3.0f / 128, 0, 0}, Le32(0x3C0 | 0x3C2u << 11)},
      // Halves, with the smallest subnormal and the overflow to infinity.
      {Format::R16G16B16A16Float, {1, -2, 0.5f, 65520}, Cat({Le16(0x3C00), Le16(0xC000), Le16(0x3800), Le16(0x7C00)})},
      {Format::R16G16Float, {5.9604645e-8f, -0.0f, 0, 0}, Cat({Le16(0x0001), Le16(0x8000)})},
      {Format::R16Float, {1.0f + 1.0f / 2048, 0, 0, 0}, Le16(0x3C00)},
      {Format::R16Float, {1.0f + 3.0f / 2048, 0, 0, 0}, Le16(0x3C02)},
      // Floats stored as given.
      {Format::R32G32B32A32Float, {1, -2.5f, 0, 3e38f}, Cat({F32(1), F32(-2.5f), F32(0), F32(3e38f)})},
      {Format::R32Float, {0.75f, 9, 9, 9}, F32(0.75f)},
      {Format::R32G32Float, {-1, 1, 9, 9}, Cat({F32(-1), F32(1)})},
      // 16-bit normalised channels.
      {Format::R16G16B16A16Unorm, {1, 0.5f, 0, 2}, Cat({Le16(0xFFFF), Le16(0x8000), Le16(0), Le16(0xFFFF)})},
      {Format::R16G16Unorm, {0.25f, 1, 0, 0}, Cat({Le16(16384), Le16(0xFFFF)})},
      {Format::R16G16B16A16Snorm, {-1, 1, 0.5f, -2}, Cat({Le16(0x8001), Le16(0x7FFF), Le16(16384), Le16(0x8001)})},
      // Packed 16-bit formats.
      {Format::B5G6R5Unorm, {1, 0, 1, 1}, Le16(0xF81F)},
      {Format::B5G5R5A1Unorm, {0, 1, 0, 1}, Le16(0x83E0)},
      {Format::B4G4R4A4Unorm, {1, 0, 0, 0.5f}, Le16(0x8F00)},
      // Integer targets take the float value, saturated.
      {Format::R8G8B8A8Uint, {3, 300, -1, 255}, {3, 255, 0, 255}},
      {Format::R32Uint, {70000, 0, 0, 0}, Le32(70000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetFormatInfo(c.format).name);
    Ref<Texture2D> t = MakeTexture(3, 2, c.format, kBindRenderTarget);
    Ref<RenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(t.Get(), nullptr, view.Out()), Result::Ok);
    context->ClearRenderTargetView(view.Get(), c.rgba);
    const SubresourceLayout& l = t->GetLayout(0);
    ASSERT_EQ(l.rowPitch, 3 * c.texel.size());
    for (uint32_t i = 0; i < 6; ++i)
      EXPECT_EQ(Bytes(t->GetBytes(0) + i * c.texel.size(), t->GetBytes(0) + (i + 1) * c.texel.size()), c.texel)
          << "texel " << i;
  }
}

TEST_F(ClearColour, DepthClearsTouchOnlyWhatTheFlagsName) {
  struct Case {
    Format resource;
    Format view;
    uint32_t flags;
    float depth;
    uint8_t stencil;
    Bytes texel; // after a first full clear to depth 0.25, stencil 0x11
  };
  const Case cases[] = {
      {Format::R24G8Typeless, Format::D24UnormS8Uint, kClearDepth | kClearStencil, 1.0f, 0xAB, Le32(0xABFFFFFF)},
      {Format::R24G8Typeless, Format::D24UnormS8Uint, kClearDepth, 0.5f, 0xAB, Le32(0x11000000 | 0x800000)},
      {Format::R24G8Typeless, Format::D24UnormS8Uint, kClearStencil, 1.0f, 0xAB, Le32(0xAB000000 | 0x400000)},
      {Format::R24G8Typeless, Format::D24UnormS8Uint, kClearDepth, 2.0f, 0, Le32(0x11FFFFFF)},
      {Format::R32Typeless, Format::D32Float, kClearDepth, 0.5f, 0, F32(0.5f)},
      {Format::R32Typeless, Format::D32Float, kClearStencil, 0.5f, 7, F32(0.25f)},
      {Format::R32Typeless, Format::D32Float, kClearDepth, -3.0f, 0, F32(0.0f)},
      {Format::R16Typeless, Format::D16Unorm, kClearDepth, 0.5f, 0, Le16(0x8000)},
      {Format::D16Unorm, Format::D16Unorm, kClearDepth, 1.0f, 0, Le16(0xFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetFormatInfo(c.view).name);
    Ref<Texture2D> t = MakeTexture(4, 4, c.resource, kBindDepthStencil);
    ViewDesc d;
    d.format = c.view;
    Ref<DepthStencilView> view;
    ASSERT_EQ(device->CreateDepthStencilView(t.Get(), &d, view.Out()), Result::Ok);
    context->ClearDepthStencilView(view.Get(), kClearDepth | kClearStencil, 0.25f, 0x11);
    context->ClearDepthStencilView(view.Get(), c.flags, c.depth, c.stencil);
    for (uint32_t i = 0; i < 16; ++i)
      EXPECT_EQ(Bytes(t->GetBytes(0) + i * c.texel.size(), t->GetBytes(0) + (i + 1) * c.texel.size()), c.texel)
          << "texel " << i;
  }
}

TEST_F(ClearColour, AViewClearsOnlyItsMipAndSlices) {
  Ref<Texture2D> t = MakeTexture(8, 8, Format::R8G8B8A8Unorm, kBindRenderTarget, Usage::Default, 0, 2, 3);
  ViewDesc d;
  d.dimension = ViewDimension::Texture2DArray;
  d.mipSlice = 1;
  d.firstArraySlice = 1;
  d.arraySize = 2;
  Ref<RenderTargetView> view;
  ASSERT_EQ(device->CreateRenderTargetView(t.Get(), &d, view.Out()), Result::Ok);
  const float white[4] = {1, 1, 1, 1};
  context->ClearRenderTargetView(view.Get(), white);
  for (uint32_t slice = 0; slice < 3; ++slice)
    for (uint32_t mip = 0; mip < 2; ++mip) {
      uint32_t sub = slice * 2 + mip;
      bool covered = mip == 1 && slice >= 1;
      EXPECT_EQ(t->GetBytes(sub)[t->GetLayout(sub).size - 1], covered ? 255 : 0) << slice << "/" << mip;
    }
}

TEST(GpuFormat, BlockAndPackedFormatsHaveTheirOwnPitches) {
  struct Case {
    Format format;
    uint32_t width, height, rowPitch, rowCount;
  };
  const Case cases[] = {
      {Format::BC1Unorm, 256, 128, 512, 32}, {Format::BC1Unorm, 1, 1, 8, 1},      {Format::BC3Unorm, 6, 6, 32, 2},
      {Format::BC7Unorm, 4, 4, 16, 1},       {Format::G8R8G8B8Unorm, 3, 2, 8, 2}, {Format::R32G32B32Float, 5, 1, 60, 1},
      {Format::B5G6R5Unorm, 7, 3, 14, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowPitch(c.format, c.width), c.rowPitch) << GetFormatInfo(c.format).name;
    EXPECT_EQ(RowCount(c.format, c.height), c.rowCount) << GetFormatInfo(c.format).name;
  }
}

} // namespace
} // namespace gpu_test
