// This file implements the shared part of font data: the allocator check,
// destruction through the owning allocator, renderer attachment, the runtime
// classes of the font classes and the texture sets of raster fonts.
#include "engine/graphics/text/KSFontData.h"

#include <cstring>
#include <type_traits>

#include "engine/graphics/text/KSFontRenderer.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSGR::KSFontData, "KSFontData");
KS_RUNTIME_CLASS(KSGR::KSRasterFontData, "KSRasterFontData");
KS_RUNTIME_CLASS_BASE(KSGR::KSRasterFontData, KSGR::KSFontData);

namespace KSGR {

KSFontData::KSFontData(KSKR::KSAllocator* allocator) : allocator_(allocator) {
  if (!allocator) KS_PANIC("Source/Font/KSFontData", 51, "pAllocator is null.");
}

KSFontData::~KSFontData() { SetRenderer(nullptr, nullptr); }

void KSFontData::Destroy() {
  KSKR::KSAllocator* allocator = allocator_;
  void* block = dynamic_cast<void*>(this);
  this->~KSFontData();
  KSFreeTo(block, allocator);
}

KSRF::KSRuntimeClass* KSFontData::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSFontData>::GetInstance();
}

KSRF::KSRuntimeClass* KSRasterFontData::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSRasterFontData>::GetInstance();
}

void KSFontData::SetRenderer(KSFontRenderer* renderer, KSKR::KSAllocator* allocator) {
  if (renderer_ && rendererAllocator_ && renderer_ != renderer) {
    void* block = dynamic_cast<void*>(renderer_);
    renderer_->~KSFontRenderer();
    KSFreeTo(block, rendererAllocator_);
  }
  renderer_ = renderer;
  rendererAllocator_ = allocator;
}

KSFontRenderer* KSFontData::CreateRenderer(KSDrawDevice*, KSKR::KSAllocator*, KSKR::KSAllocator*) { return nullptr; }

void KSAssignTextureReference(KSTexture2D** holder, KSTexture2D* texture) {
  if (*holder == texture) return;
  if (texture) texture->Ref();
  if (*holder) (*holder)->Unref();
  *holder = texture;
}

bool KSFontTextureSets::Allocate(KSKR::KSAllocator* allocator, int32_t sets, int32_t pages) {
  Release();
  if (sets < 1) sets = 1;
  if (pages < 0) pages = 0;
  const size_t count = size_t(sets) * size_t(pages);
  if (count > 0) {
    slots_ = static_cast<KSTexture2D**>(KSAllocateFrom(count * sizeof(KSTexture2D*), alignof(KSTexture2D*), allocator));
    if (!slots_) return false;
    std::memset(static_cast<void*>(slots_), 0, count * sizeof(KSTexture2D*));
  }
  allocator_ = allocator;
  sets_ = sets;
  pages_ = pages;
  return true;
}

void KSFontTextureSets::Release() {
  if (slots_) {
    for (int32_t i = 0; i < sets_ * pages_; ++i)
      KSAssignTextureReference(&slots_[i], nullptr);
    KSFreeTo(slots_, alignof(KSTexture2D*), allocator_);
  }
  slots_ = nullptr;
  sets_ = pages_ = 0;
}

bool KSFontTextureSets::Set(int32_t page, KSTexture2D* texture, int32_t set) {
  if (!slots_ || page < 0 || page >= pages_ || set < 0 || set >= sets_) return false;
  KSAssignTextureReference(&slots_[set * pages_ + page], texture);
  return true;
}

bool KSFontTextureSets::Get(int32_t page, KSTexture2D** texture, int32_t set) const {
  if (!slots_ || !texture || page < 0 || page >= pages_ || set < 0 || set >= sets_) return false;
  KSAssignTextureReference(texture, slots_[set * pages_ + page]);
  return true;
}

} // namespace KSGR
