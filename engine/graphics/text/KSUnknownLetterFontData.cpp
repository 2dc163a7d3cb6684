// This file implements the unknown-letter fallback font.
#include "engine/graphics/text/KSUnknownLetterFontData.h"

#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSGR::KSUnknownLetterFontData, "KSUnknownLetterFontData");
KS_RUNTIME_CLASS_BASE(KSGR::KSUnknownLetterFontData, KSGR::KSRasterFontData);

namespace KSGR {

KSRF::KSRuntimeClass* KSUnknownLetterFontData::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSUnknownLetterFontData>::GetInstance();
}

int32_t KSUnknownLetterFontData::GetFontHeight() const {
  const uint32_t height = texture_ ? texture_->GetHeight() : 0;
  return height == 0 ? 1 : int32_t(height);
}

bool KSUnknownLetterFontData::GetGlyphMetrics(uint32_t, uint32_t, KSGlyphMetrics* out) const {
  *out = KSGlyphMetrics{1, 1, 1, 0, 1, nullptr};
  return true;
}

bool KSUnknownLetterFontData::SetTexture(int32_t, KSTexture2D* texture, int32_t) {
  KSAssignTextureReference(&texture_, texture);
  return true;
}

bool KSUnknownLetterFontData::GetTexture(int32_t page, KSTexture2D** texture, int32_t) const {
  if (page != 0 || !texture) return false;
  KSAssignTextureReference(texture, texture_);
  return texture_ != nullptr;
}

} // namespace KSGR
