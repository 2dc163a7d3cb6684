// Loading 1 MiB of 32-bit integers from a binary archive against the floor it
// stands on: a reader loop over the same values in memory.
#include <benchmark/benchmark.h>

#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraphRegistration.h"

namespace {

constexpr size_t kWords = (1 << 20) / 4;

sztest::Bytes Document() {
  sztest::Blob blob;
  blob.words.resize(kWords);
  for (size_t i = 0; i < kWords; ++i)
    blob.words[i] = static_cast<int32_t>(i * 2654435761u);
  return sztest::SaveDocument(blob, KSSZ::KS_SERIALIZE_FORMAT_BINARY).bytes;
}

void BM_BinaryArchiveLoad(benchmark::State& state) {
  const sztest::Bytes document = Document();
  for (auto _ : state) {
    sztest::Blob blob;
    if (sztest::LoadDocument(document, blob, KSSZ::KS_SERIALIZE_FORMAT_BINARY).code != KSSZ::KS_SERIALIZE_OK)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(blob.words.data());
  }
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}
BENCHMARK(BM_BinaryArchiveLoad)->Unit(benchmark::kMicrosecond);

void BM_ReaderLoop(benchmark::State& state) {
  const sztest::Bytes document = Document();
  for (auto _ : state) {
    KSIO::KSMemoryInputStream stream(document.data(), document.size());
    KSIO::KSEndianInputStreamReader reader(&stream, KSIO::KS_BYTE_ORDER_HOST);
    KSUT::KSVector<int32_t> words;
    words.reserve(kWords);
    for (size_t i = 0; i < kWords; ++i)
      words.push_back(reader.ReadInt32());
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}
BENCHMARK(BM_ReaderLoop)->Unit(benchmark::kMicrosecond);

} // namespace
