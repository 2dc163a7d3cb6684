#pragma once
// Text layout: a zero-terminated UTF-16 string becomes a glyph vector of
// positioned quads inside a layout box (alignment, wrapping, italic, bold,
// shadow, spacing, snapping, scaling to a font size), or is measured without
// building glyphs. Settings come from a processing context that the caller
// fills; every call reloads its working state from it and writes the final
// pen back, so consecutive calls continue where the last ended. Glyphs are
// resolved in the context's font, then through the replacement code, then in
// the unknown-letter font.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontRegistry.h"
#include "engine/graphics/text/KSGlyphVector.h"
#include "engine/graphics/text/KSTextTypes.h"

namespace KSSY {
class KSPropertyTable;
}

namespace KSGR {

// The behaviour switches of older engine versions, read once per process.
struct KSTextProcessorOptions {
  float offsetFactor = 1.0f; // 0 with DisabledOffset or OldVersion
  int32_t noAlignH = KS_TEXT_ALIGN_NONE;
  int32_t noAlignV = KS_TEXT_ALIGN_NONE;
  bool disabledAlignNone = false;
  bool nonStrictMeasure = false;

  static KSTextProcessorOptions FromProperties(const KSSY::KSPropertyTable& table);
  // The process's options, read from the runtime's property table on the
  // first call.
  static const KSTextProcessorOptions& Process();
};

// Contract: one thread at a time per processor and context; only the pen
// write-back touches shared state, under the context's lock.
class KSTextProcessor {
public:
  // Options null: the process's options.
  KSTextProcessor(KSFontRegistry* registry, KSTextProcessContext* context, KSKR::KSAllocator* allocator,
                  const KSTextProcessorOptions* options = nullptr);
  virtual ~KSTextProcessor() = default;
  KSTextProcessor(const KSTextProcessor&) = delete;
  KSTextProcessor& operator=(const KSTextProcessor&) = delete;

  // A vector with one reference, or null when it cannot be allocated (the
  // pen is then not written back).
  KSGlyphVector* CreateGlyphVector(const char16_t* text);
  void Measure(KSTextRect* out, const char16_t* text, bool advancePen);
  void SetReplacementCode(uint16_t code) { replacementCode_ = code; }
  uint16_t GetReplacementCode() const { return replacementCode_; }
  KSTextProcessContext* GetContext() const { return context_; }

protected:
  struct State {
    float penX, penY;
    uint32_t color;
    int32_t fontId;
    float scaleX, scaleY, offsetX, offsetY, size, spacing;
    int32_t hAlign, vAlign;
    uint32_t layoutBits;
    float lineStartX;
  };
  struct Resolved {
    KSGlyphMetrics m;
    uint32_t code;
    int32_t fontId;
  };
  struct Line {
    float width;
    uint32_t count;
    bool more;
    size_t end;
  };

  // One character at pos: the code and the position after it.
  // Inline: every character of every pass comes through here.
  static size_t Read(const char16_t* text, size_t pos, uint32_t* code) {
    const uint32_t u = text[pos];
    if (u < 0xD800 || u > 0xDFFF) {
      *code = u;
      return pos + 1;
    }
    // Through a temporary, so the caller's code never has its address taken
    // and stays in a register.
    uint32_t wide;
    const size_t next = ReadSurrogate(text, pos, &wide);
    *code = wide;
    return next;
  }
  static size_t ReadSurrogate(const char16_t* text, size_t pos, uint32_t* code);
  // A run's font with its lookup chosen once: a CCM font is asked directly,
  // without a virtual call per character. CCM lookups ignore the previous
  // code (no kerning), so a lookup made after another previous code serves
  // as well.
  struct FontLookup {
    KSFontData* font;
    const KSFontDataCCM* ccm;
    explicit FontLookup(KSFontData* f)
        : font(f), ccm(f && typeid(*f) == typeid(KSFontDataCCM) ? static_cast<const KSFontDataCCM*>(f) : nullptr) {}
    [[gnu::always_inline]] bool Get(uint32_t code, uint32_t previous, KSGlyphMetrics* m) const {
      return ccm ? ccm->LookUpMetrics(code, m) : font && font->GetGlyphMetrics(code, previous, m);
    }
  };
  // The hooks the tagged processor widens: state loading, line measuring
  // and runs.
  virtual void LoadState();
  // Every layout or measuring call starts here: the state from the context,
  // and a fresh font memo.
  void Begin() {
    fontMemoValid_ = false;
    LoadState();
  }
  // The font of an id with its lookup, asked of the registry once per call
  // for the id last asked: runs and lines ask for the same font again and
  // again, and the text system holds the registry's lock over its layout
  // calls, so the answer cannot change within one.
  const FontLookup& LookUpFont(int32_t id) {
    if (!fontMemoValid_ || id != fontMemoId_) {
      fontMemo_ = FontLookup(registry_->Find(id));
      fontMemoId_ = id;
      fontMemoValid_ = true;
    }
    return fontMemo_;
  }
  // Run for every character, twice when lines are aligned (measured, then
  // laid out), so the common case (the run's font has the glyph) is inline.
  [[gnu::always_inline]] bool Resolve(const FontLookup& font, uint32_t code, uint32_t previous, Resolved* out) const {
    if (font.Get(code, previous, &out->m)) {
      out->code = code;
      out->fontId = state_.fontId;
      return true;
    }
    return ResolveFallback(font.font, code, previous, out);
  }
  // Measuring a line for alignment records its lookups (when asked to), and
  // placing the line reads them back instead of looking every character up
  // again: both passes resolve the same characters in the same order, after
  // the same previous codes, in the same font. An entry serves only a lookup
  // of the same position, font and font id and (for fonts with kerning) the
  // same previous code, so a run that differs (tags, nested runs) looks up
  // afresh.
  //
  // Ordinary characters (see MeasureOrdinary) are not recorded: their lookup
  // is a single load and compare, cheaper than writing a record and reading
  // it back, so placing finds them again (PlaceOrdinary).
  struct Measured {
    size_t pos;
    uint32_t previous;
    bool found;
    uint8_t units; // the character's length in UTF-16 units
    Resolved r;    // r.code alone (the character's code) when not found
  };
  // The record the character at hand is resolved into, null when not
  // recording or full (longer lines have their further characters looked
  // up twice). Measuring counts its records in a local (n), stored by
  // EndRecording.
  Measured* NextRecord(bool record, uint32_t n) { return record && n < kMeasuredCapacity ? &measured_[n] : nullptr; }
  static void Commit(Measured* e, size_t pos, size_t next, uint32_t previous, bool found, uint32_t code) {
    e->pos = pos;
    e->previous = previous;
    e->found = found;
    e->units = uint8_t(next - pos);
    if (!found) e->r.code = code;
  }
  void StartRecording(const FontLookup& font) {
    measuredCount_ = measuredCursor_ = 0;
    measuredFont_ = font.font;
    measuredFontId_ = state_.fontId;
  }
  static const Resolved* Found(const Measured* e) { return e->found ? &e->r : nullptr; }
  // An ordinary character's metrics, from its glyph record.
  [[gnu::always_inline]] static KSGlyphMetrics OrdinaryMetrics(const uint8_t* glyph, int16_t height) {
    return KSGlyphMetrics{int16_t(KSLoadLE16(glyph + KS_CCM_GLYPH_OFFSET_WIDTH)),
                          height,
                          height,
                          int16_t(KSLoadLE16(glyph + KS_CCM_GLYPH_OFFSET_OFFSET)),
                          int16_t(KSLoadLE16(glyph + KS_CCM_GLYPH_OFFSET_ADVANCE)),
                          glyph};
  }
  void EndRecording(uint32_t n) { measuredCount_ = n; }
  // A line's measuring so far.
  struct Measuring {
    size_t pos;
    float width;
    uint32_t count;
    uint32_t previous;
  };
  // What the ordinary loops read, fixed while the run's settings are: the
  // font's code index, the scale of its text height.
  struct Ordinary {
    KSFontDataCCM::CodeIndex index;
    float g, offsetFactor, scaleX, spacing;
    float edge; // the box width, infinite without wrapping
  };
  // The settings of the ordinary loops in the CCM font; false when it has
  // none (a text height of 0 or less: every glyph is missing).
  bool PrepareOrdinary(const KSFontDataCCM& font, bool wrap, float boxWidth, float scaleX, float size, float spacing,
                       Ordinary* out) const;
  // Measures the ordinary characters from m->pos on: single units other
  // than line breaks and '#' (and icons in fonts with icon heights) whose
  // glyphs the CCM font has at its text height, each first in its lookup
  // bucket. The common case in one tight loop, with the general loop's
  // arithmetic; stops before any other character (the general loop takes
  // it). True when the line wraps before the character at m->pos.
  // skipTag(pos, &stop) passes over a tag at pos that adds no width and
  // changes nothing while measured (true, *stop where measuring goes on);
  // the plain processor has none. Inline: both processors' line measuring
  // keeps its state in registers around it.
  template <class SkipTag>
  [[gnu::always_inline]] static inline bool MeasureOrdinary(const Ordinary& o, const char16_t* text, Measuring* m,
                                                            SkipTag skipTag);
  void ForgetMeasured() {
    measuredCount_ = measuredCursor_ = 0;
    measuredFont_ = nullptr;
  }
  // The resolved glyph of the character at pos (in *scratch when it had to
  // be looked up again), null when there is none.
  const Resolved* ResolveAt(const FontLookup& font, size_t pos, uint32_t code, uint32_t previous, Resolved* scratch) {
    const uint32_t i = measuredCursor_;
    if (i < measuredCount_ && measured_[i].pos == pos && font.font == measuredFont_ &&
        state_.fontId == measuredFontId_ && (font.ccm || measured_[i].previous == previous)) {
      measuredCursor_ = i + 1;
      return Found(&measured_[i]);
    }
    return ResolveAgain(font, pos, code, previous, scratch);
  }
  // ResolveAt past skipped entries (tags measured apart) or without one.
  const Resolved* ResolveAgain(const FontLookup& font, size_t pos, uint32_t code, uint32_t previous, Resolved* scratch);
  // The replacement code, then the unknown-letter font.
  bool ResolveFallback(KSFontData* font, uint32_t code, uint32_t previous, Resolved* out) const;
  float AdvanceOf(const Resolved& r) const { return Advance(r.m, options_->offsetFactor, state_.scaleX, state_.size); }
  static float Advance(const KSGlyphMetrics& m, float offsetFactor, float scaleX, float size) {
    const float g = size / float(m.height);
    return (float(m.offset) * offsetFactor + float(m.advance)) * scaleX * g;
  }
  virtual Line MeasureLine(const char16_t* text, size_t pos);
  static size_t Length(const char16_t* text);
  // Lays out the text of the given length (up to its terminator).
  void LayOut(const char16_t* text, size_t length, KSGlyphVector* out);
  virtual void LayOutRun(const char16_t* text, size_t start, size_t end, KSGlyphVector* out);
  // Moves to a new line when the wrap flag is set and the character at pos
  // (resolved after previous) would pass the box's right edge.
  void WrapBefore(const char16_t* text, size_t pos, const FontLookup& font, uint32_t previous);
  void NewLine();
  void AddGlyph(const Resolved& r, KSGlyphVector* out);
  // Places the ordinary characters from pos on (before end) as AddGlyph
  // would, straight into the vector's spare storage, when the run's font is
  // a CCM font; the position after them (pos when the character at pos is
  // not ordinary, or the font not CCM). Runs place their characters this
  // way, then the recorded ones (PlaceRecorded), and only look up, one by
  // one, what is neither.
  size_t PlaceOrdinary(const FontLookup& font, const char16_t* text, size_t pos, size_t end, uint32_t* previous,
                       KSGlyphVector* out);
  // What placing a stretch of ordinary characters reads, fixed for the
  // stretch, and the pen it moves.
  struct OrdinaryPlacing {
    KSFontDataCCM::CodeIndex index;
    float offsetX, spacing, offsetFactor, ws, slant, top, bottom;
    int32_t fontId;
    uint32_t color;
    float pen;
  };
  // Places the ordinary characters from pos on (before last) from *glyph
  // on, neither bold nor snapped; the position after them.
  static size_t PlaceStretch(OrdinaryPlacing* placing, const char16_t* text, size_t pos, size_t last, KSGlyph** glyph);
  // A tag at pos (a '#') that placing ordinary characters may pass over
  // without leaving its loop, because it changes no setting of the loop but
  // the colour: true with *stop where placing goes on and *opened when the
  // text after it is a nested run (whose previous code is 0). The plain
  // processor has no tags.
  virtual bool PassTag(const char16_t* /*text*/, size_t /*pos*/, size_t /*end*/, const FontLookup& /*font*/,
                       size_t* /*stop*/, bool* /*opened*/) {
    return false;
  }
  // Places the characters from pos on (before end) that measuring recorded
  // one after the other, straight from their records and as AddGlyph would;
  // the position after them (pos when the character at pos has no record to
  // use).
  size_t PlaceRecorded(const FontLookup& font, size_t pos, size_t end, uint32_t* previous, KSGlyphVector* out);
  // AddGlyph's arithmetic on the settings of one stretch, held in locals.
  struct GlyphWriter;
  GlyphWriter Writer() const;
  // The settings glyph placing reads from the context, fixed for one layout.
  void LoadPlacing();
  KSTextRect StrictMeasure(const char16_t* text, bool advancePen);
  void WritePenBack();

  KSFontRegistry* registry_;
  KSTextProcessContext* context_;
  KSKR::KSAllocator* allocator_;
  const KSTextProcessorOptions* options_;
  State state_{};
  uint16_t replacementCode_ = 0;
  bool outOfMemory_ = false;
  // True while LayOut measures a line it is about to place.
  bool recording_ = false;
  FontLookup fontMemo_{nullptr};
  int32_t fontMemoId_ = 0;
  bool fontMemoValid_ = false;
  // Glyphs hang from the pen (their top at the pen) rather than stand on it.
  bool hangFromPen_ = false;
  int32_t snapMode_ = KS_TEXT_SNAP_NONE;

private:
  static constexpr uint32_t kMeasuredCapacity = 256;
  Measured measured_[kMeasuredCapacity];
  uint32_t measuredCount_ = 0;
  uint32_t measuredCursor_ = 0;
  KSFontData* measuredFont_ = nullptr;
  int32_t measuredFontId_ = 0;
};

template <class SkipTag>
[[gnu::always_inline]] inline bool KSTextProcessor::MeasureOrdinary(const Ordinary& settings, const char16_t* text,
                                                                    Measuring* m, SkipTag skipTag) {
  // A copy whose address is never taken stays in registers.
  const Ordinary o = settings;
  size_t pos = m->pos;
  size_t stretch = pos; // where the characters taken since the last tag start
  float width = m->width;
  uint32_t count = m->count;
  uint32_t previous = m->previous;
  bool wrapped = false;
  // Takes the character at pos: false at anything else, or (with the edge
  // test) when the line wraps before it.
  auto take = [&](auto edgeTest) {
    const uint32_t code = text[pos];
    const KSFontDataCCM::LayoutHead& head = o.index.LayoutHeadOf(code);
    if (head.code != code) return false;
    const float a = (head.offset * o.offsetFactor + head.advance) * o.scaleX * o.g;
    if (decltype(edgeTest)::value && o.edge < a + width) [[unlikely]] {
      wrapped = true;
      return false;
    }
    width += a + o.spacing;
    ++count;
    ++pos;
    return true;
  };
  for (;;) {
    // The line's first character is never wrapped away: taken before the
    // loop, so the loop's test is the edge alone. The loop makes no calls,
    // so its values stay in registers.
    if (count > 0 || take(std::false_type{}))
      while (take(std::true_type{})) {
      }
    size_t stop;
    if (wrapped || !skipTag(pos, &stop)) break;
    // A tag passed over counts as a character of no width; the previous
    // code stays the last character's.
    if (pos != stretch) previous = text[pos - 1];
    width += 0.0f;
    ++count;
    pos = stretch = stop;
  }
  // Each character taken since the last tag was a single unit, the last of
  // them the previous code now.
  if (pos != stretch) previous = text[pos - 1];
  *m = Measuring{pos, width, count, previous};
  return wrapped;
}

} // namespace KSGR
