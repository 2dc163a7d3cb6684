// Resource entities: recording every kind of resource creation and wrap
// (counting global heap allocations, which must stay at zero), and the
// screen-shot bitmap writer on a 1920 by 1080 BGRA image into a memory
// stream against converting each row into a std::vector and writing the
// vector once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/entity/HGBasicCommands.h"
#include "engine/graphics/resource/HGCommandDispatcherCustomEntity.h"
#include "engine/graphics/resource/HGRWBufferEntity.h"
#include "engine/graphics/resource/HGScreenShotEntity.h"
#include "engine/graphics/resource/HGShaderEntity.h"
#include "engine/graphics/resource/HGShaderSetEntity.h"
#include "engine/graphics/resource/HGSurfaceEntity.h"
#include "engine/graphics/resource/HGTextureEntity.h"
#include "engine/graphics/resource/HGVertexEntity.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "tests/support/CountingNew.h"

// Global operator new calls of the calling thread (graphics_resource_heap.cpp).

namespace {

using namespace KSHG;
using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

// A system without a draw device (the recording side never needs one) and
// one device object of each wrapped kind.
struct RecordingWorld {
  RecordingWorld() : area(32u << 20) {
    heap.Initialize(area.data(), area.size(), 0);
    KSSetGraphicsObjectAllocator(KSGetGraphicsAllocatorContext(), heap.GetAllocator());
    system = new HGSystem(heap.GetAllocator(), 4096, 4u << 20);
    surface = KSGR::KSNewGfxObject<KSGR::KSSurface>(nullptr, nullptr);
    texture = KSGR::KSNewGfxObject<KSGR::KSTexture2D>(nullptr, nullptr);
    pixelShader = KSGR::KSNewGfxObject<KSGR::KSPixelShader>(nullptr, nullptr);
    for (KSGR::KSVertexBuffer*& stream : streams)
      stream = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, nullptr);
  }
  ~RecordingWorld() {
    system->SubmitFrame();
    delete system;
    surface->Unref();
    texture->Unref();
    pixelShader->Unref();
    for (KSGR::KSVertexBuffer* stream : streams)
      stream->Unref();
  }

  // One of each creation; returns the handles it made.
  int RecordAll(uint32_t* handles) {
    const HGTextureOptionsCopy options = {{{}, KSGR::KS_BIND_RENDER_TARGET}, 0};
    const int32_t strides[4] = {12, 16, 8, 4};
    HGShaderSetEntitySeed seed(0);
    seed.SetPermutation(3, 0, 0, 0);
    int n = 0;
    handles[n++] = CreateTexture2DEntity(system, 64, 64, 45, 1, nullptr);
    handles[n++] = CreateTexture2DEntity(system, 64, 64, 45, 1, &options);
    handles[n++] = CreateTextureCubeEntity(system, 32, 45, 1, 1, &options);
    handles[n++] = WrapTexture2D(system, texture);
    handles[n++] = CreateShareTexture2DEntity(system, 1, 64, 64, 45, 1);
    handles[n++] = CreateSurfaceEntity(system, 64, 64, 6, 0, nullptr);
    handles[n++] = WrapSurface(system, surface);
    handles[n++] = CreateRWBufferEntity(system, 16, 64, 2);
    handles[n++] = CreateShaderSetEntity(system, seed);
    handles[n++] = CreateShaderContextEntity(system);
    handles[n++] = CreateConstantBufferEntity(system, 64);
    handles[n++] = CreateMultiStreamVertexEntity(system, streams, strides, 4, nullptr);
    handles[n++] = CreateVertexEntity(system, streams[0], 12, nullptr);
    handles[n++] = WrapPixelShader(system, pixelShader);
    handles[n++] = CreateVertexShaderEntity(system, "", 0);
    handles[n++] = CreateScreenShotEntity(system, 0);
    handles[n++] = CreateCommandDispatcherCustomEntity(system);
    return n;
  }

  std::vector<uint8_t> area;
  Heap heap;
  HGSystem* system;
  KSGR::KSSurface* surface;
  KSGR::KSTexture2D* texture;
  KSGR::KSPixelShader* pixelShader;
  KSGR::KSVertexBuffer* streams[4];
};

void BM_RecordCreateAndWrap(benchmark::State& state) {
  RecordingWorld world;
  uint32_t handles[32];
  uint64_t allocations = 0, records = 0;
  for (auto _ : state) {
    const uint64_t before = CountedThreadAllocations();
    const int n = world.RecordAll(handles);
    allocations += CountedThreadAllocations() - before;
    records += static_cast<uint64_t>(n);
    state.PauseTiming();
    for (int i = 0; i < n; ++i)
      RecordRelease(world.system->GetCommandBuffer(), handles[i]);
    world.system->SubmitFrame();
    state.ResumeTiming();
  }
  state.counters["heap_allocs_per_create"] = records ? static_cast<double>(allocations) / records : 0.0;
  state.SetItemsProcessed(static_cast<int64_t>(records));
}
BENCHMARK(BM_RecordCreateAndWrap);

constexpr uint32_t kWidth = 1920, kHeight = 1080;

struct Image {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
  std::vector<uint8_t> file = std::vector<uint8_t>(54 + size_t{kWidth} * 3 * kHeight + 4096);
  Image() {
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(i * 7);
  }
};

void BM_BitmapWriter(benchmark::State& state) {
  Image image;
  const KSGR::KS_LOCKEDRECT rect = {static_cast<int32_t>(kWidth * 4), image.pixels.data()};
  for (auto _ : state) {
    KSIO::KSMemoryOutputStream out(image.file.data(), image.file.size());
    WriteScreenShotBitmapTo(out, rect, kHGScreenShotFormatBGRA, kWidth, kHeight);
    benchmark::DoNotOptimize(image.file.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_BitmapWriter);

// The baseline: every row converted into one std::vector, bottom-up, then the
// headers and the vector written once.
void BM_BitmapVectorBaseline(benchmark::State& state) {
  Image image;
  const size_t rowBytes = ((kWidth + 1) * 3) & ~size_t{3};
  for (auto _ : state) {
    KSIO::KSMemoryOutputStream out(image.file.data(), image.file.size());
    std::vector<uint8_t> converted(rowBytes * kHeight);
    for (uint32_t row = 0; row < kHeight; ++row) {
      const uint8_t* source = image.pixels.data() + size_t{kHeight - 1 - row} * kWidth * 4;
      uint8_t* target = converted.data() + row * rowBytes;
      for (uint32_t x = 0; x < kWidth; ++x, source += 4, target += 3)
        std::memcpy(target, source, 3);
    }
    uint8_t header[54] = {'B', 'M'};
    out.Write(header, sizeof header);
    out.Write(converted.data(), converted.size());
    benchmark::DoNotOptimize(image.file.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_BitmapVectorBaseline);

} // namespace
