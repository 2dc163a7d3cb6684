#pragma once
#include <cstddef>

namespace platform::os {

// Null for a zero or non-power-of-two alignment and for sizes that cannot be
// had. Alignments below 16 are raised to 16.
void* AlignedAllocate(size_t size, size_t alignment);
// A null block allocates; size 0 frees and returns null; failure keeps the old
// block and returns null.
void* AlignedReallocate(void* block, size_t size, size_t alignment);
void AlignedFree(void* block);
size_t AlignedBlockSize(const void* block);

} // namespace platform::os
