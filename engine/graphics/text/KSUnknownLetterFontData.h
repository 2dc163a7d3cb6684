#pragma once
// The fallback font: every code is a unit square drawn from one texture, so
// after scaling to the font size a missing character shows as a box of that
// size. It is registered under font id -1.
#include <cstdint>

#include "engine/graphics/text/KSFontData.h"

namespace KSGR {

// Contract: as every font; the texture reference is its own.
class KSUnknownLetterFontData : public KSRasterFontData {
public:
  explicit KSUnknownLetterFontData(KSKR::KSAllocator* allocator) : KSRasterFontData(allocator) {}
  ~KSUnknownLetterFontData() override { KSAssignTextureReference(&texture_, nullptr); }

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  // The texture's height in texels; 1 without a texture or height.
  int32_t GetFontHeight() const override;
  int32_t GetCharCodeType() const override { return 1; }
  // Always the unit glyph, with no glyph record.
  bool GetGlyphMetrics(uint32_t code, uint32_t previous, KSGlyphMetrics* out) const override;
  int32_t GetTexturePageCount() const override { return 1; }
  int32_t GetTextureSetCount() const override { return 1; }
  // Page and set are ignored.
  bool SetTexture(int32_t page, KSTexture2D* texture, int32_t set) override;
  // False for pages other than 0; else whether a texture is set.
  bool GetTexture(int32_t page, KSTexture2D** texture, int32_t set) const override;

private:
  KSTexture2D* texture_ = nullptr;
};

} // namespace KSGR
