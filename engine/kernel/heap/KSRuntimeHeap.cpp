// Implements KSRuntimeHeap: the allocator of last resort.
#include "engine/kernel/heap/KSRuntimeHeap.h"

#include <new>

#include "platform/os/process/Memory.h"

namespace KSKR {

Win32RuntimeHeapImpl::Win32RuntimeHeapImpl() : allocator_(this) { mutex_.Initialize(); }

void* Win32RuntimeHeapImpl::Allocate(size_t size) { return AllocateAligned(size, 16); }

// Each call holds the lock; the back twins nest a second hold, which the
// re-entrant light mutex allows.
void* Win32RuntimeHeapImpl::AllocateAligned(size_t size, size_t alignment) {
  KSScopedLock lock(mutex_);
  return platform::os::AlignedAllocate(size, alignment);
}

void* Win32RuntimeHeapImpl::Reallocate(void* block, size_t size) { return ReallocateAligned(block, size, 16); }

void* Win32RuntimeHeapImpl::ReallocateAligned(void* block, size_t size, size_t alignment) {
  KSScopedLock lock(mutex_);
  return platform::os::AlignedReallocate(block, size, alignment);
}

void Win32RuntimeHeapImpl::Free(void* block) {
  KSScopedLock lock(mutex_);
  platform::os::AlignedFree(block);
}

void* Win32RuntimeHeapImpl::AllocateBack(size_t size) {
  KSScopedLock lock(mutex_);
  return Allocate(size);
}

void* Win32RuntimeHeapImpl::AllocateBackAligned(size_t size, size_t alignment) {
  KSScopedLock lock(mutex_);
  return AllocateAligned(size, alignment);
}

void* Win32RuntimeHeapImpl::ReallocateBack(void* block, size_t size) {
  KSScopedLock lock(mutex_);
  return Reallocate(block, size);
}

void* Win32RuntimeHeapImpl::ReallocateBackAligned(void* block, size_t size, size_t alignment) {
  KSScopedLock lock(mutex_);
  return ReallocateAligned(block, size, alignment);
}

void Win32RuntimeHeapImpl::FreeBack(void* block) {
  KSScopedLock lock(mutex_);
  Free(block);
}

} // namespace KSKR

KSKR::KSAllocator* KSGetRuntimeHeapAllocator() {
  // Immortal: blocks of this heap are freed by exit-time code too.
  static KSKR::Win32RuntimeHeapImpl* heap = [] {
    KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
    alignas(KSKR::Win32RuntimeHeapImpl) static unsigned char storage[sizeof(KSKR::Win32RuntimeHeapImpl)];
    return new (storage) KSKR::Win32RuntimeHeapImpl;
  }();
  return heap->GetAllocator();
}

void* KSRuntimeHeapAllocate(size_t size, int32_t) { return KSGetRuntimeHeapAllocator()->Allocate(size); }

void* KSRuntimeHeapReallocate(void* block, size_t size, int32_t) {
  return KSGetRuntimeHeapAllocator()->Reallocate(block, size);
}

void KSRuntimeHeapFree(void* block) { KSGetRuntimeHeapAllocator()->Free(block); }
