// The graphics-device stand-in's data paths against the plain memory
// operations they stand for: a whole-texture copy against memcpy of the same
// bytes, and a discard map with a 1 MiB write against memcpy (plus the memset
// the stand-in does when it poisons discarded storage). The draw benchmark is
// the cost of one draw call when the log only counts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gpu/Gpu.h"

namespace {

using namespace platform::gpu;

constexpr uint32_t kTextureSide = 1448; // 1448² × 4 bytes ≈ 8 MiB
constexpr size_t kTextureBytes = size_t{kTextureSide} * kTextureSide * 4;
constexpr uint32_t kMapBytes = 1 << 20;

struct Fixture {
  explicit Fixture(const GpuConfig& config) {
    SetGpuConfig(config);
    if (CreateDevice(nullptr, DriverType::Hardware, 0, nullptr, 0, device.Out(), nullptr, context.Out()) != Result::Ok)
      std::abort();
  }
  ~Fixture() {
    context.Reset();
    device.Reset();
    SetGpuConfig(GpuConfig());
  }
  Ref<Device> device;
  Ref<Context> context;
};

Ref<Texture2D> MakeTexture(Device* device) {
  Texture2DDesc d;
  d.width = d.height = kTextureSide;
  d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindShaderResource;
  Ref<Texture2D> t;
  if (device->CreateTexture2D(d, nullptr, t.Out()) != Result::Ok) std::abort();
  return t;
}

void BM_CopyResource8MiB(benchmark::State& state) {
  Fixture f{GpuConfig()};
  Ref<Texture2D> source = MakeTexture(f.device.Get()), target = MakeTexture(f.device.Get());
  for (auto _ : state) {
    f.context->CopyResource(target.Get(), source.Get());
    benchmark::DoNotOptimize(target->GetBytes(0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextureBytes));
}
BENCHMARK(BM_CopyResource8MiB);

void BM_Memcpy8MiB(benchmark::State& state) {
  std::vector<uint8_t> source(kTextureBytes, 1), target(kTextureBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kTextureBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextureBytes));
}
BENCHMARK(BM_Memcpy8MiB);

// range(0): 1 with discarded storage poisoned, 0 without.
void BM_MapDiscardWrite1MiB(benchmark::State& state) {
  GpuConfig config;
  config.poisonMappedMemory = state.range(0) != 0;
  Fixture f{config};
  BufferDesc d{kMapBytes, Usage::Dynamic, kBindVertexBuffer, kCpuAccessWrite, 0, 0};
  Ref<Buffer> ring;
  if (f.device->CreateBuffer(d, nullptr, ring.Out()) != Result::Ok) std::abort();
  std::vector<uint8_t> source(kMapBytes, 7);
  for (auto _ : state) {
    MappedSubresource m;
    f.context->Map(ring.Get(), 0, MapKind::WriteDiscard, &m);
    std::memcpy(m.data, source.data(), kMapBytes);
    f.context->Unmap(ring.Get(), 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMapBytes));
}
BENCHMARK(BM_MapDiscardWrite1MiB)->Arg(0)->Arg(1);

// range(0): 1 adds the memset a poisoning discard does.
void BM_Memcpy1MiB(benchmark::State& state) {
  std::vector<uint8_t> source(kMapBytes, 7), target(kMapBytes);
  for (auto _ : state) {
    if (state.range(0)) std::memset(target.data(), 0xCD, kMapBytes);
    benchmark::ClobberMemory();
    std::memcpy(target.data(), source.data(), kMapBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMapBytes));
}
BENCHMARK(BM_Memcpy1MiB)->Arg(0)->Arg(1);

void BM_DrawCountOnly(benchmark::State& state) {
  GpuConfig config;
  config.drawLog = DrawLogMode::CountOnly;
  Fixture f{config};
  for (auto _ : state)
    f.context->Draw(3, 0);
  benchmark::DoNotOptimize(f.context->GetDrawCount());
}
BENCHMARK(BM_DrawCountOnly);

} // namespace
