// This file implements the font registry.
#include "engine/graphics/text/KSFontRegistry.h"

namespace KSGR {

KSFontRegistry::KSFontRegistry(KSKR::KSAllocator* allocator, KSKR::KSSyncObject* lock)
    : lock_(lock), fonts_(KSUT::KSMap<int32_t, KSFontData*>::allocator_type(allocator)) {}

KSFontRegistry::~KSFontRegistry() {
  KSKR::KSScopedLock<> hold(lock_, KSKR::KS_INFINITE);
  for (auto& entry : fonts_)
    entry.second->Unref();
  fonts_.clear();
}

bool KSFontRegistry::Register(int32_t id, KSFontData* font) {
  if (!font) return false;
  KSKR::KSScopedLock<> hold(lock_, KSKR::KS_INFINITE);
  if (!fonts_.emplace(id, font).second) return false;
  font->Ref();
  return true;
}

bool KSFontRegistry::Unregister(int32_t id) {
  KSFontData* font = nullptr;
  {
    KSKR::KSScopedLock<> hold(lock_, KSKR::KS_INFINITE);
    const auto found = fonts_.find(id);
    if (found == fonts_.end()) return false;
    font = found->second;
    fonts_.erase(found);
  }
  font->Unref();
  return true;
}

KSFontData* KSFontRegistry::Find(int32_t id) const {
  KSKR::KSScopedLock<> hold(lock_, KSKR::KS_INFINITE);
  const auto found = fonts_.find(id);
  return found == fonts_.end() ? nullptr : found->second;
}

size_t KSFontRegistry::GetCount() const {
  KSKR::KSScopedLock<> hold(lock_, KSKR::KS_INFINITE);
  return fonts_.size();
}

} // namespace KSGR
