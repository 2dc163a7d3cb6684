// A pinned fingerprint of text layout: the glyph vectors, pens and measured
// rectangles of many generated texts (Latin, ideographs, icons, missing
// codes, surrogates, line feeds and every tag) under many settings
// (alignments, wrapping, styles, snapping, scales, fonts, fallbacks, tag
// masks and option switches), laid out by the plain and the tagged
// processor on CCM and CCM2 fonts. Any change to a single bit of any glyph
// changes the fingerprint, so a faster layout must be the same layout.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/graphics/FontWriters.h"

namespace glyph_vector_corpus_test {

namespace {

using font_writers::Bytes;

// CCM font: Latin and a block of ideographs with varied metrics (negative
// offsets too), icons whose heights come from their texture areas (one of
// them zero high, so missing), and 'A'..'F' listed twice.
Bytes LatinCcm(uint32_t version) {
  font_writers::CcmSpec spec;
  spec.version = version;
  spec.height = 28;
  spec.ranges = {{0x20, 0x7E, 0}, {0x4E00, 0x4E7F, 95}, {0x2460, 0x2470, 223}, {0x41, 0x46, 0}};
  spec.glyphs.resize(95 + 128 + 17);
  for (size_t i = 0; i < spec.glyphs.size(); ++i) {
    font_writers::CcmGlyph& g = spec.glyphs[i];
    g.offset = int16_t(int(i % 5) - 2);
    g.width = int16_t(6 + i % 13);
    g.advance = int16_t(7 + i % 11);
    if (i >= 223) {
      g.v0 = 0.25f;
      g.v1 = 0.25f + float(i - 223) * 0.0137f;
    }
  }
  return font_writers::MakeCcm(spec);
}

// CCM2 font: Latin and a few ideographs, kerning pairs after every third
// glyph, a packed surrogate pair.
Bytes KernedCcm2() {
  font_writers::Ccm2Spec spec;
  spec.height = 24;
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x20; c <= 0x7E; ++c)
    codes.push_back(c);
  for (uint32_t c = 0x4E00; c < 0x4E20; ++c)
    codes.push_back(c);
  codes.push_back(0xD840DC0Bu);
  for (size_t i = 0; i < codes.size(); ++i) {
    font_writers::Ccm2Glyph g;
    g.code = codes[i];
    g.offset = int16_t(int(i % 3) - 1);
    g.width = int16_t(5 + i % 17);
    g.advance = int16_t(6 + i % 9);
    if (i % 3 == 0)
      for (uint32_t k = 0; k < 4; ++k)
        g.pairs.push_back({0x41 + (uint32_t(i) * 7 + k * 5) % 58, int32_t(k) - 2});
    spec.glyphs.push_back(g);
  }
  return font_writers::MakeCcm2(spec);
}

// Pieces texts are made of.
const char16_t* const kPieces[] = {u"a",
                                   u"b",
                                   u"Q",
                                   u"z",
                                   u" ",
                                   u"A",
                                   u"F",
                                   u"0",
                                   u".",
                                   u"\x4E01",
                                   u"\x4E33",
                                   u"\x4E7F",
                                   u"\x4E90",
                                   u"\x2460",
                                   u"\x2461",
                                   u"\x246F",
                                   u"\n",
                                   u"\r",
                                   u"\xD840\xDC0B",
                                   u"\xD840",
                                   u"\xDC0B",
                                   u"\x00E9",
                                   u"#c[FF0000]",
                                   u"#c",
                                   u"#c[80FF]",
                                   u"#a[40]",
                                   u"#a",
                                   u"#i",
                                   u"#b",
                                   u"#f[1]",
                                   u"#f[3]",
                                   u"#f[4]",
                                   u"#f[2]",
                                   u"#f[7]",
                                   u"#f",
                                   u"#m[41]",
                                   u"#m[2462]",
                                   u"#m",
                                   u"##",
                                   u"#",
                                   u"#x",
                                   u"#r[ab]\x4E02\x4E03#r",
                                   u"#r[",
                                   u"#r",
                                   u"#r[#c[FF]x]y#r",
                                   u"\t"};

std::u16string MakeText(std::mt19937& random) {
  std::u16string text;
  const uint32_t kind = random() % 4;
  const uint32_t length = kind == 0 ? random() % 6 : kind == 1 ? random() % 40 : random() % 260;
  for (uint32_t i = 0; i < length; ++i) {
    // Mostly letters and ideographs, now and then anything.
    const uint32_t pick = random() % 100;
    if (pick < 45)
      text.push_back(char16_t(u'a' + random() % 26));
    else if (pick < 70)
      text.push_back(char16_t(0x4E00 + random() % 0xA0));
    else if (pick < 78)
      text.push_back(u' ');
    else
      text += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
  }
  return text;
}

struct Fingerprint {
  uint64_t hash = 0xCBF29CE484222325ull;
  uint64_t glyphs = 0;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
      hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  }
  void Add(uint32_t value) { Add(&value, sizeof(value)); }
  void Add(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Add(bits);
  }
};

class CorpusTest : public testing::Test {
protected:
  // A glyph's font record as its font and the offset inside that font's
  // image, so the fingerprint does not depend on where images lie.
  void AddRecord(Fingerprint& print, const void* record) const {
    const auto* p = static_cast<const uint8_t*>(record);
    for (uint32_t i = 0; i < 3; ++i)
      if (p >= images_[i].data() && p < images_[i].data() + images_[i].size()) {
        print.Add(i);
        print.Add(uint32_t(p - images_[i].data()));
        return;
      }
    print.Add(record ? 0xEEEEEEEEu : 0xFFFFFFFFu);
  }

  void AddVector(Fingerprint& print, KSGR::KSGlyphVector* vector) const {
    print.Add(vector ? 1u : 0u);
    if (!vector) return;
    print.Add(vector->GetCount());
    for (uint32_t i = 0; i < vector->GetCount(); ++i) {
      const KSGR::KSGlyph& g = (*vector)[i];
      for (int c = 0; c < 4; ++c) {
        print.Add(g.x[c]);
        print.Add(g.y[c]);
      }
      print.Add(g.code);
      print.Add(uint32_t(g.fontId));
      print.Add(g.color);
      AddRecord(print, g.glyph);
    }
    print.glyphs += vector->GetCount();
    vector->Release();
  }

  void AddRect(Fingerprint& print, const KSGR::KSTextRect& r) const {
    print.Add(r.left);
    print.Add(r.top);
    print.Add(r.right);
    print.Add(r.bottom);
  }

  // Settings number i: every field steps through its values at its own
  // rate, so the settings mix.
  static void Configure(KSGR::KSTextProcessContext& c, uint32_t i) {
    static const uint32_t kFlags[] = {0,
                                      KSGR::KS_TEXT_WRAP,
                                      KSGR::KS_TEXT_WRAP,
                                      KSGR::KS_TEXT_WRAP | KSGR::KS_TEXT_ITALIC,
                                      KSGR::KS_TEXT_BOLD,
                                      KSGR::KS_TEXT_WRAP | KSGR::KS_TEXT_BOLD | KSGR::KS_TEXT_SHADOW,
                                      KSGR::KS_TEXT_SHADOW | KSGR::KS_TEXT_ITALIC,
                                      0x1F};
    static const uint32_t kMasks[] = {0x1555, 0x1555, 0x2AAA, 0, 0x3FFF, 0x1565, 0x1575, 0x1955, 0x0555};
    static const float kBoxes[][4] = {{0, 0, 1280, 720}, {100, 50, 300, 400}, {10, 10, 97.5f, 60}, {0, 0, 0, 0}};
    c.horizontalAlignment = int32_t(i % 4);
    c.verticalAlignment = int32_t(i / 4 % 4);
    c.renderFlags = kFlags[i / 3 % 8];
    c.snapMode = int32_t(i / 5 % 5);
    c.tagMask = kMasks[i / 7 % 9];
    const float* box = kBoxes[i / 2 % 4];
    for (int k = 0; k < 4; ++k)
      c.box[k] = box[k];
    c.penX = float(i % 11) * 3.3f;
    c.penY = float(i % 13) * 1.7f;
    c.scaleX = i % 6 == 5 ? 1.37f : 1.0f;
    c.scaleY = i % 10 == 9 ? 0.81f : 1.0f;
    c.size = i % 9 == 4 ? 17.3f : 20.0f;
    c.spacing = i % 8 == 3 ? 1.5f : i % 8 == 6 ? -0.75f : 0.0f;
    c.lineHeight = i % 7 == 2 ? 0.0f : 26.0f;
    c.offsetX = i % 5 == 1 ? 2.5f : 0.0f;
    c.offsetY = i % 5 == 2 ? -1.25f : 0.0f;
    c.layoutFlags = i % 12 == 7 ? KSGR::KS_TEXT_LAYOUT_PEN_AT_TOP : 0;
    c.color = 0xFF000000u | i * 2654435761u >> 8;
    c.fontId = int32_t(i / 11 % 7 == 6 ? 7 : i / 11 % 7 % 5);
    c.rubyFontId = int32_t(i / 17 % 5);
    c.rubySize = i % 3 == 0 ? 10.0f : 20.0f;
    c.rubyScaleX = i % 4 == 1 ? 0.5f : 1.0f;
    c.rubyHorizontalAlignment = int32_t(i / 2 % 3);
    c.rubyVerticalAlignment = int32_t(i / 3 % 3);
    c.italicSlant = i % 2 ? 0.2f : 0.35f;
    c.boldOffsetX = i % 3 ? 1.0f : 0.5f;
  }

  // Lays out every text under settings i with a plain and a tagged
  // processor: twice on one context (the second call continues from the
  // first's pen), then measured with and without moving the pen.
  void Run(Fingerprint& print, KSGR::KSTextSystem& system, const KSGR::KSTextProcessorOptions& options,
           const std::vector<std::u16string>& texts, uint32_t i) {
    KSGR::KSTextProcessContext plainContext, taggedContext;
    Configure(plainContext, i);
    Configure(taggedContext, i);
    plainContext.lock = taggedContext.lock = &system;
    KSGR::KSTextProcessor plain(&system.GetRegistry(), &plainContext, &allocator_, &options);
    KSGR::KSTaggedTextProcessor tagged(&system.GetRegistry(), &taggedContext, &allocator_, &options);
    const uint16_t replacement = i % 6 == 1 ? u'?' : i % 6 == 4 ? 0x4E90 : 0;
    plain.SetReplacementCode(replacement);
    tagged.SetReplacementCode(replacement);
    for (size_t t = i % 7; t < texts.size(); t += 7) {
      const char16_t* text = texts[t].c_str();
      for (KSGR::KSTextProcessor* processor : {&plain, static_cast<KSGR::KSTextProcessor*>(&tagged)}) {
        KSGR::KSTextProcessContext& c = *processor->GetContext();
        for (int call = 0; call < 2; ++call) {
          // Now and then the memory runs out while bold or shadowed glyphs
          // grow the vector.
          if (i % 16 == 15) allocator_.budget = sizeof(KSGR::KSGlyph) * (texts[t].size() + 8) + 256;
          AddVector(print, processor->CreateGlyphVector(text));
          allocator_.budget = SIZE_MAX;
        }
        print.Add(c.penX);
        print.Add(c.penY);
        KSGR::KSTextRect rect;
        processor->Measure(&rect, text, false);
        AddRect(print, rect);
        processor->Measure(&rect, text, true);
        AddRect(print, rect);
        print.Add(c.penX);
        print.Add(c.penY);
      }
      print.Add(tagged.GetTagState());
      print.Add(uint32_t(tagged.GetColorDepth()));
      print.Add(uint32_t(tagged.GetFontDepth()));
    }
  }

  TestAllocator allocator_{4701};
  Bytes images_[3] = {LatinCcm(KSGR::KS_CCM_VERSION_1), KernedCcm2(), LatinCcm(KSGR::KS_CCM_VERSION_2)};
};

TEST_F(CorpusTest, LayoutOfTheCorpusIsPinned) {
  std::mt19937 random(4747);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 420; ++i)
    texts.push_back(MakeText(random));
  // The benchmark's kind of text too: long mixed lines, with and without
  // colour tags.
  for (int tagged = 0; tagged < 2; ++tagged) {
    std::u16string text;
    for (int i = 0; i < 1000; ++i) {
      text.push_back(i % 7 == 6   ? u' '
                     : i % 16 < 8 ? char16_t(u'a' + random() % 26)
                                  : char16_t(0x4E00 + random() % 0x80));
      if (tagged && i % 10 == 9) text += (i / 10) % 2 ? u"#c" : u"#c[FF8040]";
    }
    texts.push_back(text);
  }

  Fingerprint print;
  {
    KSGR::KSTextProcessorOptions defaults, noOffset, alignNone, nonStrict;
    noOffset.offsetFactor = 0;
    alignNone.disabledAlignNone = true;
    alignNone.noAlignH = alignNone.noAlignV = KSGR::KS_TEXT_ALIGN_START;
    alignNone.nonStrictMeasure = true;
    nonStrict.nonStrictMeasure = true;
    const KSGR::KSTextProcessorOptions* options[] = {&defaults, &noOffset, &alignNone, &nonStrict};
    KSGR::KSTextSystem system(&allocator_, &defaults);
    KSGR::KSFontDataFactory factory(&allocator_);
    KSGR::KSFontData* fonts[3] = {factory.CreateCCM(images_[0].data(), images_[0].size()),
                                  factory.CreateCCM2(images_[1].data(), images_[1].size()),
                                  factory.CreateCCM(images_[2].data(), images_[2].size())};
    for (int32_t id = 0; id < 3; ++id) {
      ASSERT_NE(fonts[id], nullptr);
      fonts[id]->Ref();
      ASSERT_TRUE(system.GetRegistry().Register(id, fonts[id]));
      fonts[id]->Unref();
    }
    // The same fonts under second ids: glyphs carry the id they were laid
    // out under.
    ASSERT_TRUE(system.GetRegistry().Register(3, fonts[0]));
    ASSERT_TRUE(system.GetRegistry().Register(4, fonts[1]));
    for (uint32_t i = 0; i < 336; ++i) {
      // The unknown-letter font comes and goes.
      if (i % 5 == 0) {
        ASSERT_TRUE(system.RegisterUnknownLetterFont(nullptr));
      }
      if (i % 5 == 3) system.Reset();
      Run(print, system, *options[i / 84], texts, i);
    }
  }
  EXPECT_EQ(allocator_.liveBlocks, 0u);
  EXPECT_GT(print.glyphs, 100000u);
  EXPECT_EQ(print.glyphs, 12166134u);
  EXPECT_EQ(print.hash, 8661591735826887405ull);
}

} // namespace

} // namespace glyph_vector_corpus_test
