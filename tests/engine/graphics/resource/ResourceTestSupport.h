#pragma once
// A graphics system on a test heap over an initialised stand-in draw device,
// with every graphics allocator slot the resource entities use registered on
// counting test allocators. Teardown destroys the system first; afterwards no
// entity block, device object, memory-model block or stand-in object may be
// left.
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace resource_test {

class ResourceTest : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    previousModel_ = KSGetGfxMemoryModelAllocator(context);
    KSSetGfxMemoryModelAllocator(context, &model);
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    ASSERT_TRUE(device->Setup(nullptr));
    ASSERT_TRUE(device->Initialize(device_test::ZeroParams()));
    system.emplace(heap.Get(), 64, 64u << 10);
    system->SetDrawDevice(device);
    deviceBaseline_ = allocators.objects.liveBlocks;
  }

  void TearDown() override {
    system.reset();
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "entities left alive";
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
    KSSetGfxMemoryModelAllocator(KSGetGraphicsAllocatorContext(), previousModel_);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
    EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
    EXPECT_EQ(allocators.bytecode.liveBlocks, 0u) << "bytecode copies left";
    EXPECT_EQ(model.liveBlocks, 0u) << "memory-model blocks left";
  }

  KSHG::HGSystem& System() { return *system; }
  KSHG::HGReplayCounts Replay() { return system->SubmitFrame(); }
  void Release(uint32_t handle) { KSHG::RecordRelease(system->GetCommandBuffer(), handle); }
  template <class T> T* Find(uint32_t handle) { return KSHG::HGFindEntity<T>(&*system, handle); }
  // Device objects alive beyond those the draw device keeps itself.
  size_t LiveDeviceObjects() const { return allocators.objects.liveBlocks - deviceBaseline_; }

  device_test::ScopedGraphicsAllocators allocators;
  TestAllocator model{7104};
  graphics_test::TestHeap heap;
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  std::optional<KSHG::HGSystem> system;

private:
  KSKR::KSAllocator* previousModel_ = nullptr;
  size_t deviceBaseline_ = 0;
};

} // namespace resource_test
