#pragma once
// Declares KSFileEnumeratorSPI: a device's folder listing, driven by KSFileEnumerator.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace KSIO {

// A device's folder listing, driven by KSFileEnumerator. The handle of a
// running listing is kept by the caller.
class KSFileEnumeratorSPI {
public:
  virtual ~KSFileEnumeratorSPI() = default;
  // The first entry of the folder (a path ending in a separator). The handle
  // is written whenever a listing was started, also when it holds nothing;
  // it must then be closed.
  virtual bool FindFirst(const KSTX::KSWString& folder, uintptr_t* handle, KSTX::KSWString* name) = 0;
  virtual void FindClose(uintptr_t handle) = 0;
  // False, with an empty name, at the end.
  virtual bool FindNext(uintptr_t handle, KSTX::KSWString* name) = 0;
};

} // namespace KSIO
