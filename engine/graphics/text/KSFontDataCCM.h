#pragma once
// Font data read from a CCM font file (versions 0x10000 to 0x10002): code
// ranges mapped to glyph records, looked up through 4,096 buckets (more for
// fonts of more codes) keyed by the low bits of the code. Each bucket's
// records lie next to each other, earliest range first, so a lookup touches
// one short contiguous run and a code listed in several ranges resolves to
// the earliest. The image is borrowed or copied; every table is checked
// against the image length at load, so lookups read only inside.
#include <cstdint>

#include "engine/graphics/text/KSFontData.h"
#include "engine/graphics/text/KSFontFormat.h"
#include "engine/graphics/texture/KSTpfFormat.h"

namespace KSGR {

// Contract: load and unload on one thread; lookups may then run on several.
class KSFontDataCCM : public KSRasterFontData {
public:
  // Constructs and loads; a failed load leaves an empty font.
  KSFontDataCCM(const void* image, uint64_t size, KSKR::KSAllocator* allocator, bool copy, int32_t setCount);
  ~KSFontDataCCM() override;

  static bool IsCCMImage(const void* image, uint64_t size);

  // False (and empty) for a null or damaged image, a wrong version, header
  // byte 0x1D set, or memory that cannot be allocated.
  bool Load(const void* image, uint64_t size);
  void Unload();
  bool IsLoaded() const { return image_ != nullptr; }

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  int32_t GetFontHeight() const override;
  int32_t GetCharCodeType() const override;
  bool GetGlyphMetrics(uint32_t code, uint32_t previous, KSGlyphMetrics* out) const override;
  int32_t GetTexturePageCount() const override;
  int32_t GetTextureSetCount() const override { return setCount_; }
  bool SetTexture(int32_t page, KSTexture2D* texture, int32_t set) override;
  bool GetTexture(int32_t page, KSTexture2D** texture, int32_t set) const override;
  KSFontRenderer* CreateRenderer(KSDrawDevice* device, KSKR::KSAllocator* allocator,
                                 KSKR::KSAllocator* pageAllocator) override;

  uint32_t GetCodeCount() const { return codeCount_; }
  uint32_t GetVersion() const { return version_; }
  struct CodeRecord {
    uint32_t code;
    uint32_t glyphOffset; // bytes from the glyph table
  };
  // A bucket's first glyph as text layout's tight loops read it: its code
  // and its metrics as floats (the int16 values, exactly), so a character
  // costs one load and compare and no conversions.
  struct LayoutHead {
    uint32_t code;
    float offset, width, advance;
  };
  // The lookup tables as one small value a loop keeps in registers: asked
  // through the font, every lookup reloads them after any byte store of the
  // loop, which the compiler cannot tell apart from them. Each bucket's
  // first record also sits in a table of its own, so most lookups read one
  // record and compare once. That table leaves out the codes text layout's
  // tight loops must not take (IsLayoutStop), so those loops need no test
  // of their own: an empty bucket's entry, and one whose first code is such
  // a code, hold a code that cannot fall in the bucket; the layout heads
  // hold the same codes. An unloaded font gives an index that finds
  // nothing.
  struct CodeIndex {
    const CodeRecord* heads;
    const LayoutHead* layout;
    const uint32_t* buckets;
    const CodeRecord* records;
    const uint8_t* glyphs;
    uint32_t mask;
    [[gnu::always_inline]] const uint8_t* Find(uint32_t code) const {
      const uint32_t bucket = code & mask;
      const CodeRecord head = heads[bucket];
      if (head.code == code) return glyphs + head.glyphOffset;
      return FindInBucket(buckets + bucket, records, glyphs, code);
    }
    // The head entry of a code's bucket: it holds the code's glyph when its
    // code is the code (the bucket's first, no layout stop), and nothing
    // of it otherwise. Loops that make no calls keep all their values in
    // registers and leave the rest to a full Find.
    [[gnu::always_inline]] const CodeRecord& Head(uint32_t code) const { return heads[code & mask]; }
    [[gnu::always_inline]] const uint8_t* GlyphOf(const CodeRecord& head) const { return glyphs + head.glyphOffset; }
    // The same entry with the glyph's metrics.
    [[gnu::always_inline]] const LayoutHead& LayoutHeadOf(uint32_t code) const { return layout[code & mask]; }
    // A bucket's records searched from its first. Out of line and taking
    // plain values, so loops around Find keep the index in registers.
    static const uint8_t* FindInBucket(const uint32_t* bucket, const CodeRecord* records, const uint8_t* glyphs,
                                       uint32_t code);
  };
  CodeIndex GetCodeIndex() const {
    // Two empty buckets: code 1 cannot fall in bucket 0, nor code 0 in 1.
    static constexpr CodeRecord kNoHeads[2] = {{1, 0}, {0, 0}};
    static constexpr LayoutHead kNoLayout[2] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    static constexpr uint32_t kNoBuckets[3] = {0, 0, 0};
    return image_ ? CodeIndex{heads_, layout_, buckets_, records_, glyphs_, bucketMask_}
                  : CodeIndex{kNoHeads, kNoLayout, kNoBuckets, nullptr, nullptr, 1};
  }
  // Codes text layout's tight loops leave to the general one: the
  // terminator, line breaks, '#', surrogates and (in fonts with icon
  // heights) icons.
  static bool IsLayoutStop(uint32_t code, bool icons) {
    return code == 0 || code == 10 || code == 13 || code == '#' || (code >= 0xD800 && code <= 0xDFFF) ||
           (icons && IsIconCode(code));
  }
  // The glyph record of a code, null without one.
  const uint8_t* FindGlyph(uint32_t code) const { return GetCodeIndex().Find(code); }
  // Codes whose glyph height comes from their texture area, in fonts with
  // icon heights.
  static bool IsIconCode(uint32_t code) {
    static_assert(KS_CCM_ICON_FIRST_B < KS_CCM_ICON_FIRST_A && KS_CCM_ICON_LAST_B < KS_CCM_ICON_LAST_A);
    // One comparison passes the common codes, outside both ranges.
    if (code - KS_CCM_ICON_FIRST_B > KS_CCM_ICON_LAST_A - KS_CCM_ICON_FIRST_B) return false;
    return code >= KS_CCM_ICON_FIRST_A || code <= KS_CCM_ICON_LAST_B;
  }
  bool HasIconHeights() const { return version_ != KS_CCM_VERSION_2; }
  // The height of every glyph but icons.
  int16_t GetTextHeight() const { return fontHeight_; }
  // GetGlyphMetrics without the virtual call: text layout asks this for every
  // character it places when the run's font is a CCM font.
  [[gnu::always_inline]] bool LookUpMetrics(uint32_t code, KSGlyphMetrics* out) const {
    const uint8_t* glyph = FindGlyph(code);
    if (!glyph) return false;
    int16_t height = fontHeight_;
    if (version_ != KS_CCM_VERSION_2 && IsIconCode(code)) height = IconHeight(glyph);
    // Layout divides by the height: a glyph without one is no glyph.
    if (height <= 0) return false;
    out->width = int16_t(KSLoadLE16(glyph + KS_CCM_GLYPH_OFFSET_WIDTH));
    out->height = height;
    out->ascent = height;
    out->offset = int16_t(KSLoadLE16(glyph + KS_CCM_GLYPH_OFFSET_OFFSET));
    out->advance = int16_t(KSLoadLE16(glyph + KS_CCM_GLYPH_OFFSET_ADVANCE));
    out->glyph = glyph;
    return true;
  }

private:
  // An icon's height: its texture area on the page.
  int16_t IconHeight(const uint8_t* glyph) const;
  bool Validate(const uint8_t* image, uint64_t size, uint64_t* fileSize) const;
  bool BuildCodeIndex();
  void FreeCodeIndex();

  const uint8_t* image_ = nullptr;
  const uint8_t* ranges_ = nullptr;
  const uint8_t* glyphs_ = nullptr;
  uint32_t codeCount_ = 0;
  uint32_t glyphSize_ = 0;
  uint32_t version_ = 0;
  int16_t fontHeight_ = 0;
  int16_t pageHeight_ = 0;
  uint32_t* buckets_ = nullptr;  // bucket count + 1 starts into records_
  CodeRecord* heads_ = nullptr;  // each bucket's first record
  LayoutHead* layout_ = nullptr; // the same, with metrics
  uint32_t bucketMask_ = 0;
  CodeRecord* records_ = nullptr;
  KSFontTextureSets sets_;
  bool ownsCopy_ = false;
  int32_t setCount_;
};

} // namespace KSGR
