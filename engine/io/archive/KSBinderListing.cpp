// Implements KSBinderListing: the handle of a folder listing over an archive's name index.
#include "engine/io/archive/KSBinderListing.h"

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {

struct Listing {
  int64_t position = 0;
};

} // namespace

uintptr_t KSOpenBinderListing(int64_t first) {
  auto* listing = KSNewObject<Listing>(KSGetRuntimeHeapAllocator());
  if (!listing) return 0;
  listing->position = first;
  return reinterpret_cast<uintptr_t>(listing);
}

int64_t* KSBinderListingPosition(uintptr_t handle) {
  return handle ? &reinterpret_cast<Listing*>(handle)->position : nullptr;
}

void KSCloseBinderListing(uintptr_t handle) {
  if (handle) KSDeleteObject(reinterpret_cast<Listing*>(handle));
}

} // namespace KSIO
