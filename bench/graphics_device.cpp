// The device layer's hot paths against plain code: a vertex declaration's
// input-layout hit (find the shader's layout, bind it) against std::map::find
// plus one store of the found value, and the two halves of the hit apart (the
// declaration's own lookup, the device stand-in's bind); redundant blend,
// depth-stencil and alpha-test sets on a warm draw context against a loop of
// pointer compares with the same branches; and 10,000 immediate quads (6
// vertices of 24 bytes) through the ring in count-only draw-log mode against
// memcpy of the same bytes into a 1 MiB ring with wrap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/device/KSVertexDeclaration.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"

namespace {
namespace gpu = platform::gpu;

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

// A draw device on its own heap, with eight shaders drawn through one
// declaration, as a scene with a handful of materials does.
struct DeviceSetup {
  DeviceSetup() : memory(16u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap.GetAllocator());
    KSSetShaderBytecodeAllocator(context, heap.GetAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params;
    std::memset(&params, 0, sizeof(params));
    device->Initialize(params);
    std::vector<gpu::SignatureElement> inputs = {{"POSITION", 0, gpu::Format::R32G32B32Float}};
    for (int i = 0; i < kShaders; ++i) {
      std::vector<uint8_t> blob = gpu::BuildProgramBlob(gpu::ShaderStage::Vertex, "Bench.VS", &inputs);
      shaders[i] = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
      shaders[i]->Write(blob.data(), static_cast<uint32_t>(blob.size()));
    }
    KSGR::KSVertexElement position = {0, 0, 2, 0, 0, 0, {}, 0};
    declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
    declaration->Create(&position, 1);
    for (KSGR::KSVertexShader* shader : shaders)
      declaration->GetInputLayout(device->GetImmediateContext(), shader);
  }
  ~DeviceSetup() {
    declaration->Unref();
    for (KSGR::KSVertexShader* shader : shaders)
      shader->Unref();
    device->Unref();
    factory->Unref();
  }
  static constexpr int kShaders = 8;
  std::vector<uint8_t> memory;
  Heap heap;
  KSGR::KSSDObjectFactory* factory;
  KSGR::KSDrawDevice* device;
  KSGR::KSVertexShader* shaders[kShaders];
  KSGR::KSVertexDeclaration* declaration;
};

void BM_GetInputLayoutHit(benchmark::State& state) {
  DeviceSetup setup;
  gpu::Context* context = setup.device->GetImmediateContext();
  int i = 0;
  for (auto _ : state) {
    setup.declaration->GetInputLayout(context, setup.shaders[i]);
    i = (i + 1) & (DeviceSetup::kShaders - 1);
  }
}
BENCHMARK(BM_GetInputLayoutHit);

void BM_MapFindAndStore(benchmark::State& state) {
  std::map<uint64_t, void*> layouts;
  static int values[DeviceSetup::kShaders];
  for (int s = 0; s < DeviceSetup::kShaders; ++s)
    layouts.emplace(uint64_t(1000 + s), &values[s]);
  void* volatile bound = nullptr;
  int i = 0;
  for (auto _ : state) {
    auto found = layouts.find(uint64_t(1000 + i));
    if (found != layouts.end()) bound = found->second;
    i = (i + 1) & (DeviceSetup::kShaders - 1);
  }
  benchmark::DoNotOptimize(bound);
}
BENCHMARK(BM_MapFindAndStore);

} // namespace

namespace {
void BM_InputLayoutLookupOnly(benchmark::State& state) {
  DeviceSetup setup;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(setup.declaration->GetCachedLayout(setup.shaders[i]));
    i = (i + 1) & (DeviceSetup::kShaders - 1);
  }
}
BENCHMARK(BM_InputLayoutLookupOnly);
void BM_StandInLayoutBindOnly(benchmark::State& state) {
  DeviceSetup setup;
  gpu::Context* context = setup.device->GetImmediateContext();
  gpu::InputLayout* layouts[DeviceSetup::kShaders];
  for (int s = 0; s < DeviceSetup::kShaders; ++s)
    layouts[s] = setup.declaration->GetCachedLayout(setup.shaders[s]);
  int i = 0;
  for (auto _ : state) {
    context->SetInputLayout(layouts[i]);
    i = (i + 1) & (DeviceSetup::kShaders - 1);
  }
}
BENCHMARK(BM_StandInLayoutBindOnly);
} // namespace

namespace {

void BM_RedundantStateSets(benchmark::State& state) {
  DeviceSetup setup;
  KSGR::KSDrawContext* context = setup.device->GetMainDrawContext();
  KSGR::KSBlendState* blend = setup.device->GetDefaultBlendState();
  KSGR::KSDepthStencilState* depth = setup.device->GetDefaultDepthStencilState();
  context->SetBlendState(blend);
  context->SetDepthStencilState(depth);
  context->SetAlphaTest(3, 128);
  for (auto _ : state) {
    context->SetBlendState(blend);
    context->SetDepthStencilState(depth);
    context->SetAlphaTest(3, 128);
  }
}
BENCHMARK(BM_RedundantStateSets);

struct PlainCache {
  const void* blend = nullptr;
  const void* depth = nullptr;
  int32_t function = 0;
  uint32_t reference = 0;
  int changes = 0;
};

__attribute__((noinline)) void PlainSet(PlainCache& cache, const void* blend, const void* depth, int32_t function,
                                        uint32_t reference) {
  if (blend != cache.blend) {
    cache.blend = blend;
    ++cache.changes;
  }
  if (depth != cache.depth) {
    cache.depth = depth;
    ++cache.changes;
  }
  if (function != cache.function || reference != cache.reference) {
    cache.function = function;
    cache.reference = reference;
    ++cache.changes;
  }
}

void BM_PointerCompares(benchmark::State& state) {
  static int blend, depth;
  PlainCache cache;
  for (auto _ : state) {
    PlainSet(cache, &blend, &depth, 3, 128);
    PlainSet(cache, &blend, &depth, 3, 128);
    PlainSet(cache, &blend, &depth, 3, 128);
    benchmark::DoNotOptimize(cache);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerCompares);

constexpr int kQuads = 10000;
constexpr uint32_t kQuadBytes = 6 * 24;

void BM_DrawUserPrimitivesQuads(benchmark::State& state) {
  gpu::GpuConfig config = gpu::GetGpuConfig();
  config.drawLog = gpu::DrawLogMode::CountOnly;
  config.poisonMappedMemory = false;
  gpu::SetGpuConfig(config);
  {
    DeviceSetup setup;
    KSGR::KSDrawContext* context = setup.device->GetMainDrawContext();
    std::vector<uint8_t> quad(kQuadBytes, 0x3C);
    for (auto _ : state) {
      for (int i = 0; i < kQuads; ++i)
        context->DrawUserPrimitives(KSGR::KS_PRIMITIVE_TRIANGLE_LIST, 6, quad.data(), 24);
      setup.device->EndFrame(true);
    }
  }
  gpu::SetGpuConfig(gpu::GpuConfig());
}
BENCHMARK(BM_DrawUserPrimitivesQuads)->Unit(benchmark::kMicrosecond);

void BM_MemcpyQuadsIntoRing(benchmark::State& state) {
  std::vector<uint8_t> ring(1u << 20);
  std::vector<uint8_t> quad(kQuadBytes, 0x3C);
  uint32_t offset = 0;
  for (auto _ : state) {
    for (int i = 0; i < kQuads; ++i) {
      if (offset + kQuadBytes >= ring.size()) offset = 0;
      std::memcpy(ring.data() + offset, quad.data(), kQuadBytes);
      offset += kQuadBytes;
    }
    benchmark::DoNotOptimize(ring.data());
  }
}
BENCHMARK(BM_MemcpyQuadsIntoRing)->Unit(benchmark::kMicrosecond);

} // namespace
