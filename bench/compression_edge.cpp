// The aligned-block profile and the DCX writer against zlib used directly,
// in the same binary:
// - writing a 16 MiB "EDGE" container memory to memory through the DCX
//   writer, against raw-deflating the same 64 KiB blocks in one loop;
// - writing a "DFLT" container the same way, against one deflate stream;
// - reading the "EDGE" data through the sequential edge reader in 64 KiB
//   requests, against raw-inflating the same blocks straight from memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/compression/KSCompressionStream.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "engine/compression/edge/EdgeDecompressionStream.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSize = 16u << 20;
constexpr uint32_t kBlock = 65536;
constexpr int kLevel = 6;
const char* const kEdgeAttribute = "algorithm=deflate_edge;level=6";
const char* const kDeflateAttribute = "algorithm=deflate;level=6";

// Text-like data: words with a varying letter now and then.
const Bytes& Plain() {
  static const Bytes plain = [] {
    static const char kWords[] = "the quick brown fox jumps over the lazy dog while seven zebras quietly graze; ";
    Bytes out(kSize);
    uint32_t state = 12345;
    for (size_t i = 0; i < kSize; ++i) {
      state = state * 1103515245u + 12345u;
      out[i] = (state >> 24) % 23 == 0 ? static_cast<uint8_t>('a' + (state >> 16) % 26)
                                       : static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
    }
    return out;
  }();
  return plain;
}

uint64_t WriteDcx(const char* attribute, Bytes& out) {
  KSCM::KSSimpleCompressionUtility writer;
  writer.SetAttribute(attribute, nullptr);
  writer.OpenBufferToBuffer(Plain().data(), kSize, out.data(), static_cast<uint32_t>(out.size()));
  while (writer.EncodeStep(0) == 0) {
  }
  return writer.GetContainerSize();
}

void BM_DcxWriteEdge(benchmark::State& state) {
  Bytes out(kSize + kSize / 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteDcx(kEdgeAttribute, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_DcxWriteEdge)->Unit(benchmark::kMillisecond);

void BM_RawDeflateBlocks(benchmark::State& state) {
  Bytes out(kSize + kSize / 8);
  z_stream z{};
  deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  for (auto _ : state) {
    size_t written = 0;
    for (size_t at = 0; at < kSize; at += kBlock) {
      deflateReset(&z);
      z.next_in = const_cast<Bytef*>(Plain().data() + at);
      z.avail_in = kBlock;
      z.next_out = out.data() + written;
      z.avail_out = static_cast<uInt>(out.size() - written);
      deflate(&z, Z_FINISH);
      written = out.size() - z.avail_out;
    }
    benchmark::DoNotOptimize(written);
  }
  deflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_RawDeflateBlocks)->Unit(benchmark::kMillisecond);

void BM_DcxWriteDeflate(benchmark::State& state) {
  Bytes out(kSize + kSize / 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteDcx(kDeflateAttribute, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_DcxWriteDeflate)->Unit(benchmark::kMillisecond);

void BM_RawDeflateStream(benchmark::State& state) {
  Bytes out(kSize + kSize / 8);
  z_stream z{};
  deflateInit(&z, kLevel);
  for (auto _ : state) {
    deflateReset(&z);
    z.next_in = const_cast<Bytef*>(Plain().data());
    z.avail_in = kSize;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    benchmark::DoNotOptimize(z.total_out);
  }
  deflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_RawDeflateStream)->Unit(benchmark::kMillisecond);

struct EdgeData {
  Bytes data;
  Bytes attribute;
};

const EdgeData& Packed() {
  static const EdgeData packed = [] {
    EdgeData p;
    KSCM::KSCompressionStream* stream = KSCM::CreateCompressionStreamByAttribute(kEdgeAttribute, nullptr);
    KSIO::KSMemoryOutputStream output(nullptr, kSize / 2, true);
    stream->Open(&output);
    stream->Write(Plain().data(), kSize);
    stream->Close();
    const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
    p.data.assign(data, data + output.Tell());
    const uint8_t* chunk = reinterpret_cast<const uint8_t*>(stream->GetAttributeChunk());
    p.attribute.assign(chunk, chunk + stream->GetAttributeChunk()->GetSize());
    KSDeleteObject(stream);
    return p;
  }();
  return packed;
}

void BM_EdgeSequentialDecode(benchmark::State& state) {
  const EdgeData& p = Packed();
  const KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_EDGE, kLevel, 0, kBlock, 16);
  KSCM::Edge::EdgeDecompressionStream reader(&profile, nullptr);
  Bytes out(kBlock);
  const auto* attribute = reinterpret_cast<const KSCM::KSAttributeChunkHead*>(p.attribute.data());
  for (auto _ : state) {
    KSIO::KSMemoryInputStream source(p.data.data(), p.data.size());
    reader.Open(&source, attribute);
    uint64_t total = 0;
    int32_t got;
    while ((got = reader.Read(out.data(), out.size())) > 0)
      total += static_cast<uint64_t>(got);
    reader.Close();
    if (total != kSize) state.SkipWithError("short decode");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_EdgeSequentialDecode)->Unit(benchmark::kMillisecond);

void BM_RawInflateBlocks(benchmark::State& state) {
  const EdgeData& p = Packed();
  // The block offsets and sizes of the table, as the baseline needs them.
  const uint8_t* table = p.attribute.data() + 8;
  const uint32_t count = KSCM::LoadBE32(table + 28);
  Bytes out(kBlock);
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  for (auto _ : state) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = table + 36 + 16 * i;
      inflateReset(&z);
      z.next_in = const_cast<Bytef*>(p.data.data() + KSCM::LoadBE64(entry));
      z.avail_in = KSCM::LoadBE32(entry + 8);
      z.next_out = out.data();
      z.avail_out = kBlock;
      inflate(&z, Z_FINISH);
      total += kBlock - z.avail_out;
    }
    if (total != kSize) state.SkipWithError("short decode");
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_RawInflateBlocks)->Unit(benchmark::kMillisecond);

} // namespace
