#pragma once
// The handle of a folder listing over an archive's name index. The index
// moves its listing position with every name, while callers hand their
// handle back by value, so the handle is the address of a position kept on
// the runtime heap.
#include <cstdint>

namespace KSIO {

// 0 when no listing could be made.
uintptr_t KSOpenBinderListing(int64_t first);
// Null for the handle 0.
int64_t* KSBinderListingPosition(uintptr_t handle);
// Accepts the handle 0.
void KSCloseBinderListing(uintptr_t handle);

} // namespace KSIO
