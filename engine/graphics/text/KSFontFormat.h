#pragma once
// The layout of CCM (versions 0x10000 to 0x10002) and CCM2 (0x20000) font
// files: header fields, table records and the limits the readers apply to
// untrusted images. The readers and the test writers share these constants.
#include <cstdint>

namespace KSGR {

constexpr uint32_t KS_FONT_HEADER_SIZE = 32;
constexpr uint32_t KS_FONT_OFFSET_VERSION = 0x00;
constexpr uint32_t KS_FONT_OFFSET_FILE_SIZE = 0x04;
constexpr uint32_t KS_FONT_OFFSET_HEIGHT = 0x08;
constexpr uint32_t KS_FONT_OFFSET_CODE_KIND = 0x1C;
constexpr uint32_t KS_FONT_OFFSET_MUST_BE_ZERO = 0x1D;

constexpr uint32_t KS_CCM_VERSION_0 = 0x10000;
constexpr uint32_t KS_CCM_VERSION_1 = 0x10001;
constexpr uint32_t KS_CCM_VERSION_2 = 0x10002;
constexpr uint32_t KS_CCM2_VERSION = 0x20000;

// CCM header.
constexpr uint32_t KS_CCM_OFFSET_PAGE_HEIGHT = 0x0C;
constexpr uint32_t KS_CCM_OFFSET_RANGE_COUNT = 0x10;
constexpr uint32_t KS_CCM_OFFSET_RANGE_TABLE = 0x14;
constexpr uint32_t KS_CCM_OFFSET_GLYPH_TABLE = 0x18;
constexpr uint32_t KS_CCM_OFFSET_PAGE_COUNT = 0x1E;
constexpr uint32_t KS_CCM_RANGE_SIZE = 12;
constexpr uint32_t KS_CCM_GLYPH_SIZE = 24;
constexpr uint32_t KS_CCM_GLYPH_SIZE_V2 = 28;
// Glyph record fields after the four texture coordinates.
constexpr uint32_t KS_CCM_GLYPH_OFFSET_V_TOP = 4;
constexpr uint32_t KS_CCM_GLYPH_OFFSET_V_BOTTOM = 12;
constexpr uint32_t KS_CCM_GLYPH_OFFSET_OFFSET = 16;
constexpr uint32_t KS_CCM_GLYPH_OFFSET_WIDTH = 18;
constexpr uint32_t KS_CCM_GLYPH_OFFSET_ADVANCE = 20;
// Codes whose glyphs are sized by their own texture area (icons).
constexpr uint32_t KS_CCM_ICON_FIRST_A = 0x3701, KS_CCM_ICON_LAST_A = 0x37FF;
constexpr uint32_t KS_CCM_ICON_FIRST_B = 0x2460, KS_CCM_ICON_LAST_B = 0x2501;
// More codes than this over all ranges is refused.
constexpr uint32_t KS_CCM_MAX_CODES = 1u << 20;
constexpr uint32_t KS_CCM_BUCKET_COUNT = 4096;

// CCM2 header and records.
constexpr uint32_t KS_CCM2_OFFSET_GLYPH_COUNT = 0x10;
constexpr uint32_t KS_CCM2_OFFSET_GLYPH_TABLE = 0x18;
constexpr uint32_t KS_CCM2_OFFSET_PAGE_COUNT = 0x1E;
constexpr uint32_t KS_CCM2_GLYPH_SIZE = 24;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_TEXELS = 0x04;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_PAGE = 0x08;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_OFFSET = 0x0A;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_WIDTH = 0x0C;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_ADVANCE = 0x0E;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_PAIR_COUNT = 0x10;
constexpr uint32_t KS_CCM2_GLYPH_OFFSET_PAIRS = 0x14;
constexpr uint32_t KS_CCM2_TEXEL_RECT_SIZE = 8;
constexpr uint32_t KS_CCM2_PAIR_SIZE = 8;
constexpr uint32_t KS_CCM2_MAX_CODE_KIND = 2;

} // namespace KSGR
