// Tests of the texture tables, 2D textures and their surfaces.
#include <gtest/gtest.h>

#include "engine/graphics/device/KSSurface.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

TEST(TextureFormatTest, Tables) {
  struct Case {
    int32_t engine;
    gpu::Format device;
    int32_t readBack;
    uint32_t bits;
  };
  for (const Case c : {Case{0, gpu::Format::BC1Unorm, 0, 4}, Case{2, gpu::Format::BC2Unorm, 4, 8},
                       Case{45, gpu::Format::B8G8R8A8Unorm, 45, 32}, Case{49, gpu::Format::B8G8R8A8Unorm, 45, 32},
                       Case{57, gpu::Format::R10G10B10A2Unorm, 57, 32}, Case{71, gpu::Format::R11G11B10Float, 73, 32},
                       Case{87, gpu::Format::R32Uint, 87, 0}, Case{93, gpu::Format::R16G16B16A16Float, 93, 64},
                       Case{109, gpu::Format::R32G32B32A32Float, 109, 128},
                       Case{126, gpu::Format::R24G8Typeless, 126, 32}, Case{132, gpu::Format::R32Typeless, 139, 32},
                       Case{134, gpu::Format::R16Typeless, 139, 16}, Case{138, gpu::Format::BC7Unorm, 138, 8},
                       Case{1, gpu::Format::Unknown, 139, 4}, Case{139, gpu::Format::Unknown, 139, 0}}) {
    EXPECT_EQ(KSGR::KSDeviceFormatOf(c.engine), c.device) << c.engine;
    if (c.device != gpu::Format::Unknown) {
      EXPECT_EQ(KSGR::KSEngineFormatOf(c.device), c.readBack) << c.engine;
    }
    EXPECT_EQ(KSGR::KSBitsPerTexel(c.engine), c.bits) << c.engine;
  }
  EXPECT_EQ(KSGR::KSEngineFormatOf(gpu::Format::R8G8B8A8Unorm), 45);
  EXPECT_EQ(KSGR::KSEngineFormatOf(gpu::Format::R32G8X24Typeless), 126);
  EXPECT_EQ(KSGR::KSEngineFormatOf(gpu::Format::D32Float), 139);

  const int32_t targets[] = {16, 24, 22, 26,  28, 40, 45,  47,  57,  57,  59,  73,
                             67, 79, 85, 139, 89, 93, 109, 126, 128, 130, 132, 134};
  for (int32_t kind = 0; kind < 24; ++kind)
    EXPECT_EQ(KSGR::KSRenderTargetFormatOf(kind), targets[kind]) << kind;
  EXPECT_EQ(KSGR::KSRenderTargetFormatOf(24), 139);
  EXPECT_EQ(KSGR::KSRenderTargetFormatOf(-1), 139);
  EXPECT_EQ(KSGR::KSSurfaceKindOf(gpu::Format::B8G8R8A8Unorm), 6);
  EXPECT_EQ(KSGR::KSSurfaceKindOf(gpu::Format::R24G8Typeless), 19);
  EXPECT_EQ(KSGR::KSSurfaceKindOf(gpu::Format::D16Unorm), 23);
  EXPECT_EQ(KSGR::KSSurfaceKindOf(gpu::Format::Unknown), 24);
  EXPECT_EQ(KSGR::KSSurfaceKindOf(gpu::Format::B8G8R8X8Unorm), INT32_MAX);
}

TEST(TextureFormatTest, ChainSizes) {
  uint64_t whole = 0;
  for (uint32_t w = 256, h = 128;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    whole += uint64_t(w) * h * 4;
    if (w == 1 && h == 1) break;
  }
  EXPECT_EQ(KSGR::KSComputeTextureSize(256, 128, 45, 0), whole);
  EXPECT_EQ(KSGR::KSComputeTextureSize(256, 128, 45, 1), 131072u);
  EXPECT_EQ(KSGR::KSComputeTextureSize(256, 128, 45, 2), 131072u + 32768u);
  EXPECT_EQ(KSGR::KSComputeTextureSize(256, 128, 45, 9), whole); // nine levels down to 1 by 1
  EXPECT_EQ(KSGR::KSComputeTextureSize(256, 128, 45, 20), whole);
  EXPECT_EQ(KSGR::KSComputeTextureSize(4, 4, 0, 0), 8u + 2u + 0u); // 4 bits: 4x4, 2x2, 1x1 (half a byte rounds down)
}

class SurfaceTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
  }
  KSGR::KSTexture2D* NewTexture() { return KSGR::KSNewGfxObject<KSGR::KSTexture2D>(nullptr, device); }
  void Drop(KSGR::KSTexture2D* texture) {
    texture->Release();
    texture->Unref();
  }
};

TEST_F(SurfaceTest, ColourRenderTarget) {
  KSGR::KSTexture2D* texture = NewTexture();
  ASSERT_TRUE(texture->CreateRenderTarget(1280, 720, 6, 1, nullptr, nullptr));
  const gpu::Texture2DDesc desc = texture->GetD3DObject()->GetDesc();
  EXPECT_EQ(desc.format, gpu::Format::B8G8R8A8Unorm);
  EXPECT_EQ(desc.bindFlags, uint32_t{gpu::kBindShaderResource | gpu::kBindRenderTarget});
  EXPECT_EQ(texture->GetFormat(), 45);
  EXPECT_EQ(texture->GetMipCount(), 1u);
  EXPECT_EQ(texture->GetArraySize(), 1u);
  ASSERT_EQ(texture->GetSurfaceCount(), 1u);
  KSGR::KSSurface* surface = texture->GetSurface(0);
  ASSERT_NE(surface->GetRenderTargetView(), nullptr);
  EXPECT_EQ(surface->GetRenderTargetView()->GetDesc().dimension, gpu::ViewDimension::Texture2D);
  EXPECT_EQ(surface->GetRenderTargetView()->GetDesc().mipSlice, 0u);
  EXPECT_EQ(surface->GetWidth(), 1280u);
  EXPECT_EQ(surface->GetSurfaceKind(), 6);
  EXPECT_EQ(surface->GetSurfaceType(), KSGR::KSSurface::kType2D);
  EXPECT_EQ(surface->GetBoundWord(), 0);
  EXPECT_FALSE(surface->HasParams());
  EXPECT_EQ(surface->GetResourceKind(), KSGR::KS_RESOURCE_SURFACE);
  Drop(texture);
}

TEST_F(SurfaceTest, DepthTargetAndItsReadOnlySurface) {
  KSGR::KSTexture2D* texture = NewTexture();
  ASSERT_TRUE(texture->CreateRenderTarget(640, 360, 19, 1, nullptr, nullptr));
  EXPECT_EQ(texture->GetD3DObject()->GetDesc().format, gpu::Format::R24G8Typeless);
  EXPECT_EQ(texture->GetShaderResourceView()->GetDesc().format, gpu::Format::R24UnormX8Typeless);
  KSGR::KSSurface* surface = texture->GetSurface(0);
  ASSERT_NE(surface->GetDepthStencilView(), nullptr);
  EXPECT_EQ(surface->GetDepthStencilView()->GetDesc().format, gpu::Format::D24UnormS8Uint);
  EXPECT_EQ(surface->GetDepthStencilView()->GetDesc().flags, 0u);
  KSGR::KSSurface* readOnly = texture->GetReadOnlyDepthSurface();
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(texture->GetReadOnlyDepthSurface(), readOnly);
  EXPECT_EQ(readOnly->GetDepthStencilView()->GetDesc().flags, gpu::kDsvReadOnlyDepth | gpu::kDsvReadOnlyStencil);
  EXPECT_EQ(readOnly->GetMip(), -1);
  Drop(texture);
}

TEST_F(SurfaceTest, KindsWithoutAFormatOrATypedViewFail) {
  // 2, 4 and 15 have no device format; 22 and 23 have only a typeless view.
  for (int32_t kind : {2, 4, 15, 22, 23}) {
    KSGR::KSTexture2D* texture = NewTexture();
    EXPECT_FALSE(texture->CreateRenderTarget(64, 64, kind, 1, nullptr, nullptr)) << kind;
    EXPECT_FALSE(texture->IsValid()) << kind;
    EXPECT_EQ(texture->GetSurfaceCount(), 0u) << kind;
    EXPECT_EQ(texture->GetFormat(), 139) << kind;
    Drop(texture);
  }
}

TEST_F(SurfaceTest, BindKinds) {
  struct Case {
    int32_t bindKind;
    gpu::Usage usage;
    uint32_t bind;
    uint32_t cpu;
  };
  for (const Case c : {Case{0, gpu::Usage::Default, gpu::kBindShaderResource, 0},
                       Case{32, gpu::Usage::Default, gpu::kBindShaderResource | gpu::kBindRenderTarget, 0},
                       Case{512, gpu::Usage::Dynamic, gpu::kBindShaderResource, gpu::kCpuAccessWrite}}) {
    KSGR::KSTexture2D* texture = NewTexture();
    KSGR::KSTextureOptions options = {{}, c.bindKind};
    ASSERT_TRUE(texture->Create(32, 16, 1, 45, 1, &options)) << c.bindKind;
    const gpu::Texture2DDesc desc = texture->GetD3DObject()->GetDesc();
    EXPECT_EQ(desc.usage, c.usage) << c.bindKind;
    EXPECT_EQ(desc.bindFlags, c.bind) << c.bindKind;
    EXPECT_EQ(desc.cpuAccessFlags, c.cpu) << c.bindKind;
    Drop(texture);
  }
  // Unordered access: blue-first is stored red-first, one view per mip.
  KSGR::KSTexture2D* compute = NewTexture();
  KSGR::KSTextureOptions options = {{}, 128};
  ASSERT_TRUE(compute->Create(64, 64, 1, 45, 3, &options));
  EXPECT_EQ(compute->GetD3DObject()->GetDesc().format, gpu::Format::R8G8B8A8Unorm);
  EXPECT_EQ(compute->GetFormat(), 45);
  for (uint32_t mip = 0; mip < 3; ++mip) {
    ASSERT_NE(compute->GetUnorderedAccessView(mip), nullptr) << mip;
    EXPECT_EQ(compute->GetUnorderedAccessView(mip)->GetDesc().mipSlice, mip);
  }
  EXPECT_EQ(compute->GetUnorderedAccessView(3), nullptr);
  Drop(compute);
  // An array texture is viewed as an array.
  KSGR::KSTexture2D* array = NewTexture();
  ASSERT_TRUE(array->Create(8, 8, 4, 45, 1, nullptr));
  EXPECT_EQ(array->GetShaderResourceView()->GetDesc().dimension, gpu::ViewDimension::Texture2DArray);
  KSGR::KSTexture2D* copy = NewTexture();
  ASSERT_TRUE(copy->CreateFromDescription(array));
  EXPECT_EQ(copy->GetArraySize(), 4u);
  EXPECT_EQ(copy->GetWidth(), 8u);
  Drop(copy);
  Drop(array);
}

TEST_F(SurfaceTest, ResizeKeepsEveryParameterBlock) {
  KSGR::KSTexture2D* texture = NewTexture();
  KSGR::KSSurfaceParams params = {{1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_TRUE(texture->CreateRenderTarget(256, 256, 6, 3, nullptr, &params));
  ASSERT_EQ(texture->GetSurfaceCount(), 3u);
  const uint64_t before = texture->GetD3DObject()->GetSerial();
  ASSERT_TRUE(texture->ResizeRenderTarget(128, 64));
  EXPECT_NE(texture->GetD3DObject()->GetSerial(), before);
  EXPECT_EQ(texture->GetWidth(), 128u);
  EXPECT_EQ(texture->GetHeight(), 64u);
  EXPECT_EQ(texture->GetMipCount(), 3u);
  EXPECT_EQ(texture->GetFormat(), 45);
  for (uint32_t mip = 0; mip < 3; ++mip) {
    KSGR::KSSurface* surface = texture->GetSurface(mip);
    KSGR::KSSurfaceParams kept;
    surface->GetParams(&kept);
    EXPECT_TRUE(surface->HasParams());
    EXPECT_EQ(std::memcmp(&kept, &params, sizeof(params)), 0) << mip;
    EXPECT_EQ(surface->GetRenderTargetView()->GetResource(), texture->GetD3DObject());
    EXPECT_EQ(surface->GetRenderTargetView()->GetDesc().mipSlice, mip);
    EXPECT_EQ(surface->GetWidth(), 128u);
  }
  Drop(texture);
}

TEST_F(SurfaceTest, CopyToAnotherTexture) {
  KSGR::KSTexture2D* source = NewTexture();
  KSGR::KSTexture2D* target = NewTexture();
  ASSERT_TRUE(source->CreateRenderTarget(4, 4, 6, 1, nullptr, nullptr));
  ASSERT_TRUE(target->CreateRenderTarget(4, 4, 6, 1, nullptr, nullptr));
  const float red[4] = {1, 0, 0, 1};
  device->GetImmediateContext()->ClearRenderTargetView(source->GetSurface(0)->GetRenderTargetView(), red);
  EXPECT_TRUE(source->GetSurface(0)->CopyTo(device->GetImmediateContext(), 0, target));
  EXPECT_EQ(std::memcmp(target->GetD3DObject()->GetBytes(0), source->GetD3DObject()->GetBytes(0), 64), 0);
  EXPECT_TRUE(source->GetSurface(0)->CopyTo(device->GetImmediateContext(), 0, source)); // no self-copy
  KSGR::KSSurface* loose = KSGR::KSCreateSurface(nullptr, device, nullptr);
  EXPECT_FALSE(loose->CopyTo(device->GetImmediateContext(), 0, target));
  EXPECT_TRUE(loose->CreateStorage(4, 4, 19, 0, false, nullptr));
  EXPECT_FALSE(loose->IsValid());
  loose->Unref();
  Drop(source);
  Drop(target);
}

} // namespace
