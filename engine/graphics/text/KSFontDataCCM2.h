#pragma once
// Font data read from a CCM2 font file (version 0x20000): a glyph table
// sorted by code and searched by bisection, with texel rectangles and
// per-glyph kerning lists anywhere in the image. Every entry, rectangle and
// list is checked against the image length at load, and so is the order.
// The codes are gathered into one array at load, so the search walks 4-byte
// steps instead of 24-byte entries.
#include <cstdint>

#include "engine/graphics/text/KSFontData.h"

namespace KSGR {

// Contract: load and unload on one thread; lookups may then run on several.
class KSFontDataCCM2 : public KSRasterFontData {
public:
  // Constructs and loads; a failed load leaves an empty font.
  KSFontDataCCM2(const void* image, uint64_t size, KSKR::KSAllocator* allocator, bool copy, int32_t setCount);
  ~KSFontDataCCM2() override;

  static bool IsCCM2Image(const void* image, uint64_t size);

  // False (and empty) for a null or damaged image, a wrong version, header
  // byte 0x1D set, a code kind of 3 or more, an unsorted table, or memory
  // that cannot be allocated.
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

  // The glyph entry of a code, null without one.
  const uint8_t* FindGlyph(uint32_t code) const;
  // The adjustment of the pair (previous, code), 0 without one.
  int32_t GetKerning(uint32_t previous, uint32_t code) const;
  uint32_t GetGlyphCount() const { return glyphCount_; }
  // The texel rectangle (left, top, right, bottom) of a glyph entry of this
  // font; the load checked that every entry's rectangle lies in the image.
  void GetTexelRect(const void* entry, int16_t rect[4]) const;

private:
  bool Validate(const uint8_t* image, uint64_t size, uint64_t* fileSize) const;

  const uint8_t* image_ = nullptr;
  const uint8_t* glyphs_ = nullptr;
  uint32_t glyphCount_ = 0;
  uint32_t* codes_ = nullptr; // the table's codes side by side, for the search
  KSFontTextureSets sets_;
  bool ownsCopy_ = false;
  int32_t setCount_;
};

} // namespace KSGR
