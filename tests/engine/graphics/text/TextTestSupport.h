#pragma once
// A text system on a counting allocator with a small CCM2 fixture font
// registered under id 0: height 32, so a size of 20 scales glyphs by 0.625.
#include <gtest/gtest.h>

#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/graphics/FontWriters.h"

namespace text_test {

using font_writers::Bytes;

struct FixtureGlyph {
  uint32_t code;
  int16_t width, offset, advance;
};

// Codes: space, '?', 'A', 'B', 'W', 'x', a CJK ideograph and a packed pair.
inline Bytes FixtureFont() {
  font_writers::Ccm2Spec spec;
  spec.height = 32;
  for (const FixtureGlyph g :
       {FixtureGlyph{0x20, 0, 0, 8}, FixtureGlyph{0x3F, 16, 0, 16}, FixtureGlyph{0x41, 14, 2, 16},
        FixtureGlyph{0x42, 12, 1, 14}, FixtureGlyph{0x57, 40, 0, 40}, FixtureGlyph{0x78, 10, 0, 12},
        FixtureGlyph{0x4E00, 30, 1, 32}, FixtureGlyph{0xD840DC0Bu, 32, 0, 32}}) {
    font_writers::Ccm2Glyph glyph;
    glyph.code = g.code;
    glyph.width = g.width;
    glyph.offset = g.offset;
    glyph.advance = g.advance;
    spec.glyphs.push_back(glyph);
  }
  return font_writers::MakeCcm2(spec);
}

class TextFixture : public testing::Test {
protected:
  explicit TextFixture(const KSGR::KSTextProcessorOptions& options = KSGR::KSTextProcessorOptions())
      : options_(options) {}
  void SetUp() override {
    system_ = new KSGR::KSTextSystem(&allocator, &options_);
    KSGR::KSFontData* font = KSGR::KSFontDataFactory(&allocator).CreateCCM2(image_.data(), image_.size());
    font->Ref();
    ASSERT_TRUE(Registry().Register(0, font));
    font->Unref();
  }
  void TearDown() override {
    delete system_;
    EXPECT_EQ(allocator.liveBlocks, 0u) << "text memory left";
  }
  KSGR::KSTextSystem& System() { return *system_; }
  KSGR::KSFontRegistry& Registry() { return system_->GetRegistry(); }
  KSGR::KSTextProcessContext& Context() { return system_->GetDefaultContext(); }
  KSGR::KSTaggedTextProcessor& Processor() { return system_->GetProcessor(); }

  // The glyphs of a text; fails the test when no vector comes back.
  std::vector<KSGR::KSGlyph> Glyphs(const char16_t* text) {
    KSGR::KSGlyphVector* vector = Processor().CreateGlyphVector(text);
    EXPECT_NE(vector, nullptr);
    std::vector<KSGR::KSGlyph> out;
    if (!vector) return out;
    for (uint32_t i = 0; i < vector->GetCount(); ++i)
      out.push_back((*vector)[i]);
    vector->Release();
    return out;
  }

  TestAllocator allocator{7501};

private:
  KSGR::KSTextProcessorOptions options_;
  Bytes image_ = FixtureFont();
  KSGR::KSTextSystem* system_ = nullptr;
};

} // namespace text_test
