// The XML tokenizer against expat's SAX parser on the same 4 MiB document
// (written by the XML saver, UTF-16LE) and on its 8-bit copy, both fed from
// memory in 2048-byte pieces; and the XML loader's cost per element against
// one round trip of a condition-variable ping-pong between two threads.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/serialize/xml/SdXml2.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraph.h"

namespace {

constexpr int32_t kPiece = 2048;

sztest::Blob MakeBlob(size_t words) {
  sztest::Blob blob;
  blob.words.resize(words);
  for (size_t i = 0; i < words; ++i)
    blob.words[i] = static_cast<int32_t>(i * 2654435761u);
  return blob;
}

// A blob of 64 Ki integers saved as XML: a little over 4 MiB of UTF-16LE.
const sztest::Bytes& WideDocument() {
  static const sztest::Bytes document = [] {
    sztest::Blob blob = MakeBlob(4u << 20 >> 6);
    return sztest::SaveDocument(blob, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes;
  }();
  return document;
}

const sztest::Bytes& NarrowDocument() {
  static const sztest::Bytes document = [] {
    const sztest::Bytes& wide = WideDocument();
    sztest::Bytes narrow(wide.size() / 2);
    for (size_t i = 0; i < narrow.size(); ++i)
      narrow[i] = wide[2 * i];
    return narrow;
  }();
  return document;
}

class MemoryReader : public KSUTD::SdReaderBase {
public:
  explicit MemoryReader(const sztest::Bytes& bytes) : bytes_(bytes) {}
  int32_t Read(void* buffer, int32_t count) override {
    const size_t left = bytes_.size() - offset_;
    const size_t take = left < static_cast<size_t>(count) ? left : static_cast<size_t>(count);
    std::memcpy(buffer, bytes_.data() + offset_, take);
    offset_ += take;
    return static_cast<int32_t>(take);
  }

private:
  const sztest::Bytes& bytes_;
  size_t offset_ = 0;
};

class CountingListener : public KSUTD::SdSAXListenerBase {
public:
  uint64_t elements = 0;
  bool OnStartElement(KSUTD::SdSpan, const KSUTD::SdAttribute*, int32_t) override { return ++elements, true; }
  bool OnEmptyElement(KSUTD::SdSpan, const KSUTD::SdAttribute*, int32_t) override { return ++elements, true; }
};

void RunTokenizer(benchmark::State& state, const sztest::Bytes& document) {
  auto tokenizer = std::make_unique<KSUTD::SdXml2>();
  for (auto _ : state) {
    MemoryReader reader(document);
    CountingListener listener;
    tokenizer->SetReader(&reader);
    tokenizer->SetListener(&listener);
    if (!tokenizer->Parse()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(listener.elements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

void RunExpat(benchmark::State& state, const sztest::Bytes& document, const char* encoding) {
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(encoding);
    uint64_t elements = 0;
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<uint64_t*>(data); },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    bool ok = true;
    for (size_t at = 0; at < document.size() && ok; at += kPiece) {
      const size_t piece = std::min<size_t>(kPiece, document.size() - at);
      ok = XML_Parse(parser, reinterpret_cast<const char*>(document.data() + at), static_cast<int>(piece), 0) ==
           XML_STATUS_OK;
    }
    ok = ok && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_OK;
    if (!ok) state.SkipWithError("expat failed");
    benchmark::DoNotOptimize(elements);
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

void BM_XmlTokenizerWide(benchmark::State& state) { RunTokenizer(state, WideDocument()); }
void BM_ExpatWide(benchmark::State& state) { RunExpat(state, WideDocument(), "UTF-16LE"); }
void BM_XmlTokenizerNarrow(benchmark::State& state) { RunTokenizer(state, NarrowDocument()); }
void BM_ExpatNarrow(benchmark::State& state) { RunExpat(state, NarrowDocument(), "ISO-8859-1"); }

BENCHMARK(BM_XmlTokenizerWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlTokenizerNarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatNarrow)->Unit(benchmark::kMillisecond);

constexpr size_t kHandOverWords = 20000;

// Per element: each value of the blob is one hand-over.
void BM_XmlLoaderPerElement(benchmark::State& state) {
  sztest::Blob blob = MakeBlob(kHandOverWords);
  const sztest::Bytes document = sztest::SaveDocument(blob, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes;
  for (auto _ : state) {
    sztest::Blob loaded;
    if (sztest::LoadDocument(document, loaded, KSSZ::KS_SERIALIZE_FORMAT_XML).code != KSSZ::KS_SERIALIZE_OK)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded.words.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHandOverWords));
}
BENCHMARK(BM_XmlLoaderPerElement)->Unit(benchmark::kMillisecond);

// Per round trip: one thread hands a turn to the other and waits for it back.
void BM_ConditionVariablePingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;
  bool stop = false;
  std::thread partner([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return turn == 1 || stop; });
      if (stop) return;
      turn = 0;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    for (size_t i = 0; i < kHandOverWords; ++i) {
      std::unique_lock lock(mutex);
      turn = 1;
      changed.notify_all();
      changed.wait(lock, [&] { return turn == 0; });
    }
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  partner.join();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHandOverWords));
}
BENCHMARK(BM_ConditionVariablePingPong)->Unit(benchmark::kMillisecond);

} // namespace
