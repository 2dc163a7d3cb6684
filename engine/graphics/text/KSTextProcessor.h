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
    return ReadSurrogate(text, pos, code);
  }
  static size_t ReadSurrogate(const char16_t* text, size_t pos, uint32_t* code);
  // The hooks the tagged processor widens: state loading, line measuring
  // and runs.
  virtual void LoadState();
  // Run for every character, twice when lines are aligned (measured, then
  // laid out), so the common case (the run's font has the glyph) is inline.
  bool Resolve(KSFontData* font, uint32_t code, uint32_t previous, Resolved* out) const {
    if (font && font->GetGlyphMetrics(code, previous, &out->m)) {
      out->code = code;
      out->fontId = state_.fontId;
      return true;
    }
    return ResolveFallback(font, code, previous, out);
  }
  // The replacement code, then the unknown-letter font.
  bool ResolveFallback(KSFontData* font, uint32_t code, uint32_t previous, Resolved* out) const;
  float AdvanceOf(const Resolved& r) const {
    const float g = state_.size / float(r.m.height);
    return (float(r.m.offset) * options_->offsetFactor + float(r.m.advance)) * state_.scaleX * g;
  }
  virtual Line MeasureLine(const char16_t* text, size_t pos);
  void LayOut(const char16_t* text, KSGlyphVector* out);
  virtual void LayOutRun(const char16_t* text, size_t start, size_t end, KSGlyphVector* out);
  // Moves to a new line when the wrap flag is set and the character at pos
  // (resolved after previous) would pass the box's right edge.
  void WrapBefore(const char16_t* text, size_t pos, KSFontData* font, uint32_t previous);
  void NewLine();
  void AddGlyph(const Resolved& r, KSGlyphVector* out);
  KSTextRect StrictMeasure(const char16_t* text, bool advancePen);
  void WritePenBack();

  KSFontRegistry* registry_;
  KSTextProcessContext* context_;
  KSKR::KSAllocator* allocator_;
  const KSTextProcessorOptions* options_;
  State state_{};
  uint16_t replacementCode_ = 0;
  bool outOfMemory_ = false;
};

} // namespace KSGR
