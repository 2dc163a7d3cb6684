#pragma once
// The last existence question a BND3 reader answered, per text form, so that
// a file device asking again about the same path gets the answer without a
// search. The reader keeps the answers; this object keeps the questions and
// the lock that guards both.
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

class KSBinder3ExistsCache {
public:
  // The names live on the allocator the cache is made on.
  explicit KSBinder3ExistsCache(KSKR::KSAllocator* allocator) : lastWideName(allocator), lastNarrowName(allocator) {}
  KSBinder3ExistsCache(const KSBinder3ExistsCache&) = delete;
  KSBinder3ExistsCache& operator=(const KSBinder3ExistsCache&) = delete;

  KSTX::KSWString lastWideName;
  KSTX::KSString lastNarrowName;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock;
};

} // namespace KSIO
