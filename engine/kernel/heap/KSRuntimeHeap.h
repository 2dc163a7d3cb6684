#pragma once
// The allocator of last resort: the platform's aligned allocation behind the
// allocator interface. It needs no buffer and no registration, so it exists
// from the first moment of the program, and it owns every address no
// registered heap claims.
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSKR {

class Win32RuntimeHeapImpl {
public:
  Win32RuntimeHeapImpl();

  KSAllocator* GetAllocator() { return &allocator_; }

  int32_t GetHeapId() { return KS_HEAP_ID_RUNTIME; }
  KSAllocatorCapabilities GetCapabilities(int32_t) { return 0x3b; }
  size_t GetTotalSize() { return ~size_t(0); }
  size_t GetFreeSize() { return ~size_t(0); }
  size_t GetLargestFreeBlockSize() { return ~size_t(0); }
  size_t GetAllocatedBlockCount() { return 0; }
  size_t GetBlockSize(void*) { return 0; }
  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* Reallocate(void* block, size_t size);
  void* ReallocateAligned(void* block, size_t size, size_t alignment);
  void Free(void* block);
  void FreeAll() {}
  void* AllocateBack(size_t size);
  void* AllocateBackAligned(size_t size, size_t alignment);
  void* ReallocateBack(void* block, size_t size);
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment);
  void FreeBack(void* block);
  bool CheckHeap() { return true; }
  bool Contains(void*) { return true; }
  bool GetNextBlockInfo(KSHeapBlockInfo*) { return false; }
  void Lock() { mutex_.Lock(KS_INFINITE); }
  void Unlock() { mutex_.Unlock(); }
  void* CheckBlock(void*) { return nullptr; }

private:
  KSKRD::HeapAllocator<Win32RuntimeHeapImpl> allocator_;
  KSPlainLightMutex mutex_;
};

} // namespace KSKR

KSKR::KSAllocator* KSGetRuntimeHeapAllocator();

// Free-function forms; the memory kind is accepted and not used.
void* KSRuntimeHeapAllocate(size_t size, int32_t memoryKind);
void* KSRuntimeHeapReallocate(void* block, size_t size, int32_t memoryKind);
void KSRuntimeHeapFree(void* block);
