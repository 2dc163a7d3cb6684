// Implements Memory, declared in Memory.h.
#include "platform/os/process/Memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace platform::os {

namespace {
bool IsPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }
} // namespace

// No address space can hold more; refusing here keeps such requests from
// reaching allocators that treat them as fatal.
constexpr size_t kLargestRequest = size_t(1) << 40;

void* AlignedAllocate(size_t size, size_t alignment) {
  if (!IsPowerOfTwo(alignment) || size > kLargestRequest) return nullptr;
  if (alignment < 16) alignment = 16;
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) return nullptr;
  return p;
}

void* AlignedReallocate(void* block, size_t size, size_t alignment) {
  if (!block) return AlignedAllocate(size, alignment);
  if (size == 0) {
    AlignedFree(block);
    return nullptr;
  }
  void* fresh = AlignedAllocate(size, alignment);
  if (!fresh) return nullptr;
  size_t old = malloc_usable_size(block);
  std::memcpy(fresh, block, old < size ? old : size);
  std::free(block);
  return fresh;
}

void AlignedFree(void* block) { std::free(block); }

size_t AlignedBlockSize(const void* block) { return block ? malloc_usable_size(const_cast<void*>(block)) : 0; }

} // namespace platform::os
