#pragma once
// The process-wide registry of engine memory: the system heap on the
// application's buffer, the address ranges of every registered heap (so the
// owner of any address can be found) and the ids of dynamic heaps.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRegularHeap.h"

namespace KSKR {

struct KSHeapArea {
  KSAllocator* allocator;
  uintptr_t start;
  uintptr_t end;
};

// The system heap: a regular heap under a light mutex.
class KSSystemHeapImpl {
public:
  bool Initialize(void* buffer, size_t size);

  int32_t GetHeapId() { return KS_HEAP_ID_SYSTEM; }
  KSAllocatorCapabilities GetCapabilities(int32_t) { return 0x73; }
  size_t GetTotalSize() { return heap_.GetTotalSize(); }
  size_t GetFreeSize();
  size_t GetLargestFreeBlockSize();
  size_t GetAllocatedBlockCount();
  size_t GetBlockSize(void* block);
  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* Reallocate(void* block, size_t size);
  void* ReallocateAligned(void* block, size_t size, size_t alignment);
  void Free(void* block);
  void FreeAll();
  void* AllocateBack(size_t size) { return Allocate(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return AllocateAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) { return Reallocate(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return ReallocateAligned(block, size, alignment);
  }
  void FreeBack(void* block) { Free(block); }
  bool CheckHeap() { return true; }
  bool Contains(void* address);
  bool GetNextBlockInfo(KSHeapBlockInfo* info);
  void Lock() { mutex_.Lock(KS_INFINITE); }
  void Unlock() { mutex_.Unlock(); }
  void* CheckBlock(void* block);

private:
  KSRegularHeap heap_;
  KSPlainLightMutex mutex_;
};

} // namespace KSKR

// Supplied by the application (the engine has a weak default of 256 KiB):
// the system heap's buffer, its size and a value the manager ignores.
void KSGetSystemHeapSetting(void** buffer, size_t* size, int32_t* reserved);

KSKR::KSAllocator* KSGetSystemHeapAllocator();
bool KSRegisterHeapArea(KSKR::KSAllocator* allocator, void* start, size_t size, int32_t flags = 0,
                        void* output = nullptr);
void KSUnregisterHeapArea(KSKR::KSAllocator* allocator);
KSKR::KSAllocator* KSFindHeapOfAddress(const void* address);
KSKR::KSAllocator* KSFindHeapById(int32_t id);
int32_t KSIssueHeapId();
inline int32_t KSNewHeapId() { return KSIssueHeapId(); }

// Free-function forms of the system heap's queries.
KSKR::KSAllocatorCapabilities KSGetSystemHeapCapabilities(int32_t view);
int32_t KSGetSystemHeapId();
size_t KSGetSystemHeapTotalSize();
size_t KSGetSystemHeapFreeSize();
size_t KSGetSystemHeapLargestFreeBlockSize();
size_t KSGetSystemHeapAllocatedBlockCount();
size_t KSGetSystemHeapBlockSize(void* block);
bool KSCheckSystemHeap();
bool KSSystemHeapContains(void* address);
