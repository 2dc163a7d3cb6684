// Tests of plain text layout: advances, alignment, wrapping, line feeds,
// styles, snapping, shadows, measuring and the option switches.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/KSPropertyTable.h"
#include "tests/engine/graphics/text/TextTestSupport.h"

namespace text_processor_test {

namespace {
using namespace text_test;

class ProcessorTest : public TextFixture {};

KSGR::KSTextProcessorOptions NoOffset() {
  KSGR::KSTextProcessorOptions options;
  options.offsetFactor = 0;
  return options;
}

class NoOffsetTest : public TextFixture {
protected:
  NoOffsetTest() : TextFixture(NoOffset()) {}
};

KSGR::KSTextProcessorOptions NonStrict() {
  KSGR::KSTextProcessorOptions options;
  options.nonStrictMeasure = true;
  return options;
}

class NonStrictTest : public TextFixture {
protected:
  NonStrictTest() : TextFixture(NonStrict()) {}
};

float Left(const KSGR::KSGlyph& g) { return g.x[2]; }
float Top(const KSGR::KSGlyph& g) { return g.y[0]; }

TEST_F(ProcessorTest, AdvancesCountTheOffsetAndTheSpacing) {
  Context().spacing = 1;
  const std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"AB");
  ASSERT_EQ(glyphs.size(), 2u);
  // A: (2 + 16) x 0.625 + 1 = 12.25; B's box starts at its offset 1 x 0.625.
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 2 * 0.625f);
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 12.25f + 0.625f);
  EXPECT_FLOAT_EQ(glyphs[0].x[1] - glyphs[0].x[0], 14 * 0.625f);
  // The baseline sits at box top + size; the box rises by the ascent.
  EXPECT_FLOAT_EQ(Top(glyphs[0]), 20 - 32 * 0.625f);
  EXPECT_FLOAT_EQ(glyphs[0].y[2], 20.0f);
  EXPECT_EQ(glyphs[0].code, 0x41u);
  EXPECT_EQ(glyphs[0].color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(Context().penX, 12.25f + (1 + 14) * 0.625f + 1);
  EXPECT_FLOAT_EQ(Context().penY, 20.0f);
}

TEST_F(NoOffsetTest, DisabledOffsetLeavesTheOffsetOutOfTheAdvance) {
  Context().spacing = 1;
  const std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"AB");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 11.0f + 0.625f);
}

TEST_F(ProcessorTest, TextsOfEveryLengthAreLaidOutToTheirTerminator) {
  // Lengths around the units the length count takes at a time.
  for (size_t n = 0; n <= 9; ++n) {
    Context().penX = Context().penY = 0;
    const std::u16string text(n, u'A');
    const std::vector<KSGR::KSGlyph> glyphs = Glyphs(text.c_str());
    EXPECT_EQ(glyphs.size(), n);
    EXPECT_FLOAT_EQ(Context().penX, float(n) * 18 * 0.625f) << n;
  }
}

TEST_F(ProcessorTest, LinesAreAlignedInTheBox) {
  Context().size = 32; // glyph scale 1: five W make 200 pixels
  struct Case {
    int32_t alignment;
    float left;
  };
  for (const Case c : {Case{0, 0}, Case{1, 540}, Case{2, 1080}}) {
    Context().horizontalAlignment = c.alignment;
    const std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"WWWWW");
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_FLOAT_EQ(Left(glyphs[0]), c.left) << c.alignment;
  }
  Context().horizontalAlignment = 1;
  Context().verticalAlignment = 1;
  Context().lineHeight = 40;
  const std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"W\nWW");
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 620);
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 600);
  // Two lines: 40 + 32 high, centred in 720; the first baseline 32 below.
  EXPECT_FLOAT_EQ(glyphs[0].y[2], (720 - 72) * 0.5f + 32);
  EXPECT_FLOAT_EQ(glyphs[1].y[2], (720 - 72) * 0.5f + 72);
}

TEST_F(ProcessorTest, WrappingBreaksBeforeTheCharacterThatDoesNotFit) {
  Context().size = 32;
  Context().lineHeight = 50;
  Context().renderFlags = KSGR::KS_TEXT_WRAP;
  Context().box[2] = 30; // narrower than one W
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"WW");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 0);
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 0);
  EXPECT_FLOAT_EQ(glyphs[1].y[2] - glyphs[0].y[2], 50);
  // A pair is never split: the next line starts with all of it.
  Context().box[2] = 40;
  glyphs = Glyphs(u"x\xD840\xDC0B");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[1].code, 0xD840DC0Bu);
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 0);
  EXPECT_FLOAT_EQ(glyphs[1].y[2] - glyphs[0].y[2], 50);
}

TEST_F(ProcessorTest, EmptyLinesMoveThePenByTheScaledLineHeight) {
  Context().lineHeight = 30;
  Context().scaleY = 2;
  EXPECT_TRUE(Glyphs(u"\n\n").empty());
  EXPECT_FLOAT_EQ(Context().penY, 20 * 2 + 120);
  EXPECT_TRUE(Glyphs(u"\r\r").empty());
  EXPECT_FLOAT_EQ(Context().penY, 40);
}

TEST_F(ProcessorTest, AlignmentNoneContinuesFromThePen) {
  Context().horizontalAlignment = KSGR::KS_TEXT_ALIGN_NONE;
  Context().verticalAlignment = KSGR::KS_TEXT_ALIGN_NONE;
  Context().penX = 100;
  Context().penY = 200;
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"x");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 100);
  EXPECT_FLOAT_EQ(glyphs[0].y[2], 200);
  EXPECT_FLOAT_EQ(Context().penX, 100 + 12 * 0.625f);
  glyphs = Glyphs(u"x");
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 100 + 12 * 0.625f);
  // With the pen-at-top flag the glyph hangs from the pen.
  Context().layoutFlags = KSGR::KS_TEXT_LAYOUT_PEN_AT_TOP;
  glyphs = Glyphs(u"x");
  EXPECT_FLOAT_EQ(Top(glyphs[0]), 200);
}

TEST_F(ProcessorTest, EmptyTextGivesAnEmptyVectorWithInvertedBounds) {
  KSGR::KSGlyphVector* vector = Processor().CreateGlyphVector(u"");
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(vector->GetCount(), 0u);
  const KSGR::KSTextRect r = vector->GetBounds();
  EXPECT_EQ(r.left, 3.4028235e38f);
  EXPECT_EQ(r.top, 3.4028235e38f);
  EXPECT_EQ(r.right, -3.4028235e38f);
  EXPECT_EQ(r.bottom, -3.4028235e38f);
  vector->Release();
}

TEST_F(ProcessorTest, StylesAddStrikesSlantsAndShadows) {
  Context().size = 32;
  Context().renderFlags = KSGR::KS_TEXT_BOLD | KSGR::KS_TEXT_ITALIC;
  Context().boldOffsetX = 1.5f;
  std::vector<KSGR::KSGlyph> glyphs = Glyphs(u"x");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(glyphs[0].x[0] - glyphs[0].x[2], 32 * 0.2f);
  EXPECT_FLOAT_EQ(glyphs[1].x[2] - glyphs[0].x[2], 1.5f);
  Context().renderFlags = KSGR::KS_TEXT_SHADOW;
  Context().color = 0x80123456;
  Context().shadowOffsetX = -2;
  Context().shadowOffsetY = 3;
  glyphs = Glyphs(u"xx");
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0].color, 0x80000000u);
  EXPECT_EQ(glyphs[2].color, 0x80123456u);
  EXPECT_FLOAT_EQ(glyphs[0].x[0], glyphs[2].x[0] - 2);
  EXPECT_FLOAT_EQ(glyphs[1].y[3], glyphs[3].y[3] + 3);
}

TEST_F(ProcessorTest, SnapModesRoundTheTopLeftCorner) {
  Context().offsetX = 10.5f;
  struct Case {
    int32_t mode;
    float left;
  };
  // 'A' lands at 10.5 + 1.25 = 11.75; 'x' at 10.5.
  for (const Case c : {Case{0, 11.75f}, Case{1, 12}, Case{2, 11}, Case{3, 12}, Case{4, 12}}) {
    Context().snapMode = c.mode;
    EXPECT_FLOAT_EQ(Left(Glyphs(u"A")[0]), c.left) << c.mode;
  }
  Context().snapMode = 3;
  EXPECT_FLOAT_EQ(Left(Glyphs(u"x")[0]), 11);
  Context().snapMode = 4;
  EXPECT_FLOAT_EQ(Left(Glyphs(u"x")[0]), 10);
}

TEST_F(ProcessorTest, StrictMeasureAllocatesNothingAndMovesThePenOnRequest) {
  Context().size = 32;
  Context().lineHeight = 40;
  KSGR::KSTextRect rect;
  const size_t before = allocator.allocations;
  Processor().Measure(&rect, u"WW\nW", true);
  EXPECT_EQ(allocator.allocations, before);
  EXPECT_FLOAT_EQ(rect.left, 0);
  EXPECT_FLOAT_EQ(rect.right, 80);
  EXPECT_FLOAT_EQ(rect.top, 0);
  EXPECT_FLOAT_EQ(rect.bottom, 72);
  EXPECT_FLOAT_EQ(Context().penX, 0); // aligned text leaves the pen
  Context().horizontalAlignment = KSGR::KS_TEXT_ALIGN_NONE;
  Context().verticalAlignment = KSGR::KS_TEXT_ALIGN_NONE;
  Context().penX = 5;
  Context().penY = 100;
  Processor().Measure(&rect, u"WW\nW", true);
  EXPECT_FLOAT_EQ(rect.left, 5);
  EXPECT_FLOAT_EQ(rect.top, 100 - 32);
  EXPECT_FLOAT_EQ(Context().penX, 45);
  EXPECT_FLOAT_EQ(Context().penY, 140);
}

TEST_F(NonStrictTest, NonStrictMeasureGrowsByTheShadowOffset) {
  Context().size = 32;
  Context().renderFlags = KSGR::KS_TEXT_SHADOW;
  Context().shadowOffsetX = -2;
  Context().shadowOffsetY = 3;
  KSGR::KSTextRect rect;
  Processor().Measure(&rect, u"W", false);
  EXPECT_FLOAT_EQ(rect.left, -2);
  EXPECT_FLOAT_EQ(rect.top, 0);
  EXPECT_FLOAT_EQ(rect.right, 40);
  EXPECT_FLOAT_EQ(rect.bottom, 32 + 3);
  EXPECT_FLOAT_EQ(Context().penX, 0);
}

TEST_F(ProcessorTest, ALoneSurrogateNeverTakesTheTerminator) {
  ASSERT_TRUE(System().RegisterUnknownLetterFont(nullptr));
  for (const char16_t unit : {char16_t(0xD840), char16_t(0xDC0B)}) {
    const std::u16string text = {u'x', unit};
    const std::vector<KSGR::KSGlyph> glyphs = Glyphs(text.c_str());
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[1].code, uint32_t(unit));
    EXPECT_EQ(glyphs[1].fontId, -1);
  }
  // A low surrogate first is packed with the high one in the upper half.
  const std::vector<KSGR::KSGlyph> swapped = Glyphs(u"\xDC0B\xD840");
  ASSERT_EQ(swapped.size(), 1u);
  EXPECT_EQ(swapped[0].code, 0xD840DC0Bu);
}

TEST_F(ProcessorTest, AVectorThatCannotBeAllocatedLeavesThePen) {
  Context().penX = 7;
  allocator.budget = 0;
  EXPECT_EQ(Processor().CreateGlyphVector(u"AB"), nullptr);
  allocator.budget = SIZE_MAX;
  EXPECT_FLOAT_EQ(Context().penX, 7);
}

TEST(GlyphVectorTest, AddedSlotsAreCountedAndAFailedGrowthAddsNone) {
  TestAllocator allocator;
  KSGR::KSGlyphVector* vector = KSGR::KSGlyphVector::Create(&allocator);
  ASSERT_NE(vector, nullptr);
  allocator.budget = 0;
  EXPECT_EQ(vector->Add(), nullptr);
  EXPECT_EQ(vector->GetCount(), 0u);
  allocator.budget = SIZE_MAX;
  for (uint32_t i = 0; i < 5; ++i) {
    KSGR::KSGlyph* slot = vector->Add();
    ASSERT_NE(slot, nullptr);
    slot->code = 100 + i;
  }
  EXPECT_EQ(vector->GetCount(), 5u);
  EXPECT_EQ((*vector)[4].code, 104u);
  allocator.budget = 0; // full at its capacity: the next one needs new storage
  while (vector->GetCount() < vector->GetCapacity())
    ASSERT_NE(vector->Add(), nullptr);
  EXPECT_EQ(vector->Add(), nullptr);
  EXPECT_EQ((*vector)[4].code, 104u) << "the glyphs stay";
  vector->Release();
}

// CCM codes 0x1000 apart share a lookup bucket, and the tight layout loop
// takes only the first code of each bucket, leaving the others to the
// general loop. Listing the two ranges the other way round swaps which code
// comes first, so the same text must lay out the same either way: centred
// and wrapped (measured, recorded, placed from the records), bold, snapped
// and in tags.
std::vector<KSGR::KSGlyph> SharedBucketLayout(bool reversed, const char16_t* text, uint32_t flags, int32_t snap) {
  font_writers::CcmSpec spec;
  spec.height = 24;
  const font_writers::CcmRange low{0x41, 0x5A, 0}, high{0x1041, 0x105A, 26};
  spec.ranges =
      reversed ? std::vector<font_writers::CcmRange>{high, low} : std::vector<font_writers::CcmRange>{low, high};
  spec.glyphs.resize(52);
  for (size_t i = 0; i < spec.glyphs.size(); ++i) {
    spec.glyphs[i].offset = int16_t(int(i % 3) - 1);
    spec.glyphs[i].width = int16_t(9 + i % 7);
    spec.glyphs[i].advance = int16_t(10 + i % 5);
  }
  const Bytes image = font_writers::MakeCcm(spec);
  TestAllocator allocator{7504};
  KSGR::KSTextProcessorOptions options;
  std::vector<KSGR::KSGlyph> glyphs;
  {
    KSGR::KSTextSystem system(&allocator, &options);
    KSGR::KSFontData* font = KSGR::KSFontDataFactory(&allocator).CreateCCM(image.data(), image.size());
    EXPECT_NE(font, nullptr);
    if (!font) return glyphs;
    font->Ref();
    EXPECT_TRUE(system.GetRegistry().Register(0, font));
    font->Unref();
    KSGR::KSTextProcessContext& context = system.GetDefaultContext();
    context.horizontalAlignment = KSGR::KS_TEXT_ALIGN_CENTER;
    context.renderFlags = KSGR::KS_TEXT_WRAP | flags;
    context.snapMode = snap;
    context.box[2] = 160;
    context.lineHeight = 24;
    KSGR::KSGlyphVector* vector = system.GetProcessor().CreateGlyphVector(text);
    EXPECT_NE(vector, nullptr);
    if (!vector) return glyphs;
    for (uint32_t i = 0; i < vector->GetCount(); ++i) {
      KSGR::KSGlyph g = (*vector)[i];
      // The glyph record as its place in the image, which both fonts share.
      g.glyph = reinterpret_cast<const void*>(static_cast<const uint8_t*>(g.glyph) - image.data());
      glyphs.push_back(g);
    }
    vector->Release();
  }
  EXPECT_EQ(allocator.liveBlocks, 0u);
  return glyphs;
}

TEST(SharedBucketLayoutTest, CodesBehindOthersInTheirBucketsLayOutAlike) {
  const char16_t* const texts[] = {
      u"ABC\u1041\u1042\u1043 DEF\u1044GHIJKLMNOP\u1050\u1051\u1052QRSTUVWXYZ",
      u"\u1041\u1042\u1043\u1044\u1045\u1046\u1047\u1048\u1049\u104A\u104B\u104C\u104D\u104E",
      u"AB#c[FF0000]C\u1041\u1042#cDE\u1043F#c[00FF00]\u1044GH#c",
  };
  struct Setting {
    uint32_t flags;
    int32_t snap;
  };
  for (const char16_t* text : texts)
    for (const Setting setting : {Setting{0, KSGR::KS_TEXT_SNAP_NONE}, Setting{KSGR::KS_TEXT_BOLD, 0},
                                  Setting{KSGR::KS_TEXT_ITALIC, KSGR::KS_TEXT_SNAP_ROUND}}) {
      const std::vector<KSGR::KSGlyph> first = SharedBucketLayout(false, text, setting.flags, setting.snap);
      const std::vector<KSGR::KSGlyph> second = SharedBucketLayout(true, text, setting.flags, setting.snap);
      ASSERT_EQ(first.size(), second.size());
      ASSERT_FALSE(first.empty());
      for (size_t i = 0; i < first.size(); ++i) {
        const KSGR::KSGlyph &a = first[i], &b = second[i];
        EXPECT_TRUE(std::memcmp(a.x, b.x, sizeof(a.x)) == 0 && std::memcmp(a.y, b.y, sizeof(a.y)) == 0 &&
                    a.code == b.code && a.fontId == b.fontId && a.color == b.color && a.glyph == b.glyph)
            << "glyph " << i << " of " << std::u16string(text).size() << " units, flags " << setting.flags;
      }
    }
}

TEST(TextOptionsTest, PropertiesSwitchTheOldBehaviours) {
  TestAllocator allocator{7503};
  struct Case {
    const char16_t* key;
    float offsetFactor;
    int32_t noAlign;
    bool nonStrict;
  };
  for (const Case c :
       {Case{u"Core.Graphics.Font.KSTextProcessor.BackwardCompatibility.DisabledOffset", 0, 3, false},
        Case{u"Core.Graphics.Font.KSTextProcessor.OldVersion", 0, 3, false},
        Case{u"Core.Graphics.Font.KSTextProcessor.BackwardCompatibility.DisabledAlignNone", 1, 0, true},
        Case{u"Core.Graphics.Font.KSTextProcessor.BackwardCompatibility.DisabledStrictMeasure", 1, 3, true},
        Case{u"Core.Graphics.Font.KSTextProcessor.Other", 1, 3, false}}) {
    KSSY::KSPropertyTable table(&allocator);
    table.SetString(c.key, u"true");
    const KSGR::KSTextProcessorOptions options = KSGR::KSTextProcessorOptions::FromProperties(table);
    EXPECT_EQ(options.offsetFactor, c.offsetFactor);
    EXPECT_EQ(options.noAlignH, c.noAlign);
    EXPECT_EQ(options.noAlignV, c.noAlign);
    EXPECT_EQ(options.nonStrictMeasure, c.nonStrict);
  }
  // Read once: the same record every time.
  EXPECT_EQ(&KSGR::KSTextProcessorOptions::Process(), &KSGR::KSTextProcessorOptions::Process());
}

} // namespace

} // namespace text_processor_test
