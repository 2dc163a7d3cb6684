// Code page 932 to UTF-16 over 1 MiB of mixed text (ASCII, kana, kanji,
// half-width katakana, symbols), the engine tables against the C library's
// iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "engine/runtime/text/KSCodePage932.h"

namespace {

const std::string& MixedText() {
  static const std::string text = [] {
    const std::u16string sample = u"Hello, world 12345! \u3053\u3093\u306b\u3061\u306f\u4e16\u754c\u3002"
                                  u"\uff76\uff80\uff76\uff85 \u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8 "
                                  u"\u2460\u2161\u00f7 path/to/file_01.txt\r\n";
    std::string encoded(sample.size() * 2, '\0');
    uint64_t units = sample.size();
    encoded.resize(KSEncodeCodePage932(encoded.data(), encoded.size(), sample.data(), &units));
    std::string all;
    while (all.size() + encoded.size() <= (1u << 20))
      all += encoded;
    return all;
  }();
  return text;
}

void BM_CodePage932ToUTF16_KS(benchmark::State& state) {
  const std::string& text = MixedText();
  std::vector<char16_t> out(text.size());
  for (auto _ : state) {
    uint64_t length = text.size();
    benchmark::DoNotOptimize(KSDecodeCodePage932(out.data(), out.size(), text.data(), &length));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_CodePage932ToUTF16_iconv(benchmark::State& state) {
  const std::string& text = MixedText();
  std::vector<char16_t> out(text.size());
  iconv_t handle = iconv_open("UTF-16LE", "CP932");
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("no CP932 converter");
    return;
  }
  std::string input = text;
  for (auto _ : state) {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    char* in = input.data();
    size_t inLeft = input.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * sizeof(char16_t);
    benchmark::DoNotOptimize(iconv(handle, &in, &inLeft, &outPtr, &outLeft));
    benchmark::ClobberMemory();
  }
  iconv_close(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

} // namespace

BENCHMARK(BM_CodePage932ToUTF16_KS);
BENCHMARK(BM_CodePage932ToUTF16_iconv);
