#pragma once
// Writers of CCM and CCM2 font files for tests, fuzz corpora and benchmarks:
// the header, the range or glyph tables, texel rectangles and kerning lists,
// laid out one after the other with the file size written into the header.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/text/KSFontFormat.h"

namespace font_writers {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, size_t at, uint16_t value) {
  out[at] = uint8_t(value);
  out[at + 1] = uint8_t(value >> 8);
}
inline void Put32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = uint8_t(value >> (8 * i));
}
inline void PutFloat(Bytes& out, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(out, at, bits);
}

struct CcmRange {
  int32_t first, last, firstGlyph;
};

struct CcmGlyph {
  float u0 = 0, v0 = 0, u1 = 0.0625f, v1 = 0.0625f;
  int16_t offset = 0, width = 16, advance = 16, page = 0;
  int16_t topInset = 0, bottomInset = 0; // version 0x10002 only
};

struct CcmSpec {
  uint32_t version = KSGR::KS_CCM_VERSION_1;
  int16_t height = 32;
  int16_t pageHeight = 512;
  uint8_t codeKind = 0;
  uint8_t mustBeZero = 0;
  uint8_t pageCount = 1;
  std::vector<CcmRange> ranges;
  std::vector<CcmGlyph> glyphs;
};

inline Bytes MakeCcm(const CcmSpec& spec) {
  const uint32_t glyphSize =
      spec.version == KSGR::KS_CCM_VERSION_2 ? KSGR::KS_CCM_GLYPH_SIZE_V2 : KSGR::KS_CCM_GLYPH_SIZE;
  const size_t rangeTable = KSGR::KS_FONT_HEADER_SIZE;
  const size_t glyphTable = rangeTable + spec.ranges.size() * KSGR::KS_CCM_RANGE_SIZE;
  Bytes out(glyphTable + spec.glyphs.size() * glyphSize, 0);
  Put32(out, KSGR::KS_FONT_OFFSET_VERSION, spec.version);
  Put32(out, KSGR::KS_FONT_OFFSET_FILE_SIZE, uint32_t(out.size()));
  Put16(out, KSGR::KS_FONT_OFFSET_HEIGHT, uint16_t(spec.height));
  Put16(out, KSGR::KS_CCM_OFFSET_PAGE_HEIGHT, uint16_t(spec.pageHeight));
  Put16(out, KSGR::KS_CCM_OFFSET_RANGE_COUNT, uint16_t(spec.ranges.size()));
  Put32(out, KSGR::KS_CCM_OFFSET_RANGE_TABLE, uint32_t(rangeTable));
  Put32(out, KSGR::KS_CCM_OFFSET_GLYPH_TABLE, uint32_t(glyphTable));
  out[KSGR::KS_FONT_OFFSET_CODE_KIND] = spec.codeKind;
  out[KSGR::KS_FONT_OFFSET_MUST_BE_ZERO] = spec.mustBeZero;
  out[KSGR::KS_CCM_OFFSET_PAGE_COUNT] = spec.pageCount;
  for (size_t i = 0; i < spec.ranges.size(); ++i) {
    const size_t at = rangeTable + i * KSGR::KS_CCM_RANGE_SIZE;
    Put32(out, at, uint32_t(spec.ranges[i].first));
    Put32(out, at + 4, uint32_t(spec.ranges[i].last));
    Put32(out, at + 8, uint32_t(spec.ranges[i].firstGlyph));
  }
  for (size_t i = 0; i < spec.glyphs.size(); ++i) {
    const size_t at = glyphTable + i * glyphSize;
    const CcmGlyph& g = spec.glyphs[i];
    PutFloat(out, at, g.u0);
    PutFloat(out, at + 4, g.v0);
    PutFloat(out, at + 8, g.u1);
    PutFloat(out, at + 12, g.v1);
    Put16(out, at + 16, uint16_t(g.offset));
    Put16(out, at + 18, uint16_t(g.width));
    Put16(out, at + 20, uint16_t(g.advance));
    Put16(out, at + 22, uint16_t(g.page));
    if (glyphSize == KSGR::KS_CCM_GLYPH_SIZE_V2) {
      Put16(out, at + 24, uint16_t(g.topInset));
      Put16(out, at + 26, uint16_t(g.bottomInset));
    }
  }
  return out;
}

struct Ccm2Pair {
  uint32_t code;
  int32_t adjustment;
};

struct Ccm2Glyph {
  uint32_t code = 0;
  int16_t left = 0, top = 0, right = 16, bottom = 32;
  uint16_t page = 0;
  int16_t offset = 0, width = 16, advance = 16;
  std::vector<Ccm2Pair> pairs;
};

struct Ccm2Spec {
  uint32_t version = KSGR::KS_CCM2_VERSION;
  int16_t height = 32;
  uint8_t codeKind = 0;
  uint8_t mustBeZero = 0;
  uint16_t pageCount = 1;
  std::vector<Ccm2Glyph> glyphs; // written in the order given
};

// Header, glyph table, texel rectangles, then the kerning lists.
inline Bytes MakeCcm2(const Ccm2Spec& spec) {
  const size_t table = KSGR::KS_FONT_HEADER_SIZE;
  const size_t rects = table + spec.glyphs.size() * KSGR::KS_CCM2_GLYPH_SIZE;
  size_t pairs = rects + spec.glyphs.size() * KSGR::KS_CCM2_TEXEL_RECT_SIZE;
  size_t total = pairs;
  for (const Ccm2Glyph& g : spec.glyphs)
    total += g.pairs.size() * KSGR::KS_CCM2_PAIR_SIZE;
  Bytes out(total, 0);
  Put32(out, KSGR::KS_FONT_OFFSET_VERSION, spec.version);
  Put32(out, KSGR::KS_FONT_OFFSET_FILE_SIZE, uint32_t(total));
  Put16(out, KSGR::KS_FONT_OFFSET_HEIGHT, uint16_t(spec.height));
  Put32(out, KSGR::KS_CCM2_OFFSET_GLYPH_COUNT, uint32_t(spec.glyphs.size()));
  Put32(out, KSGR::KS_CCM2_OFFSET_GLYPH_TABLE, uint32_t(table));
  out[KSGR::KS_FONT_OFFSET_CODE_KIND] = spec.codeKind;
  out[KSGR::KS_FONT_OFFSET_MUST_BE_ZERO] = spec.mustBeZero;
  Put16(out, KSGR::KS_CCM2_OFFSET_PAGE_COUNT, spec.pageCount);
  for (size_t i = 0; i < spec.glyphs.size(); ++i) {
    const Ccm2Glyph& g = spec.glyphs[i];
    const size_t at = table + i * KSGR::KS_CCM2_GLYPH_SIZE;
    const size_t rect = rects + i * KSGR::KS_CCM2_TEXEL_RECT_SIZE;
    Put32(out, at, g.code);
    Put32(out, at + 4, uint32_t(rect));
    Put16(out, at + 8, g.page);
    Put16(out, at + 10, uint16_t(g.offset));
    Put16(out, at + 12, uint16_t(g.width));
    Put16(out, at + 14, uint16_t(g.advance));
    Put32(out, at + 16, uint32_t(g.pairs.size()));
    Put32(out, at + 20, g.pairs.empty() ? 0 : uint32_t(pairs));
    Put16(out, rect, uint16_t(g.left));
    Put16(out, rect + 2, uint16_t(g.top));
    Put16(out, rect + 4, uint16_t(g.right));
    Put16(out, rect + 6, uint16_t(g.bottom));
    for (const Ccm2Pair& p : g.pairs) {
      Put32(out, pairs, p.code);
      Put32(out, pairs + 4, uint32_t(p.adjustment));
      pairs += KSGR::KS_CCM2_PAIR_SIZE;
    }
  }
  return out;
}

// A CCM font of the codes first..first+count-1 in one range, glyph i with
// advance 8 + i % 9.
inline Bytes DenseCcm(uint32_t first, uint32_t count, uint32_t version = KSGR::KS_CCM_VERSION_1) {
  CcmSpec spec;
  spec.version = version;
  spec.ranges.push_back({int32_t(first), int32_t(first + count - 1), 0});
  spec.glyphs.resize(count);
  for (uint32_t i = 0; i < count; ++i)
    spec.glyphs[i].advance = int16_t(8 + i % 9);
  return MakeCcm(spec);
}

} // namespace font_writers
