// Tests of the shader objects and constant buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/device/KSShader.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

class ShaderTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
  }
};

TEST_F(ShaderTest, EachKindMakesItsProgramFromAPrivateCopy) {
  struct Case {
    gpu::ShaderStage stage;
    int32_t kind;
  };
  for (const Case c : {Case{gpu::ShaderStage::Vertex, KSGR::KS_RESOURCE_VERTEX_SHADER},
                       Case{gpu::ShaderStage::Pixel, KSGR::KS_RESOURCE_PIXEL_SHADER},
                       Case{gpu::ShaderStage::Compute, KSGR::KS_RESOURCE_COMPUTE_SHADER}}) {
    std::vector<uint8_t> blob = gpu::BuildProgramBlob(c.stage, "Test.Program", nullptr);
    KSGR::KSShader* shader = nullptr;
    switch (c.stage) {
    case gpu::ShaderStage::Vertex:
      shader = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
      break;
    case gpu::ShaderStage::Pixel:
      shader = KSGR::KSNewGfxObject<KSGR::KSPixelShader>(nullptr, device);
      break;
    default:
      shader = KSGR::KSNewGfxObject<KSGR::KSComputeShader>(nullptr, device);
      break;
    }
    EXPECT_EQ(shader->GetResourceKind(), c.kind);
    EXPECT_FALSE(shader->IsStreamOutput());
    ASSERT_TRUE(shader->Write(blob.data(), static_cast<uint32_t>(blob.size())));
    EXPECT_TRUE(shader->IsValid());
    EXPECT_EQ(shader->GetBytecodeLength(), blob.size());
    EXPECT_NE(shader->GetBytecode(), blob.data());
    EXPECT_EQ(std::memcmp(shader->GetBytecode(), blob.data(), blob.size()), 0);
    EXPECT_EQ(allocators.bytecode.liveBlocks, 1u);
    // The caller's bytes may go away: the copy is what layouts are built from.
    std::fill(blob.begin(), blob.end(), 0);
    EXPECT_NE(std::memcmp(shader->GetBytecode(), blob.data(), blob.size()), 0);
    shader->Unref();
    EXPECT_EQ(allocators.bytecode.liveBlocks, 0u);
  }
}

TEST_F(ShaderTest, InvalidBytecodeKeepsTheCopyAndIsNotValid) {
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto* shader = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
  EXPECT_FALSE(shader->Write(junk, sizeof(junk)));
  EXPECT_FALSE(shader->IsValid());
  EXPECT_EQ(shader->GetBytecodeLength(), sizeof(junk));
  ASSERT_NE(shader->GetBytecode(), nullptr);
  EXPECT_EQ(std::memcmp(shader->GetBytecode(), junk, sizeof(junk)), 0);
  // A pixel program handed to a vertex shader is refused as well.
  std::vector<uint8_t> pixel = gpu::BuildProgramBlob(gpu::ShaderStage::Pixel, "Test.PS", nullptr);
  EXPECT_FALSE(shader->Write(pixel.data(), static_cast<uint32_t>(pixel.size())));
  EXPECT_EQ(allocators.bytecode.liveBlocks, 1u);
  shader->Unref();
}

TEST_F(ShaderTest, AFailedCopyIsRefused) {
  std::vector<uint8_t> blob = gpu::BuildProgramBlob(gpu::ShaderStage::Vertex, "Test.VS", nullptr);
  auto* shader = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
  allocators.bytecode.budget = 0;
  EXPECT_FALSE(shader->Write(blob.data(), static_cast<uint32_t>(blob.size())));
  EXPECT_FALSE(shader->IsValid());
  EXPECT_EQ(shader->GetBytecode(), nullptr);
  shader->Unref();
}

TEST_F(ShaderTest, SerialsAreNeverReused) {
  auto* first = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
  const uint64_t serial = first->GetSerial();
  first->Unref();
  auto* second = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
  EXPECT_NE(second->GetSerial(), serial);
  second->Unref();
}

class ConstantBufferTest : public ShaderTest {
protected:
  std::vector<uint8_t> Contents(KSGR::KSConstantBuffer* buffer) {
    gpu::Buffer* d3d = buffer->GetD3DObject();
    const uint8_t* bytes = d3d->GetBytes(0);
    return std::vector<uint8_t>(bytes, bytes + d3d->GetDesc().byteWidth);
  }
};

TEST_F(ConstantBufferTest, DeviceBufferRoundsToTheNextWholeVector) {
  struct Case {
    int32_t length;
    uint32_t bytes;
  };
  for (const Case c : {Case{64, 80}, Case{70, 80}, Case{0, 16}, Case{15, 16}, Case{16, 32}}) {
    auto* buffer = KSGR::KSNewGfxObject<KSGR::KSConstantBuffer>(nullptr, device);
    ASSERT_TRUE(buffer->Create(c.length)) << c.length;
    EXPECT_EQ(buffer->GetLength(), c.length);
    EXPECT_EQ(buffer->GetD3DObject()->GetDesc().byteWidth, c.bytes) << c.length;
    EXPECT_EQ(buffer->GetD3DObject()->GetDesc().usage, gpu::Usage::Dynamic);
    EXPECT_EQ(buffer->GetD3DObject()->GetDesc().bindFlags, uint32_t{gpu::kBindConstantBuffer});
    EXPECT_EQ(buffer->GetResourceKind(), KSGR::KS_RESOURCE_CONSTANT_BUFFER);
    buffer->Unref();
  }
  // The device refuses buffers above 64 KiB.
  auto* huge = KSGR::KSNewGfxObject<KSGR::KSConstantBuffer>(nullptr, device);
  EXPECT_FALSE(huge->Create(65536));
  EXPECT_FALSE(huge->IsValid());
  huge->Unref();
}

TEST_F(ConstantBufferTest, WriteCopiesExactlyTheLengthAndUpdateWholeVectors) {
  auto* buffer = KSGR::KSNewGfxObject<KSGR::KSConstantBuffer>(nullptr, device);
  ASSERT_TRUE(buffer->Create(64));
  std::vector<uint8_t> source(80);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<uint8_t>(i + 1);
  buffer->Write(device->GetImmediateContext(), source.data());
  std::vector<uint8_t> after = Contents(buffer);
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + 64, after.begin()));
  // Discarded storage starts poisoned: the last vector was not written.
  EXPECT_EQ(after[64], 0xCD);
  EXPECT_EQ(after[79], 0xCD);

  buffer->Update(device->GetImmediateContext(), source.data() + 16, 2);
  after = Contents(buffer);
  EXPECT_TRUE(std::equal(source.begin() + 16, source.begin() + 48, after.begin()));
  EXPECT_EQ(after[32], 0xCD);

  // A count of 0 maps nothing: the one injected map failure is still there
  // for the next write, which then leaves the contents as they were.
  gpu::InjectFailure(gpu::CallKind::Map, 0, 1);
  buffer->Update(device->GetImmediateContext(), source.data(), 0);
  buffer->Write(device->GetImmediateContext(), source.data() + 1);
  EXPECT_EQ(Contents(buffer), after);
  buffer->Unref();
}

} // namespace
