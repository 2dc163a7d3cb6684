// This file implements CCM font data: validation of the image, the code
// index, glyph metrics with icon heights, and the texture pages.
#include "engine/graphics/text/KSFontDataCCM.h"

#include <cmath>
#include <cstring>

#include "engine/graphics/text/KSFontFormat.h"
#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSGR::KSFontDataCCM, "KSFontDataCCM");
KS_RUNTIME_CLASS_BASE(KSGR::KSFontDataCCM, KSGR::KSRasterFontData);

namespace KSGR {

namespace {

int16_t LoadS16(const uint8_t* p) { return int16_t(KSLoadLE16(p)); }
int32_t LoadS32(const uint8_t* p) { return int32_t(KSLoadLE32(p)); }
float LoadF32(const uint8_t* p) {
  const uint32_t bits = KSLoadLE32(p);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint32_t GlyphSizeOf(uint32_t version) {
  return version == KS_CCM_VERSION_2 ? KS_CCM_GLYPH_SIZE_V2 : KS_CCM_GLYPH_SIZE;
}

// A height from a texture area: truncated, NaN as 0, clamped to 16 bits.
int16_t HeightOfArea(float area) {
  if (std::isnan(area)) return 0;
  if (area >= 32767.0f) return 32767;
  if (area <= -32768.0f) return -32768;
  return int16_t(area);
}

} // namespace

KSFontDataCCM::KSFontDataCCM(const void* image, uint64_t size, KSKR::KSAllocator* allocator, bool copy,
                             int32_t setCount)
    : KSRasterFontData(allocator), ownsCopy_(copy), setCount_(setCount < 1 ? 1 : setCount) {
  Load(image, size);
}

KSFontDataCCM::~KSFontDataCCM() { Unload(); }

KSRF::KSRuntimeClass* KSFontDataCCM::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSFontDataCCM>::GetInstance();
}

bool KSFontDataCCM::IsCCMImage(const void* image, uint64_t size) {
  if (!image || size < 4) return false;
  const uint32_t version = KSLoadLE32(static_cast<const uint8_t*>(image));
  return version >= KS_CCM_VERSION_0 && version <= KS_CCM_VERSION_2;
}

bool KSFontDataCCM::Validate(const uint8_t* image, uint64_t size, uint64_t* fileSize) const {
  if (!IsCCMImage(image, size) || size < KS_FONT_HEADER_SIZE) return false;
  if (image[KS_FONT_OFFSET_MUST_BE_ZERO] != 0) return false;
  // The declared length is the copy length and the bound of every table.
  const uint64_t declared = KSLoadLE32(image + KS_FONT_OFFSET_FILE_SIZE);
  if (declared < KS_FONT_HEADER_SIZE || declared > size) return false;
  const int16_t rangeCount = LoadS16(image + KS_CCM_OFFSET_RANGE_COUNT);
  const uint64_t rangeTable = KSLoadLE32(image + KS_CCM_OFFSET_RANGE_TABLE);
  const uint64_t glyphTable = KSLoadLE32(image + KS_CCM_OFFSET_GLYPH_TABLE);
  if (rangeCount < 0 || rangeTable + uint64_t(rangeCount) * KS_CCM_RANGE_SIZE > declared) return false;
  const uint64_t glyphSize = GlyphSizeOf(KSLoadLE32(image));
  uint64_t codes = 0;
  for (int32_t i = 0; i < rangeCount; ++i) {
    const uint8_t* range = image + rangeTable + uint64_t(i) * KS_CCM_RANGE_SIZE;
    const int64_t first = LoadS32(range), last = LoadS32(range + 4), firstGlyph = LoadS32(range + 8);
    if (first > last || firstGlyph < 0) return false;
    codes += uint64_t(last - first + 1);
    if (codes > KS_CCM_MAX_CODES) return false;
    // The range's largest glyph index lies inside the glyph table.
    const uint64_t lastGlyph = uint64_t(firstGlyph) + uint64_t(last - first);
    if (glyphTable + (lastGlyph + 1) * glyphSize > declared) return false;
  }
  *fileSize = declared;
  return true;
}

bool KSFontDataCCM::Load(const void* image, uint64_t size) {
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
  ranges_ = image_ + KSLoadLE32(image_ + KS_CCM_OFFSET_RANGE_TABLE);
  glyphs_ = image_ + KSLoadLE32(image_ + KS_CCM_OFFSET_GLYPH_TABLE);
  version_ = KSLoadLE32(image_);
  glyphSize_ = GlyphSizeOf(version_);
  fontHeight_ = LoadS16(image_ + KS_FONT_OFFSET_HEIGHT);
  pageHeight_ = LoadS16(image_ + KS_CCM_OFFSET_PAGE_HEIGHT);
  if (!BuildCodeIndex() || !sets_.Allocate(GetAllocator(), setCount_, GetTexturePageCount())) {
    Unload();
    return false;
  }
  return true;
}

bool KSFontDataCCM::BuildCodeIndex() {
  const int32_t rangeCount = LoadS16(image_ + KS_CCM_OFFSET_RANGE_COUNT);
  uint32_t total = 0;
  for (int32_t i = 0; i < rangeCount; ++i) {
    const uint8_t* range = ranges_ + i * KS_CCM_RANGE_SIZE;
    total += uint32_t(int64_t(LoadS32(range + 4)) - LoadS32(range) + 1);
  }
  // At least 4,096 buckets keyed by the low bits of the code; a font of more
  // codes gets as many buckets as codes, so a dense block of codes spreads
  // one to a bucket and lookups rarely walk a chain.
  uint32_t buckets = KS_CCM_BUCKET_COUNT;
  while (buckets < total)
    buckets *= 2;
  bucketMask_ = buckets - 1;
  const size_t bucketBytes = (size_t(buckets) + 1) * sizeof(uint32_t);
  buckets_ = static_cast<uint32_t*>(KSAllocateFrom(bucketBytes, 4, GetAllocator()));
  if (!buckets_) return false;
  std::memset(buckets_, 0, bucketBytes);
  if (total > 0) {
    records_ = static_cast<CodeRecord*>(KSAllocateFrom(total * sizeof(CodeRecord), 4, GetAllocator()));
    if (!records_) return false;
  }
  // Counted per bucket, then placed range by range in file order: within a
  // bucket the earliest range's record comes first and wins. Indices are
  // 32-bit, so fonts of any size up to the code cap index.
  for (int32_t i = 0; i < rangeCount; ++i) {
    const uint8_t* range = ranges_ + i * KS_CCM_RANGE_SIZE;
    for (int64_t code = LoadS32(range), last = LoadS32(range + 4); code <= last; ++code)
      ++buckets_[(uint32_t(code) & bucketMask_) + 1];
  }
  for (uint32_t b = 0; b < buckets; ++b)
    buckets_[b + 1] += buckets_[b];
  // buckets_[b] serves as bucket b's fill cursor; afterwards it holds the
  // bucket's end, and one shift makes the ends starts again.
  for (int32_t i = 0; i < rangeCount; ++i) {
    const uint8_t* range = ranges_ + i * KS_CCM_RANGE_SIZE;
    const int32_t first = LoadS32(range), firstGlyph = LoadS32(range + 8);
    for (int64_t code = first, last = LoadS32(range + 4); code <= last; ++code)
      records_[buckets_[uint32_t(code) & bucketMask_]++] = {
          uint32_t(code), uint32_t(uint64_t(firstGlyph + (code - first)) * glyphSize_)};
  }
  for (uint32_t b = buckets; b > 0; --b)
    buckets_[b] = buckets_[b - 1];
  buckets_[0] = 0;
  heads_ = static_cast<CodeRecord*>(KSAllocateFrom(size_t(buckets) * sizeof(CodeRecord), 4, GetAllocator()));
  layout_ = static_cast<LayoutHead*>(KSAllocateFrom(size_t(buckets) * sizeof(LayoutHead), 4, GetAllocator()));
  if (!heads_ || !layout_) return false;
  const bool icons = HasIconHeights();
  for (uint32_t b = 0; b < buckets; ++b) {
    const bool usable = buckets_[b] < buckets_[b + 1] && !IsLayoutStop(records_[buckets_[b]].code, icons);
    if (!usable) {
      heads_[b] = CodeRecord{~b, 0};
      layout_[b] = LayoutHead{~b, 0, 0, 0};
      continue;
    }
    heads_[b] = records_[buckets_[b]];
    const uint8_t* glyph = glyphs_ + heads_[b].glyphOffset;
    layout_[b] = LayoutHead{heads_[b].code, float(LoadS16(glyph + KS_CCM_GLYPH_OFFSET_OFFSET)),
                            float(LoadS16(glyph + KS_CCM_GLYPH_OFFSET_WIDTH)),
                            float(LoadS16(glyph + KS_CCM_GLYPH_OFFSET_ADVANCE))};
  }
  codeCount_ = total;
  return true;
}

void KSFontDataCCM::FreeCodeIndex() {
  if (buckets_) KSFreeTo(buckets_, 4, GetAllocator());
  if (records_) KSFreeTo(records_, 4, GetAllocator());
  if (heads_) KSFreeTo(heads_, 4, GetAllocator());
  if (layout_) KSFreeTo(layout_, 4, GetAllocator());
  buckets_ = nullptr;
  records_ = nullptr;
  heads_ = nullptr;
  layout_ = nullptr;
  codeCount_ = 0;
}

void KSFontDataCCM::Unload() {
  if (image_ && ownsCopy_) KSFreeTo(const_cast<uint8_t*>(image_), 8, GetAllocator());
  image_ = ranges_ = glyphs_ = nullptr;
  FreeCodeIndex();
  sets_.Release();
}

const uint8_t* KSFontDataCCM::CodeIndex::FindInBucket(const uint32_t* bucket, const CodeRecord* records,
                                                      const uint8_t* glyphs, uint32_t code) {
  for (uint32_t i = bucket[0], end = bucket[1]; i < end; ++i)
    if (records[i].code == code) return glyphs + records[i].glyphOffset;
  return nullptr;
}

int16_t KSFontDataCCM::IconHeight(const uint8_t* glyph) const {
  return HeightOfArea((LoadF32(glyph + KS_CCM_GLYPH_OFFSET_V_BOTTOM) - LoadF32(glyph + KS_CCM_GLYPH_OFFSET_V_TOP)) *
                      float(pageHeight_));
}

bool KSFontDataCCM::GetGlyphMetrics(uint32_t code, uint32_t, KSGlyphMetrics* out) const {
  return LookUpMetrics(code, out);
}

int32_t KSFontDataCCM::GetFontHeight() const { return image_ ? LoadS16(image_ + KS_FONT_OFFSET_HEIGHT) : 0; }

int32_t KSFontDataCCM::GetCharCodeType() const { return image_ && image_[KS_FONT_OFFSET_CODE_KIND] != 0 ? 1 : 0; }

int32_t KSFontDataCCM::GetTexturePageCount() const { return image_ ? image_[KS_CCM_OFFSET_PAGE_COUNT] : 0; }

bool KSFontDataCCM::SetTexture(int32_t page, KSTexture2D* texture, int32_t set) {
  return image_ && sets_.Set(page, texture, set);
}

bool KSFontDataCCM::GetTexture(int32_t page, KSTexture2D** texture, int32_t set) const {
  return image_ && sets_.Get(page, texture, set);
}

KSFontRenderer* KSFontDataCCM::CreateRenderer(KSDrawDevice* device, KSKR::KSAllocator* allocator,
                                              KSKR::KSAllocator* pageAllocator) {
  if (!allocator) return nullptr;
  void* block = KSAllocateFrom(sizeof(KSCCMFontRenderer), 16, allocator);
  return block ? new (block) KSCCMFontRenderer(device, allocator, pageAllocator) : nullptr;
}

} // namespace KSGR
