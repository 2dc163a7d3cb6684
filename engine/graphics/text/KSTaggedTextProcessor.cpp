// This file implements tagged text: the tag grammar and modes, nested runs,
// the colour, alpha and font stacks, glyphs by code, ruby placement, and
// measuring tagged lines without letting tags change later widths.
#include "engine/graphics/text/KSTaggedTextProcessor.h"

#include <algorithm>
#include <cstdint>

namespace KSGR {

namespace {

constexpr uint32_t kHash = '#';

// Every parameter unit is looked up, so a table rather than a chain of
// ranges: a hex digit's value, kEnd for the units that end a parameter, 0
// for anything else below 128.
constexpr uint8_t kEnd = 0x80;
struct ParameterUnits {
  uint8_t values[128] = {};
  constexpr ParameterUnits() {
    for (uint32_t c = '0'; c <= '9'; ++c)
      values[c] = uint8_t(c - '0');
    for (uint32_t c = 'A'; c <= 'F'; ++c)
      values[c] = uint8_t(c - 'A' + 10);
    for (uint32_t c = 'a'; c <= 'f'; ++c)
      values[c] = uint8_t(c - 'a' + 10);
    values[0] = values[']'] = kEnd;
  }
};
constexpr ParameterUnits kParameterUnits;

} // namespace

KSTaggedTextProcessor::KSTaggedTextProcessor(KSFontRegistry* registry, KSTextProcessContext* context,
                                             KSKR::KSAllocator* allocator, const KSTextProcessorOptions* options)
    : KSTextProcessor(registry, context, allocator, options), contexts_(allocator), colors_(allocator),
      fonts_(allocator) {}

void KSTaggedTextProcessor::LoadState() {
  contexts_.clear();
  LoadParameters(false, true);
}

void KSTaggedTextProcessor::LoadParameters(bool ruby, bool withPenAndFlags) {
  const KSTextProcessContext& c = *context_;
  if (withPenAndFlags) {
    state_.penX = c.penX;
    state_.penY = c.penY;
    state_.layoutBits = c.renderFlags & KS_TEXT_LAYOUT_BITS;
  }
  state_.color = c.color;
  state_.fontId = ruby ? c.rubyFontId : c.fontId;
  state_.scaleX = ruby ? c.rubyScaleX : c.scaleX;
  state_.scaleY = ruby ? c.rubyScaleY : c.scaleY;
  state_.offsetX = c.offsetX + (ruby ? c.rubyOffsetX : 0.0f);
  state_.offsetY = c.offsetY + (ruby ? c.rubyOffsetY : 0.0f);
  state_.size = ruby ? c.rubySize : c.size;
  state_.spacing = ruby ? c.rubySpacing : c.spacing;
  state_.hAlign = ruby ? c.rubyHorizontalAlignment : c.horizontalAlignment;
  state_.vAlign = ruby ? c.rubyVerticalAlignment : c.verticalAlignment;
  state_.lineStartX = state_.penX;
  if (options_->disabledAlignNone) {
    if (state_.hAlign == KS_TEXT_ALIGN_NONE) state_.hAlign = KS_TEXT_ALIGN_START;
    if (state_.vAlign == KS_TEXT_ALIGN_NONE) state_.vAlign = KS_TEXT_ALIGN_START;
  }
}

void KSTaggedTextProcessor::Save() {
  contexts_.push_back(KSTaggedContext{state_.color, state_.penX, state_.penY, state_.scaleX, state_.scaleY,
                                      state_.spacing, state_.hAlign, state_.vAlign, state_.fontId, state_.layoutBits,
                                      tagState_});
}

void KSTaggedTextProcessor::Restore(bool keepPen) {
  if (contexts_.empty()) return;
  const KSTaggedContext& saved = contexts_.back();
  state_.color = saved.color;
  if (!keepPen) {
    state_.penX = saved.penX;
    state_.penY = saved.penY;
  }
  state_.scaleX = saved.scaleX;
  state_.scaleY = saved.scaleY;
  state_.spacing = saved.spacing;
  state_.hAlign = saved.hAlign;
  state_.vAlign = saved.vAlign;
  state_.fontId = saved.fontId;
  state_.layoutBits = saved.renderFlags;
  tagState_ = saved.tagState;
  contexts_.pop_back();
}

KSTaggedTextProcessor::Tag KSTaggedTextProcessor::ReadTag(const char16_t* text, size_t pos, size_t end) const {
  if (pos + 1 >= end || text[pos + 1] == 0) return {0, TagMode::Literal, pos + 1};
  uint32_t letter;
  const size_t after = Read(text, pos + 1, &letter);
  const uint32_t mask = context_->tagMask;
  auto byField = [&](uint32_t shift) {
    const uint32_t field = (mask >> shift) & 3;
    return field == 1 ? TagMode::Interpret : field == 2 ? TagMode::Literal : TagMode::Consume;
  };
  switch (letter) {
  case kHash:
    return {letter, TagMode::Interpret, after};
  case 'i':
    return {letter, byField(0), after};
  case 'b':
    return {letter, byField(2), after};
  case 'r':
    return {letter, (mask & 0x30) == 0x20 ? TagMode::Literal : TagMode::Interpret, after};
  case 'c':
    return {letter, byField(6), after};
  case 'a':
    return {letter, byField(8), after};
  case 'f':
    return {letter, byField(10), after};
  case 'm':
    if ((mask & 0x3000) == 0x1000) return {letter, TagMode::Interpret, after};
    return {letter, (mask & 0xC00) == 0x800 ? TagMode::Literal : TagMode::Consume, after};
  default:
    return {letter, TagMode::Literal, after};
  }
}

KSTaggedTextProcessor::Parameter KSTaggedTextProcessor::ReadParameter(const char16_t* text, size_t pos, size_t end) {
  if (pos >= end || text[pos] != u'[') return {false, 0, pos};
  uint32_t value = 0, digits = 0;
  size_t p = pos + 1;
  while (p < end) {
    const uint32_t u = text[p];
    uint32_t digit = 0;
    if (u < 128) {
      const uint8_t entry = kParameterUnits.values[u];
      if (entry == kEnd) break;
      digit = entry;
      ++p;
    } else {
      // A character beyond ASCII counts as 0; a surrogate pair is one.
      uint32_t code;
      p = Read(text, p, &code);
    }
    value = value << 4 | digit;
    ++digits;
  }
  if (p < end && text[p] == u']') ++p;
  if (digits <= 6) value |= 0xFF000000u;
  return {true, value, p};
}

float KSTaggedTextProcessor::RubyBlockWidth(float ruby, float base) const {
  switch (context_->tagMask & 0x30) {
  case 0x10:
    return std::max(ruby, base);
  case 0x30:
    return 0.0f;
  default:
    return base;
  }
}

void KSTaggedTextProcessor::LayOutRun(const char16_t* text, size_t start, size_t end, KSGlyphVector* out) {
  if (!LookUpFont(state_.fontId).font) return;
  const KSTextProcessContext& c = *context_;
  if (options_->disabledAlignNone) {
    if (c.box[0] > state_.penX) state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : c.box[0];
    const float e = (c.layoutFlags & KS_TEXT_LAYOUT_PEN_AT_TOP) ? 0.0f : c.lineHeight * state_.scaleY;
    if (c.box[1] > state_.penY - e) state_.penY = c.box[1] + e;
  }
  const size_t stop = Run(text, start, end, out, 0);
  WrapBefore(text, stop, LookUpFont(state_.fontId), 0);
}

KSTaggedTextProcessor::Switched KSTaggedTextProcessor::SwitchTag(const Tag& tag, const char16_t* text, size_t end,
                                                                 int32_t depth) {
  const bool nestable = depth < kMaxNesting;
  switch (tag.letter) {
  case 'i':
  case 'b': {
    const uint32_t bit = tag.letter == 'i' ? KS_TAG_ITALIC : KS_TAG_BOLD;
    const uint32_t flag = tag.letter == 'i' ? KS_TEXT_ITALIC : KS_TEXT_BOLD;
    if (tagState_ & bit) {
      tagState_ &= ~bit;
      state_.layoutBits &= ~flag;
      return {true, false, tag.after};
    }
    if (!nestable) return {true, false, tag.after};
    tagState_ |= bit;
    state_.layoutBits |= flag;
    return {true, true, tag.after};
  }
  case 'c':
  case 'a': {
    const uint32_t bit = tag.letter == 'c' ? KS_TAG_COLOR : KS_TAG_ALPHA;
    if (tagState_ & bit) {
      tagState_ &= ~bit;
      PopColor();
      return {true, false, tag.after};
    }
    if (!nestable) return {true, false, tag.after};
    PushColor();
    const Parameter p = ReadParameter(text, tag.after, end);
    if (p.parsed) state_.color = tag.letter == 'c' ? p.value : (state_.color & 0x00FFFFFFu) | (p.value & 0xFFu) << 24;
    tagState_ |= bit;
    return {true, true, p.after};
  }
  case 'f': {
    if (tagState_ & KS_TAG_FONT) {
      tagState_ &= ~KS_TAG_FONT;
      if (!fonts_.empty()) {
        state_.fontId = int32_t(fonts_.back());
        fonts_.pop_back();
      }
      return {true, false, tag.after};
    }
    if (!nestable) return {true, false, tag.after};
    fonts_.push_back(uint32_t(state_.fontId));
    const Parameter p = ReadParameter(text, tag.after, end);
    if (p.parsed) state_.fontId = int32_t(p.value);
    tagState_ |= KS_TAG_FONT;
    return {true, true, p.after};
  }
  default:
    return {false, false, tag.after};
  }
}

size_t KSTaggedTextProcessor::Run(const char16_t* text, size_t pos, size_t end, KSGlyphVector* out, int32_t depth) {
  FontLookup font = LookUpFont(state_.fontId);
  if (!font.font) return pos;
  uint32_t previous = 0;
  while (pos < end) {
    uint32_t code;
    const size_t next = Read(text, pos, &code);
    if (code == 0) return pos;
    if (code == 13) {
      pos = next;
      continue;
    }
    if (code == 10) {
      pos = next;
      if (tagState_ & KS_TAG_IN_RUBY) continue;
      NewLine();
      previous = 10;
      continue;
    }
    if (code != kHash) {
      // Tags placing passes over may open nested runs.
      runDepth_ = depth;
      size_t after = PlaceOrdinary(font, text, pos, end, &previous, out);
      depth = runDepth_;
      if (after == pos) after = PlaceRecorded(font, pos, end, &previous, out);
      if (after != pos) {
        pos = after;
        continue;
      }
      PlaceGlyph(font, pos, code, &previous, out);
      pos = next;
      continue;
    }
    const Tag tag = ReadTag(text, pos, end);
    if (tag.mode == TagMode::Literal) {
      PlaceGlyph(font, pos, kHash, &previous, out);
      pos = next;
    } else if (tag.mode == TagMode::Consume) {
      pos = tag.after;
    } else if (const Switched s = SwitchTag(tag, text, end, depth); s.handled) {
      pos = s.after;
      if (!s.opened) continue;
      // The text after an opening tag is a nested run, in the font now set,
      // that goes on to the end of this one (or to the terminator): this
      // loop carries on as that run, deeper by one. In no font the nested
      // run lays out nothing and this one goes on in its own.
      const FontLookup& nested = LookUpFont(state_.fontId);
      if (!nested.font) continue;
      font = nested;
      ++depth;
      previous = 0;
    } else {
      pos = BuildTag(tag, text, pos, end, out, font, &previous, depth);
    }
  }
  return pos;
}

bool KSTaggedTextProcessor::PassTag(const char16_t* text, size_t pos, size_t end, const FontLookup& font, size_t* stop,
                                    bool* opened) {
  const Tag tag = ReadTag(text, pos, end);
  if (tag.mode != TagMode::Interpret || (tag.letter != 'c' && tag.letter != 'a')) return false;
  // As Run would switch it, and only where Run would go on in the same
  // font (a font closed earlier in the run may have left another set).
  if (LookUpFont(state_.fontId).font != font.font) return false;
  const Switched s = SwitchTag(tag, text, end, runDepth_);
  if (s.opened) ++runDepth_;
  *stop = s.after;
  *opened = s.opened;
  return true;
}

size_t KSTaggedTextProcessor::BuildTag(const Tag& tag, const char16_t* text, size_t pos, size_t end, KSGlyphVector* out,
                                       const FontLookup& font, uint32_t* previous, int32_t depth) {
  switch (tag.letter) {
  case kHash:
    PlaceGlyph(font, pos, kHash, previous, out);
    return tag.after;
  case 'm': {
    const Parameter p = ReadParameter(text, tag.after, end);
    if (!p.parsed) {
      PlaceGlyph(font, pos, kHash, previous, out);
      return pos + 1;
    }
    Resolved r;
    if (Resolve(font, p.value, *previous, &r)) {
      if ((state_.layoutBits & KS_TEXT_WRAP) && !(tagState_ & KS_TAG_IN_RUBY) &&
          context_->box[2] < state_.penX + AdvanceOf(r)) {
        state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : context_->box[0];
        state_.penY += context_->lineHeight;
      }
      AddGlyph(r, out);
      *previous = r.code;
    }
    return p.after;
  }
  default: // 'r'
    return BuildRuby(text, tag.after, end, out, depth);
  }
}

size_t KSTaggedTextProcessor::BuildRuby(const char16_t* text, size_t after, size_t end, KSGlyphVector* out,
                                        int32_t depth) {
  if (tagState_ & KS_TAG_IN_RUBY) {
    tagState_ &= ~KS_TAG_IN_RUBY;
    return after;
  }
  if (depth >= kMaxNesting || after >= end || text[after] != u'[') return after;
  size_t close = after + 1;
  while (close < end && text[close] != 0 && text[close] != u']')
    ++close;
  if (close >= end || text[close] != u']') return after;
  const size_t rubyStart = after + 1, rubyEnd = close, baseStart = close + 1;
  size_t baseEnd = baseStart;
  while (baseEnd < end && text[baseEnd] != 0) {
    if (text[baseEnd] == u'#' && baseEnd + 1 < end && text[baseEnd + 1] == u'r') {
      baseEnd += 2;
      break;
    }
    ++baseEnd;
  }
  Save();
  LoadParameters(true, false);
  tagState_ |= KS_TAG_RUBY_TEXT;
  const float rubyWidth = TaggedWidth(text, rubyStart, rubyEnd, depth + 1).width;
  Restore(false);
  Save();
  LoadParameters(false, false);
  tagState_ |= KS_TAG_RUBY_BASE;
  const float baseWidth = TaggedWidth(text, baseStart, baseEnd, depth + 1).width;
  Restore(false);
  const float block = RubyBlockWidth(rubyWidth, baseWidth);
  const KSTextProcessContext& c = *context_;
  if ((state_.layoutBits & KS_TEXT_WRAP) && c.box[2] < state_.penX + block && state_.penX != c.box[0]) {
    state_.penX = state_.hAlign == KS_TEXT_ALIGN_NONE ? state_.lineStartX : c.box[0];
    state_.penY += c.lineHeight;
  }
  auto shiftFor = [](int32_t alignment, float room) {
    return alignment == KS_TEXT_ALIGN_CENTER ? room * 0.5f : alignment == KS_TEXT_ALIGN_END ? room : 0.0f;
  };
  Save();
  LoadParameters(true, false);
  state_.penX += shiftFor(state_.hAlign, block - rubyWidth);
  state_.penY -= state_.size * c.rubyScaleY;
  tagState_ |= KS_TAG_RUBY_TEXT;
  Run(text, rubyStart, rubyEnd, out, depth + 1);
  Restore(false);
  Save();
  LoadParameters(false, false);
  state_.penX += shiftFor(state_.hAlign, block - baseWidth);
  tagState_ |= KS_TAG_RUBY_BASE;
  Run(text, baseStart, baseEnd, out, depth + 1);
  Restore(true);
  return baseEnd;
}

KSTaggedTextProcessor::Width KSTaggedTextProcessor::TaggedWidth(const char16_t* text, size_t start, size_t end,
                                                                int32_t depth) {
  const FontLookup font = LookUpFont(state_.fontId);
  const bool inRuby = (tagState_ & KS_TAG_IN_RUBY) != 0;
  const bool wrap = (state_.layoutBits & KS_TEXT_WRAP) != 0;
  Width result{0, start};
  size_t& pos = result.stop;
  uint32_t previous = 0;
  while (pos < end) {
    uint32_t code;
    size_t next = Read(text, pos, &code);
    if (code == 0) break;
    if (code == 13 || (code == 10 && inRuby)) {
      pos = next;
      continue;
    }
    if (code == 10) {
      pos = next;
      break;
    }
    if (code == kHash) {
      const Tag tag = ReadTag(text, pos, end);
      if (tag.mode == TagMode::Consume) {
        pos = tag.after;
        continue;
      }
      if (tag.mode == TagMode::Interpret) {
        const Width added = MeasureTag(tag, text, pos, end, font, depth);
        result.width += added.width;
        pos = added.stop;
        continue;
      }
    }
    Resolved r;
    const bool found = Resolve(font, code, previous, &r);
    const float a = found ? AdvanceOf(r) : 0.0f;
    if (wrap && !inRuby && result.width + state_.penX + a > context_->box[2]) break;
    result.width += a + state_.spacing;
    previous = found ? r.code : code;
    pos = next;
  }
  return result;
}

bool KSTaggedTextProcessor::SkipWidthless(const Tag& tag, const char16_t* text, size_t end, size_t* stop) const {
  // Style, colour, alpha and font tags add no width and change nothing
  // while measured: only where measuring goes on is asked, with no state to
  // save and restore around it.
  switch (tag.letter) {
  case 'i':
  case 'b':
    *stop = tag.after;
    return true;
  case 'c':
  case 'a':
  case 'f': {
    const uint32_t bit = tag.letter == 'c' ? KS_TAG_COLOR : tag.letter == 'a' ? KS_TAG_ALPHA : KS_TAG_FONT;
    *stop = (tagState_ & bit) ? tag.after : ReadParameter(text, tag.after, end).after;
    return true;
  }
  default:
    return false;
  }
}

KSTaggedTextProcessor::Width KSTaggedTextProcessor::MeasureTag(const Tag& tag, const char16_t* text, size_t pos,
                                                               size_t end, const FontLookup& font, int32_t depth) {
  if (size_t stop; SkipWidthless(tag, text, end, &stop)) return {0, stop};
  const Depths depths{colors_.size(), fonts_.size()};
  Save();
  Width result{0, tag.after};
  auto advanceOf = [&](uint32_t code) {
    Resolved r;
    return Resolve(font, code, 0, &r) ? AdvanceOf(r) + state_.spacing : state_.spacing;
  };
  bool clearRuby = false;
  switch (tag.letter) {
  case kHash:
    result.width = advanceOf(kHash);
    break;
  case 'c':
  case 'a':
  case 'f': {
    const uint32_t bit = tag.letter == 'c' ? KS_TAG_COLOR : tag.letter == 'a' ? KS_TAG_ALPHA : KS_TAG_FONT;
    if (!(tagState_ & bit)) result.stop = ReadParameter(text, tag.after, end).after;
    break;
  }
  case 'm': {
    const Parameter p = ReadParameter(text, tag.after, end);
    if (p.parsed) {
      result.width = advanceOf(p.value);
      result.stop = p.after;
    } else {
      result.width = advanceOf(kHash);
      result.stop = pos + 1;
    }
    break;
  }
  case 'r': {
    if (tagState_ & KS_TAG_IN_RUBY) {
      clearRuby = true;
      break;
    }
    if (depth >= kMaxNesting || tag.after >= end || text[tag.after] != u'[') break;
    size_t close = tag.after + 1;
    while (close < end && text[close] != 0 && text[close] != u']')
      ++close;
    if (close >= end || text[close] != u']') break;
    const float ruby = TaggedWidth(text, tag.after + 1, close, depth + 1).width;
    const Width base = TaggedWidth(text, close + 1, end, depth + 1);
    result.width = RubyBlockWidth(ruby, base.width);
    result.stop = base.stop;
    break;
  }
  default: // 'i', 'b': no width
    break;
  }
  Restore(false);
  if (clearRuby) tagState_ &= ~KS_TAG_IN_RUBY;
  // A measured tag leaves the stacks as deep as it found them.
  while (colors_.size() > depths.colors)
    colors_.pop_back();
  while (fonts_.size() > depths.fonts)
    fonts_.pop_back();
  return result;
}

KSTextProcessor::Line KSTaggedTextProcessor::MeasureLine(const char16_t* text, size_t pos) {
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
  float scaleX = state_.scaleX, size = state_.size, spacing = state_.spacing;
  bool inRuby = (tagState_ & KS_TAG_IN_RUBY) != 0;
  Ordinary o;
  bool ordinary = font.ccm && PrepareOrdinary(*font.ccm, wrap && !inRuby, boxWidth, scaleX, size, spacing, &o);
  uint32_t previous = 0;
  for (;;) {
    if (ordinary) {
      Measuring m{pos, width, count, previous};
      // Style, colour, alpha and font tags are passed over without
      // leaving the loop, as the tag branch below would.
      const bool wrapped = MeasureOrdinary(o, text, &m, [&](size_t at, size_t* stop) {
        if (text[at] != kHash) return false;
        const Tag tag = ReadTag(text, at, SIZE_MAX);
        return tag.mode == TagMode::Interpret && SkipWidthless(tag, text, SIZE_MAX, stop);
      });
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
    if (code == 13 || (code == 10 && inRuby)) {
      pos = next;
      continue;
    }
    if (code == 10) {
      more = true;
      pos = next;
      break;
    }
    if (code == kHash) {
      const Tag tag = ReadTag(text, pos, SIZE_MAX);
      if (tag.mode == TagMode::Consume) {
        pos = tag.after;
        continue;
      }
      if (tag.mode == TagMode::Interpret) {
        // Tags count as characters, so a line of tags alone is laid out.
        if (size_t stop; SkipWidthless(tag, text, SIZE_MAX, &stop)) {
          // As MeasureTag would measure it, and no setting changed.
          width += 0.0f;
          ++count;
          pos = stop;
          continue;
        }
        const float penX = state_.penX;
        state_.penX = context_->box[0] + width;
        const Width added = MeasureTag(tag, text, pos, SIZE_MAX, font, 0);
        state_.penX = penX;
        width += added.width;
        ++count;
        pos = added.stop;
        // The ordinary loop's settings are made again only when the tag
        // changed one of them (measured tags mostly change none).
        const bool nowInRuby = (tagState_ & KS_TAG_IN_RUBY) != 0;
        if (nowInRuby != inRuby || scaleX != state_.scaleX || size != state_.size || spacing != state_.spacing) {
          inRuby = nowInRuby;
          scaleX = state_.scaleX;
          size = state_.size;
          spacing = state_.spacing;
          ordinary = font.ccm && PrepareOrdinary(*font.ccm, wrap && !inRuby, boxWidth, scaleX, size, spacing, &o);
        }
        continue;
      }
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
    if (wrap && !inRuby && boxWidth < a + width && count > 0) {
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

} // namespace KSGR
