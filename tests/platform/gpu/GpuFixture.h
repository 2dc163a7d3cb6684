#pragma once
// A device and its immediate context on the default configuration; every
// object a test makes must be gone when it ends.
#include <gtest/gtest.h>

#include "platform/gpu/Gpu.h"

namespace gpu_test {

using namespace platform::gpu;

class GpuTest : public testing::Test {
protected:
  void SetUp() override {
    SetGpuConfig(GpuConfig());
    ASSERT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, nullptr, 0, device.Out(), nullptr, context.Out()),
              Result::Ok);
  }
  void TearDown() override {
    context.Reset();
    device.Reset();
    SetGpuConfig(GpuConfig());
    EXPECT_EQ(LiveObjectTotal(), 0u) << "a test left objects alive";
  }

  Ref<Buffer> MakeBuffer(uint32_t size, Usage usage, uint32_t bind, uint32_t cpu = 0, const void* data = nullptr) {
    BufferDesc d;
    d.byteWidth = size;
    d.usage = usage;
    d.bindFlags = bind;
    d.cpuAccessFlags = cpu;
    SubresourceData init{data, 0, 0};
    Ref<Buffer> b;
    EXPECT_EQ(device->CreateBuffer(d, data ? &init : nullptr, b.Out()), Result::Ok);
    return b;
  }

  Ref<Texture2D> MakeTexture(uint32_t w, uint32_t h, Format f, uint32_t bind, Usage usage = Usage::Default,
                             uint32_t cpu = 0, uint32_t mips = 1, uint32_t array = 1) {
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.bindFlags = bind;
    d.usage = usage;
    d.cpuAccessFlags = cpu;
    d.mipLevels = mips;
    d.arraySize = array;
    Ref<Texture2D> t;
    EXPECT_EQ(device->CreateTexture2D(d, nullptr, t.Out()), Result::Ok);
    return t;
  }

  Ref<Device> device;
  Ref<Context> context;
};

} // namespace gpu_test
