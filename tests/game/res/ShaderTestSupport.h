#pragma once
// What the shader-program and shader-manager tests share: a draw device on
// the stand-in, a small graphics system on a known heap set as the resource
// graphics system, the three program managers, stand-in program blobs, and
// a frame step that lists the commands recorded before replaying them.
// Every entity must be gone when a test ends.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/system/HGCommandBuffer.h"
#include "game/res/ShaderProgramMan.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace shader_test {

struct Command {
  uint32_t kind;
  uint32_t handle;
  std::vector<int32_t> words; // the payload, except for creations
};

inline std::vector<uint8_t> Blob(platform::gpu::ShaderStage stage, const std::string& name) {
  return platform::gpu::BuildProgramBlob(stage, name, nullptr);
}
inline std::vector<uint8_t> VertexBlob(const std::string& name) {
  return Blob(platform::gpu::ShaderStage::Vertex, name);
}
inline std::vector<uint8_t> PixelBlob(const std::string& name) { return Blob(platform::gpu::ShaderStage::Pixel, name); }
inline std::vector<uint8_t> ComputeBlob(const std::string& name) {
  return Blob(platform::gpu::ShaderStage::Compute, name);
}

// Ends a frame of a system without a render thread: the commands recorded
// since the last one, then their replay.
inline std::vector<Command> EndFrame(KSHG::HGSystem& system) {
  system.SwapCommandBuffers();
  KSHG::HGCommandBuffer& reader = system.GetExecutingCommandBuffer();
  reader.Reset();
  std::vector<Command> commands;
  while (reader.NextCommand()) {
    Command command{reader.GetKind(), reader.GetHandle(), {}};
    int32_t word;
    while (command.kind != KSHG::kHGCommandCreate && reader.Read(word, 4))
      command.words.push_back(word);
    commands.push_back(command);
  }
  system.ReplayCommands();
  return commands;
}

class ShaderGraphicsTest : public testing::Test {
public:
  void SetUp() override {
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    ASSERT_TRUE(device->Setup(nullptr));
    ASSERT_TRUE(device->Initialize(device_test::ZeroParams()));
    system.emplace(heap.Get(), 1024, 1u << 20);
    system->SetDrawDevice(device);
    NS_PYRN::SetResGraphicsSystem(&*system);
    NS_PYRN::VpoMan::Create();
    NS_PYRN::FpoMan::Create();
    NS_PYRN::CpoMan::Create();
    ASSERT_TRUE(NS_PYRN::VpoMan::Exists() && NS_PYRN::FpoMan::Exists() && NS_PYRN::CpoMan::Exists());
  }
  void TearDown() override {
    NS_PYRN::CpoMan::Destroy();
    NS_PYRN::FpoMan::Destroy();
    NS_PYRN::VpoMan::Destroy();
    system->SubmitFrame();
    NS_PYRN::SetResGraphicsSystem(nullptr);
    EXPECT_EQ(system->DestroyLiveEntities(), 0u) << "entities left alive";
    system.reset();
    EXPECT_EQ(heap.LiveBlocks(), 0u);
    KSGR::KSReleaseGfxObject(device);
    KSGR::KSReleaseGfxObject(factory);
    platform::gpu::SetGpuConfig(platform::gpu::GpuConfig());
    EXPECT_EQ(platform::gpu::LiveObjectTotal(), 0u) << "stand-in objects left alive";
    EXPECT_EQ(allocators.objects.liveBlocks, 0u) << "device objects left alive";
    EXPECT_EQ(allocators.bytecode.liveBlocks, 0u) << "bytecode copies left";
  }

  std::vector<Command> Frame() { return EndFrame(*system); }
  static size_t CountKind(const std::vector<Command>& commands, uint32_t kind) {
    size_t n = 0;
    for (const Command& c : commands)
      n += c.kind == kind ? 1 : 0;
    return n;
  }
  KSHG::HGSystem& System() { return *system; }

  device_test::ScopedGraphicsAllocators allocators;
  KSGR::KSSDObjectFactory* factory = nullptr;
  KSGR::KSDrawDevice* device = nullptr;
  graphics_test::TestHeap heap{8u << 20};
  std::optional<KSHG::HGSystem> system;
};

} // namespace shader_test
