#pragma once
// A draw device initialised on the stand-in with the graphics allocators
// registered on counting test allocators; every stand-in object and every
// allocated block must be gone when a test ends.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "platform/gpu/Gpu.h"
#include "tests/support/TestAllocator.h"

namespace device_test {

// Registers the allocators for the scope of a test and puts the previous
// ones back.
class ScopedGraphicsAllocators {
public:
  ScopedGraphicsAllocators() {
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    previousObject_ = KSGetGraphicsObjectAllocator(context);
    previousBytecode_ = KSGetShaderBytecodeAllocator(context);
    previousUpload_ = KSGetTextureUploadAllocator(context);
    KSSetGraphicsObjectAllocator(context, &objects);
    KSSetShaderBytecodeAllocator(context, &bytecode);
    KSSetTextureUploadAllocator(context, &upload);
  }
  ~ScopedGraphicsAllocators() {
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, previousObject_);
    KSSetShaderBytecodeAllocator(context, previousBytecode_);
    KSSetTextureUploadAllocator(context, previousUpload_);
  }
  ScopedGraphicsAllocators(const ScopedGraphicsAllocators&) = delete;
  ScopedGraphicsAllocators& operator=(const ScopedGraphicsAllocators&) = delete;

  TestAllocator objects{7101};
  TestAllocator bytecode{7102};
  TestAllocator upload{7103};

private:
  KSKR::KSAllocator* previousObject_;
  KSKR::KSAllocator* previousBytecode_;
  KSKR::KSAllocator* previousUpload_;
};

// The 48-zero-byte parameter record: no window, no swap chain, no targets.
inline KSGR::KSDrawDeviceParams ZeroParams() {
  KSGR::KSDrawDeviceParams params;
  std::memset(&params, 0, sizeof(params));
  return params;
}

class DeviceTest : public testing::Test {
protected:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    ASSERT_TRUE(device->Setup(nullptr));
  }
  void InitializeDevice(const KSGR::KSDrawDeviceParams& params = ZeroParams()) {
    ASSERT_TRUE(device->Initialize(params));
  }
  void TearDown() override {
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
    EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
    EXPECT_EQ(allocators.bytecode.liveBlocks, 0u) << "bytecode copies left";
    EXPECT_EQ(allocators.upload.liveBlocks, 0u) << "upload buffers left";
  }

  ScopedGraphicsAllocators allocators;
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
};

} // namespace device_test
