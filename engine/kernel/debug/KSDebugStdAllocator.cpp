// Implements KSDebugStdAllocator: the standard-library allocator of the debuggers' own tables.
#include "engine/kernel/debug/KSDebugStdAllocator.h"

#include "engine/runtime/KSPanic.h"

namespace KSKR {

void KSDebugStdAllocatorOutOfMemory() { KS_PANIC("KSDebugStdAllocator", __LINE__, "out of memory"); }

} // namespace KSKR
