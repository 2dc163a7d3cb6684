#pragma once
// Making font data from a font file image by its version: CCM, CCM2, or the
// unknown-letter font for anything else. The image length travels with the
// image so every reader stays inside it.
#include <cstdint>

#include "engine/graphics/text/KSFontData.h"

namespace KSGR {

// A new font whose reference count is 0: the caller takes the first.
// Versions 0x10000 to 0x10002 make CCM data, 0x20000 CCM2 data, a null image
// or any other version the unknown-letter font; null only when the
// allocator has no room.
KSFontData* CreateFontDataFromImage(KSKR::KSAllocator* allocator, const void* image, uint64_t size, bool copy,
                                    int32_t setCount);
bool IsCCMImage(const void* image, uint64_t size);
bool IsCCM2Image(const void* image, uint64_t size);

// Contract: holds one allocator; the images it is given are borrowed and
// must outlive the fonts, which use one texture set.
class KSFontDataFactory {
public:
  explicit KSFontDataFactory(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  KSFontData* CreateCCM(const void* image, uint64_t size) const;
  KSFontData* CreateCCM2(const void* image, uint64_t size) const;
  KSFontData* CreateUnknownLetter() const;

private:
  KSKR::KSAllocator* allocator_;
};

// The name the resource side gives the factory.
using FontDataReader = KSFontDataFactory;

} // namespace KSGR
