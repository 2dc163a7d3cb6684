// Texture-pack builds against plain copies: building a 2048 x 2048 BC1
// entry of 12 mips on the device stand-in against memcpy of its data, and
// the same entry as a DCX container against inflating its raw stream with
// zlib into a buffer of the plain size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <zlib.h>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/texture/KSTextureBuilder_TPF.h"
#include "engine/kernel/allocator/KSGraphicsAllocatorRegistry.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "tests/support/graphics/TextureWriters.h"

namespace {
using namespace texture_writers;

// BC1 blocks that compress about as well as real ones: a few hundred
// distinct blocks repeated with noise.
Bytes Bc1Chain() {
  uint64_t bytes = 0;
  for (uint32_t mip = 0, side = 2048; mip < 12; ++mip, side /= 2)
    bytes += uint64_t((side + 3) / 4) * ((side + 3) / 4) * 8;
  std::mt19937 random(2048);
  Bytes out(bytes);
  for (size_t i = 0; i < out.size(); i += 8) {
    const uint32_t block = random() % 256;
    for (int b = 0; b < 8; ++b)
      out[i + b] = uint8_t(block * 31 + b * 7 + (random() % 16 == 0 ? random() : 0));
  }
  return out;
}

Bytes BigDds() {
  DdsSpec spec;
  spec.width = spec.height = 2048;
  spec.mipCount = 12;
  std::memcpy(spec.fourCC, "DXT1", 4);
  return MakeDds(spec, Bc1Chain());
}

struct Device {
  Device() {
    KSGraphicsAllocatorContext* context = KSGetGraphicsAllocatorContext();
    KSSetGraphicsObjectAllocator(context, KSGetRuntimeHeapAllocator());
    KSSetShaderBytecodeAllocator(context, KSGetRuntimeHeapAllocator());
    factory = KSGR::KSCreateSDObjectFactory();
    device = KSGR::KSCreateDrawDevice(factory);
    KSGR::KSDrawDeviceParams params;
    std::memset(&params, 0, sizeof(params));
    device->Setup(nullptr);
    device->Initialize(params);
  }
  ~Device() {
    device->Unref();
    factory->Unref();
  }
  KSGR::KSSDObjectFactory* factory;
  KSGR::KSDrawDevice* device;
};

Bytes Pack(const Bytes& data, uint8_t flags) {
  TpfEntrySpec entry;
  entry.formatCode = 0;
  entry.flags = flags;
  entry.data = data;
  TpfSpec spec;
  spec.entries.push_back(entry);
  return MakeTpf(spec);
}

void BM_TpfBuildBc1(benchmark::State& state) {
  Device device;
  const Bytes pack = Pack(BigDds(), 0);
  KSGR::KSTextureBuilder_TPF builder(pack.data(), int32_t(pack.size()));
  for (auto _ : state) {
    if (!builder.Build(device.device)) state.SkipWithError("build failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pack.size()));
}
BENCHMARK(BM_TpfBuildBc1)->Unit(benchmark::kMillisecond);

void BM_MemcpyBc1(benchmark::State& state) {
  const Bytes dds = BigDds();
  Bytes target(dds.size());
  for (auto _ : state) {
    std::memcpy(target.data(), dds.data() + 128, dds.size() - 128);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dds.size()));
}
BENCHMARK(BM_MemcpyBc1)->Unit(benchmark::kMillisecond);

void BM_TpfBuildBc1Dcx(benchmark::State& state) {
  Device device;
  const Bytes pack = Pack(MakeDcx(BigDds()), KSGR::KS_TPF_ENTRY_FLAG_DCX);
  KSGR::KSTextureBuilder_TPF builder(pack.data(), int32_t(pack.size()));
  for (auto _ : state) {
    if (!builder.Build(device.device)) state.SkipWithError("build failed");
  }
}
BENCHMARK(BM_TpfBuildBc1Dcx)->Unit(benchmark::kMillisecond);

void BM_RawInflateBc1(benchmark::State& state) {
  const Bytes dds = BigDds();
  uLongf packedSize = compressBound(uLong(dds.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, dds.data(), uLong(dds.size()), 9);
  Bytes plain(dds.size());
  for (auto _ : state) {
    uLongf size = uLongf(plain.size());
    if (uncompress(plain.data(), &size, packed.data(), packedSize) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RawInflateBc1)->Unit(benchmark::kMillisecond);

} // namespace
