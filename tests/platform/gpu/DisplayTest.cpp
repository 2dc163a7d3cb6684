#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/os/time/Clock.h"
#include "tests/platform/gpu/GpuFixture.h"

namespace gpu_test {
namespace {

WindowHandle SomeWindow() { return reinterpret_cast<WindowHandle>(0x1234); }

class Display : public GpuTest {
protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_EQ(device->GetAdapter(adapter.Out()), Result::Ok);
    ASSERT_EQ(adapter->GetParent(factory.Out()), Result::Ok);
  }
  void TearDown() override {
    swapChain.Reset();
    factory.Reset();
    adapter.Reset();
    platform::os::SetClockConfig({platform::os::ClockMode::Real, 1.0});
    GpuTest::TearDown();
  }
  SwapChainDesc Desc(WindowHandle window) {
    SwapChainDesc d;
    d.width = 1280;
    d.height = 720;
    d.format = Format::B8G8R8A8Unorm;
    d.bufferCount = 2;
    d.window = window;
    d.flags = kSwapChainAllowModeSwitch;
    return d;
  }

  Ref<Adapter> adapter;
  Ref<Factory> factory;
  Ref<SwapChain> swapChain;
};

TEST_F(Display, OutputZeroListsTheConfiguredModesCountFirst) {
  Ref<Output> output;
  EXPECT_EQ(adapter->EnumOutputs(1, output.Out()), Result::NotFound);
  ASSERT_EQ(adapter->EnumOutputs(0, output.Out()), Result::Ok);
  uint32_t count = 0;
  ASSERT_EQ(output->GetDisplayModeList(Format::R8G8B8A8Unorm, 0, &count, nullptr), Result::Ok);
  ASSERT_EQ(count, 7u);
  std::vector<DisplayModeDesc> modes(count);
  ASSERT_EQ(output->GetDisplayModeList(Format::R8G8B8A8Unorm, 0, &count, modes.data()), Result::Ok);
  EXPECT_EQ(modes[0].width, 800u);
  EXPECT_EQ(modes[0].height, 600u);
  EXPECT_EQ(modes[6].width, 1920u);
  EXPECT_EQ(modes[6].height, 1080u);
  EXPECT_EQ(modes[6].refreshNumerator, 60u);
  EXPECT_EQ(modes[6].refreshDenominator, 1u);
  EXPECT_EQ(modes[6].format, Format::R8G8B8A8Unorm);

  uint32_t shortList = 3;
  EXPECT_EQ(output->GetDisplayModeList(Format::R10G10B10A2Unorm, 0, &shortList, modes.data()), Result::MoreData);
  EXPECT_EQ(shortList, 3u);
  EXPECT_EQ(output->GetDisplayModeList(Format::R16G16B16A16Unorm, 0, &count, nullptr), Result::Ok);
  EXPECT_EQ(count, 0u) << "not a display format";

  ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.DisplayModes", "640x480,1024x768"));
  ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.RefreshRate", "144"));
  ASSERT_EQ(output->GetDisplayModeList(Format::B8G8R8A8Unorm, 0, &count, nullptr), Result::Ok);
  ASSERT_EQ(count, 2u);
  ASSERT_EQ(output->GetDisplayModeList(Format::B8G8R8A8Unorm, 0, &count, modes.data()), Result::Ok);
  EXPECT_EQ(modes[1].width, 1024u);
  EXPECT_EQ(modes[1].refreshNumerator, 144u);
  InjectFailure(CallKind::ListDisplayModes, 0, 1);
  EXPECT_EQ(output->GetDisplayModeList(Format::B8G8R8A8Unorm, 0, &count, nullptr), Result::Failed);
}

TEST_F(Display, ModesMayCarryTheirOwnRefreshRationalAndFormat) {
  Ref<Output> output;
  ASSERT_EQ(adapter->EnumOutputs(0, output.Out()), Result::Ok);
  ASSERT_TRUE(ApplyGpuSetting("Platform.Gpu.DisplayModes", "1280x720@60000/1001,1280x720@75,800x600@60/0"));
  GpuConfig config = GetGpuConfig();
  config.displaySizes[config.displaySizeCount++] = DisplaySize{2560, 1440, 0, 0, Format::R16G16B16A16Unorm};
  SetGpuConfig(config);
  std::array<DisplayModeDesc, 8> modes{};
  uint32_t count = static_cast<uint32_t>(modes.size());
  ASSERT_EQ(output->GetDisplayModeList(Format::R8G8B8A8Unorm, 0, &count, modes.data()), Result::Ok);
  ASSERT_EQ(count, 3u) << "the mode of another format is not listed";
  struct Expected {
    uint32_t numerator, denominator;
  } expected[] = {{60000, 1001}, {75, 1}, {60, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(modes[i].refreshNumerator, expected[i].numerator) << i;
    EXPECT_EQ(modes[i].refreshDenominator, expected[i].denominator) << i;
  }
  count = static_cast<uint32_t>(modes.size());
  ASSERT_EQ(output->GetDisplayModeList(Format::R16G16B16A16Unorm, 0, &count, modes.data()), Result::Ok);
  ASSERT_EQ(count, 1u) << "a format named by the mode is listed even when not displayable";
  EXPECT_EQ(modes[0].width, 2560u);
  EXPECT_EQ(modes[0].refreshNumerator, GetGpuConfig().refreshRate);
  for (const char* bad : {"1280x720@", "1280x720@0", "1280x720@60/x", "1280x720@a"})
    EXPECT_FALSE(ApplyGpuSetting("Platform.Gpu.DisplayModes", bad)) << bad;
}

TEST_F(Display, SwapChainsNeedAWindowAndGiveOneBackBuffer) {
  EXPECT_EQ(factory->CreateSwapChain(device.Get(), Desc(nullptr), swapChain.Out()), Result::InvalidArgument);
  SwapChainDesc unknown = Desc(SomeWindow());
  unknown.format = Format::Unknown;
  EXPECT_EQ(factory->CreateSwapChain(device.Get(), unknown, swapChain.Out()), Result::InvalidArgument);
  ASSERT_EQ(factory->CreateSwapChain(device.Get(), Desc(SomeWindow()), swapChain.Out()), Result::Ok);
  EXPECT_EQ(factory->MakeWindowAssociation(SomeWindow(), kWindowAssociationNoAltEnter), Result::Ok);
  EXPECT_EQ(factory->GetAssociationFlags(), kWindowAssociationNoAltEnter);

  Ref<Texture2D> back;
  EXPECT_EQ(swapChain->GetBuffer(1, back.Out()), Result::InvalidArgument);
  ASSERT_EQ(swapChain->GetBuffer(0, back.Out()), Result::Ok);
  EXPECT_EQ(back->GetDesc().width, 1280u);
  EXPECT_TRUE(back->GetBindFlags() & kBindRenderTarget);
  Ref<RenderTargetView> rtv;
  EXPECT_EQ(device->CreateRenderTargetView(back.Get(), nullptr, rtv.Out()), Result::Ok);

  EXPECT_EQ(swapChain->ResizeBuffers(2, 640, 360, Format::Unknown, kSwapChainAllowModeSwitch), Result::Failed)
      << "a back-buffer reference is still held (through the view too)";
  rtv.Reset();
  EXPECT_EQ(swapChain->ResizeBuffers(2, 640, 360, Format::Unknown, kSwapChainAllowModeSwitch), Result::Failed);
  back.Reset();
  ASSERT_EQ(swapChain->ResizeBuffers(2, 640, 360, Format::Unknown, kSwapChainAllowModeSwitch), Result::Ok);
  ASSERT_EQ(swapChain->GetBuffer(0, back.Out()), Result::Ok);
  EXPECT_EQ(back->GetDesc().width, 640u);
  EXPECT_EQ(back->GetDesc().format, Format::B8G8R8A8Unorm);
  back.Reset();
  InjectFailure(CallKind::ResizeBuffers, 0, 1);
  EXPECT_EQ(swapChain->ResizeBuffers(2, 800, 600, Format::Unknown, 0), Result::Failed);

  SwapChainDesc sized = Desc(SomeWindow());
  sized.width = sized.height = 0;
  ASSERT_EQ(factory->CreateSwapChain(device.Get(), sized, swapChain.Out()), Result::Ok);
  EXPECT_EQ(swapChain->GetDesc().width, 800u) << "the headless window's client size";
}

TEST_F(Display, FullScreenStateAndTargetSizeAreRecorded) {
  ASSERT_EQ(factory->CreateSwapChain(device.Get(), Desc(SomeWindow()), swapChain.Out()), Result::Ok);
  bool full = true;
  ASSERT_EQ(swapChain->GetFullscreenState(&full, nullptr), Result::Ok);
  EXPECT_FALSE(full);
  ASSERT_EQ(swapChain->SetFullscreenState(true, nullptr), Result::Ok);
  ASSERT_EQ(swapChain->GetFullscreenState(&full, nullptr), Result::Ok);
  EXPECT_TRUE(full);
  DisplayModeDesc mode;
  mode.width = 1600;
  mode.height = 900;
  mode.refreshNumerator = 60;
  mode.refreshDenominator = 1;
  ASSERT_EQ(swapChain->ResizeTarget(mode), Result::Ok);
  EXPECT_EQ(swapChain->GetLastTarget().width, 1600u);
}

TEST_F(Display, PresentCountsAndWithVsyncWaitsForTheNextBlankOfTheClock) {
  ASSERT_EQ(factory->CreateSwapChain(device.Get(), Desc(SomeWindow()), swapChain.Out()), Result::Ok);
  ASSERT_TRUE(platform::os::SetClockConfig({platform::os::ClockMode::Virtual, 1.0}));
  const int64_t start = platform::os::PerformanceCounter();
  ASSERT_EQ(swapChain->Present(1, 0), Result::Ok);
  EXPECT_EQ(platform::os::PerformanceCounter(), start) << "vsync emulation is off by default";

  GpuConfig vsync;
  vsync.vsyncEmulation = true;
  SetGpuConfig(vsync);
  // Blank k of a 60 Hz display falls on the first counter value at or after k / 60 s.
  auto blankIndex = [](int64_t counter) { return counter * 60 / 1000000000; };
  auto blankAt = [](int64_t k) { return (k * 1000000000 + 59) / 60; };
  ASSERT_EQ(swapChain->Present(1, 0), Result::Ok);
  const int64_t blank = platform::os::PerformanceCounter();
  EXPECT_EQ(blank, blankAt(blankIndex(start) + 1));
  ASSERT_EQ(swapChain->Present(2, 0), Result::Ok);
  const int64_t after = platform::os::PerformanceCounter();
  EXPECT_EQ(after, blankAt(blankIndex(blank) + 2)) << "two blanks later";
  ASSERT_EQ(swapChain->Present(0, 0), Result::Ok);
  EXPECT_EQ(platform::os::PerformanceCounter(), after) << "interval 0 never waits";
  EXPECT_EQ(swapChain->GetPresentCount(), 4u);
}

TEST(GpuConfigKeys, PlatformGpuEntriesFillTheRecord) {
  SetGpuConfig(GpuConfig());
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"Platform.Gpu.NoDevice", "true", true},       {"Platform.Gpu.Vsync", "true", true},
      {"Platform.Gpu.Poison", "false", true},        {"Platform.Gpu.RefreshRate", "75", true},
      {"Platform.Gpu.DrawLog", "count", true},       {"Platform.Gpu.DisplayModes", "1920x1080", true},
      {"Platform.Gpu.NoDevice", "maybe", false},     {"Platform.Gpu.RefreshRate", "0", false},
      {"Platform.Gpu.RefreshRate", "6x", false},     {"Platform.Gpu.DrawLog", "all", false},
      {"Platform.Gpu.DisplayModes", "", false},      {"Platform.Gpu.DisplayModes", "1920*1080", false},
      {"Platform.Gpu.DisplayModes", "0x600", false}, {"Platform.Gpu.Unknown", "1", false},
      {"Platform.Clock.Mode", "virtual", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyGpuSetting(c.key, c.value), c.accepted) << c.key << "=" << c.value;
  GpuConfig config = GetGpuConfig();
  EXPECT_FALSE(config.deviceAvailable);
  EXPECT_TRUE(config.vsyncEmulation);
  EXPECT_FALSE(config.poisonMappedMemory);
  EXPECT_EQ(config.refreshRate, 75u);
  EXPECT_EQ(config.drawLog, DrawLogMode::CountOnly);
  EXPECT_EQ(config.displaySizeCount, 1u);
  EXPECT_EQ(config.displaySizes[0].height, 1080u);
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, nullptr), Result::Unavailable);
  SetGpuConfig(GpuConfig());
}

} // namespace
} // namespace gpu_test
