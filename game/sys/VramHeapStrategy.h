#pragma once
// A default heap strategy over a robust heap meant for video memory the
// processor can write (the robust heap keeps its headers in the area). No
// heap of the game uses it.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRobustHeap.h"

namespace NS_PYRN {

class VramHeapStrategy {
public:
  VramHeapStrategy() = default;
  virtual ~VramHeapStrategy() = default;
  VramHeapStrategy(const VramHeapStrategy&) = delete;
  VramHeapStrategy& operator=(const VramHeapStrategy&) = delete;

  bool Initialize(void* area, size_t size) { return inner_.Initialize(area, size); }
  bool Finalize() { return inner_.Finalize(); }
  bool IsInitialized() { return inner_.GetTotalSize() != 0; }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t) const { return 0x73; }

  size_t GetTotalSize() { return inner_.GetTotalSize(); }
  size_t GetFreeSize() { return inner_.GetFreeSize(); }
  size_t GetLargestFreeBlockSize() { return inner_.GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() { return inner_.GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) { return inner_.GetBlockSize(block); }
  void* Allocate(size_t size) { return inner_.Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) { return inner_.AllocateAligned(size, alignment); }
  void* Reallocate(void* block, size_t size) { return inner_.Reallocate(block, size); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return inner_.ReallocateAligned(block, size, alignment);
  }
  void Free(void* block) { inner_.Free(block); }
  [[noreturn]] void FreeAll() { inner_.FreeAll(); }
  void* AllocateBack(size_t size) { return inner_.AllocateBack(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return inner_.AllocateBackAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) { return inner_.ReallocateBack(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return inner_.ReallocateBackAligned(block, size, alignment);
  }
  void FreeBack(void* block) { inner_.FreeBack(block); }
  bool CheckHeap() { return inner_.CheckHeap(); }
  bool Contains(void* address) { return inner_.Contains(address); }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) { return inner_.GetNextBlockInfo(info); }
  void* CheckBlock(void* block) { return inner_.CheckBlock(block); }
  void Lock() { inner_.Lock(); }
  void Unlock() { inner_.Unlock(); }

private:
  // Taken by no operation; kept so the object has the layout it was made with.
  KSKR::KSPlainLightMutex outer_;
  KSKR::KSDefaultHeapStrategy<KSKR::KSRobustHeap, KSKR::KSMultiThreadingPolicy> inner_;
};

} // namespace NS_PYRN
