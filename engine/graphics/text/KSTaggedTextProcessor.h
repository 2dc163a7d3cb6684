#pragma once
// Text layout with inline tags: '#' and a letter switch italic or bold, push
// and pop colour, alpha or font, place a glyph by code, or set ruby text
// above a base text. Each tag has a mode in the context's tag mask
// (interpret, lay out literally, or consume). Layout, wrapping, alignment,
// shadows and measuring are those of the plain processor.
#include <cstdint>

#include "engine/graphics/text/KSTextProcessor.h"
#include "engine/runtime/container/KSDeque.h"

namespace KSGR {

// One saved working state.
struct KSTaggedContext {
  uint32_t color;
  float penX, penY;
  float scaleX, scaleY;
  float spacing;
  int32_t hAlign, vAlign;
  int32_t fontId;
  uint32_t renderFlags;
  uint32_t tagState;
};

// Tag state bits.
enum KSTagState : uint32_t {
  KS_TAG_ITALIC = 0x1,
  KS_TAG_BOLD = 0x2,
  KS_TAG_COLOR = 0x4,
  KS_TAG_ALPHA = 0x8,
  KS_TAG_FONT = 0x10,
  KS_TAG_RUBY_TEXT = 0x20,
  KS_TAG_RUBY_BASE = 0x40,
  KS_TAG_IN_RUBY = KS_TAG_RUBY_TEXT | KS_TAG_RUBY_BASE,
};

// Contract: as the plain processor. Tag state and the colour and font
// stacks carry over from call to call (a tag left open stays open); the
// stacks live on the processor's allocator. Nesting stops at a fixed depth,
// so any input lays out on a small stack.
class KSTaggedTextProcessor : public KSTextProcessor {
public:
  static constexpr int32_t kMaxNesting = 64;

  KSTaggedTextProcessor(KSFontRegistry* registry, KSTextProcessContext* context, KSKR::KSAllocator* allocator,
                        const KSTextProcessorOptions* options = nullptr);

  uint32_t GetTagState() const { return tagState_; }
  size_t GetColorDepth() const { return colors_.size(); }
  size_t GetFontDepth() const { return fonts_.size(); }

protected:
  void LoadState() override;
  Line MeasureLine(const char16_t* text, size_t pos) override;
  // Colour and alpha tags, in the run's font.
  bool PassTag(const char16_t* text, size_t pos, size_t end, const FontLookup& font, size_t* stop,
               bool* opened) override;
  void LayOutRun(const char16_t* text, size_t start, size_t end, KSGlyphVector* out) override;

private:
  enum class TagMode : uint8_t { Interpret, Literal, Consume };
  struct Tag {
    uint32_t letter;
    TagMode mode;
    size_t after; // the position after the letter
  };
  struct Parameter {
    bool parsed;
    uint32_t value;
    size_t after;
  };
  struct Width {
    float width;
    size_t stop;
  };
  struct Depths {
    size_t colors, fonts;
  };

  // Inline: both passes read every tag.
  [[gnu::always_inline]] inline Tag ReadTag(const char16_t* text, size_t pos, size_t end) const;
  [[gnu::always_inline]] static inline Parameter ReadParameter(const char16_t* text, size_t pos, size_t end);
  void LoadParameters(bool ruby, bool withPenAndFlags);
  void Save();
  void Restore(bool keepPen);
  void PushColor() { colors_.push_back(state_.color); }
  void PopColor() {
    // An empty stack keeps the current colour.
    if (colors_.empty()) return;
    state_.color = colors_.back();
    colors_.pop_back();
  }
  size_t Run(const char16_t* text, size_t pos, size_t end, KSGlyphVector* out, int32_t depth);
  // A style, colour, alpha or font tag at the given depth switched on or
  // off (handled false for other tags): whether it opened a nested run, and
  // where the text goes on.
  struct Switched {
    bool handled, opened;
    size_t after;
  };
  // Inline: placing reads every such tag through it.
  [[gnu::always_inline]] inline Switched SwitchTag(const Tag& tag, const char16_t* text, size_t end, int32_t depth);
  // '#', glyphs by code and ruby.
  size_t BuildTag(const Tag& tag, const char16_t* text, size_t pos, size_t end, KSGlyphVector* out,
                  const FontLookup& font, uint32_t* previous, int32_t depth);
  size_t BuildRuby(const char16_t* text, size_t after, size_t end, KSGlyphVector* out, int32_t depth);
  // Lays out the character at pos in the run's font; the previous code
  // follows.
  void PlaceGlyph(const FontLookup& font, size_t pos, uint32_t code, uint32_t* previous, KSGlyphVector* out) {
    Resolved scratch;
    if (const Resolved* r = ResolveAt(font, pos, code, *previous, &scratch)) {
      AddGlyph(*r, out);
      *previous = r->code;
    } else {
      *previous = code;
    }
  }
  // Where measuring goes on after a tag that adds no width and changes
  // nothing while measured (style, colour, alpha, font); false for others.
  [[gnu::always_inline]] inline bool SkipWidthless(const Tag& tag, const char16_t* text, size_t end,
                                                   size_t* stop) const;
  Width TaggedWidth(const char16_t* text, size_t start, size_t end, int32_t depth);
  // Measures one tag without letting it change later widths: the width it
  // adds and where measuring goes on.
  Width MeasureTag(const Tag& tag, const char16_t* text, size_t pos, size_t end, const FontLookup& font, int32_t depth);
  float RubyBlockWidth(float ruby, float base) const;

  KSUT::KSDeque<KSTaggedContext> contexts_;
  uint32_t tagState_ = 0;
  // The depth of the run placing ordinary characters, which tags it passes
  // over deepen.
  int32_t runDepth_ = 0;
  KSUT::KSDeque<uint32_t> colors_;
  KSUT::KSDeque<uint32_t> fonts_;
};

} // namespace KSGR
