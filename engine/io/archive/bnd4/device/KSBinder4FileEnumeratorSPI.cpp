// Implements KSBinder4FileEnumeratorSPI: folder listings of a mounted BND4 archive.
#include "engine/io/archive/bnd4/device/KSBinder4FileEnumeratorSPI.h"

#include "engine/io/archive/KSBinderListing.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileOperator.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIOD {

bool KSBinder4FileEnumeratorSPI::FindFirst(const KSTX::KSWString& folder, uintptr_t* handle, KSTX::KSWString* name) {
  if (name) name->clear();
  if (!reader_ || !reader_->HasNames() || !handle || folder.empty()) return false;
  KSTX::KSWString path(KSGetRuntimeHeapAllocator());
  if (!KSIO::KSBinder4FileOperator::SplitPath(std::u16string_view(folder.data(), folder.size()), false, nullptr, &path))
    return false;
  while (!path.empty() && path.back() == u'\\')
    path.pop_back();
  const int64_t first = reader_->BeginEnumeration(path.c_str());
  if (first == 0 || first == -1) return false;
  const uintptr_t listing = KSIO::KSOpenBinderListing(first);
  if (listing == 0) return false;
  *handle = listing;
  return FindNext(*handle, name);
}

bool KSBinder4FileEnumeratorSPI::FindNext(uintptr_t handle, KSTX::KSWString* name) {
  if (name) name->clear();
  if (!reader_ || handle == 0 || !name) return false;
  return reader_->NextName(KSIO::KSBinderListingPosition(handle), name);
}

void KSBinder4FileEnumeratorSPI::FindClose(uintptr_t handle) {
  if (handle == 0) return;
  if (reader_) reader_->EndEnumeration(*KSIO::KSBinderListingPosition(handle));
  KSIO::KSCloseBinderListing(handle);
}

} // namespace KSIOD
