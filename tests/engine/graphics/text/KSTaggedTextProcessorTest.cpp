// Tests of tagged text: colour, alpha and font tags with their stacks, tag
// modes, glyphs by code, ruby, and the nesting and measuring bounds.
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/graphics/text/TextTestSupport.h"

namespace {
using namespace text_test;

class TaggedTest : public TextFixture {
protected:
  void SetUp() override {
    TextFixture::SetUp();
    // Letters the fixture font lacks still come out, as unit boxes.
    ASSERT_TRUE(System().RegisterUnknownLetterFont(nullptr));
  }
  std::u16string Codes(const std::vector<KSGR::KSGlyph>& glyphs) {
    std::u16string out;
    for (const KSGR::KSGlyph& g : glyphs)
      out.push_back(char16_t(g.code));
    return out;
  }
};

float Left(const KSGR::KSGlyph& g) { return g.x[2]; }

TEST_F(TaggedTest, ColourAndAlphaTagsPushAndRestore) {
  Context().color = 0xFF102030;
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"#c[FF0000]red#c plain");
  ASSERT_EQ(Codes(glyphs), u"red plain");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(glyphs[i].color, 0xFFFF0000u) << i;
  for (int i = 3; i < 9; ++i)
    EXPECT_EQ(glyphs[i].color, 0xFF102030u) << i;
  glyphs = Glyphs(u"#a[80]x#ax");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].color, 0x80102030u);
  EXPECT_EQ(glyphs[1].color, 0xFF102030u);
  // Seven or more digits keep their own alpha.
  glyphs = Glyphs(u"#c[7FFF0000]x#c");
  EXPECT_EQ(glyphs[0].color, 0x7FFF0000u);
  EXPECT_EQ(Processor().GetColorDepth(), 0u);
  EXPECT_EQ(Processor().GetTagState(), 0u);
}

TEST_F(TaggedTest, ParameterCharactersThatAreNoHexDigitCountAsZero) {
  struct Case {
    const char16_t* text;
    uint32_t color;
  };
  for (const Case c :
       {Case{u"#c[ab]x#c", 0xFF0000ABu}, Case{u"#c[12g4]x#c", 0xFF001204u}, Case{u"#c[A\u00E9]x#c", 0xFF0000A0u},
        Case{u"#c[1\xD840\xDC0B"
             u"2]x#c",
             0xFF000102u},
        Case{u"#c[1#2]x#c", 0xFF000102u}, Case{u"#c[]x#c", 0xFF000000u}, Case{u"#c[1234567]x#c", 0x01234567u}}) {
    const std::vector<KSGR::KSGlyph> glyphs = Glyphs(c.text);
    ASSERT_EQ(Codes(glyphs), u"x") << std::u16string(c.text).size();
    EXPECT_EQ(glyphs[0].color, c.color) << std::hex << c.color;
    EXPECT_EQ(Processor().GetColorDepth(), 0u);
  }
}

TEST_F(TaggedTest, TagModesComeFromTheMask) {
  EXPECT_EQ(Codes(Glyphs(u"50##")), u"50#");
  EXPECT_EQ(Codes(Glyphs(u"#zx")), u"#zx");
  struct Case {
    uint32_t mask;
    const char16_t* text;
    const char16_t* laidOut;
  };
  for (const Case c : {Case{0x1595, u"#c[FF0000]x", u"#c[FF0000]x"}, Case{0x1515, u"#c[FF0000]x", u"[FF0000]x"},
                       Case{0x1556, u"#ix", u"#ix"}, Case{0x1554, u"#ix", u"x"}, Case{0x1565, u"#r[a]b#r", u"#r[a]b#r"},
                       Case{0x0955, u"#m[41]", u"#m[41]"}, Case{0x0555, u"#m[41]", u"[41]"}}) {
    Context().tagMask = c.mask;
    EXPECT_EQ(Codes(Glyphs(c.text)), c.laidOut) << std::hex << c.mask;
  }
}

TEST_F(TaggedTest, FontTagsTakeHexIdsAndAnUnknownFontLaysOutNothingNested) {
  Bytes second = FixtureFont();
  KSGR::KSFontData* font = KSGR::KSFontDataFactory(&allocator).CreateCCM2(second.data(), second.size());
  ASSERT_TRUE(Registry().Register(1, font));
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"#f[00000001]A#fB");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].fontId, 1);
  EXPECT_EQ(glyphs[1].fontId, 0);
  // Six digits or fewer: 0xFF000001, which no font has. The enclosing run
  // lays the text out in its own font, the glyphs carrying the new id.
  glyphs = Glyphs(u"#f[1]AB");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(uint32_t(glyphs[0].fontId), 0xFF000001u);
  EXPECT_NE(glyphs[0].glyph, nullptr);
  Glyphs(u"#f");
  EXPECT_EQ(Processor().GetFontDepth(), 0u);
}

TEST_F(TaggedTest, GlyphsByCode) {
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"#m[00000041]#m[00004E01]#mx");
  ASSERT_EQ(Codes(glyphs), std::u16string(u"A\u4E01#mx"));
  EXPECT_EQ(glyphs[0].fontId, 0);
  EXPECT_EQ(glyphs[1].fontId, -1);
  // Six digits or fewer set the top byte, as for colours.
  glyphs = Glyphs(u"#m[41]");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].code, 0xFF000041u);
  EXPECT_EQ(glyphs[0].fontId, -1);
  // A packed pair by code.
  glyphs = Glyphs(u"#m[D840DC0B]");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].code, 0xD840DC0Bu);
}

TEST_F(TaggedTest, RubyIsCentredOverTheWiderTextAndRaised) {
  Context().rubySize = 10;
  Context().rubyHorizontalAlignment = KSGR::KS_TEXT_ALIGN_CENTER;
  // Ruby "xx": 2 x 12 x 10/32 = 7.5 wide; base "W": 40 x 20/32 = 25.
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"#r[xx]W#rx");
  ASSERT_EQ(Codes(glyphs), u"xxWx");
  EXPECT_FLOAT_EQ(Left(glyphs[0]), (25 - 7.5f) * 0.5f);
  EXPECT_FLOAT_EQ(glyphs[0].y[2], 20 - 10 - 2.0f); // raised by the ruby size, plus the ruby offset
  EXPECT_FLOAT_EQ(Left(glyphs[2]), 0);
  EXPECT_FLOAT_EQ(glyphs[2].y[2], 20);
  EXPECT_FLOAT_EQ(Left(glyphs[3]), 25);
  EXPECT_EQ(Processor().GetTagState(), 0u);
  // A wider ruby widens the block; the left-aligned base stays at the block
  // start and the pen goes on after the base text.
  glyphs = Glyphs(u"#r[WWWW]x#rx");
  ASSERT_EQ(glyphs.size(), 6u);
  const float ruby = 4 * 40 * 10 / 32.0f, base = 12 * 20 / 32.0f;
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 0);
  EXPECT_FLOAT_EQ(Left(glyphs[4]), 0);
  EXPECT_FLOAT_EQ(Left(glyphs[5]), base);
  // Rule 0x00 takes the base width: the ruby overhangs on both sides.
  Context().tagMask = 0x1545;
  glyphs = Glyphs(u"#r[WWWW]x#rx");
  EXPECT_FLOAT_EQ(Left(glyphs[0]), (base - ruby) * 0.5f);
  EXPECT_FLOAT_EQ(Left(glyphs[4]), 0);
  EXPECT_FLOAT_EQ(Left(glyphs[5]), base);
}

TEST_F(TaggedTest, MeasuringCentredTagsKeepsTheStacksFlat) {
  Context().horizontalAlignment = KSGR::KS_TEXT_ALIGN_CENTER;
  for (int i = 0; i < 100000; ++i) {
    KSGR::KSGlyphVector* vector = Processor().CreateGlyphVector(u"#c[FF0000]a#c");
    ASSERT_NE(vector, nullptr);
    vector->Release();
    ASSERT_EQ(Processor().GetColorDepth(), 0u) << i;
  }
  KSGR::KSTextRect rect;
  Processor().Measure(&rect, u"#c[FF0000]#f[2]#a[1]ab", false);
  EXPECT_EQ(Processor().GetColorDepth(), 0u);
  EXPECT_EQ(Processor().GetFontDepth(), 0u);
  // Tags add no width of their own; the characters do.
  EXPECT_FLOAT_EQ(rect.right - rect.left, 40);
}

TEST_F(TaggedTest, NestingStopsAtTheCap) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i)
    text += u"#i#i";
  text += u"x";
  const std::vector<KSGR::KSGlyph> glyphs = Glyphs(text.c_str());
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].code, uint32_t('x'));
  std::u16string ruby;
  for (int i = 0; i < 1000; ++i)
    ruby += u"#r[a]";
  ruby += u"b";
  KSGR::KSTextRect rect;
  Processor().Measure(&rect, ruby.c_str(), false);
  EXPECT_FALSE(Glyphs(ruby.c_str()).empty());
}

TEST_F(TaggedTest, LoneSurrogatesAndOpenParametersStopAtTheEnd) {
  for (const std::u16string& text : {std::u16string(u"#\xD840"), std::u16string(u"#c[12"), std::u16string(u"#r[ab"),
                                     std::u16string(u"#m["), std::u16string(u"#")}) {
    KSGR::KSTextRect rect;
    Processor().Measure(&rect, text.c_str(), false);
    Glyphs(text.c_str());
  }
  EXPECT_EQ(Codes(Glyphs(u"#")), u"#");
}

} // namespace
