#include "engine/kernel/heap/KSRuntimeHeap.h"

#include <new>

#include "platform/os/process/Memory.h"

namespace KSKR {

namespace {
// Takes the lock for one call; the back twins nest a second one, which the
// re-entrant light mutex allows.
class HeapLock {
public:
  explicit HeapLock(Win32RuntimeHeapImpl* heap) : heap_(heap) { heap_->Lock(); }
  ~HeapLock() { heap_->Unlock(); }
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;

private:
  Win32RuntimeHeapImpl* heap_;
};
} // namespace

Win32RuntimeHeapImpl::Win32RuntimeHeapImpl() : allocator_(this) { mutex_.Initialize(); }

void* Win32RuntimeHeapImpl::Allocate(size_t size) { return AllocateAligned(size, 16); }

void* Win32RuntimeHeapImpl::AllocateAligned(size_t size, size_t alignment) {
  HeapLock lock(this);
  return platform::os::AlignedAllocate(size, alignment);
}

void* Win32RuntimeHeapImpl::Reallocate(void* block, size_t size) { return ReallocateAligned(block, size, 16); }

void* Win32RuntimeHeapImpl::ReallocateAligned(void* block, size_t size, size_t alignment) {
  HeapLock lock(this);
  return platform::os::AlignedReallocate(block, size, alignment);
}

void Win32RuntimeHeapImpl::Free(void* block) {
  HeapLock lock(this);
  platform::os::AlignedFree(block);
}

void* Win32RuntimeHeapImpl::AllocateBack(size_t size) {
  HeapLock lock(this);
  return Allocate(size);
}

void* Win32RuntimeHeapImpl::AllocateBackAligned(size_t size, size_t alignment) {
  HeapLock lock(this);
  return AllocateAligned(size, alignment);
}

void* Win32RuntimeHeapImpl::ReallocateBack(void* block, size_t size) {
  HeapLock lock(this);
  return Reallocate(block, size);
}

void* Win32RuntimeHeapImpl::ReallocateBackAligned(void* block, size_t size, size_t alignment) {
  HeapLock lock(this);
  return ReallocateAligned(block, size, alignment);
}

void Win32RuntimeHeapImpl::FreeBack(void* block) {
  HeapLock lock(this);
  Free(block);
}

} // namespace KSKR

KSKR::KSAllocator* KSGetRuntimeHeapAllocator() {
  // Immortal: blocks of this heap are freed by exit-time code too.
  static KSKR::Win32RuntimeHeapImpl* heap = [] {
    KSGetSingletonCreationMutex()->Lock(KSKR::KS_INFINITE);
    alignas(KSKR::Win32RuntimeHeapImpl) static unsigned char storage[sizeof(KSKR::Win32RuntimeHeapImpl)];
    auto* created = new (storage) KSKR::Win32RuntimeHeapImpl;
    KSGetSingletonCreationMutex()->Unlock();
    return created;
  }();
  return heap->GetAllocator();
}

void* KSRuntimeHeapAllocate(size_t size, int32_t) { return KSGetRuntimeHeapAllocator()->Allocate(size); }

void* KSRuntimeHeapReallocate(void* block, size_t size, int32_t) {
  return KSGetRuntimeHeapAllocator()->Reallocate(block, size);
}

void KSRuntimeHeapFree(void* block) { KSGetRuntimeHeapAllocator()->Free(block); }
