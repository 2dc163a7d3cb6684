// What one frame's draw lists cost on the render side, each against the
// plain code it replaces:
// - 100,000 draws through the draw context cycling 4 shader sets, 8 textures
//   and 2 vertex entities in sorted runs, against looking up and binding
//   everything at every draw (bar: 0.6 times);
// - committing 142/103 and 256/256 constant registers, against mapping the
//   same constant buffers and copying the registers in (bar: 1.3 times);
// - MatchDrawEntitySelectors for 10,000 entities against 6 add-order
//   entries, against a flat loop over the three masks appending to reserved
//   vectors (bar: 3 times, no heap allocation);
// - the screen-shot bitmap of 1920 x 1080 into a file, against converting
//   rows and fwrite through a 64 KiB stdio buffer (bar: 1.5 times).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/draw/HGDrawContext.h"
#include "engine/graphics/draw/HGDrawEntityCollector.h"
#include "engine/graphics/draw/HGDrawEntity.h"
#include "engine/graphics/draw/HGDrawEntityBuffers.h"
#include "engine/graphics/draw/HGDrawEntitySelector.h"
#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGEntityLookup.h"
#include "engine/graphics/resource/HGScreenShotEntity.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/graphics/system/HGSystem.h"
#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "platform/os/fs/Directory.h"
#include "tests/support/CountingNew.h"

namespace graphics_frame_bench {

namespace {

using namespace KSHG;
namespace gpu = platform::gpu;
using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr int kDraws = 100000;
constexpr int kSets = 4;
constexpr int kTextures = 8;
constexpr int kVertexEntities = 2;

// A draw device in count-only log mode under an HG system, with the shader
// sets, textures and vertex entities of a small scene.
struct Scene {
  Scene() : memory(64u << 20) {
    gpu::GpuConfig config = gpu::GetGpuConfig();
    config.drawLog = gpu::DrawLogMode::CountOnly;
    config.poisonMappedMemory = false;
    gpu::SetGpuConfig(config);
    heap.Initialize(memory.data(), memory.size(), 0);
    KSGraphicsAllocatorContext* allocators = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(allocators, heap.GetAllocator());
    KSSetShaderBytecodeAllocator(allocators, heap.GetAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params;
    std::memset(&params, 0, sizeof(params));
    device->Initialize(params);
    system = new HGSystem(heap.GetAllocator(), 4096, 4u << 20);
    system->SetDrawDevice(device);
    const uint32_t shaderContext = CreateShaderContextEntity(system);
    for (int d = 0; d < kVertexEntities; ++d) {
      KSGR::KSVertexElement position = {0, static_cast<uint16_t>(d * 4), 2, 0, 0, 0, {}, 0};
      declarations[d] = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
      declarations[d]->Create(&position, 1);
      declarationHandles[d] = WrapVertexDeclaration(system, declarations[d]);
    }
    for (int s = 0; s < kSets; ++s) {
      const std::string name = "Frame." + std::to_string(s);
      const std::vector<uint8_t> vs = gpu::BuildProgramBlob(gpu::ShaderStage::Vertex, name + ".VS", nullptr);
      const std::vector<uint8_t> ps = gpu::BuildProgramBlob(gpu::ShaderStage::Pixel, name + ".PS", nullptr);
      vertexShaders[s] = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
      vertexShaders[s]->Write(vs.data(), static_cast<uint32_t>(vs.size()));
      pixelShaders[s] = KSGR::KSNewGfxObject<KSGR::KSPixelShader>(nullptr, device);
      pixelShaders[s]->Write(ps.data(), static_cast<uint32_t>(ps.size()));
      HGShaderSetEntitySeed seed(shaderContext);
      seed.SetPermutation(0, declarationHandles[s % kVertexEntities], WrapVertexShader(system, vertexShaders[s]),
                          WrapPixelShader(system, pixelShaders[s]));
      sets[s] = CreateShaderSetEntity(system, seed);
    }
    for (int t = 0; t < kTextures; ++t) {
      textureHandles[t] = CreateTexture2DEntity(system, 4, 4, 45, 1, nullptr);
    }
    for (int v = 0; v < kVertexEntities; ++v) {
      vertexBuffers[v] = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
      vertexBuffers[v]->Create("0123456789abcdef0123456789abcdef0123456789abcdef", 48, false);
      indexBuffers[v] = KSGR::KSNewGfxObject<KSGR::KSIndexBuffer>(nullptr, device);
      const uint16_t triangle[3] = {0, 1, 2};
      indexBuffers[v]->Create(triangle, sizeof triangle);
      vertexHandles[v] = CreateVertexEntity(system, vertexBuffers[v], 16, indexBuffers[v]);
    }
    system->SubmitFrame();
    for (int t = 0; t < kTextures; ++t)
      textures[t] = HGFindEntity<HGTextureEntity>(system, textureHandles[t])->GetTexture();
    context = HGNewDrawContext(system, device);
  }
  ~Scene() {
    HGDestroyDrawContext(context);
    delete system;
    for (int s = 0; s < kSets; ++s) {
      vertexShaders[s]->Unref();
      pixelShaders[s]->Unref();
    }
    for (int v = 0; v < kVertexEntities; ++v) {
      vertexBuffers[v]->Unref();
      indexBuffers[v]->Unref();
      declarations[v]->Unref();
    }
    device->Unref();
    factory->Unref();
    gpu::SetGpuConfig(gpu::GpuConfig());
  }

  std::vector<uint8_t> memory;
  Heap heap;
  KSGR::KSSDObjectFactory* factory;
  KSGR::KSDrawDevice* device;
  HGSystem* system;
  HGDrawContext* context;
  KSGR::KSVertexDeclaration* declarations[kVertexEntities];
  uint32_t declarationHandles[kVertexEntities];
  KSGR::KSVertexShader* vertexShaders[kSets];
  KSGR::KSPixelShader* pixelShaders[kSets];
  uint32_t sets[kSets];
  uint32_t textureHandles[kTextures];
  KSGR::KSTextureBase* textures[kTextures];
  KSGR::KSVertexBuffer* vertexBuffers[kVertexEntities];
  KSGR::KSIndexBuffer* indexBuffers[kVertexEntities];
  uint32_t vertexHandles[kVertexEntities];
};

// Sorted runs, as a scene sorted by material draws them: the shader set
// changes every 16 draws, the texture every 4, the vertex entity every 32.
int SetOf(int draw) { return (draw >> 4) & (kSets - 1); }
int TextureOf(int draw) { return (draw >> 2) & (kTextures - 1); }
int VertexOf(int draw) { return (draw >> 5) & (kVertexEntities - 1); }

void BM_DrawsThroughTheDrawContext(benchmark::State& state) {
  Scene scene;
  HGDrawContext& context = *scene.context;
  uint64_t binds = 0;
  for (auto _ : state) {
    context.Begin();
    context.SetPermutation(0);
    const uint64_t before = context.GetDeviceContext()->GetBindCallCount();
    for (int i = 0; i < kDraws; ++i) {
      context.SetShaderSet(scene.sets[SetOf(i)], -1);
      context.SetTexture(0, scene.textureHandles[TextureOf(i)]);
      context.SetVertex(scene.vertexHandles[VertexOf(i)], -1);
      context.DrawIndexedPrimitive(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
    }
    binds = context.GetDeviceContext()->GetBindCallCount() - before;
    context.End();
    scene.device->EndFrame(true);
  }
  state.counters["bindsPerDraw"] = static_cast<double>(binds) / kDraws;
}
BENCHMARK(BM_DrawsThroughTheDrawContext)->Unit(benchmark::kMillisecond);

void BM_DrawsBindingEverything(benchmark::State& state) {
  Scene scene;
  HGDrawContext& context = *scene.context;
  HGSystem* system = scene.system;
  uint64_t binds = 0;
  for (auto _ : state) {
    context.Begin();
    context.SetPermutation(0);
    KSGR::KSDrawContext& device = *context.GetDeviceContext();
    HGShaderConstantStaging& staging = context.GetConstantStaging();
    const uint64_t before = device.GetBindCallCount();
    // What the draw context does for each draw, without its compares: every
    // entity looked up by handle and everything bound.
    for (int i = 0; i < kDraws; ++i) {
      const HGShaderSetEntity* set = HGFindEntity<HGShaderSetEntity>(system, scene.sets[SetOf(i)]);
      const HGShaderStage& stage = set->GetStageRecord(0);
      const HGVertexShaderEntity* vertexShader = HGFindEntity<HGVertexShaderEntity>(system, stage.vertexShader);
      const HGFragmentShaderEntity* pixelShader = HGFindEntity<HGFragmentShaderEntity>(system, stage.fragmentShader);
      const HGVertexDeclarationEntity* declaration = HGFindEntity<HGVertexDeclarationEntity>(system, stage.declaration);
      device.SetVertexShader(vertexShader->GetShader());
      device.SetPixelShader(pixelShader->GetShader());
      device.SetVertexDeclaration(declaration->GetDeclaration());
      HGTextureEntity* texture = HGFindEntity<HGTextureEntity>(system, scene.textureHandles[TextureOf(i)]);
      device.SetPixelTexture(0, texture->GetTexture());
      context.SetVertex(scene.vertexHandles[VertexOf(i)], -1);
      device.SetVSConstants(staging.vertexBank, staging.vertexCount);
      device.SetPSConstants(staging.pixelBank, staging.pixelCount);
      device.DrawIndexed(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 3);
    }
    binds = device.GetBindCallCount() - before;
    context.End();
    scene.device->EndFrame(true);
  }
  state.counters["bindsPerDraw"] = static_cast<double>(binds) / kDraws;
}
BENCHMARK(BM_DrawsBindingEverything)->Unit(benchmark::kMillisecond);

constexpr int kCommits = 1000;

void BM_CommitShaderConstants(benchmark::State& state) {
  Scene scene;
  HGDrawContext& context = *scene.context;
  const uint32_t vertexRegisters = static_cast<uint32_t>(state.range(0));
  const uint32_t pixelRegisters = static_cast<uint32_t>(state.range(1));
  for (auto _ : state) {
    context.Begin();
    context.SetPermutation(0);
    context.SetShaderSet(scene.sets[0], -1);
    HGShaderConstantStaging& staging = context.GetConstantStaging();
    staging.vertexCount = vertexRegisters;
    staging.pixelCount = pixelRegisters;
    for (int i = 0; i < kCommits; ++i) {
      staging.vertexBank[0][0] = static_cast<uint8_t>(i);
      context.CommitShaderConstants();
    }
    context.End();
    scene.device->EndFrame(true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCommits * (vertexRegisters + pixelRegisters) *
                          16);
}
BENCHMARK(BM_CommitShaderConstants)->Args({142, 103})->Args({256, 256})->Unit(benchmark::kMicrosecond);

// The registers copied into the constant buffers the device context would
// choose, mapped with discard, without the choice or the binding.
void BM_MemcpyIntoMappedConstants(benchmark::State& state) {
  Scene scene;
  HGDrawContext& context = *scene.context;
  const uint32_t vertexRegisters = static_cast<uint32_t>(state.range(0));
  const uint32_t pixelRegisters = static_cast<uint32_t>(state.range(1));
  alignas(16) static uint8_t registers[2][256][16];
  for (auto _ : state) {
    context.Begin();
    KSGR::KSDrawContext& device = *context.GetDeviceContext();
    gpu::Context* d3d = device.GetD3DContext();
    gpu::Buffer* targets[2] = {nullptr, nullptr};
    const uint32_t counts[2] = {vertexRegisters, pixelRegisters};
    for (uint32_t stage = 0; stage < 2; ++stage)
      for (uint32_t i = stage * 4; i < stage * 4 + 4 && !targets[stage]; ++i) {
        KSGR::KSConstantBuffer* buffer = device.GetConstantBuffer(i);
        if (buffer && static_cast<uint32_t>(buffer->GetLength()) >= counts[stage] * 16)
          targets[stage] = buffer->GetD3DObject();
      }
    for (int i = 0; i < kCommits; ++i) {
      registers[0][0][0] = static_cast<uint8_t>(i);
      for (uint32_t stage = 0; stage < 2; ++stage) {
        gpu::MappedSubresource mapped;
        if (!gpu::Succeeded(d3d->Map(targets[stage], 0, gpu::MapKind::WriteDiscard, &mapped))) continue;
        std::memcpy(mapped.data, registers[stage], counts[stage] * 16);
        d3d->Unmap(targets[stage], 0);
      }
    }
    context.End();
    scene.device->EndFrame(true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCommits * (vertexRegisters + pixelRegisters) *
                          16);
}
BENCHMARK(BM_MemcpyIntoMappedConstants)->Args({142, 103})->Args({256, 256})->Unit(benchmark::kMicrosecond);

constexpr int kEntities = 10000;
constexpr int kEntries = 6;
constexpr uint32_t kEntryStages[kEntries] = {0x1, 0x100, 0x1000000, 0x101, 0x10, 0xFFFFFFFF};
constexpr uint32_t kEntryGroups[kEntries] = {0x1, 0x3, 0xFFFFFFFF, 0x2, 0x1, 0x4};
constexpr uint32_t kEntryRegions[kEntries] = {0x1, 0x2, 0x3, 0x0, 0x1, 0x4};

struct Entities {
  Entities() : memory(16u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    system = new HGSystem(heap.GetAllocator(), 64, 64u << 10);
    const uint32_t stageChoices[4] = {0x1, 0x100, 0x1000000, 0x10};
    for (int i = 0; i < kEntities; ++i)
      entities.push_back(
          new HGDrawEntity(system, 0x80000000u | static_cast<uint32_t>(i), stageChoices[i & 3], 1u << (i % 3)));
  }
  ~Entities() {
    for (HGDrawEntity* entity : entities)
      delete entity;
    delete system;
  }
  std::vector<uint8_t> memory;
  Heap heap;
  HGSystem* system;
  std::vector<HGDrawEntity*> entities;
};

// Three regions registered by hand: the cameras' frusta play no part in a
// match, only the masks.
void BM_MatchDrawEntitySelectors(benchmark::State& state) {
  Entities world;
  std::vector<uint8_t> itemMemory(8u << 20);
  uint64_t allocations = 0, matched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HGDrawEntitySelectorBuffer buffer(world.system->GetAllocator());
    HGDrawEntityItemBuffer items(itemMemory.data(), itemMemory.size());
    HGDrawEntitySelector* selector = HGDrawEntitySelector::Create(world.system, buffer);
    for (int e = 0; e < kEntries; ++e)
      selector->AddCollector(0, &items, &buffer, kEntryRegions[e], kEntryStages[e], kEntryGroups[e]);
    const uint64_t newBefore = CountedThreadAllocations();
    const size_t blocksBefore = world.heap.GetAllocatedBlockCount();
    state.ResumeTiming();
    uint32_t any = 0;
    for (HGDrawEntity* entity : world.entities) {
      selector->Reset();
      any |= MatchDrawEntitySelectors(*selector, entity, 0);
    }
    benchmark::DoNotOptimize(any);
    state.PauseTiming();
    allocations += CountedThreadAllocations() - newBefore;
    allocations += world.heap.GetAllocatedBlockCount() - blocksBefore;
    matched = items.GetUsedBytes() / sizeof(HGDrawEntityItem);
    HGDrawEntitySelector::Destroy(selector);
    state.ResumeTiming();
  }
  if (allocations) state.SkipWithError("matching allocated");
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["items"] = static_cast<double>(matched);
}
BENCHMARK(BM_MatchDrawEntitySelectors)->Unit(benchmark::kMicrosecond);

void BM_MatchFlatLoop(benchmark::State& state) {
  Entities world;
  std::vector<std::pair<HGDrawEntity*, uint64_t>> lists[kEntries];
  for (auto& list : lists)
    list.reserve(kEntities);
  // Every region undecided, as after a reset: all three required masks hold.
  const uint32_t visible = 0x7;
  for (auto _ : state) {
    for (auto& list : lists)
      list.clear();
    for (HGDrawEntity* entity : world.entities)
      for (int e = 0; e < kEntries; ++e)
        if ((entity->GetDrawStageMask() & kEntryStages[e]) && (entity->GetDrawGroupMask() & kEntryGroups[e]) &&
            (kEntryRegions[e] & visible) == kEntryRegions[e])
          lists[e].push_back({entity, 0});
    benchmark::DoNotOptimize(lists[0].data());
  }
}
BENCHMARK(BM_MatchFlatLoop)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kShotWidth = 1920;
constexpr uint32_t kShotHeight = 1080;

struct Shot {
  Shot() : pixels(size_t{kShotWidth} * kShotHeight * 4) {
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(i * 7);
    platform::os::CreateTemporaryFolder("morvath-bmp-", folder);
    path = folder + "/shot.bmp";
  }
  ~Shot() { platform::os::RemoveTree(folder.c_str()); }
  std::vector<uint8_t> pixels;
  std::string folder, path;
};

void BM_BitmapToFile(benchmark::State& state) {
  Shot shot;
  const std::u16string wide(shot.path.begin(), shot.path.end());
  const KSGR::KS_LOCKEDRECT rect = {static_cast<int32_t>(kShotWidth * 4), shot.pixels.data()};
  for (auto _ : state) {
    KSIO::KSFile file(wide.c_str(), nullptr);
    KSIO::KSFileOutputStream out(&file, false, false, false, false);
    WriteScreenShotBitmapTo(out, rect, kHGScreenShotFormatBGRA, kShotWidth, kShotHeight);
    out.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kShotWidth * kShotHeight * 3);
}
BENCHMARK(BM_BitmapToFile)->Unit(benchmark::kMillisecond);

void BM_BitmapFwriteBaseline(benchmark::State& state) {
  Shot shot;
  const size_t rowBytes = ((kShotWidth + 1) * 3) & ~size_t{3};
  std::vector<uint8_t> row(rowBytes, 0);
  std::vector<char> stdioBuffer(64u << 10);
  for (auto _ : state) {
    FILE* file = std::fopen(shot.path.c_str(), "wb");
    if (!file) {
      state.SkipWithError("no file");
      break;
    }
    std::setvbuf(file, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
    uint8_t header[54] = {'B', 'M'};
    std::fwrite(header, 1, sizeof header, file);
    for (uint32_t y = 0; y < kShotHeight; ++y) {
      const uint8_t* source = shot.pixels.data() + size_t{kShotHeight - 1 - y} * kShotWidth * 4;
      uint8_t* target = row.data();
      for (uint32_t x = 0; x < kShotWidth; ++x, source += 4, target += 3)
        std::memcpy(target, source, 3);
      std::fwrite(row.data(), 1, rowBytes, file);
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kShotWidth * kShotHeight * 3);
}
BENCHMARK(BM_BitmapFwriteBaseline)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace graphics_frame_bench
