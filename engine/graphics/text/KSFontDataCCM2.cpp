// This file implements CCM2 font data: validation of the image, the
// bisection lookup, kerning and the texture pages.
#include "engine/graphics/text/KSFontDataCCM2.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/text/KSFontFormat.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSGR::KSFontDataCCM2, "KSFontDataCCM2");
KS_RUNTIME_CLASS_BASE(KSGR::KSFontDataCCM2, KSGR::KSRasterFontData);

namespace KSGR {

namespace {

int16_t Ccm2LoadS16(const uint8_t* p) { return int16_t(KSLoadLE16(p)); }

} // namespace

KSFontDataCCM2::KSFontDataCCM2(const void* image, uint64_t size, KSKR::KSAllocator* allocator, bool copy,
                               int32_t setCount)
    : KSRasterFontData(allocator), ownsCopy_(copy), setCount_(setCount < 1 ? 1 : setCount) {
  Load(image, size);
}

KSFontDataCCM2::~KSFontDataCCM2() { Unload(); }

KSRF::KSRuntimeClass* KSFontDataCCM2::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSFontDataCCM2>::GetInstance();
}

bool KSFontDataCCM2::IsCCM2Image(const void* image, uint64_t size) {
  return image && size >= 4 && KSLoadLE32(static_cast<const uint8_t*>(image)) == KS_CCM2_VERSION;
}

bool KSFontDataCCM2::Validate(const uint8_t* image, uint64_t size, uint64_t* fileSize) const {
  if (!IsCCM2Image(image, size) || size < KS_FONT_HEADER_SIZE) return false;
  if (image[KS_FONT_OFFSET_MUST_BE_ZERO] != 0 || image[KS_FONT_OFFSET_CODE_KIND] > KS_CCM2_MAX_CODE_KIND) return false;
  const uint64_t declared = KSLoadLE32(image + KS_FONT_OFFSET_FILE_SIZE);
  if (declared < KS_FONT_HEADER_SIZE || declared > size) return false;
  const uint64_t count = KSLoadLE32(image + KS_CCM2_OFFSET_GLYPH_COUNT);
  const uint64_t table = KSLoadLE32(image + KS_CCM2_OFFSET_GLYPH_TABLE);
  if (table + count * KS_CCM2_GLYPH_SIZE > declared) return false;
  uint32_t previousCode = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = image + table + i * KS_CCM2_GLYPH_SIZE;
    const uint32_t code = KSLoadLE32(entry);
    if (i > 0 && code < previousCode) return false; // bisection needs the order
    previousCode = code;
    const uint64_t texels = KSLoadLE32(entry + KS_CCM2_GLYPH_OFFSET_TEXELS);
    if (texels + KS_CCM2_TEXEL_RECT_SIZE > declared) return false;
    const uint64_t pairs = KSLoadLE32(entry + KS_CCM2_GLYPH_OFFSET_PAIR_COUNT);
    const uint64_t pairList = KSLoadLE32(entry + KS_CCM2_GLYPH_OFFSET_PAIRS);
    if (pairs > 0 && pairList + pairs * KS_CCM2_PAIR_SIZE > declared) return false;
  }
  *fileSize = declared;
  return true;
}

void KSFontDataCCM2::GetTexelRect(const void* entry, int16_t rect[4]) const {
  const uint8_t* at = image_ + KSLoadLE32(static_cast<const uint8_t*>(entry) + KS_CCM2_GLYPH_OFFSET_TEXELS);
  for (int i = 0; i < 4; ++i)
    rect[i] = static_cast<int16_t>(KSLoadLE16(at + 2 * i));
}

bool KSFontDataCCM2::Load(const void* image, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  uint64_t fileSize = 0;
  if (!Validate(bytes, size, &fileSize)) return false;
  Unload();
  if (ownsCopy_) {
    auto* copy = static_cast<uint8_t*>(KSAllocateFrom(fileSize, 8, GetAllocator()));
    if (!copy) return false;
    std::memcpy(copy, bytes, fileSize);
    bytes = copy;
  }
  image_ = bytes;
  glyphs_ = image_ + KSLoadLE32(image_ + KS_CCM2_OFFSET_GLYPH_TABLE);
  glyphCount_ = KSLoadLE32(image_ + KS_CCM2_OFFSET_GLYPH_COUNT);
  if (glyphCount_ > 0) {
    codes_ = static_cast<uint32_t*>(KSAllocateFrom(size_t(glyphCount_) * sizeof(uint32_t), 4, GetAllocator()));
    if (!codes_) {
      Unload();
      return false;
    }
    for (uint32_t i = 0; i < glyphCount_; ++i)
      codes_[i] = KSLoadLE32(glyphs_ + uint64_t(i) * KS_CCM2_GLYPH_SIZE);
  }
  if (!sets_.Allocate(GetAllocator(), setCount_, GetTexturePageCount())) {
    Unload();
    return false;
  }
  return true;
}

void KSFontDataCCM2::Unload() {
  if (image_ && ownsCopy_) KSFreeTo(const_cast<uint8_t*>(image_), 8, GetAllocator());
  image_ = glyphs_ = nullptr;
  if (codes_) KSFreeTo(codes_, 4, GetAllocator());
  codes_ = nullptr;
  glyphCount_ = 0;
  sets_.Release();
}

const uint8_t* KSFontDataCCM2::FindGlyph(uint32_t code) const {
  if (!codes_) return nullptr;
  const uint32_t* found = std::lower_bound(codes_, codes_ + glyphCount_, code);
  if (found == codes_ + glyphCount_ || *found != code) return nullptr;
  return glyphs_ + uint64_t(found - codes_) * KS_CCM2_GLYPH_SIZE;
}

int32_t KSFontDataCCM2::GetKerning(uint32_t previous, uint32_t code) const {
  const uint8_t* glyph = FindGlyph(previous);
  if (!glyph) return 0;
  const uint32_t pairs = KSLoadLE32(glyph + KS_CCM2_GLYPH_OFFSET_PAIR_COUNT);
  const uint8_t* pair = image_ + KSLoadLE32(glyph + KS_CCM2_GLYPH_OFFSET_PAIRS);
  for (uint32_t i = 0; i < pairs; ++i, pair += KS_CCM2_PAIR_SIZE)
    if (KSLoadLE32(pair) == code) return int32_t(KSLoadLE32(pair + 4));
  return 0;
}

bool KSFontDataCCM2::GetGlyphMetrics(uint32_t code, uint32_t previous, KSGlyphMetrics* out) const {
  const uint8_t* glyph = FindGlyph(code);
  if (!glyph) return false;
  const int16_t height = Ccm2LoadS16(image_ + KS_FONT_OFFSET_HEIGHT);
  if (height <= 0) return false; // layout divides by it
  const int32_t kerning = GetKerning(previous, code);
  out->width = Ccm2LoadS16(glyph + KS_CCM2_GLYPH_OFFSET_WIDTH);
  out->height = height;
  out->ascent = height;
  out->offset = int16_t(uint16_t(Ccm2LoadS16(glyph + KS_CCM2_GLYPH_OFFSET_OFFSET) + kerning));
  out->advance = int16_t(uint16_t(Ccm2LoadS16(glyph + KS_CCM2_GLYPH_OFFSET_ADVANCE) + kerning));
  out->glyph = glyph;
  return true;
}

int32_t KSFontDataCCM2::GetFontHeight() const { return image_ ? Ccm2LoadS16(image_ + KS_FONT_OFFSET_HEIGHT) : 0; }

int32_t KSFontDataCCM2::GetCharCodeType() const { return image_ ? image_[KS_FONT_OFFSET_CODE_KIND] : 0; }

int32_t KSFontDataCCM2::GetTexturePageCount() const {
  return image_ ? KSLoadLE16(image_ + KS_CCM2_OFFSET_PAGE_COUNT) : 0;
}

bool KSFontDataCCM2::SetTexture(int32_t page, KSTexture2D* texture, int32_t set) {
  return image_ && sets_.Set(page, texture, set);
}

bool KSFontDataCCM2::GetTexture(int32_t page, KSTexture2D** texture, int32_t set) const {
  return image_ && sets_.Get(page, texture, set);
}

KSFontRenderer* KSFontDataCCM2::CreateRenderer(KSDrawDevice* device, KSKR::KSAllocator* allocator,
                                               KSKR::KSAllocator* pageAllocator) {
  if (!allocator) return nullptr;
  void* block = KSAllocateFrom(sizeof(KSCCM2FontRenderer), 16, allocator);
  return block ? new (block) KSCCM2FontRenderer(device, allocator, pageAllocator) : nullptr;
}

} // namespace KSGR
