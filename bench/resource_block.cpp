// A 64 MiB "EDGE" container (64 KiB raw deflate blocks padded to 16 bytes,
// written by the engine's DCX writer) read by the file loader in
// "Core.Resource.OnceReadSize" chunks and decompressed by a post-processor,
// against a raw inflate of the same blocks from memory into the same
// destination. The file is written once and stays in the page cache.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/ResourcePipelineBench.h"
#include "engine/compression/KSBigEndian.h"
#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

using namespace resbench;

constexpr size_t kPlainSize = 64u << 20;

struct Block {
  uint64_t offset; // in the container
  uint32_t stored;
  bool compressed;
};

struct EdgeFile {
  std::string path;
  Bytes container;
  std::vector<Block> blocks;
};

const EdgeFile& Edge() {
  static const EdgeFile file = [] {
    EdgeFile f;
    const Bytes plain = MakeText(kPlainSize);
    KSCM::KSSimpleCompressionUtility writer;
    KSIO::KSMemoryOutputStream output(nullptr, plain.size() / 2, true);
    if (!writer.SetAttribute("algorithm=deflate_edge;level=6", nullptr) ||
        !writer.OpenBufferToStream(plain.data(), static_cast<uint32_t>(plain.size()), &output))
      return f;
    int32_t result;
    while ((result = writer.EncodeStep(0)) == 0) {
    }
    if (result != 1) return f;
    const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
    f.container.assign(data, data + writer.GetContainerSize());
    // The block table, to inflate the same blocks without the pipeline.
    const uint8_t* c = f.container.data();
    const uint64_t dataOffset = KSCM::LoadBE32(c + 20);
    const uint8_t* table = c + KSCM::LoadBE32(c + 16) + 8;
    const uint32_t count = KSCM::LoadBE32(table + 28);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = table + 36 + 16 * i;
      f.blocks.push_back({dataOffset + KSCM::LoadBE64(e), KSCM::LoadBE32(e + 8), (KSCM::LoadBE32(e + 12) & 1) != 0});
    }
    f.path = Folder() + "/edge.dcx";
    resbench::WriteWholeFile(f.path, f.container.data(), f.container.size());
    return f;
  }();
  return file;
}

void BM_EdgeFile_LoaderAndPostProcessor(benchmark::State& state) {
  const EdgeFile& edge = Edge();
  if (edge.container.empty()) {
    state.SkipWithError("the container could not be written");
    return;
  }
  const std::u16string path(edge.path.begin(), edge.path.end());
  Bytes destination(kPlainSize);
  Pipeline pipeline;
  for (auto _ : state) {
    if (!pipeline.Load(path, destination.data(), edge.container.size(), destination.size()))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
}
BENCHMARK(BM_EdgeFile_LoaderAndPostProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeFile_RawInflate(benchmark::State& state) {
  const EdgeFile& edge = Edge();
  if (edge.container.empty()) {
    state.SkipWithError("the container could not be written");
    return;
  }
  Bytes destination(kPlainSize);
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  for (auto _ : state) {
    uint8_t* out = destination.data();
    size_t left = destination.size();
    for (const Block& b : edge.blocks) {
      const uint8_t* in = edge.container.data() + b.offset;
      if (!b.compressed) {
        std::memcpy(out, in, b.stored);
        out += b.stored;
        left -= b.stored;
        continue;
      }
      inflateReset(&z);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = b.stored;
      z.next_out = out;
      z.avail_out = static_cast<uInt>(left);
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) {
        state.SkipWithError("inflate failed");
        break;
      }
      out = z.next_out;
      left = z.avail_out;
    }
    benchmark::DoNotOptimize(destination.data());
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
}
BENCHMARK(BM_EdgeFile_RawInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
