// Implements KSSharedPtr: the engine's reference-counted owner of one object on an engine heap.
#include "engine/runtime/container/KSSharedPtr.h"

#include "engine/runtime/KSPanic.h"

namespace KSSharedPtrDetail {

void SharingBlockNotNull() {
  KS_PANIC("ClassLibrary\\Core\\Util\\Include\\kestrane2/Core/Util/KSSharedPtr", __LINE__,
           "logical error. sharing information not null.");
}

SharingBlock* CreateSharingBlock(KSKR::KSAllocator* allocator) {
  void* memory = allocator ? allocator->Allocate(sizeof(SharingBlock)) : nullptr;
  if (!memory) KS_PANIC(nullptr, __LINE__, "Out of Memory");
  return new (memory) SharingBlock{1, 0};
}

} // namespace KSSharedPtrDetail
