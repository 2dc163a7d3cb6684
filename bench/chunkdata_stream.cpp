// Reading 64 MiB sequentially through the chunk-data file stream (window
// 8192) in requests of 4 B, 64 B and 8 KiB, against fread with an 8 KiB
// stdio buffer at the same request size. Both read from the page cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/chunkdata_support.h"
#include "engine/chunkdata/CFileStream.h"

namespace {

constexpr size_t kFileSize = 64u << 20;

const chunkbench::ScratchFile& File() {
  static const chunkbench::ScratchFile file([] {
    std::vector<uint8_t> bytes(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    return bytes;
  }());
  return file;
}

void BM_ChunkFileStreamRead(benchmark::State& state) {
  const auto request = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(static_cast<size_t>(request));
  for (auto _ : state) {
    BWLibBin::CFileStream stream(8192);
    if (!stream.OpenRead(File().Path().c_str())) state.SkipWithError("open failed");
    size_t total = 0;
    while (const int32_t got = stream.Read(buffer.data(), request))
      total += static_cast<size_t>(got);
    stream.Close();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_ChunkFileStreamRead)->Arg(4)->Arg(64)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_FreadBaseline(benchmark::State& state) {
  const auto request = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> buffer(request);
  for (auto _ : state) {
    FILE* file = std::fopen(File().Path().c_str(), "rb");
    std::setvbuf(file, nullptr, _IOFBF, 8192);
    size_t total = 0;
    while (const size_t got = std::fread(buffer.data(), 1, request, file))
      total += got;
    std::fclose(file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_FreadBaseline)->Arg(4)->Arg(64)->Arg(8192)->Unit(benchmark::kMillisecond);

} // namespace
