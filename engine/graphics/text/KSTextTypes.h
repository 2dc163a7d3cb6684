#pragma once
// The records text layout works with: the processing context a caller fills
// (layout box, pen, scales, sizes, colours, alignments, flags, fonts, lock)
// and the positioned glyph quad a glyph vector holds.
#include <cstdint>

#include "engine/kernel/thread/KSSyncObject.h"

namespace KSGR {

enum KSTextAlignment : int32_t {
  KS_TEXT_ALIGN_START = 0, // left, top
  KS_TEXT_ALIGN_CENTER = 1,
  KS_TEXT_ALIGN_END = 2,  // right, bottom
  KS_TEXT_ALIGN_NONE = 3, // continue from the pen
};

enum KSTextRenderFlag : uint32_t {
  KS_TEXT_ITALIC = 0x1,
  KS_TEXT_BOLD = 0x2,
  KS_TEXT_SHADOW = 0x4,
  KS_TEXT_WRAP = 0x8,
  KS_TEXT_CLIP = 0x10,
  KS_TEXT_LAYOUT_BITS = 0xF,
};

// Layout flag: with vertical alignment none the pen y marks the glyphs' top.
constexpr uint32_t KS_TEXT_LAYOUT_PEN_AT_TOP = 0x2;

enum KSTextSnapMode : int32_t {
  KS_TEXT_SNAP_NONE = 0,
  KS_TEXT_SNAP_CEIL = 1,
  KS_TEXT_SNAP_FLOOR = 2,
  KS_TEXT_SNAP_ROUND = 3,      // floor(v + 0.5)
  KS_TEXT_SNAP_ROUND_DOWN = 4, // ceil(v - 0.5)
};

struct KSTextRect {
  float left, top, right, bottom;
};

// Field order and defaults as the text system sets them.
struct KSTextProcessContext {
  float box[4] = {0, 0, 1280, 720};
  int32_t clip[4] = {0, 0, 1280, 720};
  float penX = 0, penY = 0;
  float offsetX = 0, offsetY = 0;
  float rubyOffsetX = 0, rubyOffsetY = -2.0f;
  float scaleX = 1, scaleY = 1;
  float rubyScaleX = 1, rubyScaleY = 1;
  float size = 20.0f;
  float rubySize = 20.0f;
  float spacing = 0;
  float rubySpacing = 0;
  float boldOffsetX = 1.0f, boldOffsetY = 0;
  float shadowOffsetX = 1.0f, shadowOffsetY = 1.0f;
  uint32_t color = 0xFFFFFFFF;
  uint32_t secondColor = 0xFF404040;
  float italicSlant = 0.2f;
  int32_t horizontalAlignment = KS_TEXT_ALIGN_START;
  int32_t verticalAlignment = KS_TEXT_ALIGN_START;
  int32_t rubyHorizontalAlignment = KS_TEXT_ALIGN_START;
  int32_t rubyVerticalAlignment = KS_TEXT_ALIGN_START;
  uint32_t tagMask = 0x1555;
  uint32_t renderFlags = 0;
  int32_t fontId = 0;
  int32_t rubyFontId = 0;
  float lineHeight = 0;
  int32_t samplerIndex = 1;
  uint32_t layoutFlags = 0;
  int32_t snapMode = KS_TEXT_SNAP_NONE;
  KSKR::KSSyncObject* lock = nullptr; // taken while the pen is written back
};

// One positioned glyph quad: corners top-left, top-right, bottom-left,
// bottom-right.
struct KSGlyph {
  float x[4];
  float y[4];
  uint32_t code;     // a surrogate pair packed high << 16 | low
  int32_t fontId;    // -1 for the unknown-letter font
  uint32_t color;    // alpha in the top byte
  const void* glyph; // the font's record, null for the unknown-letter font
};

} // namespace KSGR
