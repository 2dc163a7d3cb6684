// Font lookups and text layout against plain code: a CCM lookup of 10,000
// random codes of a 7,000-code font against std::unordered_map::find, a CCM2
// lookup against std::lower_bound on a sorted vector, CreateGlyphVector of
// 1,000 units of mixed Latin and CJK text with wrap and centring against a
// loop of one hash lookup and one 56-byte record write per unit, tagged
// text with a tag every 10 characters against the same text untagged, and
// a strict Measure of the mixed text. Layout runs on the CCM font (and once
// on the CCM2 font for comparison).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "tests/support/graphics/FontWriters.h"

namespace {

constexpr uint32_t kLatin = 0x20, kLatinCount = 95, kCjk = 0x4E00, kCjkCount = 6905;

// 7,000 codes: printable Latin and a block of CJK ideographs.
std::vector<uint32_t> FontCodes() {
  std::vector<uint32_t> codes;
  for (uint32_t i = 0; i < kLatinCount; ++i)
    codes.push_back(kLatin + i);
  for (uint32_t i = 0; i < kCjkCount; ++i)
    codes.push_back(kCjk + i);
  return codes;
}

std::vector<uint8_t> CcmImage() {
  font_writers::CcmSpec spec;
  spec.ranges = {{int32_t(kLatin), int32_t(kLatin + kLatinCount - 1), 0},
                 {int32_t(kCjk), int32_t(kCjk + kCjkCount - 1), int32_t(kLatinCount)}};
  spec.glyphs.resize(kLatinCount + kCjkCount);
  return font_writers::MakeCcm(spec);
}

std::vector<uint8_t> Ccm2Image() {
  font_writers::Ccm2Spec spec;
  for (const uint32_t code : FontCodes()) {
    font_writers::Ccm2Glyph glyph;
    glyph.code = code;
    glyph.advance = code < 0x80 ? 10 : 20;
    spec.glyphs.push_back(glyph);
  }
  return font_writers::MakeCcm2(spec);
}

std::vector<uint32_t> RandomCodes() {
  const std::vector<uint32_t> codes = FontCodes();
  std::mt19937 random(47);
  std::vector<uint32_t> out(10000);
  for (uint32_t& code : out)
    code = codes[random() % codes.size()];
  return out;
}

void BM_CcmLookup(benchmark::State& state) {
  const std::vector<uint8_t> image = CcmImage();
  KSGR::KSFontDataCCM font(image.data(), image.size(), KSGetRuntimeHeapAllocator(), false, 1);
  const std::vector<uint32_t> codes = RandomCodes();
  for (auto _ : state)
    for (const uint32_t code : codes)
      benchmark::DoNotOptimize(font.FindGlyph(code));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_CcmLookup);

void BM_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<uint32_t, uint32_t> map;
  uint32_t index = 0;
  for (const uint32_t code : FontCodes())
    map.emplace(code, index++);
  const std::vector<uint32_t> codes = RandomCodes();
  for (auto _ : state)
    for (const uint32_t code : codes)
      benchmark::DoNotOptimize(map.find(code));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_UnorderedMapFind);

void BM_Ccm2Lookup(benchmark::State& state) {
  const std::vector<uint8_t> image = Ccm2Image();
  KSGR::KSFontDataCCM2 font(image.data(), image.size(), KSGetRuntimeHeapAllocator(), false, 1);
  const std::vector<uint32_t> codes = RandomCodes();
  for (auto _ : state)
    for (const uint32_t code : codes)
      benchmark::DoNotOptimize(font.FindGlyph(code));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_Ccm2Lookup);

void BM_SortedVectorLowerBound(benchmark::State& state) {
  const std::vector<uint32_t> sorted = FontCodes();
  const std::vector<uint32_t> codes = RandomCodes();
  for (auto _ : state)
    for (const uint32_t code : codes) {
      const auto found = std::lower_bound(sorted.begin(), sorted.end(), code);
      benchmark::DoNotOptimize(found != sorted.end() && *found == code ? &*found : nullptr);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_SortedVectorLowerBound);

// A text system with the 7,000-code font as font 0 (CCM, or CCM2 with its
// kerning lookups), centring and wrapping.
struct Layout {
  explicit Layout(bool ccm2 = false)
      : image(ccm2 ? Ccm2Image() : CcmImage()), system(KSGetRuntimeHeapAllocator(), &options) {
    KSGR::KSFontDataFactory factory(KSGetRuntimeHeapAllocator());
    KSGR::KSFontData* font =
        ccm2 ? factory.CreateCCM2(image.data(), image.size()) : factory.CreateCCM(image.data(), image.size());
    font->Ref();
    system.GetRegistry().Register(0, font);
    font->Unref();
    KSGR::KSTextProcessContext& context = system.GetDefaultContext();
    context.horizontalAlignment = KSGR::KS_TEXT_ALIGN_CENTER;
    context.renderFlags = KSGR::KS_TEXT_WRAP;
    context.lineHeight = 24;
  }
  std::vector<uint8_t> image;
  KSGR::KSTextProcessorOptions options;
  KSGR::KSTextSystem system;
};

// 1,000 units: words of Latin letters and runs of ideographs; tagged, the
// same characters with a colour tag opened or closed after every tenth.
std::u16string MixedText(bool tagged) {
  std::mt19937 random(7);
  std::u16string text;
  for (int i = 0; i < 1000; ++i) {
    text.push_back(i % 7 == 6   ? u' '
                   : i % 16 < 8 ? char16_t(u'a' + random() % 26)
                                : char16_t(kCjk + random() % kCjkCount));
    if (tagged && i % 10 == 9) text += (i / 10) % 2 ? u"#c" : u"#c[FF8040]";
  }
  return text;
}

void BM_CreateGlyphVectorMixed(benchmark::State& state) {
  Layout layout;
  const std::u16string text = MixedText(false);
  for (auto _ : state) {
    KSGR::KSGlyphVector* vector = layout.system.GetProcessor().CreateGlyphVector(text.c_str());
    benchmark::DoNotOptimize(vector->GetCount());
    vector->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CreateGlyphVectorMixed);

void BM_CreateGlyphVectorMixedCcm2(benchmark::State& state) {
  Layout layout(true);
  const std::u16string text = MixedText(false);
  for (auto _ : state) {
    KSGR::KSGlyphVector* vector = layout.system.GetProcessor().CreateGlyphVector(text.c_str());
    benchmark::DoNotOptimize(vector->GetCount());
    vector->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CreateGlyphVectorMixedCcm2);

void BM_HashLookupAndRecordWrite(benchmark::State& state) {
  std::unordered_map<uint32_t, uint32_t> map;
  uint32_t index = 0;
  for (const uint32_t code : FontCodes())
    map.emplace(code, index++);
  const std::u16string text = MixedText(false);
  std::vector<KSGR::KSGlyph> out(text.size());
  static_assert(sizeof(KSGR::KSGlyph) == 56);
  for (auto _ : state) {
    float pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto found = map.find(text[i]);
      const float advance = found == map.end() ? 0.0f : float(found->second & 15);
      out[i] = KSGR::KSGlyph{{pen, pen + 10, pen, pen + 10}, {0, 0, 20, 20}, text[i], 0, 0xFFFFFFFF, &*found};
      pen += advance;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_HashLookupAndRecordWrite);

void BM_CreateGlyphVectorTagged(benchmark::State& state) {
  Layout layout;
  const std::u16string text = MixedText(true);
  for (auto _ : state) {
    KSGR::KSGlyphVector* vector = layout.system.GetProcessor().CreateGlyphVector(text.c_str());
    benchmark::DoNotOptimize(vector->GetCount());
    vector->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CreateGlyphVectorTagged);

void BM_StrictMeasureMixed(benchmark::State& state) {
  Layout layout;
  const std::u16string text = MixedText(false);
  KSGR::KSTextRect rect;
  for (auto _ : state) {
    layout.system.GetProcessor().Measure(&rect, text.c_str(), false);
    benchmark::DoNotOptimize(rect);
  }
}
BENCHMARK(BM_StrictMeasureMixed);

} // namespace
