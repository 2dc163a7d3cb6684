// Implements KSBinder3FileEnumeratorSPI: folder listings of a mounted BND3 archive.
#include "engine/io/archive/bnd3/KSBinder3FileEnumeratorSPI.h"

#include "engine/io/archive/KSBinderListing.h"
#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"
#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIOD {

bool KSBinder3FileEnumeratorSPI::FindFirst(const KSTX::KSWString& folder, uintptr_t* handle, KSTX::KSWString* name) {
  if (name) name->clear();
  if (!reader_ || !reader_->HasNames() || !handle || folder.empty()) return false;
  KSTX::KSWString path(KSGetRuntimeHeapAllocator());
  if (!KSIO::KSBinder3FileOperator::SplitPath(std::u16string_view(folder.data(), folder.size()), false, nullptr, &path))
    return false;
  while (!path.empty() && path.back() == u'\\')
    path.pop_back();
  const int64_t first = reader_->FindDirectoryHandle(path.c_str());
  if (first == 0 || first == -1) return false;
  const uintptr_t listing = KSIO::KSOpenBinderListing(first);
  if (listing == 0) return false;
  *handle = listing;
  return FindNext(*handle, name);
}

bool KSBinder3FileEnumeratorSPI::FindNext(uintptr_t handle, KSTX::KSWString* name) {
  if (name) name->clear();
  if (!reader_ || handle == 0 || !name) return false;
  return reader_->FindNext(KSIO::KSBinderListingPosition(handle), name);
}

void KSBinder3FileEnumeratorSPI::FindClose(uintptr_t handle) { KSIO::KSCloseBinderListing(handle); }

} // namespace KSIOD
