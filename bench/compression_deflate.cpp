// The "DFLT" streams against zlib used directly, in the same binary:
// - reading a 64 MiB container through the profile-detecting stream in 64 KiB
//   requests, against one inflate loop over the same data;
// - decoding the same container whole from memory into one buffer, against
//   one inflate call;
// - compressing in stream mode and in seek-table mode, against one deflate
//   loop at the same level;
// - a seek plus a 1 KiB read through the seek table, against inflating one
//   64 KiB block.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/compression/deflate/ZlibCompressionStream.h"
#include "engine/compression/deflate/ZlibSeekableDecompressionStream.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kReadSize = 64u << 20;
constexpr size_t kCompressSize = 16u << 20;
constexpr size_t kRequest = 64u << 10;
constexpr int kLevel = 6;

// Text-like data: words with a varying letter now and then.
Bytes MakePlain(size_t n) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog while seven zebras quietly graze; ";
  Bytes out(n);
  uint32_t state = 12345;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = (state >> 24) % 23 == 0 ? static_cast<uint8_t>('a' + (state >> 16) % 26)
                                     : static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
  }
  return out;
}

struct Packed {
  Bytes data;
  Bytes attribute;
  KSCM::KSSizeChunk size;
  KSCM::KSProfileChunk profile;
};

Packed Pack(const Bytes& plain, bool table) {
  KSCM::KSProfileChunk profile =
      KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, kLevel, table ? 1 : 0, table ? 65536 : 0, 1);
  KSCM::Zlib::ZlibCompressionStream stream(&profile, KSGetRuntimeHeapAllocator());
  KSIO::KSMemoryOutputStream output(nullptr, plain.size() / 2, true);
  stream.Open(&output);
  stream.Write(plain.data(), plain.size());
  stream.Close();
  Packed p;
  p.data.assign(static_cast<const uint8_t*>(output.GetData()),
                static_cast<const uint8_t*>(output.GetData()) + output.Tell());
  stream.GetSizeChunk(&p.size);
  stream.GetProfileChunk(&p.profile);
  if (const KSCM::KSAttributeChunkHead* chunk = stream.GetAttributeChunk())
    p.attribute.assign(reinterpret_cast<const uint8_t*>(chunk),
                       reinterpret_cast<const uint8_t*>(chunk) + chunk->GetSize());
  return p;
}

const Bytes& ReadPlain() {
  static const Bytes plain = MakePlain(kReadSize);
  return plain;
}

const Bytes& Container() {
  static const Bytes container = [] {
    const Packed p = Pack(ReadPlain(), false);
    const uint32_t head = KSCM::GetDcxHeadSize(&p.profile, nullptr);
    Bytes out(head + p.data.size());
    KSCM::WriteDcxHead(out.data(), out.size(), p.size, &p.profile, nullptr);
    std::memcpy(out.data() + head, p.data.data(), p.data.size());
    return out;
  }();
  return container;
}

const Packed& Table() {
  static const Packed packed = Pack(ReadPlain(), true);
  return packed;
}

void BM_ReadContainer_Engine(benchmark::State& state) {
  const Bytes& container = Container();
  Bytes buffer(kRequest);
  KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream stream;
  stream.SetAllocator(nullptr);
  for (auto _ : state) {
    KSIO::KSMemoryInputStream source(container.data(), container.size());
    stream.Open(&source, nullptr);
    uint64_t total = 0;
    int32_t got;
    while ((got = stream.Read(buffer.data(), kRequest)) > 0)
      total += static_cast<uint64_t>(got);
    stream.Close();
    if (total != kReadSize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadSize));
}

void BM_ReadContainer_Zlib(benchmark::State& state) {
  const Bytes& container = Container();
  const uint32_t head = KSCM::LoadBE32(container.data() + 20);
  Bytes buffer(kRequest);
  z_stream z{};
  inflateInit(&z);
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(container.data() + head);
    z.avail_in = static_cast<uInt>(container.size() - head);
    int result = Z_OK;
    while (result == Z_OK) {
      z.next_out = buffer.data();
      z.avail_out = kRequest;
      result = inflate(&z, Z_NO_FLUSH);
      benchmark::DoNotOptimize(buffer.data());
    }
    if (z.total_out != kReadSize) state.SkipWithError("short inflate");
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadSize));
}

// The one-shot form: the whole container in memory decoded into a buffer
// that takes all of it, against one inflate call over the same stream.
void BM_DecodeWholeContainer_Engine(benchmark::State& state) {
  const Bytes& container = Container();
  Bytes plain(kReadSize);
  KSCM::KSSimpleDecompressionUtility utility;
  utility.SetAllocator(nullptr);
  for (auto _ : state) {
    if (!utility.OpenMemoryToBuffer(container.data(), static_cast<uint32_t>(container.size()), plain.data(),
                                    static_cast<uint32_t>(plain.size()), nullptr) ||
        utility.DecodeStep(0) != KSCM::KS_CM_RESULT_FINISHED || utility.GetDecodedSize() != kReadSize)
      state.SkipWithError("decode failed");
    utility.Reset();
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadSize));
}

void BM_DecodeWholeContainer_Zlib(benchmark::State& state) {
  const Bytes& container = Container();
  const uint32_t head = KSCM::LoadBE32(container.data() + 20);
  Bytes plain(kReadSize);
  z_stream z{};
  inflateInit(&z);
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(container.data() + head);
    z.avail_in = static_cast<uInt>(container.size() - head);
    z.next_out = plain.data();
    z.avail_out = static_cast<uInt>(plain.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != kReadSize) state.SkipWithError("short inflate");
    benchmark::DoNotOptimize(plain.data());
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadSize));
}

void CompressWithEngine(benchmark::State& state, bool table) {
  const Bytes plain = MakePlain(kCompressSize);
  Bytes room(kCompressSize + (1u << 20));
  const KSCM::KSProfileChunk profile =
      KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, kLevel, table ? 1 : 0, table ? 65536 : 0, 1);
  KSCM::Zlib::ZlibCompressionStream stream(&profile, KSGetRuntimeHeapAllocator());
  for (auto _ : state) {
    KSIO::KSMemoryOutputStream output(room.data(), room.size());
    stream.Open(&output);
    for (size_t at = 0; at < plain.size(); at += kRequest)
      stream.Write(plain.data() + at, kRequest);
    stream.Close();
    benchmark::DoNotOptimize(room.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCompressSize));
}

void BM_CompressStreamMode_Engine(benchmark::State& state) { CompressWithEngine(state, false); }
void BM_CompressSeekTableMode_Engine(benchmark::State& state) { CompressWithEngine(state, true); }

void BM_Compress_Zlib(benchmark::State& state) {
  const Bytes plain = MakePlain(kCompressSize);
  Bytes room(kCompressSize + (1u << 20));
  z_stream z{};
  deflateInit(&z, kLevel);
  for (auto _ : state) {
    deflateReset(&z);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = room.data();
    z.avail_out = static_cast<uInt>(room.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate did not finish");
    benchmark::DoNotOptimize(room.data());
  }
  deflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCompressSize));
}

void BM_SeekAndRead1KiB_Engine(benchmark::State& state) {
  const Packed& packed = Table();
  KSIO::KSMemoryInputStream source(packed.data.data(), packed.data.size());
  KSCM::Zlib::ZlibSeekableDecompressionStream stream(&packed.profile, nullptr);
  stream.Open(&source, reinterpret_cast<const KSCM::KSAttributeChunkHead*>(packed.attribute.data()));
  std::mt19937 random(7);
  uint8_t buffer[1024];
  for (auto _ : state) {
    const int64_t target = random() % (kReadSize - sizeof buffer);
    stream.Seek(target, KSIO::KS_SEEK_BEGIN);
    if (stream.Read(buffer, sizeof buffer) != sizeof buffer) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer);
  }
  stream.Close();
}

void BM_InflateOneBlock_Zlib(benchmark::State& state) {
  const Packed& packed = Table();
  const uint8_t* table = packed.attribute.data() + 8;
  const uint32_t blocks = KSCM::LoadBE32(table + 24);
  Bytes block(65536);
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::mt19937 random(7);
  for (auto _ : state) {
    const uint8_t* entry = table + 32 + 16 * (random() % blocks);
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(packed.data.data() + KSCM::LoadBE64(entry));
    z.avail_in = KSCM::LoadBE32(entry + 8);
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    inflate(&z, Z_FINISH);
    benchmark::DoNotOptimize(block.data());
  }
  inflateEnd(&z);
}

BENCHMARK(BM_ReadContainer_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadContainer_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWholeContainer_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWholeContainer_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressStreamMode_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressSeekTableMode_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekAndRead1KiB_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateOneBlock_Zlib)->Unit(benchmark::kMicrosecond);

} // namespace
