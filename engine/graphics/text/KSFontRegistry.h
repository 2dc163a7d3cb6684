#pragma once
// The font registry: font ids mapped to counted references of font data, in
// ascending id order, every operation under the owner's lock. Id -1 holds
// the unknown-letter font.
#include <cstdint>

#include "engine/graphics/text/KSFontData.h"
#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/runtime/container/KSMap.h"

namespace KSGR {

constexpr int32_t KS_UNKNOWN_LETTER_FONT_ID = -1;

// Contract: any thread; each operation takes the lock with an infinite wait.
// Find hands out a plain pointer: a caller keeping the font past the lock
// takes its own reference. Destruction releases every reference.
class KSFontRegistry {
public:
  KSFontRegistry(KSKR::KSAllocator* allocator, KSKR::KSSyncObject* lock);
  ~KSFontRegistry();
  KSFontRegistry(const KSFontRegistry&) = delete;
  KSFontRegistry& operator=(const KSFontRegistry&) = delete;

  // False for null font data or an id present already (the first stays).
  bool Register(int32_t id, KSFontData* font);
  // True when an entry was removed (its reference released).
  bool Unregister(int32_t id);
  KSFontData* Find(int32_t id) const;
  size_t GetCount() const;
  // Calls visit(id, font) for every entry in ascending id order, locked.
  template <class F> void ForEach(F&& visit) const {
    KSKR::KSScopedLock<> hold(lock_, KSKR::KS_INFINITE);
    for (const auto& [id, font] : fonts_)
      visit(id, font);
  }

private:
  KSKR::KSSyncObject* lock_;
  KSUT::KSMap<int32_t, KSFontData*> fonts_;
};

// The names other parts give the registry.
using KSFontSet = KSFontRegistry;
using FontRegistry = KSFontRegistry;

} // namespace KSGR
