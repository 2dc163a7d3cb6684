// Text drawing against plain copying: 2,000 glyphs of a CCM font sorted by
// page over 3 pages, drawn through the glyph-vector renderer (one pass:
// Begin, Draw, End; the counter "draws" must be exactly 3: the run of the
// middle page crosses the end of a vertex page and moves to the next one
// whole), against a memcpy of the same 2,000 x 6 x 24 vertex bytes. The bar
// is 3x. The stand-in only counts draws and leaves discarded storage as it
// is, so the figure is the renderer's and the draw context's own work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSGlyphVectorRenderer.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "tests/support/graphics/FontWriters.h"

namespace {

using Heap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;

constexpr uint32_t kGlyphs = 2000;

struct TextSetup {
  TextSetup() : memory(16u << 20) {
    heap.Initialize(memory.data(), memory.size(), 0);
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, heap.GetAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params;
    std::memset(&params, 0, sizeof(params));
    device->Initialize(params);
    font_writers::CcmSpec spec;
    spec.pageCount = 3;
    spec.ranges.push_back({0x41, 0x43, 0});
    for (int16_t page = 0; page < 3; ++page) {
      font_writers::CcmGlyph glyph;
      glyph.page = page;
      spec.glyphs.push_back(glyph);
    }
    image = font_writers::MakeCcm(spec);
    KSKR::KSAllocator* runtime = KSGetRuntimeHeapAllocator();
    text = new KSGR::KSTextSystem(runtime);
    font = KSGR::KSFontDataFactory(runtime).CreateCCM(image.data(), image.size());
    font->Ref();
    text->GetRegistry().Register(1, font);
    renderer = new KSGR::KSGlyphVectorRenderer(&text->GetRegistry(), nullptr, nullptr);
    renderer->SetDevice(device, runtime);
    vector = KSGR::KSGlyphVector::Create(runtime);
    auto* ccm = static_cast<KSGR::KSFontDataCCM*>(font);
    for (uint32_t i = 0; i < kGlyphs; ++i) {
      const float x = static_cast<float>(i % 80) * 16, y = static_cast<float>(i / 80) * 32;
      const uint32_t code = 0x41 + i * 3 / kGlyphs;
      vector->Push({{x, x + 16, x, x + 16}, {y, y, y + 32, y + 32}, code, 1, 0xFFFFFFFFu, ccm->FindGlyph(code)});
    }
  }
  ~TextSetup() {
    vector->Release();
    delete renderer;
    font->Unref();
    delete text;
    device->Unref();
    factory->Unref();
  }
  std::vector<uint8_t> memory;
  Heap heap;
  KSGR::KSSDObjectFactory* factory;
  KSGR::KSDrawDevice* device;
  font_writers::Bytes image;
  KSGR::KSTextSystem* text;
  KSGR::KSFontData* font;
  KSGR::KSGlyphVectorRenderer* renderer;
  KSGR::KSGlyphVector* vector;
};

void BM_CcmTextDraw(benchmark::State& state) {
  platform::gpu::GpuConfig config = platform::gpu::GetGpuConfig();
  config.drawLog = platform::gpu::DrawLogMode::CountOnly;
  config.poisonMappedMemory = false;
  platform::gpu::SetGpuConfig(config);
  TextSetup setup;
  KSGR::KSDrawContext& context = *setup.device->GetMainDrawContext();
  platform::gpu::Context* log = setup.device->GetImmediateContext();
  size_t draws = 0;
  for (auto _ : state) {
    const uint64_t before = log->GetDrawCount();
    setup.renderer->Begin(context, 0, nullptr, nullptr);
    setup.renderer->Draw(context, *setup.vector);
    setup.renderer->End(context);
    draws = log->GetDrawCount() - before;
    // The frame's end gives the ring buffers back. It stays inside the
    // timing: pausing the timer costs more than the frame's end itself.
    setup.device->EndFrame(true);
  }
  state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_CcmTextDraw);

void BM_MemcpyVertices(benchmark::State& state) {
  std::vector<uint8_t> from(kGlyphs * 6 * 24, 1), to(kGlyphs * 6 * 24);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyVertices);

} // namespace
