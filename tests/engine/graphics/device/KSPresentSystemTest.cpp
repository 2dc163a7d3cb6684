// Tests of the present system on the virtual clock: pacing, interval modes,
// the vertical-blank count, the fit rule, the gamma upload and the guarded
// paths of a device without a swap chain.
#include <gtest/gtest.h>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSPresentSystem.h"
#include "engine/graphics/device/texture/KSTextureLine.h"
#include "platform/os/time/Clock.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;
namespace os = platform::os;

int g_presentWindow;

KSGR::KSGammaRamp IdentityRamp() {
  KSGR::KSGammaRamp ramp;
  for (float& s : ramp.scale)
    s = 1.0f;
  for (uint32_t i = 0; i < 256; ++i)
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(i * 256);
  return ramp;
}

class PresentTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    os::ClockConfig clock;
    clock.mode = os::ClockMode::Virtual;
    ASSERT_TRUE(os::SetClockConfig(clock));
    params = ZeroParams();
    params.width = 16;
    params.height = 8;
    params.colorSurfaceKind = 6;
    params.window = &g_presentWindow;
    params.windowed = 1;
    params.paced = 1;
    params.presentIntervalMode = 1;
    params.refreshRate = 60;
  }
  void TearDown() override {
    KSGR::KSPresentSystem::Get()->SetGammaRamp(IdentityRamp());
    ASSERT_TRUE(os::SetClockConfig(os::ClockConfig()));
    DeviceTest::TearDown();
  }
  KSGR::KSPresentSystem* System() const { return KSGR::KSPresentSystem::Get(); }
  // Moves the virtual clock to the first counter value of the blank.
  void AdvanceToBlank(int64_t blank) {
    const int64_t frequency = os::PerformanceFrequency();
    const int64_t at = System()->GetClockBase() + (blank * frequency + 59) / 60;
    const int64_t now = os::PerformanceCounter();
    ASSERT_GE(at, now) << "the clock never goes back";
    os::AdvanceClock(at - now);
    ASSERT_EQ(System()->GetVerticalBlankCount(), blank);
  }
  int32_t PacedAt(int64_t blank) {
    AdvanceToBlank(blank);
    return device->PresentPaced(1, nullptr, nullptr);
  }
  // Starts the clock with a plain present and leaves the next target at 100.
  void TargetAt100() {
    device->PresentPaced(1, nullptr, nullptr);
    ASSERT_NE(System()->GetClockBase(), 0);
    PacedAt(99);
    ASSERT_EQ(System()->GetHistory(0).target, 100);
  }
  uint64_t SwapPresents() const { return device->GetSwapChain()->GetPresentCount(); }

  KSGR::KSDrawDeviceParams params;
};

TEST_F(PresentTest, InitialisationTakesTheParameters) {
  params.secondPresentFlag = 1;
  InitializeDevice(params);
  KSGR::KSPresentSystem* system = System();
  EXPECT_TRUE(system->IsInitialized());
  EXPECT_EQ(system->GetDevice(), device);
  EXPECT_TRUE(system->GetPresentOption());
  system->ClearPresentOption();
  EXPECT_FALSE(system->GetPresentOption());
  system->RestorePresentOption();
  EXPECT_TRUE(system->GetPresentOption());
  EXPECT_EQ(system->GetRefreshRate(), 60u); // the device sets 60 whatever was asked
  EXPECT_EQ(system->GetClockBase(), 0);
  EXPECT_FALSE(system->IsComposing());
  EXPECT_EQ(system->GetGammaTexture(), nullptr);
  // A second initialisation is refused and keeps the first state.
  KSGR::KSDrawDeviceParams other = params;
  other.compose = 1;
  EXPECT_FALSE(system->Initialize(device, other));
  EXPECT_FALSE(system->IsComposing());
  EXPECT_EQ(system->GetDevice(), device);
}

TEST_F(PresentTest, PacedPresentsAgainstTarget100) {
  struct Case {
    const char* what;
    int64_t blank;
    int32_t result;
    uint8_t late;
    int32_t nextTarget;
  };
  // A target is always one past the blank of the last present (or of its
  // wait), so the earliest a present can come is within that same blank.
  for (const Case c : {Case{"two late: drop the next", 102, KSGR::KS_PRESENT_DROP_NEXT, 1, 103},
                       Case{"four late: a new start", 104, 0, 0, 105}, Case{"early: wait", 99, 0, 0, 101}}) {
    SCOPED_TRACE(c.what);
    KSGR::KSDrawDevice* fresh = KSGR::KSCreateDrawDevice(factory);
    std::swap(fresh, device);
    ASSERT_TRUE(device->Initialize(params));
    TargetAt100();
    const uint64_t swapBefore = SwapPresents();
    const uint32_t countBefore = device->GetPresentCount();
    EXPECT_EQ(PacedAt(c.blank), c.result);
    EXPECT_EQ(SwapPresents(), swapBefore + 1);
    EXPECT_EQ(device->GetPresentCount(), countBefore + 1);
    EXPECT_EQ(System()->GetHistory(0).late, c.late);
    EXPECT_EQ(System()->GetHistory(0).target, c.nextTarget);
    EXPECT_EQ(System()->GetHistory(1).target, 100);
    if (c.blank < 100) {
      EXPECT_EQ(System()->GetVerticalBlankCount(), 100) << "waited for the target";
    }
    KSGR::KSReleaseGfxObject(device);
    device = fresh;
  }
}

TEST_F(PresentTest, ADroppedFrameNeverDropsTheNext) {
  InitializeDevice(params);
  TargetAt100();
  ASSERT_EQ(PacedAt(102), KSGR::KS_PRESENT_DROP_NEXT);
  const uint64_t swapBefore = SwapPresents();
  const uint32_t countBefore = device->GetPresentCount();
  // Late again (target 103), but this frame is the dropped one.
  EXPECT_EQ(PacedAt(104), 0);
  EXPECT_EQ(SwapPresents(), swapBefore);
  EXPECT_EQ(device->GetPresentCount(), countBefore);
  EXPECT_EQ(System()->GetHistory(0).late, 1);
  EXPECT_EQ(System()->GetHistory(0).skipNext, 0);
  // The frame after it presents again.
  EXPECT_EQ(PacedAt(105), 0);
  EXPECT_EQ(SwapPresents(), swapBefore + 1);
}

TEST_F(PresentTest, ThreeFramesPerPresentWidenTheWindow) {
  params.presentIntervalMode = 3;
  struct Case {
    int64_t blank;
    int32_t result;
  };
  for (const Case c : {Case{101, KSGR::KS_PRESENT_DROP_NEXT}, Case{109, KSGR::KS_PRESENT_DROP_NEXT}, Case{110, 0}}) {
    KSGR::KSDrawDevice* fresh = KSGR::KSCreateDrawDevice(factory);
    std::swap(fresh, device);
    ASSERT_TRUE(device->Initialize(params));
    EXPECT_EQ(System()->GetFramesPerPresent(), 3u);
    TargetAt100();
    EXPECT_EQ(PacedAt(c.blank), c.result) << c.blank;
    KSGR::KSReleaseGfxObject(device);
    device = fresh;
  }
}

TEST_F(PresentTest, FramesPerPresentTable) {
  for (int32_t mode = -1; mode <= 5; ++mode) {
    params.presentIntervalMode = mode;
    KSGR::KSDrawDevice* fresh = KSGR::KSCreateDrawDevice(factory);
    std::swap(fresh, device);
    ASSERT_TRUE(device->Initialize(params));
    const uint32_t expected = mode == 0 ? 1u : (mode >= 1 && mode <= 4 ? static_cast<uint32_t>(mode) : 0u);
    EXPECT_EQ(System()->GetFramesPerPresent(), expected) << mode;
    if (expected == 0) {
      // No table entry: a plain present, no history.
      device->PresentPaced(1, nullptr, nullptr);
      AdvanceToBlank(50);
      EXPECT_EQ(device->PresentPaced(1, nullptr, nullptr), 0);
      EXPECT_EQ(System()->GetHistory(0).target, 0);
      EXPECT_EQ(device->GetPresentCount(), 2u);
    }
    KSGR::KSReleaseGfxObject(device);
    device = fresh;
  }
}

TEST_F(PresentTest, IntervalModes) {
  InitializeDevice(params);
  // Before the clock runs every mode presents plainly.
  EXPECT_EQ(device->PresentPaced(2, nullptr, nullptr), 0);
  EXPECT_EQ(device->GetPresentCount(), 1u);
  EXPECT_EQ(SwapPresents(), 1u);
  // Once it runs, mode 2 presents nothing.
  EXPECT_EQ(device->PresentPaced(2, nullptr, nullptr), 0);
  EXPECT_EQ(device->GetPresentCount(), 1u);
  EXPECT_EQ(SwapPresents(), 1u);
  // Mode 0 presents plainly and leaves the history alone.
  AdvanceToBlank(10);
  device->PresentPaced(0, nullptr, nullptr);
  EXPECT_EQ(device->GetPresentCount(), 2u);
  EXPECT_EQ(System()->GetHistory(0).target, 0);
  // Mode 1 paces.
  device->PresentPaced(1, nullptr, nullptr);
  EXPECT_EQ(System()->GetHistory(0).target, 11);
}

TEST_F(PresentTest, ModeOneWithoutPacingIsPlain) {
  params.paced = 0;
  params.targetWidth = 16; // keeps the main targets
  InitializeDevice(params);
  device->PresentPaced(1, nullptr, nullptr);
  AdvanceToBlank(5);
  device->PresentPaced(1, nullptr, nullptr);
  EXPECT_EQ(System()->GetHistory(0).target, 0);
  EXPECT_EQ(device->GetPresentCount(), 2u);
}

TEST_F(PresentTest, RefreshRateZeroStopsTheCount) {
  InitializeDevice(params);
  device->Present(nullptr, nullptr);
  System()->SetRefreshRate(0, true);
  EXPECT_EQ(System()->GetClockBase(), 0) << "a new rate stops the clock";
  EXPECT_EQ(device->GetPresentCount(), 0u);
  os::AdvanceClock(int64_t{5} * os::PerformanceFrequency());
  EXPECT_EQ(device->GetVerticalBlankCount(), 0);
  const int64_t before = os::PerformanceCounter();
  System()->WaitUntilVerticalBlank(1000);
  EXPECT_EQ(os::PerformanceCounter(), before) << "returned at once";
}

TEST_F(PresentTest, WaitGoesThroughTheClock) {
  InitializeDevice(params);
  device->Present(nullptr, nullptr);
  const int64_t base = System()->GetClockBase();
  System()->WaitUntilVerticalBlank(600); // ten virtual seconds, no spinning
  EXPECT_EQ(device->GetVerticalBlankCount(), 600);
  EXPECT_EQ(os::PerformanceCounter() - base, int64_t{10} * os::PerformanceFrequency());
}

TEST_F(PresentTest, FitRule) {
  params.compose = 1;
  struct Case {
    const char* what;
    uint32_t sourceWidth, sourceHeight, backWidth, backHeight;
    KSGR::KSRect expected;
  };
  for (const Case c : {
           Case{"same size", 192, 108, 192, 108, {0, 0, 192, 108}},
           Case{"scaled up", 128, 72, 192, 108, {0, 0, 192, 108}},
           Case{"portrait", 60, 80, 80, 60, {17, 0, 62, 60}},
           Case{"wide into tall", 100, 50, 40, 80, {0, 30, 40, 50}},
           Case{"negative margin clamped", 50, 100, 10, 40, {0, 0, 20, 40}},
           Case{"no source size", 0, 0, 64, 32, {0, 0, 64, 32}},
       }) {
    SCOPED_TRACE(c.what);
    params.width = c.backWidth;
    params.height = c.backHeight;
    params.targetWidth = c.backWidth;
    params.targetHeight = c.backHeight;
    KSGR::KSDrawDevice* fresh = KSGR::KSCreateDrawDevice(factory);
    std::swap(fresh, device);
    ASSERT_TRUE(device->Initialize(params));
    System()->SetSourceSize(c.sourceWidth, c.sourceHeight);
    device->Present(nullptr, nullptr);
    const std::vector<gpu::DrawRecord>& log = device->GetImmediateContext()->GetDrawLog();
    ASSERT_FALSE(log.empty());
    const gpu::Viewport& viewport = log.back().viewport;
    EXPECT_EQ(viewport.x, static_cast<float>(c.expected.left));
    EXPECT_EQ(viewport.y, static_cast<float>(c.expected.top));
    EXPECT_EQ(viewport.width, static_cast<float>(c.expected.right - c.expected.left));
    EXPECT_EQ(viewport.height, static_cast<float>(c.expected.bottom - c.expected.top));
    EXPECT_EQ(viewport.maxDepth, 1.0f);
    EXPECT_EQ(log.back().call.count, 4u);
    EXPECT_EQ(log.back().topology, gpu::Topology::TriangleStrip);
    KSGR::KSReleaseGfxObject(device);
    device = fresh;
  }
}

TEST_F(PresentTest, ResizeToNothingFillsTheBackBuffer) {
  params.compose = 1;
  params.targetWidth = 16;
  params.targetHeight = 8;
  InitializeDevice(params);
  // The swap chain keeps its size for a 0 by 0 resize; the picture has none.
  device->Resize(0, 0);
  device->Present(nullptr, nullptr);
  const gpu::Viewport& viewport = device->GetImmediateContext()->GetDrawLog().back().viewport;
  EXPECT_EQ(viewport.width, 16.0f);
  EXPECT_EQ(viewport.height, 8.0f);
}

TEST_F(PresentTest, CopyWithoutCompositionAndNoSelfCopy) {
  InitializeDevice(params); // paced: main targets, no composition
  ASSERT_NE(device->GetMainColorTexture(), nullptr);
  const float red[4] = {1, 0, 0, 1};
  device->GetImmediateContext()->ClearRenderTargetView(device->GetMainColorSurface()->GetRenderTargetView(), red);
  device->Present(nullptr, nullptr);
  KSGR::KSTexture2D* backBuffer = static_cast<KSGR::KSTexture2D*>(device->GetBackBufferSurface()->GetTexture());
  const uint8_t* bytes = backBuffer->GetD3DObject()->GetBytes(0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_TRUE(device->GetImmediateContext()->GetDrawLog().empty());
  // Presenting the back buffer's own texture copies nothing (a copy onto
  // itself would stop the stand-in).
  const float green[4] = {0, 1, 0, 1};
  device->GetImmediateContext()->ClearRenderTargetView(device->GetBackBufferSurface()->GetRenderTargetView(), green);
  device->PresentPaced(0, backBuffer, nullptr);
  EXPECT_EQ(backBuffer->GetD3DObject()->GetBytes(0)[1], 255);
}

TEST_F(PresentTest, GammaTexelsUploadedOncePerChange) {
  params.compose = 1;
  InitializeDevice(params);
  KSGR::KSTextureLine* gamma = System()->GetGammaTexture();
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma->GetFormat(), 47);
  EXPECT_EQ(gamma->GetWidth(), 256u);
  device->Present(nullptr, nullptr);
  const auto* texels = reinterpret_cast<const uint32_t*>(gamma->GetD3DObject()->GetBytes(0));
  for (uint32_t i = 0; i < 256; ++i)
    ASSERT_EQ(texels[i], 0xFF000000u + i * 0x10101u) << i;
  EXPECT_EQ(allocators.upload.allocations, 1u);
  device->Present(nullptr, nullptr);
  EXPECT_EQ(allocators.upload.allocations, 1u) << "unchanged ramp, no upload";

  KSGR::KSGammaRamp ramp = IdentityRamp();
  ramp.red[128] = 0xFF00;
  ramp.blue[3] = 0x1234;
  device->GetMainDrawContext()->SetGammaRamp(&ramp);
  device->GetMainDrawContext()->SetGammaRamp(nullptr); // ignored
  device->Present(nullptr, nullptr);
  EXPECT_EQ(allocators.upload.allocations, 2u);
  EXPECT_EQ(texels[128], 0xFFFF8080u);
  EXPECT_EQ(texels[3], 0xFF030312u);
  EXPECT_EQ(System()->GetGammaRamp().red[128], 0xFF00);
}

TEST_F(PresentTest, ComposedBackBufferHoldsThePictureThroughTheRamp) {
  params.compose = 1;
  params.width = 4;
  params.height = 2;
  InitializeDevice(params);
  const uint32_t picture[8] = {0xFF000000, 0xFFFFFFFF, 0xFF804020, 0x00123456,
                               0xFF800000, 0xFF008000, 0xFF000080, 0x7F7F7F7F};
  gpu::Texture2D* main = device->GetMainColorTexture()->GetD3DObject();
  device->GetImmediateContext()->UpdateSubresource(main, 0, nullptr, picture, 16, 32);
  device->Present(nullptr, nullptr);
  KSGR::KSTexture2D* backBuffer = static_cast<KSGR::KSTexture2D*>(device->GetBackBufferSurface()->GetTexture());
  const auto* composed = reinterpret_cast<const uint32_t*>(backBuffer->GetD3DObject()->GetBytes(0));
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(composed[i], picture[i] | 0xFF000000u) << i;

  KSGR::KSGammaRamp ramp = IdentityRamp();
  ramp.red[128] = 0xFF00;
  device->GetMainDrawContext()->SetGammaRamp(&ramp);
  device->Present(nullptr, nullptr);
  EXPECT_EQ(composed[4], 0xFFFF0000u) << "red 128/255 comes out full";
  EXPECT_EQ(composed[2], 0xFFFF4020u);
  EXPECT_EQ(composed[5], 0xFF008000u);
}

TEST_F(PresentTest, FailedGammaLockKeepsTheOldTexels) {
  params.compose = 1;
  InitializeDevice(params);
  device->Present(nullptr, nullptr);
  KSGR::KSGammaRamp ramp = IdentityRamp();
  ramp.green[7] = 0;
  device->GetMainDrawContext()->SetGammaRamp(&ramp);
  allocators.upload.budget = 0;
  device->Present(nullptr, nullptr);
  const auto* texels = reinterpret_cast<const uint32_t*>(System()->GetGammaTexture()->GetD3DObject()->GetBytes(0));
  EXPECT_EQ(texels[7], 0xFF070707u);
  // The failed ramp is not tried again until the next change.
  allocators.upload.budget = SIZE_MAX;
  device->Present(nullptr, nullptr);
  EXPECT_EQ(texels[7], 0xFF070707u);
  EXPECT_EQ(allocators.upload.allocations, 1u);
}

TEST_F(PresentTest, NoSwapChainOnlyCounts) {
  params.window = nullptr;
  params.compose = 1;
  InitializeDevice(params);
  EXPECT_EQ(device->GetSwapChain(), nullptr);
  ASSERT_NE(device->GetMainColorTexture(), nullptr);
  device->Present(nullptr, nullptr);
  device->PresentPaced(1, nullptr, nullptr);
  EXPECT_EQ(device->GetPresentCount(), 2u);
  EXPECT_TRUE(device->GetImmediateContext()->GetDrawLog().empty());
  device->Resize(32, 32);
  device->EndFrame(true);
  EXPECT_EQ(device->GetPresentCount(), 2u);
}

TEST_F(PresentTest, FinalizeLeavesTheSystemReadyForTheNextDevice) {
  params.compose = 1;
  InitializeDevice(params);
  KSGR::KSReleaseGfxObject(device);
  EXPECT_FALSE(System()->IsInitialized());
  EXPECT_EQ(System()->GetGammaTexture(), nullptr);
  EXPECT_EQ(gpu::LiveObjectTotal(), 0u);
  device = KSGR::KSCreateDrawDevice(factory);
  InitializeDevice(params);
  EXPECT_TRUE(System()->IsComposing());
}

TEST_F(PresentTest, CompositionObjectFailureFailsInitialize) {
  params.compose = 1;
  gpu::InjectFailure(gpu::CallKind::CreateProgram, 1, 1); // the pixel program
  EXPECT_FALSE(device->Initialize(params));
  EXPECT_FALSE(System()->IsInitialized());
  EXPECT_EQ(device->GetD3DDevice(), nullptr) << "the device finalised itself";
}

} // namespace
