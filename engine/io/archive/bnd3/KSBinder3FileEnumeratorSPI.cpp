#include "engine/io/archive/bnd3/KSBinder3FileEnumeratorSPI.h"

#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"
#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/kernel/KSNew.h"
#include "engine/kernel/KSRuntimeHeap.h"

namespace KSIOD {

namespace {

// The reader's listing position moves with every name, while the caller
// hands its handle back by value: the handle is the address of the position.
struct Listing {
  int64_t position = 0;
};

} // namespace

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
  auto* listing = KSNewObject<Listing>(KSGetRuntimeHeapAllocator());
  if (!listing) return false;
  listing->position = first;
  *handle = reinterpret_cast<uintptr_t>(listing);
  return FindNext(*handle, name);
}

bool KSBinder3FileEnumeratorSPI::FindNext(uintptr_t handle, KSTX::KSWString* name) {
  if (name) name->clear();
  if (!reader_ || handle == 0 || !name) return false;
  return reader_->FindNext(&reinterpret_cast<Listing*>(handle)->position, name);
}

void KSBinder3FileEnumeratorSPI::FindClose(uintptr_t handle) {
  if (handle != 0) KSDeleteObject(reinterpret_cast<Listing*>(handle));
}

} // namespace KSIOD
