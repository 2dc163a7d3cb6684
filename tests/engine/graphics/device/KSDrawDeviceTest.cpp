// Tests of the draw device: initialisation, pools, frame end and display modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/graphics/device/KSGraphicsThreadLocalSystem.h"
#include "engine/graphics/device/KSQuery.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

int g_window; // any address names a window to the stand-in

KSGR::KSDrawDeviceParams WindowParams() {
  KSGR::KSDrawDeviceParams params = ZeroParams();
  params.width = 1280;
  params.height = 720;
  params.colorSurfaceKind = 6;
  params.depthSurfaceKind = 19;
  params.window = &g_window;
  params.windowed = 1;
  params.refreshRate = 60;
  return params;
}

TEST_F(DeviceTest, ZeroParametersGiveAnOffscreenDevice) {
  InitializeDevice();
  EXPECT_NE(device->GetD3DDevice(), nullptr);
  EXPECT_NE(device->GetImmediateContext(), nullptr);
  EXPECT_EQ(device->GetSwapChain(), nullptr);
  EXPECT_TRUE(KSGR::KSGraphicsThreadLocalSystem::IsInitialized());
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::SwapChain), 0u);
  // The main context's 10 constant buffers (made before the pool is filled),
  // 20 pooled ones, 4 dynamic and 4 raw buffers.
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Buffer), 38u);
  // The immediate context and four deferred ones.
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Context), 5u);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::ShaderResourceView), 4u);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Query), 2u);
  // Surface kind 0 lists the 16-bit modes the stand-in does not offer.
  EXPECT_EQ(device->GetDisplayModeCount(), 0u);
  // Without a swap chain a frame end only moves the pools on.
  device->EndFrame(false);
  EXPECT_FALSE(device->IsFullscreen());
}

TEST_F(DeviceTest, WindowGetsASwapChainAndTheModeList) {
  InitializeDevice(WindowParams());
  gpu::SwapChain* chain = device->GetSwapChain();
  ASSERT_NE(chain, nullptr);
  const gpu::SwapChainDesc desc = chain->GetDesc();
  EXPECT_EQ(desc.width, 1280u);
  EXPECT_EQ(desc.height, 720u);
  EXPECT_EQ(desc.format, gpu::Format::B8G8R8A8Unorm);
  EXPECT_EQ(desc.bufferCount, 2u);
  EXPECT_EQ(desc.flags, uint32_t{gpu::kSwapChainAllowModeSwitch});
  EXPECT_EQ(device->GetDisplayModeCount(), gpu::GetGpuConfig().displaySizeCount);
  EXPECT_EQ(device->GetDisplayModes()[0].width, 800u);
  // The immediate context starts with the whole target as its viewport.
  EXPECT_EQ(chain->GetPresentCount(), 0u);
  device->EndFrame(true);
  EXPECT_EQ(chain->GetPresentCount(), 0u);
  EXPECT_NE(device->GetTimestampFrequency(), 0u); // the query just ended answers at once
  device->EndFrame(false);
  EXPECT_EQ(chain->GetPresentCount(), 1u);
}

TEST_F(DeviceTest, DefaultStates) {
  InitializeDevice();
  const gpu::SamplerDesc& sampler = device->GetDefaultSamplerState()->GetD3DObject()->GetDesc();
  EXPECT_EQ(sampler.filter, gpu::Filter::MinMagMipPoint);
  EXPECT_EQ(sampler.addressU, gpu::AddressMode::Wrap);
  EXPECT_EQ(sampler.maxAnisotropy, 1u);
  EXPECT_EQ(sampler.maxLod, 3.402823466e+38f);
  const gpu::RenderTargetBlendDesc& blend = device->GetDefaultBlendState()->GetD3DObject()->GetDesc().renderTargets[0];
  EXPECT_FALSE(blend.blendEnable);
  EXPECT_EQ(blend.srcBlend, gpu::Blend::One);
  EXPECT_EQ(blend.destBlend, gpu::Blend::Zero);
  EXPECT_EQ(blend.writeMask, 0xF);
  const gpu::DepthStencilDesc& depth = device->GetDefaultDepthStencilState()->GetD3DObject()->GetDesc();
  EXPECT_TRUE(depth.depthEnable);
  EXPECT_TRUE(depth.depthWriteAll);
  EXPECT_EQ(depth.depthFunc, gpu::ComparisonFunc::LessEqual);
  EXPECT_FALSE(depth.stencilEnable);
  EXPECT_EQ(depth.frontFace.func, gpu::ComparisonFunc::Always);
  const gpu::RasterizerDesc& raster = device->GetDefaultRasterizerState()->GetD3DObject()->GetDesc();
  EXPECT_EQ(raster.fillMode, gpu::FillMode::Solid);
  EXPECT_EQ(raster.cullMode, gpu::CullMode::None);
  EXPECT_TRUE(raster.depthClipEnable);
  EXPECT_FALSE(raster.scissorEnable);
}

TEST_F(DeviceTest, ConstantBuffersComeFromThePoolBySize) {
  InitializeDevice();
  // 64 bytes: the pre-made lists hold four such buffers, the first made first.
  KSGR::KSConstantBuffer* first = device->AcquireConstantBuffer(64);
  KSGR::KSConstantBuffer* second = device->AcquireConstantBuffer(64);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetLength(), 64);
  const uint32_t buffersBefore = gpu::LiveObjectCount(gpu::ObjectKind::Buffer);
  KSGR::KSConstantBuffer* odd = device->AcquireConstantBuffer(48); // no pre-made buffer has 48 bytes
  EXPECT_EQ(odd->GetLength(), 48);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Buffer), buffersBefore + 1);
  // A released buffer is found again at once.
  device->ReleaseConstantBuffer(odd);
  EXPECT_EQ(device->AcquireConstantBuffer(48), odd);
  device->ReleaseConstantBuffer(nullptr);
  for (KSGR::KSConstantBuffer* b : {first, second, odd})
    device->ReleaseConstantBuffer(b);
}

// A context's set is taken in one visit, by length and in order: the first
// made of the pre-made buffers first, never a buffer another holder still
// has, and a length no pre-made buffer has made afresh. Given back (nulls
// skipped), the buffers are found again.
TEST_F(DeviceTest, ASetOfConstantBuffersIsTakenAndGivenBackInOneVisit) {
  InitializeDevice();
  const int32_t sizes[] = {64, 48, 64, 1024};
  auto serial = [](const KSGR::KSConstantBuffer* b) { return b->GetD3DObject()->GetSerial(); };
  const uint32_t buffersBefore = gpu::LiveObjectCount(gpu::ObjectKind::Buffer);
  KSGR::KSConstantBuffer* set[4];
  device->AcquireConstantBuffers(sizes, 4, set);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(set[i], nullptr);
    EXPECT_EQ(set[i]->GetLength(), sizes[i]);
  }
  EXPECT_NE(set[0], set[2]);
  EXPECT_LT(serial(set[0]), serial(set[2])) << "the first made comes first";
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Buffer), buffersBefore + 1) << "only the 48-byte one is new";

  // While the set is held, a second set shares none of it.
  KSGR::KSConstantBuffer* other[4];
  device->AcquireConstantBuffers(sizes, 4, other);
  for (KSGR::KSConstantBuffer* b : other)
    EXPECT_EQ(std::count(set, set + 4, b), 0);
  device->ReleaseConstantBuffers(other, 4);

  KSGR::KSConstantBuffer* partial[4] = {set[0], nullptr, set[2], set[3]};
  device->ReleaseConstantBuffers(partial, 4);
  KSGR::KSConstantBuffer* again = device->AcquireConstantBuffer(48);
  EXPECT_EQ(again, other[1]) << "the 48-byte buffer the first set still holds is not handed out";
  KSGR::KSConstantBuffer* given[2] = {again, set[1]};
  device->ReleaseConstantBuffers(given, 2);
  KSGR::KSConstantBuffer* none[2] = {};
  device->ReleaseConstantBuffers(none, 2);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Buffer), buffersBefore + 2);
}

TEST_F(DeviceTest, FirstPreMadeConstantBufferIsTheFirstMade) {
  InitializeDevice();
  // Of the four pre-made 64-byte buffers the one made first comes first.
  std::vector<KSGR::KSConstantBuffer*> taken;
  for (int i = 0; i < 4; ++i)
    taken.push_back(device->AcquireConstantBuffer(64));
  std::vector<KSGR::KSConstantBuffer*> sorted = taken;
  std::sort(sorted.begin(), sorted.end(),
            [](auto* a, auto* b) { return a->GetD3DObject()->GetSerial() < b->GetD3DObject()->GetSerial(); });
  EXPECT_EQ(taken[0], sorted[0]);
  // A fifth one is new.
  const uint32_t before = gpu::LiveObjectCount(gpu::ObjectKind::Buffer);
  taken.push_back(device->AcquireConstantBuffer(64));
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Buffer), before + 1);
  for (KSGR::KSConstantBuffer* b : taken)
    device->ReleaseConstantBuffer(b);
}

TEST_F(DeviceTest, DynamicBuffersWaitForTheFrameEnd) {
  InitializeDevice();
  gpu::Buffer* a = device->AcquireDynamicBuffer();
  gpu::Buffer* b = device->AcquireDynamicBuffer();
  ASSERT_NE(a, nullptr);
  EXPECT_LT(a->GetSerial(), b->GetSerial()); // creation order
  EXPECT_EQ(a->GetDesc().byteWidth, KSGR::KSDrawDevice::kDynamicBufferBytes);
  EXPECT_EQ(a->GetDesc().bindFlags, uint32_t{gpu::kBindVertexBuffer | gpu::kBindIndexBuffer});
  device->ReleaseDynamicBuffer(a);
  device->ReleaseDynamicBuffer(nullptr);
  gpu::Buffer* c = device->AcquireDynamicBuffer();
  gpu::Buffer* d = device->AcquireDynamicBuffer();
  EXPECT_NE(c, a);
  EXPECT_NE(d, a);
  // The pool is empty now: a new buffer is made rather than a pending one.
  gpu::Buffer* e = device->AcquireDynamicBuffer();
  EXPECT_NE(e, a);
  device->EndFrame(true);
  EXPECT_EQ(device->AcquireDynamicBuffer(), a);
  for (gpu::Buffer* x : {a, b, c, d, e})
    device->ReleaseDynamicBuffer(x);
  device->EndFrame(true);
}

TEST_F(DeviceTest, RawBuffersComeWithARawView) {
  InitializeDevice();
  std::vector<std::pair<gpu::Buffer*, gpu::ShaderResourceView*>> taken;
  for (int i = 0; i < 5; ++i) {
    gpu::ShaderResourceView* view = nullptr;
    gpu::Buffer* buffer = device->AcquireRawBuffer(&view);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetResource(), buffer);
    EXPECT_EQ(view->GetDesc().dimension, gpu::ViewDimension::BufferEx);
    EXPECT_EQ(view->GetDesc().elementCount, 8192u);
    EXPECT_EQ(view->GetDesc().flags, gpu::kBufferExRaw);
    taken.emplace_back(buffer, view);
  }
  // Four were pre-made; the fifth is new.
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::ShaderResourceView), 5u);
  device->ReleaseRawBuffer(taken[0].first, taken[0].second);
  gpu::ShaderResourceView* view = nullptr;
  gpu::Buffer* again = device->AcquireRawBuffer(&view);
  EXPECT_NE(again, taken[0].first);
  taken.emplace_back(again, view);
  device->EndFrame(true);
  EXPECT_EQ(device->AcquireRawBuffer(&view), taken[0].first);
  for (auto& pair : taken)
    device->ReleaseRawBuffer(pair.first, pair.second);
}

TEST_F(DeviceTest, PoolsServeSeveralThreadsAtOnce) {
  InitializeDevice();
  constexpr int kThreads = 4;
  constexpr int kRounds = 8; // each pending dynamic buffer holds 1 MiB until the frame end
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        device->ReleaseDynamicBuffer(device->AcquireDynamicBuffer());
        device->ReleaseConstantBuffer(device->AcquireConstantBuffer(1024));
      }
    });
  for (std::thread& t : threads)
    t.join();
  device->EndFrame(true);
  // Every buffer was returned once: acquiring them all again finds no duplicate.
  std::vector<gpu::Buffer*> all;
  const uint32_t limit = gpu::LiveObjectCount(gpu::ObjectKind::Buffer);
  for (uint32_t i = 0; i < limit; ++i) {
    gpu::Buffer* b = device->AcquireDynamicBuffer();
    if (std::find(all.begin(), all.end(), b) != all.end()) {
      ADD_FAILURE() << "a dynamic buffer was in the pool twice";
      break;
    }
    all.push_back(b);
  }
  for (gpu::Buffer* b : all)
    device->ReleaseDynamicBuffer(b);
}

TEST_F(DeviceTest, SetDisplayMode) {
  InitializeDevice(WindowParams());
  KSGR::KSDisplayMode mode;
  ASSERT_TRUE(device->GetDisplayMode(&mode));
  EXPECT_EQ(mode.width, 1920u);
  EXPECT_EQ(mode.surfaceKind, 7);
  // The current mode and flag again: nothing reaches the swap chain.
  ASSERT_TRUE(device->SetDisplayMode(mode, true));
  EXPECT_EQ(device->GetSwapChain()->GetLastTarget().width, 0u);
  EXPECT_FALSE(device->IsFullscreen());

  KSGR::KSDisplayMode smaller = mode;
  smaller.width = 1280;
  smaller.height = 720;
  ASSERT_TRUE(device->SetDisplayMode(smaller, false));
  EXPECT_TRUE(device->IsFullscreen());
  EXPECT_EQ(device->GetSwapChain()->GetLastTarget().width, 1280u);
  EXPECT_EQ(device->GetSwapChain()->GetLastTarget().height, 720u);
  ASSERT_TRUE(device->SetDisplayMode(smaller, true));
  EXPECT_FALSE(device->IsFullscreen());
  ASSERT_TRUE(device->GetDisplayMode(&mode));
  EXPECT_EQ(mode, smaller);
}

TEST_F(DeviceTest, FailedDeviceCreationFailsInitialize) {
  gpu::InjectFailure(gpu::CallKind::CreateDevice, 0, 1);
  EXPECT_FALSE(device->Initialize(ZeroParams()));
  EXPECT_EQ(device->GetD3DDevice(), nullptr);
  EXPECT_FALSE(KSGR::KSGraphicsThreadLocalSystem::IsInitialized());
}

TEST_F(DeviceTest, FailedBufferCreationStillInitializes) {
  gpu::InjectFailure(gpu::CallKind::CreateBuffer, 0, 1000);
  InitializeDevice();
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::Buffer), 0u);
  // A pool never fails for want of objects: it tries to make one.
  gpu::InjectFailure(gpu::CallKind::CreateBuffer, 0, 0);
  gpu::Buffer* buffer = device->AcquireDynamicBuffer();
  EXPECT_NE(buffer, nullptr);
  device->ReleaseDynamicBuffer(buffer);
  // The pre-made constant buffers stay in the pool without a device buffer;
  // a size none of them has is made anew.
  KSGR::KSConstantBuffer* premade = device->AcquireConstantBuffer(64);
  EXPECT_FALSE(premade->IsValid());
  KSGR::KSConstantBuffer* fresh = device->AcquireConstantBuffer(48);
  EXPECT_TRUE(fresh->IsValid());
  device->ReleaseConstantBuffer(premade);
  device->ReleaseConstantBuffer(fresh);
}

TEST_F(DeviceTest, TwoDevicesInSequence) {
  InitializeDevice(WindowParams());
  KSGR::KSReleaseGfxObject(device);
  EXPECT_EQ(gpu::LiveObjectTotal(), 0u);
  EXPECT_FALSE(KSGR::KSGraphicsThreadLocalSystem::IsInitialized());
  device = KSGR::KSCreateDrawDevice(factory);
  InitializeDevice(WindowParams());
  EXPECT_NE(device->GetSwapChain(), nullptr);
}

TEST_F(DeviceTest, SecondInitializeOnOneThreadStops) {
  InitializeDevice();
  KSGR::KSDrawDevice* other = KSGR::KSCreateDrawDevice(factory);
  EXPECT_EQ(PanicMessageOf([&] { other->Initialize(ZeroParams()); }),
            "KSGraphicsThreadLocalSystem is already initialized.");
  // The panic left the other device holding its stand-in device; releasing
  // it must not finalise this thread's state, which belongs to the first.
  KSGR::KSReleaseGfxObject(other);
  EXPECT_TRUE(KSGR::KSGraphicsThreadLocalSystem::IsInitialized());
}

TEST(SwapChainFormatTest, SurfaceKindTable) {
  struct Case {
    int32_t kind;
    gpu::Format format;
  };
  for (const Case c :
       {Case{0, gpu::Format::B5G6R5Unorm}, Case{2, gpu::Format::B5G5R5A1Unorm}, Case{6, gpu::Format::B8G8R8A8Unorm},
        Case{7, gpu::Format::B8G8R8X8Unorm}, Case{9, gpu::Format::Unknown}, Case{16, gpu::Format::R32G32B32A32Float},
        Case{19, gpu::Format::D24UnormS8Uint}, Case{20, gpu::Format::D32Float}, Case{21, gpu::Format::D16Unorm},
        Case{23, gpu::Format::Unknown}, Case{24, gpu::Format::Unknown}, Case{-1, gpu::Format::Unknown}})
    EXPECT_EQ(KSGR::KSSwapChainFormatOfSurfaceKind(c.kind), c.format) << c.kind;
}

} // namespace

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

TEST_F(DeviceTest, QueriesOfBothKinds) {
  InitializeDevice();
  KSGR::KSQuery* query = KSGR::KSNewGfxObject<KSGR::KSQuery>(nullptr, device);
  ASSERT_TRUE(query->Create(true));
  EXPECT_EQ(query->GetD3DObject()->GetQueryKind(), gpu::QueryKind::Timestamp);
  ASSERT_TRUE(query->Create(false));
  EXPECT_EQ(query->GetD3DObject()->GetQueryKind(), gpu::QueryKind::Occlusion);
  gpu::InjectFailure(gpu::CallKind::CreateQuery, 0, 1);
  EXPECT_FALSE(query->Create(true));
  EXPECT_EQ(query->GetD3DObject(), nullptr);
  query->Unref();
}

} // namespace

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

int g_composedWindow;

TEST_F(DeviceTest, MainTargetsAndBackBuffer) {
  struct Case {
    const char* what;
    uint8_t compose, paced;
    uint32_t targetWidth;
    uint8_t depth;
    bool targets;
  };
  for (const Case c : {Case{"nothing asks", 0, 0, 0, 1, false}, Case{"compose", 1, 0, 0, 0, true},
                       Case{"paced", 0, 1, 0, 1, true}, Case{"target size", 0, 0, 800, 1, true}}) {
    SCOPED_TRACE(c.what);
    KSGR::KSDrawDevice* other = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params = ZeroParams();
    params.width = 320;
    params.height = 200;
    params.colorSurfaceKind = 6;
    params.depthSurfaceKind = 19;
    params.window = &g_composedWindow;
    params.windowed = 1;
    params.compose = c.compose;
    params.paced = c.paced;
    params.targetWidth = c.targetWidth;
    params.depthSurface = c.depth;
    ASSERT_TRUE(other->Initialize(params));
    ASSERT_NE(other->GetBackBufferSurface(), nullptr);
    EXPECT_TRUE(other->GetBackBufferSurface()->IsValid());
    EXPECT_EQ(other->GetBackBufferSurface()->GetWidth(), 320u);
    EXPECT_EQ(other->GetMainColorTexture() != nullptr, c.targets);
    if (c.targets) {
      EXPECT_EQ(other->GetMainColorSurface(), other->GetMainColorTexture()->GetSurface(0));
      EXPECT_EQ(other->GetMainColorTexture()->GetFormat(), 45);
      EXPECT_EQ(other->GetMainColorTexture()->GetWidth(), 320u);
      // The depth surface is a surface object with no storage of its own.
      EXPECT_EQ(other->GetDepthSurface() != nullptr, c.depth != 0);
      if (other->GetDepthSurface()) {
        EXPECT_FALSE(other->GetDepthSurface()->IsValid());
      }
    } else {
      EXPECT_EQ(other->GetMainColorSurface(), nullptr);
      EXPECT_EQ(other->GetDepthSurface(), nullptr);
    }
    KSGR::KSReleaseGfxObject(other);
    EXPECT_EQ(gpu::LiveObjectTotal(), 0u);
  }
}

TEST_F(DeviceTest, ResizeRemakesTargetsAndBuffers) {
  KSGR::KSDrawDeviceParams params = ZeroParams();
  params.width = 320;
  params.height = 200;
  params.colorSurfaceKind = 6;
  params.window = &g_composedWindow;
  params.windowed = 1;
  params.compose = 1;
  InitializeDevice(params);
  KSGR::KSSurface* surface = device->GetMainColorSurface();
  device->Resize(640, 480);
  EXPECT_EQ(device->GetMainColorSurface(), surface);
  EXPECT_EQ(surface->GetWidth(), 640u);
  EXPECT_EQ(device->GetMainColorTexture()->GetHeight(), 480u);
  EXPECT_EQ(device->GetSwapChain()->GetDesc().width, 640u);
  ASSERT_NE(device->GetBackBufferSurface(), nullptr);
  EXPECT_EQ(device->GetBackBufferSurface()->GetWidth(), 640u);
  EXPECT_EQ(device->GetBackBufferSurface()->GetHeight(), 480u);
}

TEST_F(DeviceTest, ResizeWithoutSwapChainIsGuarded) {
  InitializeDevice();
  device->Resize(100, 100);
  EXPECT_EQ(device->GetBackBufferSurface(), nullptr);
  EXPECT_EQ(device->GetMainColorTexture(), nullptr);
}

TEST_F(DeviceTest, MainTargetFailureFailsInitialize) {
  KSGR::KSDrawDeviceParams params = ZeroParams();
  params.width = 64;
  params.height = 64;
  params.colorSurfaceKind = 2; // no device format
  params.compose = 1;
  EXPECT_FALSE(device->Initialize(params));
  EXPECT_EQ(device->GetMainColorTexture(), nullptr);
}

} // namespace
