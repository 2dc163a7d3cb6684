#pragma once
// What the game render tests share: a graphics system without a render
// thread (frames replay at once on the test's thread) owned by a holder, a
// draw device for the entities that make device objects, the game entity
// factory over the holder and the draw environment.
#include <gtest/gtest.h>

#include <optional>

#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/graphics/system/HGSystemHolder.h"
#include "engine/kernel/allocator/KSNew.h"
#include "game/render/DrawEnvMan.h"
#include "game/render/PyrnEntityFactory.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace render_test {

class RenderFixture : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    objectFactory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(objectFactory);
    ASSERT_TRUE(device->Setup(nullptr));
    KSGR::KSDrawDeviceParams params = device_test::ZeroParams();
    params.width = 16;
    params.height = 8;
    params.colorSurfaceKind = 6;
    ASSERT_TRUE(device->Initialize(params));
    system = KSNewObject<KSHG::HGSystem>(heap.Get(), heap.Get(), entityCount, 128u << 10);
    system->SetDrawDevice(device);
    holder = KSNewObject<KSHG::HGSystemHolder>(heap.Get(), system);
    factory.emplace(holder);
    environment = NS_PYRN::DrawEnvMan::Create(*factory);
  }
  void TearDown() override {
    NS_PYRN::DrawEnvMan::Destroy();
    system->SubmitFrame();
    factory.reset();
    KSDeleteObject(holder);
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "entities left alive";
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(objectFactory);
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u);
    EXPECT_EQ(allocators.objects.liveBlocks, 0u);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
  }

  KSHG::HGCommandBuffer& Recording() { return system->GetCommandBuffer(); }
  void Replay() { system->SubmitFrame(); }
  template <class T> T* Find(uint32_t handle) { return KSHG::HGFindEntity<T>(system, handle); }
  NS_PYRN::DrawEnvManEntity* Environment() { return Find<NS_PYRN::DrawEnvManEntity>(environment->GetEntityHandle()); }
  uint64_t RecordedBytes() { return Recording().GetUsedPayloadBytes() + Recording().GetUsedHeaderBytes(); }

  // A fixture that makes many entities at once raises it before SetUp.
  uint32_t entityCount = 128;
  device_test::ScopedGraphicsAllocators allocators;
  graphics_test::TestHeap heap{4u << 20};
  KSGR::KSSDObjectFactory* objectFactory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  KSHG::HGSystem* system = nullptr;
  KSHG::HGSystemHolder* holder = nullptr;
  std::optional<NS_PYRN::PyrnEntityFactory> factory;
  NS_PYRN::DrawEnvMan* environment = nullptr;
};

} // namespace render_test
