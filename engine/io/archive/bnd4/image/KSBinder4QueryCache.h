#pragma once
// The last path each kind of existence query asked, so that a repeated query
// with the same text skips its lookup. The BND4 reader keeps the results in
// its cache flags; this object's mutex guards both the strings and the flags.
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

class KSBinder4QueryCache {
public:
  explicit KSBinder4QueryCache(KSKR::KSAllocator* allocator)
      : wideExists(allocator), narrowExists(allocator), wideIsDirectory(allocator), narrowIsDirectory(allocator) {
    mutex.Initialize();
  }
  KSBinder4QueryCache(const KSBinder4QueryCache&) = delete;
  KSBinder4QueryCache& operator=(const KSBinder4QueryCache&) = delete;

  KSTX::KSWString wideExists;
  KSTX::KSString narrowExists;
  KSTX::KSWString wideIsDirectory;
  KSTX::KSString narrowIsDirectory;
  KSKR::KSPlainLightMutex mutex;
};

} // namespace KSIO
