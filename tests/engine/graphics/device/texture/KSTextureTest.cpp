// Tests of cube, line and volume textures, builders, uploads, locks and
// read-backs.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/device/texture/KSTextureLine.h"
#include "engine/graphics/device/texture/KSTextureVolume.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

// Makes one resource of the asked shape on the device and keeps it, as a
// texture-pack builder does.
class TestBuilder : public KSGR::KSTextureBuilder {
public:
  enum class Shape { Flat, Cube, Volume, Fail };
  explicit TestBuilder(Shape shape) : shape_(shape) {}
  bool Build(KSGR::KSDrawDevice* device) override {
    built_.Reset();
    gpu::Device* d3d = device->GetD3DDevice();
    if (shape_ == Shape::Fail) return false;
    if (shape_ == Shape::Volume) {
      gpu::Texture3DDesc desc;
      desc.width = desc.height = desc.depth = 4;
      desc.format = gpu::Format::B8G8R8A8Unorm;
      desc.bindFlags = gpu::kBindShaderResource;
      gpu::Texture3D* made = nullptr;
      if (!gpu::Succeeded(d3d->CreateTexture3D(desc, nullptr, &made))) return false;
      built_ = gpu::Ref<gpu::Resource>::Adopt(made);
      return true;
    }
    gpu::Texture2DDesc desc;
    desc.width = desc.height = 8;
    desc.mipLevels = 2;
    desc.arraySize = shape_ == Shape::Cube ? 6 : 1;
    desc.format = gpu::Format::BC1Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    desc.miscFlags = shape_ == Shape::Cube ? uint32_t{gpu::kMiscTextureCube} : 0u;
    gpu::Texture2D* made = nullptr;
    if (!gpu::Succeeded(d3d->CreateTexture2D(desc, nullptr, &made))) return false;
    built_ = gpu::Ref<gpu::Resource>::Adopt(made);
    return true;
  }
  bool BuildDefault(KSGR::KSDrawDevice* device) override { return Build(device); }
  bool Check(KSGR::KSDrawDevice*) override { return true; }
  void GetResource(gpu::Resource** resource, gpu::ShaderResourceView** view) override {
    *resource = built_.Get();
    *view = nullptr;
  }

private:
  Shape shape_;
  gpu::Ref<gpu::Resource> built_;
};

class TextureTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
  }
  template <class T> T* New() { return KSGR::KSNewGfxObject<T>(nullptr, device); }
  template <class T> void Drop(T* texture) {
    texture->Release();
    texture->Unref();
  }
  KSGR::KSDrawContext* Main() const { return device->GetMainDrawContext(); }
};

TEST_F(TextureTest, CubeViewsFollowTheCubeCount) {
  KSGR::KSTextureCube* one = New<KSGR::KSTextureCube>();
  ASSERT_TRUE(one->Create(16, 45, 1, 0, nullptr));
  EXPECT_EQ(one->GetResourceKind(), KSGR::KS_RESOURCE_TEXTURE_CUBE);
  EXPECT_EQ(one->GetArraySize(), 6u);
  EXPECT_EQ(one->GetMipCount(), 5u);
  EXPECT_EQ(one->GetWidth(), 16u);
  EXPECT_EQ(one->GetFormat(), 45);
  EXPECT_EQ(one->GetD3DObject()->GetDesc().miscFlags, uint32_t{gpu::kMiscTextureCube});
  EXPECT_EQ(one->GetShaderResourceView()->GetDesc().dimension, gpu::ViewDimension::TextureCube);

  KSGR::KSTextureCube* three = New<KSGR::KSTextureCube>();
  ASSERT_TRUE(three->Create(8, 45, 3, 1, nullptr));
  EXPECT_EQ(three->GetArraySize(), 18u);
  const gpu::ViewDesc& view = three->GetShaderResourceView()->GetDesc();
  EXPECT_EQ(view.dimension, gpu::ViewDimension::TextureCubeArray);
  EXPECT_EQ(view.arraySize, 3u); // cubes
  Drop(one);
  Drop(three);
}

TEST_F(TextureTest, CubeRenderTargetHasASurfacePerFaceAndMip) {
  KSGR::KSTextureCube* cube = New<KSGR::KSTextureCube>();
  KSGR::KSSurfaceParams params = {{9, 8, 7, 6, 5, 4, 3, 2}};
  ASSERT_TRUE(cube->CreateRenderTarget(32, 6, 2, nullptr, &params));
  EXPECT_EQ(cube->GetShaderResourceView(), nullptr);
  EXPECT_EQ(cube->GetBindKind(), 32);
  ASSERT_EQ(cube->GetSurfaceCount(), 2u);
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t mip = 0; mip < 2; ++mip) {
      KSGR::KSSurface* surface = cube->GetSurface(face, mip);
      ASSERT_NE(surface, nullptr);
      ASSERT_NE(surface->GetRenderTargetView(), nullptr);
      const gpu::ViewDesc& view = surface->GetRenderTargetView()->GetDesc();
      EXPECT_EQ(view.dimension, gpu::ViewDimension::Texture2DArray);
      EXPECT_EQ(view.firstArraySlice, face);
      EXPECT_EQ(view.arraySize, 1u);
      EXPECT_EQ(view.mipSlice, mip);
      EXPECT_EQ(surface->GetSurfaceType(), KSGR::KSSurface::kTypeCubeFace);
      EXPECT_EQ(surface->GetFace(), static_cast<int32_t>(face));
      EXPECT_EQ(surface->GetTexture(), cube);
      EXPECT_TRUE(surface->HasParams());
    }
  }
  EXPECT_EQ(cube->GetSurface(6, 0), nullptr);
  EXPECT_EQ(cube->GetSurface(0, 2), nullptr);
  Drop(cube);

  // Faces take only render-target views: a depth cube fails whole.
  KSGR::KSTextureCube* depth = New<KSGR::KSTextureCube>();
  EXPECT_FALSE(depth->CreateRenderTarget(32, 19, 1, nullptr, nullptr));
  EXPECT_FALSE(depth->IsValid());
  EXPECT_EQ(depth->GetSurfaceCount(), 0u);
  Drop(depth);
}

struct ReadBackSeen {
  int calls = 0;
  int32_t pitch = 0;
  std::vector<uint8_t> firstRow;
};

void RememberFirstRow(KSGR::KS_LOCKEDRECT* rect, void* argument) {
  auto* seen = static_cast<ReadBackSeen*>(argument);
  ++seen->calls;
  seen->pitch = rect->Pitch;
  const uint8_t* bytes = static_cast<const uint8_t*>(rect->pBits);
  seen->firstRow.assign(bytes, bytes + rect->Pitch);
}

TEST_F(TextureTest, CubeReadBackCopiesTheFacesTopMip) {
  KSGR::KSTextureCube* cube = New<KSGR::KSTextureCube>();
  ASSERT_TRUE(cube->CreateRenderTarget(4, 6, 2, nullptr, nullptr));
  const float blue[4] = {0, 0, 1, 1};
  const float red[4] = {1, 0, 0, 1};
  device->GetImmediateContext()->ClearRenderTargetView(cube->GetSurface(2, 0)->GetRenderTargetView(), blue);
  device->GetImmediateContext()->ClearRenderTargetView(cube->GetSurface(3, 0)->GetRenderTargetView(), red);

  ReadBackSeen seen;
  ASSERT_TRUE(cube->ReadBack(Main(), 3, false, RememberFirstRow, &seen));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.pitch, 16);
  const std::vector<uint8_t> redRow = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  EXPECT_EQ(seen.firstRow, redRow); // blue-first order
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Texture2D), 1u) << "the staging copy is gone";

  // Skipping makes nothing and calls nothing.
  const uint64_t textures = gpu::LiveObjectCount(gpu::ObjectKind::Texture2D);
  gpu::InjectFailure(gpu::CallKind::CreateTexture, 0, 1);
  EXPECT_TRUE(cube->ReadBack(Main(), 2, true, RememberFirstRow, &seen));
  EXPECT_EQ(seen.calls, 1);
  // Without skipping the staging copy is refused by the device.
  EXPECT_FALSE(cube->ReadBack(Main(), 2, false, RememberFirstRow, &seen));
  EXPECT_FALSE(cube->ReadBack(Main(), 6, false, RememberFirstRow, &seen));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Texture2D), textures);
  Drop(cube);
}

TEST_F(TextureTest, LineTextureLockWritesTheMip) {
  KSGR::KSTextureLine* line = New<KSGR::KSTextureLine>();
  ASSERT_TRUE(line->Create(256, 45, 2, nullptr));
  EXPECT_EQ(line->GetResourceKind(), KSGR::KS_RESOURCE_TEXTURE_LINE);
  EXPECT_EQ(line->GetHeight(), 1u);
  EXPECT_EQ(line->GetArraySize(), 1u);
  EXPECT_EQ(line->GetMipCount(), 2u);
  EXPECT_EQ(line->GetShaderResourceView()->GetDesc().dimension, gpu::ViewDimension::Texture1D);

  KSGR::KS_LOCKEDRECT rect = {};
  KSGR::KSTextureLockRecord record = {1, &rect};
  ASSERT_TRUE(line->Lock(Main(), 1, &record));
  EXPECT_EQ(rect.Pitch, 128 * 4);
  EXPECT_EQ(allocators.upload.liveBlocks, 1u);
  auto* texels = static_cast<uint32_t*>(rect.pBits);
  for (uint32_t i = 0; i < 128; ++i)
    texels[i] = 0xFF000000u + i * 0x10101u;
  ASSERT_TRUE(line->Unlock(Main(), &record, 1));
  EXPECT_EQ(rect.pBits, nullptr);
  EXPECT_EQ(allocators.upload.liveBlocks, 0u);
  const auto* stored = reinterpret_cast<const uint32_t*>(line->GetD3DObject()->GetBytes(1));
  EXPECT_EQ(stored[0], 0xFF000000u);
  EXPECT_EQ(stored[127], 0xFF000000u + 127 * 0x10101u);
  EXPECT_FALSE(line->Unlock(Main(), &record, 1)) << "nothing locked";
  Drop(line);
}

TEST_F(TextureTest, LineTextureLockRefusals) {
  KSGR::KSTextureLine* line = New<KSGR::KSTextureLine>();
  ASSERT_TRUE(line->Create(64, 45, 1, nullptr));
  KSGR::KSTextureOptions dynamic = {{}, KSGR::KS_BIND_DYNAMIC};
  KSGR::KSTextureLine* mapped = New<KSGR::KSTextureLine>();
  ASSERT_TRUE(mapped->Create(64, 45, 1, &dynamic));
  KSGR::KS_LOCKEDRECT rects[2] = {};
  KSGR::KSTextureLockRecord two = {2, rects};
  KSGR::KSTextureLockRecord one = {1, rects};
  EXPECT_FALSE(line->Lock(Main(), 0, &two));
  EXPECT_FALSE(line->Lock(Main(), 1, &one));   // no such mip
  EXPECT_FALSE(mapped->Lock(Main(), 0, &one)); // rows go only into default textures
  allocators.upload.budget = 0;
  EXPECT_FALSE(line->Lock(Main(), 0, &one));
  EXPECT_EQ(rects[0].pBits, nullptr);
  EXPECT_EQ(allocators.upload.allocations, 0u);
  Drop(line);
  Drop(mapped);
}

TEST_F(TextureTest, SmallBindKinds) {
  struct Case {
    int32_t bindKind;
    gpu::Usage usage;
    uint32_t bind;
  };
  for (const Case c : {Case{0, gpu::Usage::Default, gpu::kBindShaderResource},
                       Case{1, gpu::Usage::Default, gpu::kBindShaderResource | gpu::kBindRenderTarget},
                       Case{512, gpu::Usage::Dynamic, gpu::kBindShaderResource}}) {
    KSGR::KSTextureOptions options = {{}, c.bindKind};
    KSGR::KSTextureLine* line = New<KSGR::KSTextureLine>();
    ASSERT_TRUE(line->Create(16, 45, 1, &options)) << c.bindKind;
    EXPECT_EQ(line->GetD3DObject()->GetDesc().usage, c.usage) << c.bindKind;
    EXPECT_EQ(line->GetD3DObject()->GetDesc().bindFlags, c.bind) << c.bindKind;
    KSGR::KSTextureVolume* volume = New<KSGR::KSTextureVolume>();
    ASSERT_TRUE(volume->Create(4, 4, 4, 45, 1, &options)) << c.bindKind;
    EXPECT_EQ(volume->GetD3DObject()->GetDesc().bindFlags, c.bind) << c.bindKind;
    Drop(line);
    Drop(volume);
  }
  // The large render-target kind means nothing here: no bind flags, no view.
  KSGR::KSTextureOptions large = {{}, KSGR::KS_BIND_RENDER_TARGET};
  KSGR::KSTextureLine* line = New<KSGR::KSTextureLine>();
  EXPECT_FALSE(line->Create(16, 45, 1, &large));
  EXPECT_FALSE(line->IsValid());
  Drop(line);
}

TEST_F(TextureTest, VolumeTexture) {
  KSGR::KSTextureVolume* volume = New<KSGR::KSTextureVolume>();
  ASSERT_TRUE(volume->Create(8, 4, 2, 93, 0, nullptr));
  EXPECT_EQ(volume->GetResourceKind(), KSGR::KS_RESOURCE_TEXTURE_VOLUME);
  EXPECT_EQ(volume->GetDepth(), 2u);
  EXPECT_EQ(volume->GetHeight(), 4u);
  EXPECT_EQ(volume->GetArraySize(), 1u);
  EXPECT_EQ(volume->GetMipCount(), 4u);
  EXPECT_EQ(volume->GetFormat(), 93);
  EXPECT_EQ(volume->GetShaderResourceView()->GetDesc().dimension, gpu::ViewDimension::Texture3D);
  volume->Release();
  EXPECT_FALSE(volume->IsValid());
  EXPECT_EQ(volume->GetDepth(), 0u);
  EXPECT_EQ(volume->GetFormat(), 139);
  EXPECT_FALSE(volume->Create(8, 4, 2, 1, 1, nullptr)) << "no device format";
  Drop(volume);
}

TEST_F(TextureTest, BuildersHandOverTheirResource) {
  {
    TestBuilder flat(TestBuilder::Shape::Flat);
    KSGR::KSTexture2D* texture = New<KSGR::KSTexture2D>();
    ASSERT_TRUE(texture->CreateFromBuilder(&flat));
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(texture->GetMipCount(), 2u);
    EXPECT_EQ(texture->GetShaderResourceView()->GetDesc().dimension, gpu::ViewDimension::Texture2D);
    flat.Build(device); // the builder lets go of what it made first
    EXPECT_TRUE(texture->IsValid());
    EXPECT_EQ(texture->GetWidth(), 8u);
    Drop(texture);
  }
  {
    TestBuilder cubeBuilder(TestBuilder::Shape::Cube);
    KSGR::KSTextureCube* cube = New<KSGR::KSTextureCube>();
    ASSERT_TRUE(cube->CreateFromBuilder(&cubeBuilder));
    EXPECT_EQ(cube->GetShaderResourceView()->GetDesc().dimension, gpu::ViewDimension::TextureCube);
    EXPECT_EQ(cube->GetArraySize(), 6u);
    Drop(cube);
  }
  {
    TestBuilder volumeBuilder(TestBuilder::Shape::Volume);
    KSGR::KSTextureVolume* volume = New<KSGR::KSTextureVolume>();
    ASSERT_TRUE(volume->CreateFromBuilder(&volumeBuilder));
    EXPECT_EQ(volume->GetDepth(), 4u);
    // A volume is not a 2D texture, and a failing builder gives nothing.
    KSGR::KSTexture2D* texture = New<KSGR::KSTexture2D>();
    EXPECT_FALSE(texture->CreateFromBuilder(&volumeBuilder));
    EXPECT_FALSE(texture->IsValid());
    TestBuilder failing(TestBuilder::Shape::Fail);
    EXPECT_FALSE(texture->CreateFromBuilder(&failing));
    EXPECT_FALSE(volume->CreateFromBuilder(&failing));
    EXPECT_FALSE(volume->IsValid());
    EXPECT_FALSE(texture->CreateFromBuilder(nullptr));
    Drop(texture);
    Drop(volume);
  }
}

// Fills each row with its row number and records what it was given.
struct UploadSeen {
  int calls = 0;
  int32_t pitch = 0;
  uint32_t rows = 0;
};

void FillRows(const KSGR::KS_LOCKEDRECT& rect, uint32_t rowCount, void* argument) {
  auto* seen = static_cast<UploadSeen*>(argument);
  ++seen->calls;
  seen->pitch = rect.Pitch;
  seen->rows = rowCount;
  for (uint32_t row = 0; row < rowCount; ++row)
    std::memset(static_cast<uint8_t*>(rect.pBits) + row * rect.Pitch, static_cast<int>(row + 1), rect.Pitch);
}

TEST_F(TextureTest, UploadPitchesAndRows) {
  struct Case {
    uint32_t width, height;
    int32_t format;
    uint32_t mip;
    int32_t pitch;
    uint32_t rows;
    uint32_t storedRow; // bytes per row the device keeps
  };
  for (const Case c : {Case{4, 4, 45, 1, 8, 2, 8}, Case{3, 2, 14, 0, 4, 2, 3}, Case{8, 8, 0, 0, 16, 2, 16},
                       Case{8, 8, 0, 3, 8, 1, 8}}) {
    KSGR::KSTexture2D* texture = New<KSGR::KSTexture2D>();
    ASSERT_TRUE(texture->Create(c.width, c.height, 1, c.format, 0, nullptr)) << c.format;
    UploadSeen seen;
    const KSGR::KSTextureUploadCallback callback = {FillRows, &seen};
    const KSGR::KSTextureUploadRecord record = {1, &callback};
    ASSERT_TRUE(texture->Upload(Main(), c.mip, &record)) << c.format;
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.pitch, c.pitch) << c.format << " mip " << c.mip;
    EXPECT_EQ(seen.rows, c.rows) << c.format << " mip " << c.mip;
    // Padding stays behind: each stored row holds its own row number.
    const uint8_t* stored = texture->GetD3DObject()->GetBytes(c.mip);
    for (uint32_t row = 0; row < c.rows; ++row)
      for (uint32_t i = 0; i < c.storedRow; ++i)
        ASSERT_EQ(stored[row * c.storedRow + i], row + 1) << c.format << " row " << row;
    Drop(texture);
  }
}

TEST_F(TextureTest, UploadRefusals) {
  KSGR::KSTexture2D* texture = New<KSGR::KSTexture2D>();
  ASSERT_TRUE(texture->Create(4, 4, 1, 45, 1, nullptr));
  KSGR::KSTextureOptions dynamic = {{}, KSGR::KS_BIND_DYNAMIC};
  KSGR::KSTexture2D* mapped = New<KSGR::KSTexture2D>();
  ASSERT_TRUE(mapped->Create(4, 4, 1, 45, 1, &dynamic));
  UploadSeen seen;
  const KSGR::KSTextureUploadCallback callbacks[2] = {{FillRows, &seen}, {FillRows, &seen}};
  const KSGR::KSTextureUploadRecord none = {0, callbacks};
  const KSGR::KSTextureUploadRecord two = {2, callbacks};
  const KSGR::KSTextureUploadRecord one = {1, callbacks};
  EXPECT_FALSE(texture->Upload(Main(), 0, &none));
  EXPECT_FALSE(texture->Upload(Main(), 0, &two));
  EXPECT_FALSE(texture->Upload(Main(), 1, &one));
  EXPECT_FALSE(mapped->Upload(Main(), 0, &one));
  allocators.upload.budget = 0;
  EXPECT_FALSE(texture->Upload(Main(), 0, &one));
  EXPECT_EQ(seen.calls, 0);
  Drop(texture);
  Drop(mapped);
}

TEST(TextureSizeTest, OtherShapes) {
  EXPECT_EQ(KSGR::KSComputeTextureCubeSize(4, 45, 0), 6u * (64u + 16u + 4u));
  EXPECT_EQ(KSGR::KSComputeTextureCubeSize(4, 45, 1), 6u * 64u);
  EXPECT_EQ(KSGR::KSComputeTextureLineSize(256, 45, 0), 4u * 511u);
  EXPECT_EQ(KSGR::KSComputeTextureLineSize(256, 45, 2), 4u * 384u);
  // 8x4x2, 4x2x1, 2x1x1, 1x1x1 at 8 bytes a texel.
  EXPECT_EQ(KSGR::KSComputeTextureVolumeSize(8, 4, 2, 93, 0), 8u * (64u + 8u + 2u + 1u));
  EXPECT_EQ(KSGR::KSComputeTextureVolumeSize(8, 4, 2, 93, 2), 8u * (64u + 8u));
}

} // namespace
