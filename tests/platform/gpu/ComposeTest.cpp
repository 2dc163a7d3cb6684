// Tests of the composition programs' routines and of PNG screenshots.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gpu/Compose.h"
#include "platform/gpu/Screenshot.h"
#include "tests/platform/gpu/GpuFixture.h"

namespace gpu_test {
namespace {

// A source picture, a gamma line and a target bound for one composition.
class Compose : public GpuTest {
protected:
  void SetUp() override {
    GpuTest::SetUp();
    const std::vector<uint8_t> vs = BuildProgramBlob(ShaderStage::Vertex, kComposeVertexProgram, nullptr);
    const std::vector<uint8_t> ps = BuildProgramBlob(ShaderStage::Pixel, kComposePixelProgram, nullptr);
    ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), strip.Out()), Result::Ok);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), gamma.Out()), Result::Ok);
    for (uint32_t i = 0; i < 256; ++i)
      ramp[i] = 0xFF000000u + i * 0x10101u;
  }
  void TearDown() override {
    strip.Reset();
    gamma.Reset();
    GpuTest::TearDown();
  }
  // A B8G8R8A8 swap chain of the given size on a made-up window, and its
  // back buffer.
  void MakeSwapChain(uint32_t width, uint32_t height, Ref<SwapChain>& swapChain, Ref<Texture2D>& back) {
    Ref<Adapter> adapter;
    Ref<Factory> factory;
    ASSERT_EQ(device->GetAdapter(adapter.Out()), Result::Ok);
    ASSERT_EQ(adapter->GetParent(factory.Out()), Result::Ok);
    SwapChainDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = Format::B8G8R8A8Unorm;
    desc.window = reinterpret_cast<WindowHandle>(0x77);
    ASSERT_EQ(factory->CreateSwapChain(device.Get(), desc, swapChain.Out()), Result::Ok);
    ASSERT_EQ(swapChain->GetBuffer(0, back.Out()), Result::Ok);
  }
  // Draws the strip from a 4×2 source of the given texels into a target of
  // the given size with the viewport's rectangle.
  std::vector<uint32_t> Run(const uint32_t (&source)[8], uint32_t targetWidth, const Viewport& viewport,
                            Filter filter = Filter::MinMagLinearMipPoint) {
    Texture2DDesc pd;
    pd.width = 4;
    pd.height = 2;
    pd.format = Format::B8G8R8A8Unorm;
    pd.bindFlags = kBindShaderResource;
    SubresourceData pictureData{source, 16, 32};
    Ref<Texture2D> picture;
    EXPECT_EQ(device->CreateTexture2D(pd, &pictureData, picture.Out()), Result::Ok);
    Texture1DDesc gd;
    gd.width = 256;
    gd.format = Format::B8G8R8X8Unorm;
    gd.bindFlags = kBindShaderResource;
    SubresourceData gammaData{ramp, 1024, 1024};
    Ref<Texture1D> line;
    EXPECT_EQ(device->CreateTexture1D(gd, &gammaData, line.Out()), Result::Ok);
    Ref<Texture2D> target = MakeTexture(targetWidth, 2, Format::B8G8R8A8Unorm, kBindRenderTarget);
    Ref<ShaderResourceView> pictureView, lineView;
    Ref<RenderTargetView> targetView;
    EXPECT_EQ(device->CreateShaderResourceView(picture.Get(), nullptr, pictureView.Out()), Result::Ok);
    EXPECT_EQ(device->CreateShaderResourceView(line.Get(), nullptr, lineView.Out()), Result::Ok);
    EXPECT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, targetView.Out()), Result::Ok);
    SamplerDesc linear, point;
    linear.filter = filter;
    linear.addressU = linear.addressV = linear.addressW = AddressMode::Clamp;
    point.addressU = point.addressV = point.addressW = AddressMode::Clamp;
    Ref<SamplerState> pictureSampler, gammaSampler;
    EXPECT_EQ(device->CreateSamplerState(linear, pictureSampler.Out()), Result::Ok);
    EXPECT_EQ(device->CreateSamplerState(point, gammaSampler.Out()), Result::Ok);

    RenderTargetView* targets[1] = {targetView.Get()};
    context->SetRenderTargets(1, targets, nullptr);
    ShaderResourceView* views[2] = {pictureView.Get(), lineView.Get()};
    context->SetShaderResources(ShaderStage::Pixel, 0, 2, views);
    SamplerState* samplers[2] = {pictureSampler.Get(), gammaSampler.Get()};
    context->SetSamplers(ShaderStage::Pixel, 0, 2, samplers);
    context->SetViewports(1, &viewport);
    context->SetVertexProgram(strip.Get());
    context->SetPixelProgram(gamma.Get());
    context->SetPrimitiveTopology(Topology::TriangleStrip);
    context->Draw(4, 0);
    context->ClearState();

    std::vector<uint32_t> out(targetWidth * 2);
    std::memcpy(out.data(), target->GetBytes(0), out.size() * 4);
    return out;
  }

  Ref<VertexShader> strip;
  Ref<PixelShader> gamma;
  uint32_t ramp[256];
};

const uint32_t kSource[8] = {0xFF000000, 0xFFFFFFFF, 0x80804020, 0x00123456,
                             0xFF800000, 0xFF008000, 0xFF000080, 0x7F7F7F7F};

TEST_F(Compose, IdentityRampReproducesTheSource) {
  for (Filter filter : {Filter::MinMagMipPoint, Filter::MinMagLinearMipPoint}) {
    const std::vector<uint32_t> out = Run(kSource, 4, Viewport{0, 0, 4, 2, 0, 1}, filter);
    for (uint32_t i = 0; i < 8; ++i)
      EXPECT_EQ(out[i], kSource[i] | 0xFF000000u) << i; // alpha comes out 1
  }
}

TEST_F(Compose, RedEntryMapsTheRedChannelOnly) {
  ramp[128] = 0xFFFF8080u; // red entry 128 = 0xFF00, green and blue identity
  const std::vector<uint32_t> out = Run(kSource, 4, Viewport{0, 0, 4, 2, 0, 1});
  EXPECT_EQ(out[4], 0xFFFF0000u) << "red 128/255 becomes full red";
  EXPECT_EQ(out[2], 0xFFFF4020u) << "red 128 up, green 64 and blue 32 untouched";
  EXPECT_EQ(out[5], 0xFF008000u) << "green 128 goes through the green entry";
}

TEST_F(Compose, StripCoversOnlyTheViewport) {
  // The 4×2 picture stretched over the middle four columns of an 8×2 target.
  const std::vector<uint32_t> out = Run(kSource, 8, Viewport{2, 0, 4, 2, 0, 1}, Filter::MinMagMipPoint);
  for (uint32_t row = 0; row < 2; ++row) {
    EXPECT_EQ(out[row * 8 + 0], 0u);
    EXPECT_EQ(out[row * 8 + 1], 0u);
    EXPECT_EQ(out[row * 8 + 6], 0u);
    EXPECT_EQ(out[row * 8 + 7], 0u);
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(out[row * 8 + 2 + x], kSource[row * 4 + x] | 0xFF000000u) << row << "," << x;
  }
}

std::string TempPng(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".png")).string();
}

// The RGB bytes of a PNG file, empty when it cannot be read.
std::vector<uint8_t> ReadPng(const std::string& path, uint32_t* width, uint32_t* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return rgb;
}

TEST_F(Compose, PresentWritesTheBackBufferAsPng) {
  const std::string path = TempPng("morvath_screenshot_");
  std::remove(path.c_str());
  EXPECT_FALSE(ApplyGpuSetting("Platform.Gpu.Screenshot", std::string(kMaxScreenshotPath, 'a')));
  ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.Screenshot", path));
  Ref<SwapChain> swapChain;
  Ref<Texture2D> back;
  ASSERT_NO_FATAL_FAILURE(MakeSwapChain(3, 2, swapChain, back));
  const uint32_t texels[6] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
  context->UpdateSubresource(back.Get(), 0, nullptr, texels, 12, 24);
  back.Reset();
  ASSERT_EQ(swapChain->Present(0, 0), Result::Ok);

  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgb = ReadPng(path, &width, &height);
  ASSERT_EQ(rgb.size(), 18u);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rgb[i * 3 + 0], (texels[i] >> 16) & 0xFF) << i;
    EXPECT_EQ(rgb[i * 3 + 1], (texels[i] >> 8) & 0xFF) << i;
    EXPECT_EQ(rgb[i * 3 + 2], texels[i] & 0xFF) << i;
  }
  std::remove(path.c_str());
  swapChain.Reset();
}

TEST(GpuScreenshot, ChosenFramesNameTheirFilesAndOthersWriteNone) {
  GpuConfig config;
  std::snprintf(config.screenshotPath, kMaxScreenshotPath, "%s", "run/shot.png");
  EXPECT_EQ(ScreenshotPathOf(config, 7), "run/shot.png") << "nothing chosen: every present, one file";
  config.screenshotFrameCount = 3;
  config.screenshotFrames[0] = 1;
  config.screenshotFrames[1] = 60;
  config.screenshotFrames[2] = 600;
  struct Case {
    const char* path;
    uint64_t present;
    const char* file;
  } cases[] = {
      {"run/shot.png", 1, "run/shot-1.png"},
      {"run/shot.png", 60, "run/shot-60.png"},
      {"run/shot.png", 600, "run/shot-600.png"},
      {"run/shot.png", 2, ""},
      {"run/shot.png", 0, ""},
      {"run.d/shot", 60, "run.d/shot-60"},
      {"shot.tar.png", 60, "shot.tar-60.png"},
      {".png", 60, ".png-60"},
      {"run/.png", 1, "run/.png-1"},
  };
  for (const Case& c : cases) {
    std::snprintf(config.screenshotPath, kMaxScreenshotPath, "%s", c.path);
    EXPECT_EQ(ScreenshotPathOf(config, c.present), c.file) << c.path << " " << c.present;
  }
  config.screenshotPath[0] = '\0';
  EXPECT_EQ(ScreenshotPathOf(config, 60), "") << "no path, no picture";
}

TEST(GpuScreenshot, FrameListsAreReadOrRefusedWithoutChange) {
  SetGpuConfig(GpuConfig());
  struct Case {
    std::string value;
    bool taken;
    std::vector<uint32_t> frames;
  } cases[] = {
      {"1,60,600", true, {1, 60, 600}},
      {"5", true, {5}},
      {"0", false, {}},
      {"1,,2", false, {}},
      {"1,", false, {}},
      {",1", false, {}},
      {"1;2", false, {}},
      {"-1", false, {}},
      {"1234567890", false, {}},
      {"", true, {}},
  };
  std::string many;
  for (uint32_t i = 1; i <= kMaxScreenshotFrames + 1; ++i)
    many += (i > 1 ? "," : "") + std::to_string(i);
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.ScreenshotFrames", "7,8"));
    EXPECT_EQ(ApplyGpuSetting("Platform.Gpu.ScreenshotFrames", c.value), c.taken) << c.value;
    const GpuConfig config = GetGpuConfig();
    const std::vector<uint32_t> wanted = c.taken ? c.frames : std::vector<uint32_t>{7, 8};
    EXPECT_EQ(std::vector<uint32_t>(config.screenshotFrames, config.screenshotFrames + config.screenshotFrameCount),
              wanted)
        << c.value;
  }
  EXPECT_FALSE(ApplyGpuSetting("Platform.Gpu.ScreenshotFrames", many));
  EXPECT_TRUE(ApplyGpuSetting("Platform.Gpu.ScreenshotFrames", many.substr(0, many.rfind(','))));
  EXPECT_EQ(GetGpuConfig().screenshotFrameCount, kMaxScreenshotFrames);
  SetGpuConfig(GpuConfig());
}

TEST_F(Compose, OnlyTheChosenPresentsWritePicturesEachOfItsOwnFrame) {
  const std::string path = TempPng("morvath_chosen_");
  const std::string stem = path.substr(0, path.size() - 4);
  auto file = [&](int present) { return stem + "-" + std::to_string(present) + ".png"; };
  for (int present = 1; present <= 4; ++present)
    std::remove(file(present).c_str());
  ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.Screenshot", path));
  ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.ScreenshotFrames", "1,3"));
  Ref<SwapChain> swapChain;
  Ref<Texture2D> back;
  ASSERT_NO_FATAL_FAILURE(MakeSwapChain(2, 1, swapChain, back));
  // Each present shows a picture of its own: blue rising by the present number.
  for (uint32_t present = 1; present <= 4; ++present) {
    const uint32_t texels[2] = {0xFF000000u | present * 40, 0xFF00FF00u};
    context->UpdateSubresource(back.Get(), 0, nullptr, texels, 8, 8);
    ASSERT_EQ(swapChain->Present(0, 0), Result::Ok);
  }
  back.Reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "chosen frames write only numbered files";
  EXPECT_FALSE(std::filesystem::exists(file(2)));
  EXPECT_FALSE(std::filesystem::exists(file(4)));
  for (uint32_t present : {1u, 3u}) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = ReadPng(file(static_cast<int>(present)), &width, &height);
    ASSERT_EQ(rgb.size(), 6u) << present;
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0, 0, static_cast<uint8_t>(present * 40), 0, 255, 0})) << present;
    std::remove(file(static_cast<int>(present)).c_str());
  }
  swapChain.Reset();
}

TEST_F(Compose, ScreenshotsOfOtherFormatsWriteNoFile) {
  const std::string path = TempPng("morvath_float_");
  std::remove(path.c_str());
  Ref<Texture2D> texture = MakeTexture(2, 2, Format::R16G16B16A16Float, kBindShaderResource);
  EXPECT_FALSE(WritePng(path.c_str(), *texture.Get()));
  EXPECT_FALSE(std::filesystem::exists(path));
  Ref<Texture2D> colour = MakeTexture(2, 2, Format::R8G8B8A8Unorm, kBindShaderResource);
  EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", *colour.Get()));
}

} // namespace
} // namespace gpu_test
