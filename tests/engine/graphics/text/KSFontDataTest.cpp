// Tests of font data: CCM and CCM2 loading, lookup, metrics, kerning,
// texture sets, the factory, the unknown-letter font, runtime classes, and
// damaged images.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/text/KSUnknownLetterFontData.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/graphics/FontWriters.h"

namespace {
using namespace font_writers;

// Fonts built on a counting allocator; every block must be back at the end.
class FontTest : public testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(allocator.liveBlocks, 0u) << "font memory left"; }

  KSGR::KSFontDataCCM Ccm(const Bytes& image, bool copy = false, int32_t sets = 1) {
    return KSGR::KSFontDataCCM(image.data(), image.size(), &allocator, copy, sets);
  }

  TestAllocator allocator{7401};
};

KSGR::KSGlyphMetrics Metrics(const KSGR::KSFontData& font, uint32_t code, uint32_t previous = 0) {
  KSGR::KSGlyphMetrics m{};
  EXPECT_TRUE(font.GetGlyphMetrics(code, previous, &m)) << std::hex << code;
  return m;
}

bool HasGlyph(const KSGR::KSFontData& font, uint32_t code, uint32_t previous = 0) {
  KSGR::KSGlyphMetrics m{};
  return font.GetGlyphMetrics(code, previous, &m);
}

CcmSpec TwoRanges() {
  CcmSpec spec;
  spec.height = 30;
  spec.codeKind = 7;
  spec.pageCount = 2;
  spec.ranges = {{0x41, 0x43, 0}, {0x42, 0x44, 3}};
  spec.glyphs.resize(6);
  for (int16_t i = 0; i < 6; ++i) {
    spec.glyphs[i].width = int16_t(10 + i);
    spec.glyphs[i].offset = int16_t(-i);
    spec.glyphs[i].advance = int16_t(20 + i);
  }
  return spec;
}

TEST_F(FontTest, CcmMapsRangesAndTheEarlierRangeWins) {
  const Bytes image = MakeCcm(TwoRanges());
  KSGR::KSFontDataCCM font(image.data(), image.size(), &allocator, false, 1);
  ASSERT_TRUE(font.IsLoaded());
  EXPECT_EQ(font.GetCodeCount(), 6u);
  EXPECT_EQ(font.GetFontHeight(), 30);
  EXPECT_EQ(font.GetCharCodeType(), 1);
  EXPECT_EQ(font.GetTexturePageCount(), 2);
  struct Case {
    uint32_t code;
    int16_t glyph;
  };
  // 0x42 and 0x43 are in both ranges: glyphs 1 and 2 of the first.
  for (const Case c : {Case{0x41, 0}, Case{0x42, 1}, Case{0x43, 2}, Case{0x44, 5}}) {
    const KSGR::KSGlyphMetrics m = Metrics(font, c.code);
    EXPECT_EQ(m.width, 10 + c.glyph) << c.code;
    EXPECT_EQ(m.offset, -c.glyph) << c.code;
    EXPECT_EQ(m.advance, 20 + c.glyph) << c.code;
    EXPECT_EQ(m.height, 30);
    EXPECT_EQ(m.ascent, 30);
    EXPECT_EQ(m.glyph, image.data() + 32 + 24 + 24 * c.glyph) << c.code;
  }
  EXPECT_FALSE(HasGlyph(font, 0x40));
  EXPECT_FALSE(HasGlyph(font, 0x45));
  EXPECT_FALSE(HasGlyph(font, 0x1041)); // same bucket as 0x41
}

TEST_F(FontTest, CcmFindsCodesSharingABucketWhicheverComesFirst) {
  // 0x41, 0x1041 and 0x2041 fall in one of the 4,096 buckets.
  const CcmRange ranges[3] = {{0x41, 0x44, 0}, {0x1041, 0x1044, 4}, {0x2041, 0x2041, 8}};
  for (const int order : {0, 1, 2}) {
    CcmSpec spec;
    spec.ranges = {ranges[order], ranges[(order + 1) % 3], ranges[(order + 2) % 3]};
    spec.glyphs.resize(9);
    for (int16_t i = 0; i < 9; ++i)
      spec.glyphs[i].advance = int16_t(30 + i);
    const Bytes image = MakeCcm(spec);
    const KSGR::KSFontDataCCM font = Ccm(image);
    ASSERT_TRUE(font.IsLoaded());
    struct Case {
      uint32_t code;
      int16_t glyph;
    };
    for (const Case c : {Case{0x41, 0}, Case{0x44, 3}, Case{0x1041, 4}, Case{0x1043, 6}, Case{0x2041, 8}}) {
      EXPECT_EQ(Metrics(font, c.code).advance, 30 + c.glyph) << std::hex << c.code << " order " << order;
      EXPECT_EQ(font.FindGlyph(c.code), image.data() + 32 + 3 * 12 + 24 * c.glyph);
    }
    // Missing codes whose buckets hold others, and one whose bucket is empty.
    for (const uint32_t code : {0x3041u, 0x2042u, 0x45u, 0x40u})
      EXPECT_FALSE(HasGlyph(font, code)) << std::hex << code;
  }
  // An unloaded font finds nothing, whatever the code.
  const KSGR::KSFontDataCCM empty(nullptr, 0, &allocator, false, 1);
  for (const uint32_t code : {0u, 1u, 0x41u, 0xFFFFFFFFu})
    EXPECT_EQ(empty.FindGlyph(code), nullptr);
}

TEST_F(FontTest, CcmFindsCodesThatLayoutLeavesToItsGeneralLoop) {
  // The terminator, line breaks, '#', surrogates and icons: each first in
  // its bucket, some followed by another code of the same bucket.
  CcmSpec spec;
  spec.ranges = {{0x00, 0x30, 0},      {0xD800, 0xD801, 49}, {0x2460, 0x2461, 51}, {0x3701, 0x3701, 53},
                 {0x1023, 0x1023, 54}, {0x100A, 0x100A, 55}, {0x5801, 0x5801, 56}};
  spec.glyphs.resize(57);
  for (CcmGlyph& g : spec.glyphs) {
    g.v0 = 0.25f;
    g.v1 = 0.5f;
  }
  struct Case {
    uint32_t code;
    uint32_t glyph;
  };
  for (const uint32_t version : {KSGR::KS_CCM_VERSION_1, KSGR::KS_CCM_VERSION_2}) {
    spec.version = version;
    const Bytes image = MakeCcm(spec);
    const KSGR::KSFontDataCCM font = Ccm(image);
    ASSERT_TRUE(font.IsLoaded());
    const uint32_t size = version == KSGR::KS_CCM_VERSION_2 ? 28 : 24;
    for (const Case c : {Case{0x00, 0}, Case{0x0A, 10}, Case{0x0D, 13}, Case{0x23, 35}, Case{0x24, 36},
                         Case{0xD800, 49}, Case{0xD801, 50}, Case{0x2460, 51}, Case{0x2461, 52}, Case{0x3701, 53},
                         Case{0x1023, 54}, Case{0x100A, 55}, Case{0x5801, 56}}) {
      EXPECT_EQ(font.FindGlyph(c.code), image.data() + 32 + 7 * 12 + size * c.glyph)
          << std::hex << c.code << " version " << version;
      EXPECT_TRUE(HasGlyph(font, c.code)) << std::hex << c.code << " version " << version;
    }
    for (const uint32_t code : {0x1000u, 0x2023u, 0xD802u, 0x2462u})
      EXPECT_FALSE(HasGlyph(font, code)) << std::hex << code;
  }
}

TEST_F(FontTest, CcmRefusesDamagedImagesAndStaysEmpty) {
  struct Case {
    const char* what;
    void (*change)(Bytes&);
  };
  const Case cases[] = {
      {"byte 0x1D set", [](Bytes& b) { b[0x1D] = 1; }},
      {"version 0x10003", [](Bytes& b) { Put32(b, 0, 0x10003); }},
      {"version 0x1FFFF", [](Bytes& b) { Put32(b, 0, 0x1FFFF); }},
      {"file size beyond the image", [](Bytes& b) { Put32(b, 4, uint32_t(b.size() + 1)); }},
      {"file size below the header", [](Bytes& b) { Put32(b, 4, 31); }},
      {"negative range count", [](Bytes& b) { Put16(b, 0x10, 0xFFFF); }},
      {"range table beyond the file", [](Bytes& b) { Put32(b, 0x14, uint32_t(b.size() - 20)); }},
      {"first above last", [](Bytes& b) { Put32(b, 32, 0x50); }},
      {"negative first glyph", [](Bytes& b) { Put32(b, 32 + 8, 0xFFFFFFFF); }},
      {"glyph beyond the table", [](Bytes& b) { Put32(b, 32 + 12 + 8, 4); }},
      {"too many codes", [](Bytes& b) { Put32(b, 32 + 4, 0x7FFFFFFF); }},
  };
  for (const Case& c : cases) {
    Bytes image = MakeCcm(TwoRanges());
    c.change(image);
    KSGR::KSFontDataCCM font(image.data(), image.size(), &allocator, false, 1);
    EXPECT_FALSE(font.IsLoaded()) << c.what;
    EXPECT_FALSE(HasGlyph(font, 0x41)) << c.what;
    EXPECT_EQ(font.GetFontHeight(), 0) << c.what;
    EXPECT_EQ(font.GetTexturePageCount(), 0) << c.what;
    EXPECT_EQ(font.GetCharCodeType(), 0) << c.what;
  }
  KSGR::KSFontDataCCM none(nullptr, 0, &allocator, false, 1);
  EXPECT_FALSE(none.IsLoaded());
  const Bytes image = MakeCcm(TwoRanges());
  KSGR::KSFontDataCCM truncated(image.data(), 31, &allocator, false, 1);
  EXPECT_FALSE(truncated.IsLoaded());
  // A refused load keeps what was loaded before.
  KSGR::KSFontDataCCM font(image.data(), image.size(), &allocator, false, 1);
  Bytes bad = image;
  bad[0x1D] = 1;
  EXPECT_FALSE(font.Load(bad.data(), bad.size()));
  EXPECT_TRUE(HasGlyph(font, 0x41));
}

TEST_F(FontTest, CcmIconCodesTakeTheirHeightFromTheirTextureArea) {
  CcmSpec spec;
  spec.height = 24;
  spec.pageHeight = 512;
  spec.ranges = {{0x2460, 0x2460, 0}, {0x2502, 0x2502, 1}, {0x37FF, 0x37FF, 2}, {0x3701, 0x3701, 3}};
  spec.glyphs.resize(4);
  for (CcmGlyph& g : spec.glyphs) {
    g.v0 = 0.25f;
    g.v1 = 0.5f;
  }
  spec.glyphs[2].v1 = 0.375f;
  spec.glyphs[3].v1 = std::numeric_limits<float>::quiet_NaN();
  for (const uint32_t version : {KSGR::KS_CCM_VERSION_0, KSGR::KS_CCM_VERSION_1}) {
    spec.version = version;
    const Bytes image = MakeCcm(spec);
    const KSGR::KSFontDataCCM font = Ccm(image);
    EXPECT_EQ(Metrics(font, 0x2460).height, 128);
    EXPECT_EQ(Metrics(font, 0x2460).ascent, 128);
    EXPECT_EQ(Metrics(font, 0x2502).height, 24);
    EXPECT_EQ(Metrics(font, 0x37FF).height, 64);
    // NaN reads as height 0: no glyph rather than a division by zero.
    EXPECT_FALSE(HasGlyph(font, 0x3701));
  }
  spec.version = KSGR::KS_CCM_VERSION_2;
  const Bytes v2 = MakeCcm(spec);
  const KSGR::KSFontDataCCM font = Ccm(v2);
  EXPECT_EQ(Metrics(font, 0x2460).height, 24);
  EXPECT_EQ(Metrics(font, 0x3701).height, 24);
  EXPECT_EQ(Metrics(font, 0x3701).glyph, v2.data() + 32 + 48 + 3 * 28);
}

TEST_F(FontTest, CcmHeightsAreClampedAndAZeroHeightIsNoGlyph) {
  CcmSpec spec;
  spec.pageHeight = 32767;
  spec.ranges = {{0x2460, 0x2461, 0}};
  spec.glyphs.resize(2);
  spec.glyphs[0].v0 = -1e30f;
  spec.glyphs[0].v1 = 1e30f;
  spec.glyphs[1].v1 = spec.glyphs[1].v0;
  const Bytes image = MakeCcm(spec);
  const KSGR::KSFontDataCCM font = Ccm(image);
  EXPECT_EQ(Metrics(font, 0x2460).height, 32767);
  EXPECT_FALSE(HasGlyph(font, 0x2461));
  spec.height = 0;
  spec.ranges = {{0x41, 0x41, 0}};
  const Bytes flat = MakeCcm(spec);
  EXPECT_FALSE(HasGlyph(Ccm(flat), 0x41));
}

TEST_F(FontTest, CcmIndexesMoreThan65536Codes) {
  const Bytes image = DenseCcm(0x10000, 70000);
  const KSGR::KSFontDataCCM font = Ccm(image);
  ASSERT_TRUE(font.IsLoaded());
  for (const uint32_t i : {0u, 1u, 4095u, 4096u, 65535u, 65536u, 69999u})
    EXPECT_EQ(Metrics(font, 0x10000 + i).advance, 8 + int32_t(i % 9)) << i;
  EXPECT_FALSE(HasGlyph(font, 0x10000 + 70000));
}

TEST_F(FontTest, CopiedImagesAreTheFontsOwn) {
  Bytes image = MakeCcm(TwoRanges());
  {
    const KSGR::KSFontDataCCM font = Ccm(image, true);
    const size_t blocks = allocator.liveBlocks;
    std::fill(image.begin(), image.end(), 0xEE);
    EXPECT_EQ(Metrics(font, 0x44).advance, 25);
    EXPECT_NE(Metrics(font, 0x44).glyph, image.data() + 32 + 24 + 24 * 5);
    EXPECT_GE(blocks, 4u); // copy, buckets, records, texture set
  }
  Bytes ccm2 = MakeCcm2(Ccm2Spec{});
  KSGR::KSFontDataCCM2 font(ccm2.data(), ccm2.size(), &allocator, true, 1);
  EXPECT_TRUE(font.IsLoaded());
  font.Unload();
  EXPECT_FALSE(font.IsLoaded());
}

TEST_F(FontTest, ALoadThatCannotAllocateFails) {
  const Bytes image = MakeCcm(TwoRanges());
  for (size_t budget = 0; budget < 20000; budget += 700) {
    allocator.budget = budget;
    const KSGR::KSFontDataCCM font = Ccm(image, true, 2);
    if (!font.IsLoaded()) {
      EXPECT_FALSE(HasGlyph(font, 0x41)) << budget;
    }
  }
  allocator.budget = SIZE_MAX;
}

Ccm2Spec KernedCcm2() {
  Ccm2Spec spec;
  spec.height = 28;
  spec.codeKind = 2;
  spec.pageCount = 3;
  for (const uint32_t code : {0x20u, 0x41u, 0x56u, 0x4E00u, 0xD840DC0Bu}) {
    Ccm2Glyph g;
    g.code = code;
    g.width = int16_t(code & 0xFF);
    g.advance = 12;
    g.offset = 1;
    spec.glyphs.push_back(g);
  }
  spec.glyphs[1].pairs = {{0x20, 5}, {0x56, -3}, {0x56, -9}};
  spec.glyphs[2].pairs = {{0x41, 32767}};
  return spec;
}

TEST_F(FontTest, Ccm2FindsByBisectionAndKerns) {
  const Bytes image = MakeCcm2(KernedCcm2());
  KSGR::KSFontDataCCM2 font(image.data(), image.size(), &allocator, false, 1);
  ASSERT_TRUE(font.IsLoaded());
  EXPECT_EQ(font.GetFontHeight(), 28);
  EXPECT_EQ(font.GetCharCodeType(), 2);
  EXPECT_EQ(font.GetTexturePageCount(), 3);
  for (const Ccm2Glyph& g : KernedCcm2().glyphs)
    EXPECT_EQ(Metrics(font, g.code).width, int16_t(g.code & 0xFF));
  for (const uint32_t missing : {0u, 0x21u, 0x4E01u, 0xFFFFFFFFu})
    EXPECT_FALSE(HasGlyph(font, missing)) << missing;
  struct Case {
    uint32_t previous, code;
    int16_t offset, advance;
  };
  // The first matching pair counts; 16-bit arithmetic wraps.
  for (const Case c : {Case{0x41, 0x56, -2, 9}, Case{0x41, 0x20, 6, 17}, Case{0x56, 0x20, 1, 12}, Case{0, 0x56, 1, 12},
                       Case{0x56, 0x41, int16_t(-32768), int16_t(-32757)}, Case{0x4E00, 0x41, 1, 12}}) {
    const KSGR::KSGlyphMetrics m = Metrics(font, c.code, c.previous);
    EXPECT_EQ(m.offset, c.offset) << c.previous << " " << c.code;
    EXPECT_EQ(m.advance, c.advance) << c.previous << " " << c.code;
    EXPECT_EQ(m.height, 28);
  }
  EXPECT_EQ(Metrics(font, 0x41).glyph, image.data() + 32 + 24);
}

TEST_F(FontTest, Ccm2PreviousCodeZeroKernsOnlyThroughAGlyphOfCodeZero) {
  Ccm2Spec spec = KernedCcm2();
  Ccm2Glyph zero;
  zero.code = 0;
  zero.pairs = {{0x41, 4}};
  spec.glyphs.insert(spec.glyphs.begin(), zero);
  const Bytes image = MakeCcm2(spec);
  KSGR::KSFontDataCCM2 font(image.data(), image.size(), &allocator, false, 1);
  EXPECT_EQ(Metrics(font, 0x41, 0).advance, 16);
  EXPECT_EQ(Metrics(font, 0x41, 0x20).advance, 12);
}

TEST_F(FontTest, Ccm2RefusesDamagedImages) {
  struct Case {
    const char* what;
    void (*change)(Ccm2Spec&, Bytes&);
  };
  const Case cases[] = {
      {"byte 0x1D set", [](Ccm2Spec&, Bytes& b) { b[0x1D] = 1; }},
      {"code kind 3", [](Ccm2Spec&, Bytes& b) { b[0x1C] = 3; }},
      {"version 0x20001", [](Ccm2Spec&, Bytes& b) { Put32(b, 0, 0x20001); }},
      {"unsorted", [](Ccm2Spec& s, Bytes& b) { std::swap(s.glyphs[1], s.glyphs[2]), b = MakeCcm2(s); }},
      {"glyph table beyond the file", [](Ccm2Spec&, Bytes& b) { Put32(b, 0x10, 1000); }},
      {"texel rectangle beyond", [](Ccm2Spec&, Bytes& b) { Put32(b, 32 + 24 + 4, uint32_t(b.size() - 7)); }},
      {"pairs beyond", [](Ccm2Spec&, Bytes& b) { Put32(b, 32 + 24 + 16, 1000); }},
      {"pair list offset beyond", [](Ccm2Spec&, Bytes& b) { Put32(b, 32 + 24 + 20, 0xFFFFFFF0u); }},
      {"file size beyond", [](Ccm2Spec&, Bytes& b) { Put32(b, 4, uint32_t(b.size() + 1)); }},
  };
  for (const Case& c : cases) {
    Ccm2Spec spec = KernedCcm2();
    Bytes image = MakeCcm2(spec);
    c.change(spec, image);
    KSGR::KSFontDataCCM2 font(image.data(), image.size(), &allocator, false, 1);
    EXPECT_FALSE(font.IsLoaded()) << c.what;
    EXPECT_FALSE(HasGlyph(font, 0x41)) << c.what;
    EXPECT_EQ(font.GetCharCodeType(), 0) << c.what;
  }
  for (uint8_t kind = 0; kind <= 2; ++kind) {
    Ccm2Spec spec = KernedCcm2();
    spec.codeKind = kind;
    const Bytes image = MakeCcm2(spec);
    KSGR::KSFontDataCCM2 font(image.data(), image.size(), &allocator, false, 1);
    EXPECT_EQ(font.GetCharCodeType(), kind);
  }
}

TEST_F(FontTest, TexturePagesAndSetsAreRangeChecked) {
  const Bytes image = MakeCcm(TwoRanges()); // two pages
  KSGR::KSFontDataCCM font = Ccm(image, false, 2);
  KSGR::KSFontDataCCM oneSet = Ccm(image, false, 0);
  EXPECT_EQ(font.GetTextureSetCount(), 2);
  EXPECT_EQ(oneSet.GetTextureSetCount(), 1);
  TestAllocator textures{7402};
  KSGR::KSTexture2D* a = KSGR::KSNewGfxObject<KSGR::KSTexture2D>(&textures, nullptr);
  KSGR::KSTexture2D* b = KSGR::KSNewGfxObject<KSGR::KSTexture2D>(&textures, nullptr);
  EXPECT_FALSE(font.SetTexture(2, a, 0));
  EXPECT_FALSE(font.SetTexture(-1, a, 0));
  EXPECT_FALSE(font.SetTexture(0, a, 2));
  EXPECT_FALSE(oneSet.SetTexture(0, a, 1));
  EXPECT_EQ(a->GetRefCount(), 1);
  ASSERT_TRUE(font.SetTexture(1, a, 1));
  ASSERT_TRUE(font.SetTexture(1, a, 1));
  EXPECT_EQ(a->GetRefCount(), 2);
  KSGR::KSTexture2D* held = b;
  b->Ref();
  ASSERT_TRUE(font.GetTexture(1, &held, 1));
  EXPECT_EQ(held, a);
  EXPECT_EQ(a->GetRefCount(), 3);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_FALSE(font.GetTexture(1, &held, 2));
  EXPECT_FALSE(font.GetTexture(2, &held, 0));
  ASSERT_TRUE(font.GetTexture(0, &held, 0)); // an empty slot hands out none
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(a->GetRefCount(), 2);
  ASSERT_TRUE(font.SetTexture(1, b, 1));
  EXPECT_EQ(a->GetRefCount(), 1);
  font.Unload();
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_FALSE(font.SetTexture(0, a, 0));
  KSGR::KSReleaseGfxObject(a);
  KSGR::KSReleaseGfxObject(b);
  EXPECT_EQ(textures.liveBlocks, 0u);
}

TEST_F(FontTest, TheFactoryPicksTheReaderByVersion) {
  const Bytes ccm = MakeCcm(TwoRanges());
  const Bytes ccm2 = MakeCcm2(KernedCcm2());
  Bytes ccm2Next = ccm2;
  Put32(ccm2Next, 0, 0x20001);
  struct Case {
    const void* image;
    uint64_t size;
    const char* className;
  };
  for (const Case c : {Case{ccm.data(), ccm.size(), "KSFontDataCCM"}, Case{ccm2.data(), ccm2.size(), "KSFontDataCCM2"},
                       Case{ccm2Next.data(), ccm2Next.size(), "KSUnknownLetterFontData"},
                       Case{nullptr, 0, "KSUnknownLetterFontData"}, Case{ccm.data(), 3, "KSUnknownLetterFontData"}}) {
    KSGR::KSFontData* font = KSGR::CreateFontDataFromImage(&allocator, c.image, c.size, true, 1);
    ASSERT_NE(font, nullptr);
    font->Ref();
    EXPECT_STREQ(font->GetRuntimeClass()->GetName(), c.className);
    font->Unref();
  }
  EXPECT_TRUE(KSGR::IsCCMImage(ccm.data(), ccm.size()));
  EXPECT_FALSE(KSGR::IsCCMImage(nullptr, 0));
  EXPECT_FALSE(KSGR::IsCCM2Image(ccm.data(), ccm.size()));
  EXPECT_TRUE(KSGR::IsCCM2Image(ccm2.data(), ccm2.size()));
  const KSGR::FontDataReader reader(&allocator);
  KSGR::KSFontData* font = reader.CreateCCM(ccm.data(), ccm.size());
  font->Ref();
  EXPECT_EQ(Metrics(*font, 0x44).advance, 25);
  font->Unref();
  font = reader.CreateCCM2(ccm2.data(), ccm2.size());
  font->Ref();
  EXPECT_EQ(Metrics(*font, 0x41).width, 0x41);
  font->Unref();
  allocator.budget = 0;
  EXPECT_EQ(reader.CreateUnknownLetter(), nullptr);
  allocator.budget = SIZE_MAX;
}

TEST_F(FontTest, RuntimeClassesNameTheFontClassesAndLinkTheirBases) {
  struct Case {
    const char* name;
    const char* base;
  };
  for (const Case c : {Case{"KSFontData", nullptr}, Case{"KSRasterFontData", "KSFontData"},
                       Case{"KSFontDataCCM", "KSRasterFontData"}, Case{"KSFontDataCCM2", "KSRasterFontData"}}) {
    KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(c.name);
    ASSERT_NE(runtimeClass, nullptr) << c.name;
    if (c.base)
      EXPECT_EQ(runtimeClass->GetBaseClass(), KSRF::KSRuntimeClass::FindByName(c.base)) << c.name;
    else
      EXPECT_EQ(runtimeClass->GetBaseClass(), nullptr);
  }
}

TEST_F(FontTest, TheUnknownLetterFontIsAUnitBoxFromOneTexture) {
  KSGR::KSFontData* made = KSGR::KSFontDataFactory(&allocator).CreateUnknownLetter();
  made->Ref();
  auto* font = static_cast<KSGR::KSUnknownLetterFontData*>(made);
  EXPECT_EQ(font->GetFontHeight(), 1);
  EXPECT_EQ(font->GetCharCodeType(), 1);
  EXPECT_EQ(font->GetTexturePageCount(), 1);
  const KSGR::KSGlyphMetrics m = Metrics(*font, 0x4E00, 0x41);
  EXPECT_EQ(m.width, 1);
  EXPECT_EQ(m.height, 1);
  EXPECT_EQ(m.ascent, 1);
  EXPECT_EQ(m.offset, 0);
  EXPECT_EQ(m.advance, 1);
  EXPECT_EQ(m.glyph, nullptr);
  KSGR::KSTexture2D* held = nullptr;
  EXPECT_FALSE(font->GetTexture(0, &held, 0));
  TestAllocator textures{7403};
  KSGR::KSTexture2D* texture = KSGR::KSNewGfxObject<KSGR::KSTexture2D>(&textures, nullptr);
  EXPECT_TRUE(font->SetTexture(5, texture, 9));
  EXPECT_FALSE(font->GetTexture(1, &held, 0));
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(font->GetTexture(0, &held, 3));
  EXPECT_EQ(held, texture);
  KSGR::KSReleaseGfxObject(held);
  made->Unref();
  EXPECT_EQ(texture->GetRefCount(), 1);
  KSGR::KSReleaseGfxObject(texture);
}

struct CountedRenderer : KSGR::KSFontRenderer {
  explicit CountedRenderer(int* destroyed) : destroyed_(destroyed) {}
  ~CountedRenderer() override { ++*destroyed_; }
  void Begin(KSGR::KSDrawContext&, uint32_t) override {}
  void End(KSGR::KSDrawContext&) override {}
  void DrawGlyph(KSGR::KSDrawContext&, const KSGR::KSGlyph&, KSGR::KSFontData*, KSGR::KSGlyphOrigin) override {}
  void Reset() override {}
  int* destroyed_;
};

TEST_F(FontTest, AttachedRenderersGoWithTheirAllocator) {
  int destroyed = 0;
  {
    const Bytes image = MakeCcm(TwoRanges());
    KSGR::KSFontDataCCM font = Ccm(image);
    CountedRenderer borrowed(&destroyed);
    font.SetRenderer(&borrowed, nullptr);
    font.SetRenderer(KSNewObject<CountedRenderer>(&allocator, &destroyed), &allocator);
    EXPECT_EQ(destroyed, 0);
    font.SetRenderer(KSNewObject<CountedRenderer>(&allocator, &destroyed), &allocator);
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 3); // the owned one with the font, the borrowed one on its own
}

TEST(FontDataPanicTest, ANullAllocatorStops) {
  EXPECT_NE(PanicMessageOf([] { KSGR::KSUnknownLetterFontData font(nullptr); }).find("pAllocator is null."),
            std::string::npos);
}

// Every prefix and every byte changed: the readers stay inside the image.
TEST_F(FontTest, TruncatedAndMutatedImagesNeverReadOutside) {
  const Bytes ccm = MakeCcm(TwoRanges());
  const Bytes ccm2 = MakeCcm2(KernedCcm2());
  const uint32_t codes[] = {0, 0x20, 0x41, 0x42, 0x44, 0x56, 0x4E00, 0xD840DC0Bu};
  auto probe = [&](const KSGR::KSFontData& font) {
    KSGR::KSGlyphMetrics m{};
    for (const uint32_t code : codes)
      for (const uint32_t previous : codes)
        font.GetGlyphMetrics(code, previous, &m);
  };
  for (const Bytes* original : {&ccm, &ccm2}) {
    for (size_t length = 0; length < original->size(); ++length) {
      const Bytes prefix(original->begin(), original->begin() + length);
      KSGR::KSFontData* font = KSGR::CreateFontDataFromImage(&allocator, prefix.data(), prefix.size(), false, 1);
      font->Ref();
      probe(*font);
      EXPECT_FALSE(HasGlyph(*font, 0x41) && font->GetFontHeight() != 1) << length;
      font->Unref();
    }
    for (size_t at = 0; at < original->size(); ++at)
      for (const uint8_t value : {uint8_t(0), uint8_t(0x80), uint8_t(0xFF)}) {
        Bytes mutated = *original;
        mutated[at] = value;
        KSGR::KSFontData* font = KSGR::CreateFontDataFromImage(&allocator, mutated.data(), mutated.size(), false, 1);
        font->Ref();
        probe(*font);
        font->Unref();
      }
  }
}

} // namespace
