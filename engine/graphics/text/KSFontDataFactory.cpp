// This file implements the font-data factory.
#include "engine/graphics/text/KSFontDataFactory.h"

#include "engine/graphics/text/KSFontDataCCM.h"
#include "engine/graphics/text/KSFontDataCCM2.h"
#include "engine/graphics/text/KSUnknownLetterFontData.h"
#include "engine/kernel/allocator/KSNew.h"

namespace KSGR {

namespace {

template <class T, class... Args> KSFontData* Make(KSKR::KSAllocator* allocator, Args... args) {
  void* block = KSAllocateFrom(sizeof(T), 8, allocator);
  return block ? new (block) T(args...) : nullptr;
}

} // namespace

bool IsCCMImage(const void* image, uint64_t size) { return KSFontDataCCM::IsCCMImage(image, size); }
bool IsCCM2Image(const void* image, uint64_t size) { return KSFontDataCCM2::IsCCM2Image(image, size); }

KSFontData* CreateFontDataFromImage(KSKR::KSAllocator* allocator, const void* image, uint64_t size, bool copy,
                                    int32_t setCount) {
  if (IsCCMImage(image, size)) return Make<KSFontDataCCM>(allocator, image, size, allocator, copy, setCount);
  if (IsCCM2Image(image, size)) return Make<KSFontDataCCM2>(allocator, image, size, allocator, copy, setCount);
  return Make<KSUnknownLetterFontData>(allocator, allocator);
}

KSFontData* KSFontDataFactory::CreateCCM(const void* image, uint64_t size) const {
  return Make<KSFontDataCCM>(allocator_, image, size, allocator_, false, 1);
}

KSFontData* KSFontDataFactory::CreateCCM2(const void* image, uint64_t size) const {
  return Make<KSFontDataCCM2>(allocator_, image, size, allocator_, false, 1);
}

KSFontData* KSFontDataFactory::CreateUnknownLetter() const {
  return Make<KSUnknownLetterFontData>(allocator_, allocator_);
}

} // namespace KSGR
