// This file implements plain text layout and measuring.
#include "engine/graphics/text/KSTextProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSGR {

KSTextProcessorOptions KSTextProcessorOptions::FromProperties(const KSSY::KSPropertyTable& table) {
  KSTextProcessorOptions options;
  if (table.GetBool(u"Core.Graphics.Font.KSTextProcessor.BackwardCompatibility.DisabledOffset", false) ||
      table.GetBool(u"Core.Graphics.Font.KSTextProcessor.OldVersion", false))
    options.offsetFactor = 0.0f;
  if (table.GetBool(u"Core.Graphics.Font.KSTextProcessor.BackwardCompatibility.DisabledAlignNone", false)) {
    options.disabledAlignNone = true;
    options.noAlignH = options.noAlignV = KS_TEXT_ALIGN_START;
    options.nonStrictMeasure = true;
  }
  if (table.GetBool(u"Core.Graphics.Font.KSTextProcessor.BackwardCompatibility.DisabledStrictMeasure", false))
    options.nonStrictMeasure = true;
  return options;
}

const KSTextProcessorOptions& KSTextProcessorOptions::Process() {
  static const KSTextProcessorOptions options = [] {
    KSSY::KSRuntime* runtime = KSSY::KSRuntime::GetInstance();
    KSSY::KSPropertyTable* table = runtime ? runtime->GetPropertyTable() : nullptr;
    return table ? FromProperties(*table) : KSTextProcessorOptions();
  }();
  return options;
}

KSTextProcessor::KSTextProcessor(KSFontRegistry* registry, KSTextProcessContext* context, KSKR::KSAllocator* allocator,
                                 const KSTextProcessorOptions* options)
    : registry_(registry), context_(context), allocator_(allocator),
      options_(options ? options : &KSTextProcessorOptions::Process()) {}

size_t KSTextProcessor::ReadSurrogate(const char16_t* text, size_t pos, uint32_t* code) {
  const uint32_t u = text[pos];
  const uint32_t v = text[pos + 1];
  // A lone surrogate at the end stays alone: the terminator is never taken.
  if (v == 0) {
    *code = u;
    return pos + 1;
  }
  *code = u <= 0xDBFF ? (u << 16 | v) : (v << 16 | u);
  return pos + 2;
}

void KSTextProcessor::LoadState() {
  const KSTextProcessContext& c = *context_;
  state_.penX = c.penX;
  state_.penY = c.penY;
  state_.color = c.color;
  state_.fontId = c.fontId;
  state_.scaleX = c.scaleX;
  state_.scaleY = c.scaleY;
  state_.offsetX = c.offsetX;
  state_.offsetY = c.offsetY;
  state_.size = c.size;
  state_.spacing = c.spacing;
  state_.hAlign = c.horizontalAlignment;
  state_.vAlign = c.verticalAlignment;
  state_.layoutBits = c.renderFlags & KS_TEXT_LAYOUT_BITS;
  state_.lineStartX = state_.penX;
  if (options_->disabledAlignNone) {
    if (state_.hAlign == KS_TEXT_ALIGN_NONE) state_.hAlign = KS_TEXT_ALIGN_START;
    if (state_.vAlign == KS_TEXT_ALIGN_NONE) state_.vAlign = KS_TEXT_ALIGN_START;
  }
}

bool KSTextProcessor::ResolveFallback(KSFontData* font, uint32_t code, uint32_t previous, Resolved* out) const {
  if (replacementCode_ != 0 && font && font->GetGlyphMetrics(replacementCode_, previous, &out->m)) {
    out->code = replacementCode_;
    out->fontId = state_.fontId;
    return true;
  }
  KSFontData* unknown = registry_->Find(KS_UNKNOWN_LETTER_FONT_ID);
  if (unknown && unknown->GetGlyphMetrics(code, 0, &out->m)) {
    out->code = code;
    out->fontId = KS_UNKNOWN_LETTER_FONT_ID;
    return true;
  }
  return false;
}

KSTextProcessor::Line KSTextProcessor::MeasureLine(const char16_t* text, size_t pos) {
  const float boxWidth = context_->box[2] - context_->box[0];
  const bool wrap = (state_.layoutBits & KS_TEXT_WRAP) != 0;
  const FontLookup font = LookUpFont(state_.fontId);
  const bool record = recording_;
  if (record) StartRecording(font);
  // The width and count stay in registers: kept in the returned record they
  // made every character wait for the last one's store.
  float width = 0;
  uint32_t count = 0, n = 0;
  bool more = false;
  const float offsetFactor = options_->offsetFactor;
  const float scaleX = state_.scaleX, size = state_.size, spacing = state_.spacing;
  Ordinary o;
  const bool ordinary = font.ccm && PrepareOrdinary(*font.ccm, wrap, boxWidth, scaleX, size, spacing, &o);
  uint32_t previous = 0;
  for (;;) {
    if (ordinary) {
      Measuring m{pos, width, count, previous};
      const bool wrapped = MeasureOrdinary(o, text, &m, [](size_t, size_t*) { return false; });
      pos = m.pos;
      width = m.width;
      count = m.count;
      previous = m.previous;
      if (wrapped) {
        more = true;
        break;
      }
    }
    uint32_t code;
    const size_t next = Read(text, pos, &code);
    if (code == 0) break;
    if (code == 13) {
      pos = next;
      continue;
    }
    if (code == 10) {
      more = true;
      pos = next;
      break;
    }
    Resolved scratch;
    Measured* e = NextRecord(record, n);
    Resolved& r = e ? e->r : scratch;
    const bool found = Resolve(font, code, previous, &r);
    if (e) {
      Commit(e, pos, next, previous, found, code);
      ++n;
    }
    const float a = found ? Advance(r.m, offsetFactor, scaleX, size) : 0.0f;
    if (wrap && boxWidth < a + width && count > 0) {
      more = true;
      break;
    }
    width += a + spacing;
    ++count;
    previous = found ? r.code : code;
    pos = next;
  }
  if (record) EndRecording(n);
  return Line{width, count, more, pos};
}

bool KSTextProcessor::PrepareOrdinary(const KSFontDataCCM& font, bool wrap, float boxWidth, float scaleX, float size,
                                      float spacing, Ordinary* out) const {
  const int16_t height = font.GetTextHeight();
  if (height <= 0) return false;
  // Every ordinary glyph has the text height, so one division serves them
  // all.
  *out = Ordinary{font.GetCodeIndex(), size / float(height), options_->offsetFactor, scaleX, spacing,
                  // Nothing passes an infinite edge, not even an infinite
                  // or undefined width: no wrapping.
                  wrap ? boxWidth : std::numeric_limits<float>::infinity()};
  return true;
}

void KSTextProcessor::NewLine() {
  state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : context_->box[0];
  state_.penY += context_->lineHeight * state_.scaleY;
}

namespace {

float Snap(float v, int32_t mode) {
  switch (mode) {
  case KS_TEXT_SNAP_CEIL:
    return std::ceil(v);
  case KS_TEXT_SNAP_FLOOR:
    return std::floor(v);
  case KS_TEXT_SNAP_ROUND:
    return std::floor(v + 0.5f);
  case KS_TEXT_SNAP_ROUND_DOWN:
    return std::ceil(v - 0.5f);
  default:
    return v;
  }
}

} // namespace

const KSTextProcessor::Resolved* KSTextProcessor::ResolveAgain(const FontLookup& font, size_t pos, uint32_t code,
                                                               uint32_t previous, Resolved* scratch) {
  if (font.font == measuredFont_ && state_.fontId == measuredFontId_) {
    uint32_t i = measuredCursor_;
    while (i < measuredCount_ && measured_[i].pos < pos)
      ++i;
    measuredCursor_ = i;
    if (i < measuredCount_ && measured_[i].pos == pos && (font.ccm || measured_[i].previous == previous)) {
      measuredCursor_ = i + 1;
      return Found(&measured_[i]);
    }
  }
  return Resolve(font, code, previous, scratch) ? scratch : nullptr;
}

void KSTextProcessor::LoadPlacing() {
  const KSTextProcessContext& c = *context_;
  int32_t contextVAlign = c.verticalAlignment;
  if (options_->disabledAlignNone && contextVAlign == KS_TEXT_ALIGN_NONE) contextVAlign = KS_TEXT_ALIGN_START;
  hangFromPen_ = (c.layoutFlags & KS_TEXT_LAYOUT_PEN_AT_TOP) && contextVAlign == options_->noAlignV;
  snapMode_ = c.snapMode;
}

void KSTextProcessor::AddGlyph(const Resolved& r, KSGlyphVector* out) {
  const KSTextProcessContext& c = *context_;
  const float g = state_.size / float(r.m.height);
  const float hs = state_.scaleY * g, ws = state_.scaleX * g;
  float top = state_.offsetY + state_.penY - float(r.m.ascent) * hs;
  float left = state_.offsetX + state_.penX + float(r.m.offset) * ws;
  const float width = float(r.m.width) * ws, height = float(r.m.height) * hs;
  if (hangFromPen_) top += height;
  if (snapMode_ != KS_TEXT_SNAP_NONE) {
    left = Snap(left, snapMode_);
    top = Snap(top, snapMode_);
  }
  const float slant = (state_.layoutBits & KS_TEXT_ITALIC) ? float(r.m.height) * c.italicSlant * state_.scaleY : 0;
  // The pen moves before the glyph is written, so the writes need no reload
  // of the state.
  const float pen =
      state_.penX + ((float(r.m.offset) * options_->offsetFactor + float(r.m.advance)) * ws + state_.spacing);
  const uint32_t color = state_.color;
  const bool bold = (state_.layoutBits & KS_TEXT_BOLD) != 0;
  state_.penX = pen;
  KSGlyph* glyph = out->Add();
  if (!glyph) {
    outOfMemory_ = true;
  } else {
    glyph->x[0] = left + slant;
    glyph->x[1] = left + width + slant;
    glyph->x[2] = left;
    glyph->x[3] = left + width;
    glyph->y[0] = top;
    glyph->y[1] = top;
    glyph->y[2] = top + height;
    glyph->y[3] = top + height;
    glyph->code = r.code;
    glyph->fontId = r.fontId;
    glyph->color = color;
    glyph->glyph = r.m.glyph;
  }
  if (!bold) return;
  // The bold copy: the same quad moved by the bold offset.
  KSGlyph* copy = out->Add();
  if (!copy) {
    outOfMemory_ = true;
    return;
  }
  const float x[4] = {left + slant, left + width + slant, left, left + width};
  const float y[4] = {top, top, top + height, top + height};
  for (int k = 0; k < 4; ++k) {
    copy->x[k] = x[k] + c.boldOffsetX;
    copy->y[k] = y[k] + c.boldOffsetY;
  }
  copy->code = r.code;
  copy->fontId = r.fontId;
  copy->color = color;
  copy->glyph = r.m.glyph;
}

void KSTextProcessor::LayOutRun(const char16_t* text, size_t start, size_t end, KSGlyphVector* out) {
  const FontLookup font = LookUpFont(state_.fontId);
  if (!font.font) return;
  const KSTextProcessContext& c = *context_;
  if (options_->disabledAlignNone) {
    if (c.box[0] > state_.penX) state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : c.box[0];
    const float e = (c.layoutFlags & KS_TEXT_LAYOUT_PEN_AT_TOP) ? 0.0f : c.lineHeight * state_.scaleY;
    if (c.box[1] > state_.penY - e) state_.penY = c.box[1] + e;
  }
  uint32_t previous = 0;
  size_t pos = start;
  while (pos < end) {
    uint32_t code;
    const size_t next = Read(text, pos, &code);
    if (code == 0) break;
    if (code == 13) {
      pos = next;
      continue;
    }
    if (code == 10) {
      pos = next;
      NewLine();
      previous = 10;
      continue;
    }
    size_t after = PlaceOrdinary(font, text, pos, end, &previous, out);
    if (after == pos) after = PlaceRecorded(font, pos, end, &previous, out);
    if (after != pos) {
      pos = after;
      continue;
    }
    Resolved scratch;
    if (const Resolved* r = ResolveAt(font, pos, code, previous, &scratch)) {
      AddGlyph(*r, out);
      previous = r->code;
    } else {
      previous = code;
    }
    pos = next;
  }
  WrapBefore(text, pos, font, previous);
}

// Settings in locals whose address is never taken stay in registers: the
// glyph stores could otherwise be the state's, and every glyph would reload
// them.
struct KSTextProcessor::GlyphWriter {
  float size, scaleX, scaleY, offsetX, offsetY, spacing, offsetFactor, penY;
  float italicSlant, boldX, boldY;
  bool italic, bold, hang;
  int32_t snap;
  uint32_t color;
  float penX;
  // What depends on the glyph height alone is worked out again only when
  // the height changes (a font's glyphs mostly share one).
  int16_t lastHeight = 0;
  bool haveHeight = false;
  float hs = 0, ws = 0, height = 0, slant = 0;

  // Writes the glyph (and its bold copy) from *glyph on, as AddGlyph would,
  // operation for operation; the slot after them.
  template <bool kSnap>
  [[gnu::always_inline]] KSGlyph* Write(const KSGlyphMetrics& m, uint32_t code, int32_t fontId, KSGlyph* glyph) {
    if (m.height != lastHeight || !haveHeight) {
      haveHeight = true;
      lastHeight = m.height;
      const float g = size / float(m.height);
      hs = scaleY * g;
      ws = scaleX * g;
      height = float(m.height) * hs;
      slant = italic ? float(m.height) * italicSlant * scaleY : 0;
    }
    float top = offsetY + penY - float(m.ascent) * hs;
    float left = offsetX + penX + float(m.offset) * ws;
    const float width = float(m.width) * ws;
    if (hang) top += height;
    if constexpr (kSnap) {
      left = Snap(left, snap);
      top = Snap(top, snap);
    }
    penX += (float(m.offset) * offsetFactor + float(m.advance)) * ws + spacing;
    const float x0 = left + slant, x1 = left + width + slant, x3 = left + width, y2 = top + height;
    glyph->x[0] = x0;
    glyph->x[1] = x1;
    glyph->x[2] = left;
    glyph->x[3] = x3;
    glyph->y[0] = top;
    glyph->y[1] = top;
    glyph->y[2] = y2;
    glyph->y[3] = y2;
    glyph->code = code;
    glyph->fontId = fontId;
    glyph->color = color;
    glyph->glyph = m.glyph;
    ++glyph;
    if (bold) {
      glyph->x[0] = x0 + boldX;
      glyph->x[1] = x1 + boldX;
      glyph->x[2] = left + boldX;
      glyph->x[3] = x3 + boldX;
      glyph->y[0] = top + boldY;
      glyph->y[1] = top + boldY;
      glyph->y[2] = y2 + boldY;
      glyph->y[3] = y2 + boldY;
      glyph->code = code;
      glyph->fontId = fontId;
      glyph->color = color;
      glyph->glyph = m.glyph;
      ++glyph;
    }
    return glyph;
  }
};

KSTextProcessor::GlyphWriter KSTextProcessor::Writer() const {
  const KSTextProcessContext& c = *context_;
  return GlyphWriter{state_.size,
                     state_.scaleX,
                     state_.scaleY,
                     state_.offsetX,
                     state_.offsetY,
                     state_.spacing,
                     options_->offsetFactor,
                     state_.penY,
                     c.italicSlant,
                     c.boldOffsetX,
                     c.boldOffsetY,
                     (state_.layoutBits & KS_TEXT_ITALIC) != 0,
                     (state_.layoutBits & KS_TEXT_BOLD) != 0,
                     hangFromPen_,
                     snapMode_,
                     state_.color,
                     state_.penX};
}

size_t KSTextProcessor::PlaceRecorded(const FontLookup& font, size_t pos, size_t end, uint32_t* previous,
                                      KSGlyphVector* out) {
  uint32_t i = measuredCursor_;
  const uint32_t last = measuredCount_;
  // Records of characters placed otherwise (inside tags) are passed over.
  while (i < last && measured_[i].pos < pos)
    ++i;
  measuredCursor_ = i;
  if (i >= last || measured_[i].pos != pos || font.font != measuredFont_ || state_.fontId != measuredFontId_ ||
      (!font.ccm && measured_[i].previous != *previous))
    return pos;
  GlyphWriter writer = Writer();
  uint32_t room;
  KSGlyph* const slot = out->Spare(&room);
  // Only as many as the storage holds: placing further characters one by
  // one grows the vector as AddGlyph would.
  const uint32_t stop = std::min(last, i + room / (writer.bold ? 2 : 1));
  const Measured* const records = measured_;
  KSGlyph* glyph = slot;
  uint32_t code = *previous;
  // Two copies of the loop: the one without snapping calls nothing, so its
  // settings stay in registers.
  auto place = [&](auto snapped) {
    for (; i < stop && records[i].pos == pos && pos < end; ++i) {
      const Measured& e = records[i];
      pos += e.units;
      code = e.r.code;
      if (e.found) glyph = writer.Write<decltype(snapped)::value>(e.r.m, e.r.code, e.r.fontId, glyph);
    }
  };
  if (writer.snap == KS_TEXT_SNAP_NONE)
    place(std::false_type{});
  else
    place(std::true_type{});
  out->CountSpare(uint32_t(glyph - slot));
  state_.penX = writer.penX;
  measuredCursor_ = i;
  *previous = code;
  return pos;
}

size_t KSTextProcessor::PlaceOrdinary(const FontLookup& font, const char16_t* text, size_t pos, size_t end,
                                      uint32_t* previous, KSGlyphVector* out) {
  if (!font.ccm || pos >= end) return pos;
  const KSFontDataCCM& ccm = *font.ccm;
  const int16_t height = ccm.GetTextHeight();
  if (height <= 0) return pos;
  const KSFontDataCCM::CodeIndex index = ccm.GetCodeIndex();
  // A first look before any set-up: most calls past the first of a run come
  // at a character that is not ordinary.
  if (index.Head(text[pos]).code != text[pos]) return pos;
  const size_t start = pos;
  uint32_t room;
  KSGlyph* const slot = out->Spare(&room);
  KSGlyph* glyph = slot;
  const int32_t fontId = state_.fontId;
  if ((state_.layoutBits & KS_TEXT_BOLD) || snapMode_ != KS_TEXT_SNAP_NONE) {
    // Only as many as the storage holds: placing further characters one by
    // one grows the vector as AddGlyph would.
    GlyphWriter writer = Writer();
    const size_t last = pos + std::min<size_t>(end - pos, room / (writer.bold ? 2 : 1));
    auto place = [&](auto snapped) {
      for (; pos < last; ++pos) {
        const uint32_t code = text[pos];
        const KSFontDataCCM::CodeRecord& head = index.Head(code);
        if (head.code != code) break;
        const uint8_t* record = index.GlyphOf(head);
        glyph = writer.Write<decltype(snapped)::value>(OrdinaryMetrics(record, height), code, fontId, glyph);
      }
    };
    if (writer.snap == KS_TEXT_SNAP_NONE)
      place(std::false_type{});
    else
      place(std::true_type{});
    state_.penX = writer.penX;
  } else {
    // Everything but the x corners is the same for the whole stretch, so the
    // loop works out three products and writes.
    const float size = state_.size, scaleX = state_.scaleX, scaleY = state_.scaleY;
    const float g = size / float(height);
    const float hs = scaleY * g, ws = scaleX * g;
    const float heightF = float(height) * hs;
    float top = state_.offsetY + state_.penY - float(height) * hs;
    if (hangFromPen_) top += heightF;
    OrdinaryPlacing placing{index,
                            state_.offsetX,
                            state_.spacing,
                            options_->offsetFactor,
                            ws,
                            (state_.layoutBits & KS_TEXT_ITALIC) ? float(height) * context_->italicSlant * scaleY : 0,
                            top,
                            top + heightF,
                            fontId,
                            state_.color,
                            state_.penX};
    const size_t last = pos + std::min<size_t>(end - pos, room);
    size_t stretch = pos; // where the characters placed since the last tag start
    for (;;) {
      pos = PlaceStretch(&placing, text, pos, last, &glyph);
      size_t stop;
      bool opened;
      if (pos >= last || text[pos] != '#' || !PassTag(text, pos, end, font, &stop, &opened)) break;
      if (pos != stretch) *previous = text[pos - 1];
      if (opened) *previous = 0;
      placing.color = state_.color;
      pos = stretch = stop;
    }
    state_.penX = placing.pen;
    out->CountSpare(uint32_t(glyph - slot));
    if (pos != stretch) *previous = text[pos - 1];
    return pos;
  }
  out->CountSpare(uint32_t(glyph - slot));
  if (pos != start) *previous = text[pos - 1];
  return pos;
}

size_t KSTextProcessor::PlaceStretch(OrdinaryPlacing* settings, const char16_t* text, size_t pos, size_t last,
                                     KSGlyph** glyphInOut) {
  // A copy whose address is never taken stays in registers: the glyph
  // stores could otherwise be the settings'.
  const OrdinaryPlacing p = *settings;
  float pen = p.pen;
  KSGlyph* glyph = *glyphInOut;
  for (; pos < last; ++pos) {
    const uint32_t code = text[pos];
    const KSFontDataCCM::LayoutHead& head = p.index.LayoutHeadOf(code);
    if (head.code != code) break;
    const uint8_t* record = p.index.GlyphOf(p.index.Head(code));
    const float offset = head.offset, width = head.width, advance = head.advance;
    const float left = p.offsetX + pen + offset * p.ws;
    const float right = left + width * p.ws;
    pen += (offset * p.offsetFactor + advance) * p.ws + p.spacing;
    glyph->x[0] = left + p.slant;
    glyph->x[1] = right + p.slant;
    glyph->x[2] = left;
    glyph->x[3] = right;
    glyph->y[0] = p.top;
    glyph->y[1] = p.top;
    glyph->y[2] = p.bottom;
    glyph->y[3] = p.bottom;
    glyph->code = code;
    glyph->fontId = p.fontId;
    glyph->color = p.color;
    glyph->glyph = record;
    ++glyph;
  }
  settings->pen = pen;
  *glyphInOut = glyph;
  return pos;
}

void KSTextProcessor::WrapBefore(const char16_t* text, size_t pos, const FontLookup& font, uint32_t previous) {
  if (!(state_.layoutBits & KS_TEXT_WRAP)) return;
  uint32_t code;
  Read(text, pos, &code);
  if (code == 0 || code == 10 || code == 13) return;
  Resolved scratch;
  const Resolved* r = ResolveAt(font, pos, code, previous, &scratch);
  const float a = r ? AdvanceOf(*r) : 0.0f;
  if (context_->box[2] < a + state_.penX) NewLine();
}

size_t KSTextProcessor::Length(const char16_t* text) {
  // Four units a round: one loop branch for four tests, and no unit read
  // past the terminator.
  for (size_t length = 0;; length += 4) {
    if (!text[length]) return length;
    if (!text[length + 1]) return length + 1;
    if (!text[length + 2]) return length + 2;
    if (!text[length + 3]) return length + 3;
  }
}

void KSTextProcessor::LayOut(const char16_t* text, size_t length, KSGlyphVector* out) {
  const KSTextProcessContext& c = *context_;
  ForgetMeasured();
  LoadPlacing();
  if (!options_->disabledAlignNone && state_.vAlign == KS_TEXT_ALIGN_START) {
    state_.penY = c.box[1] + state_.size * state_.scaleY;
  } else if (state_.vAlign != options_->noAlignV) {
    const State saved = state_;
    const KSTextRect rect = StrictMeasure(text, false);
    state_ = saved;
    state_.penY = rect.top + state_.size * state_.scaleY;
    state_.vAlign = KS_TEXT_ALIGN_START;
  }
  if (state_.hAlign == options_->noAlignH) {
    LayOutRun(text, 0, length, out);
    return;
  }
  state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : c.box[0];
  size_t pos = 0;
  for (;;) {
    recording_ = true;
    const Line line = MeasureLine(text, pos);
    recording_ = false;
    if (line.count > 0) {
      if (state_.hAlign == KS_TEXT_ALIGN_CENTER)
        state_.penX = (c.box[2] + c.box[0] - line.width) * 0.5f;
      else if (state_.hAlign == KS_TEXT_ALIGN_END)
        state_.penX = c.box[2] - line.width;
      else
        state_.penX = c.box[0];
      LayOutRun(text, pos, line.end, out);
    } else if (line.more) {
      state_.penY += c.lineHeight * state_.scaleY;
    }
    ForgetMeasured();
    pos = line.end;
    if (!line.more) break;
  }
}

KSTextRect KSTextProcessor::StrictMeasure(const char16_t* text, bool advancePen) {
  const KSTextProcessContext& c = *context_;
  state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : c.box[0];
  float widest = 0, last = 0;
  uint32_t breaks = 0;
  size_t pos = 0;
  for (;;) {
    const Line line = MeasureLine(text, pos);
    widest = std::max(widest, line.width);
    last = line.width;
    if (!line.more) break;
    ++breaks;
    pos = line.end;
  }
  const float H = float(breaks) * c.lineHeight * state_.scaleY;
  const float T = state_.size * state_.scaleY;
  KSTextRect rect{};
  switch (state_.hAlign) {
  case KS_TEXT_ALIGN_START:
    rect.left = c.box[0];
    break;
  case KS_TEXT_ALIGN_CENTER:
    rect.left = (c.box[2] + c.box[0] - widest) * 0.5f;
    break;
  case KS_TEXT_ALIGN_END:
    rect.left = c.box[2] - widest;
    break;
  default:
    rect.left = state_.penX;
    break;
  }
  switch (state_.vAlign) {
  case KS_TEXT_ALIGN_START:
    rect.top = c.box[1];
    break;
  case KS_TEXT_ALIGN_CENTER:
    rect.top = (c.box[1] + c.box[3] - (H + T)) * 0.5f;
    break;
  case KS_TEXT_ALIGN_END:
    rect.top = c.box[3] - (H + T);
    break;
  default:
    rect.top = state_.penY - ((c.layoutFlags & KS_TEXT_LAYOUT_PEN_AT_TOP) ? 0.0f : T);
    break;
  }
  rect.right = rect.left + widest;
  rect.bottom = rect.top + H + T;
  if (advancePen) {
    bool moved = false;
    if (state_.hAlign == options_->noAlignH) {
      state_.penX += last;
      moved = true;
    }
    if (state_.vAlign == options_->noAlignV) {
      state_.penY += H;
      moved = true;
    }
    if (moved) WritePenBack();
  }
  return rect;
}

void KSTextProcessor::WritePenBack() {
  KSKR::KSScopedLock<> hold(context_->lock, KSKR::KS_INFINITE);
  context_->penX = state_.penX;
  context_->penY = state_.penY;
}

KSGlyphVector* KSTextProcessor::CreateGlyphVector(const char16_t* text) {
  KSGlyphVector* vector = KSGlyphVector::Create(allocator_);
  if (!vector) return nullptr;
  Begin();
  const size_t length = Length(text);
  outOfMemory_ = false;
  if (!vector->Reserve(uint32_t(length))) {
    vector->Release();
    return nullptr;
  }
  LayOut(text, length, vector);
  if (outOfMemory_) {
    vector->Release();
    return nullptr;
  }
  WritePenBack();
  if (!(context_->renderFlags & KS_TEXT_SHADOW)) return vector;
  KSGlyphVector* shadowed = KSGlyphVector::Create(allocator_);
  const bool ok =
      shadowed && shadowed->Reserve(vector->GetCount() * 2) &&
      shadowed->AppendShadow(*vector, context_->shadowOffsetX, context_->shadowOffsetY, state_.color & 0xFF000000u) &&
      shadowed->Append(*vector);
  vector->Release();
  if (!ok && shadowed) shadowed->Release();
  return ok ? shadowed : nullptr;
}

void KSTextProcessor::Measure(KSTextRect* out, const char16_t* text, bool advancePen) {
  if (!options_->nonStrictMeasure) {
    Begin();
    *out = StrictMeasure(text, advancePen);
    return;
  }
  if (advancePen) {
    KSGlyphVector* vector = CreateGlyphVector(text);
    *out = vector ? vector->GetBounds() : KSGlyphVector::EmptyBounds();
    if (vector) vector->Release();
    return;
  }
  KSGlyphVector* vector = KSGlyphVector::Create(allocator_);
  *out = KSGlyphVector::EmptyBounds();
  if (!vector) return;
  Begin();
  LayOut(text, Length(text), vector);
  *out = vector->GetBounds();
  vector->Release();
  if (context_->renderFlags & KS_TEXT_SHADOW) {
    const float sx = context_->shadowOffsetX, sy = context_->shadowOffsetY;
    if (sx > 0) out->right += sx;
    if (sx < 0) out->left += sx;
    if (sy > 0) out->bottom += sy;
    if (sy < 0) out->top += sy;
  }
}

} // namespace KSGR
