// The resource loader threads against the plain baselines, in one binary:
// - a 256 MiB plain file read by the file loader into a destination, in
//   "Core.Resource.OnceReadSize" chunks, against a pread loop of the same
//   chunk size into the same destination;
// - a 64 MiB "DFLT" container read by the file loader and decompressed by a
//   post-processor, against one inflate over the same compressed data.
// Both files are written once and stay in the page cache.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/ResourcePipelineBench.h"
#include "engine/compression/deflate/ZlibCompressionStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

using namespace resbench;

constexpr size_t kPlainFileSize = 256u << 20;
constexpr size_t kPackedPlainSize = 64u << 20;

const std::string& PlainFile() {
  static const std::string path = [] {
    std::string p = Folder() + "/plain.bin";
    Bytes data(kPlainFileSize);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < data.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(data.data() + i, &x, 8);
    }
    resbench::WriteWholeFile(p, data.data(), data.size());
    return p;
  }();
  return path;
}

struct PackedFile {
  std::string path;
  Bytes container;
  uint32_t head = 0;
};

const PackedFile& Packed() {
  static const PackedFile packed = [] {
    PackedFile f;
    const Bytes plain = MakeText(kPackedPlainSize);
    KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 6, 0, 0, 1);
    KSCM::Zlib::ZlibCompressionStream stream(&profile, KSGetRuntimeHeapAllocator());
    KSIO::KSMemoryOutputStream output(nullptr, plain.size() / 2, true);
    stream.Open(&output);
    stream.Write(plain.data(), plain.size());
    stream.Close();
    KSCM::KSSizeChunk size;
    stream.GetSizeChunk(&size);
    stream.GetProfileChunk(&profile);
    f.head = KSCM::GetDcxHeadSize(&profile, nullptr);
    f.container.resize(f.head + output.Tell());
    KSCM::WriteDcxHead(f.container.data(), f.container.size(), size, &profile, nullptr);
    std::memcpy(f.container.data() + f.head, output.GetData(), output.Tell());
    f.path = Folder() + "/packed.dcx";
    resbench::WriteWholeFile(f.path, f.container.data(), f.container.size());
    return f;
  }();
  return packed;
}

void BM_PlainFile_Loader(benchmark::State& state) {
  const std::u16string path = Wide(PlainFile());
  Bytes destination(kPlainFileSize);
  Pipeline pipeline;
  for (auto _ : state) {
    if (!pipeline.Load(path, destination.data(), destination.size(), 0)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainFileSize));
}
BENCHMARK(BM_PlainFile_Loader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFile_PreadLoop(benchmark::State& state) {
  const std::string& path = PlainFile();
  Bytes destination(kPlainFileSize);
  for (auto _ : state) {
    int32_t handle = platform::os::kInvalidFileHandle;
    platform::os::OpenFile(path.c_str(), platform::os::kFileRead, &handle);
    for (size_t at = 0; at < destination.size();) {
      uint32_t done = 0;
      const uint32_t step = static_cast<uint32_t>(std::min(kChunk, destination.size() - at));
      if (platform::os::ReadFileAt(handle, at, destination.data() + at, step, &done) != platform::os::FileError::None ||
          done == 0)
        break;
      at += done;
    }
    platform::os::CloseFile(handle);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainFileSize));
}
BENCHMARK(BM_PlainFile_PreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackedFile_LoaderAndPostProcessor(benchmark::State& state) {
  const PackedFile& packed = Packed();
  const std::u16string path = Wide(packed.path);
  Bytes destination(kPackedPlainSize);
  Pipeline pipeline;
  for (auto _ : state) {
    if (!pipeline.Load(path, destination.data(), packed.container.size(), destination.size()))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackedPlainSize));
}
BENCHMARK(BM_PackedFile_LoaderAndPostProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackedFile_RawInflate(benchmark::State& state) {
  const PackedFile& packed = Packed();
  Bytes destination(kPackedPlainSize);
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(packed.container.data() + packed.head);
    z.avail_in = static_cast<uInt>(packed.container.size() - packed.head);
    z.next_out = destination.data();
    z.avail_out = static_cast<uInt>(destination.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackedPlainSize));
}
BENCHMARK(BM_PackedFile_RawInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
