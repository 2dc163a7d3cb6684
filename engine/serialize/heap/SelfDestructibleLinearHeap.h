#pragma once
// A fixed-size linear heap inside one block of a parent allocator that gives
// the block back by itself when its last allocation is freed. The binary
// archive loader makes one per document, so that the objects of a document
// occupy one block and vanish together.
//
// Contract: blocks are carved from the front and never reused; every call of
// Allocate or AllocateAligned counts, a failed one too, and every Free counts
// down whatever it is given (null included). When the count reaches zero, or
// on FreeAll, the heap unregisters its range and returns its block to the
// parent: the heap object itself is gone then. Freeing a non-null block from
// outside the heap's range stops the program. Engine containers refuse it.
// One thread at a time; no lock.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/heap/KSLinearHeap.h"
#include "engine/kernel/thread/KSSyncObject.h"

namespace KSSZD {

class SelfDestructibleLinearHeap {
public:
  // Null when the parent cannot give the block.
  static SelfDestructibleLinearHeap* Create(KSKR::KSAllocator* parent, size_t size);

  KSKR::KSAllocator* GetAllocator() { return &allocator_; }
  uint64_t GetAllocationCount() const { return count_; }
  void* GetMemoryBegin() const { return core_.GetBegin(); }

  // The allocator interface, by the names KSKRD::HeapAllocator calls.
  int32_t GetHeapId() const { return heapId_; }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t view) const { return view == 1 ? 3 : 1; }
  size_t GetTotalSize() const { return core_.GetTotalSize(); }
  size_t GetFreeSize() const { return core_.GetFreeSize(); }
  size_t GetLargestFreeBlockSize() const { return core_.GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() const { return count_; }
  size_t GetBlockSize(void*) const { return 0; }
  void* Allocate(size_t size) {
    ++count_;
    return core_.Allocate(size);
  }
  void* AllocateAligned(size_t size, size_t alignment) {
    ++count_;
    return core_.AllocateAligned(size, alignment);
  }
  // Only fresh blocks: growing in place is not possible here, and these do
  // not count (what reallocation hands out is freed through Free all the same).
  void* Reallocate(void* block, size_t size) { return block || size == 0 ? nullptr : core_.Allocate(size); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return block || size == 0 ? nullptr : core_.AllocateAligned(size, alignment);
  }
  void Free(void* block);
  void FreeAll();
  void* AllocateBack(size_t) { return nullptr; }
  void* AllocateBackAligned(size_t, size_t) { return nullptr; }
  void* ReallocateBack(void*, size_t) { return nullptr; }
  void* ReallocateBackAligned(void*, size_t, size_t) { return nullptr; }
  void FreeBack(void*) {}
  bool CheckHeap() { return true; }
  bool Contains(void*) { return true; }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) const { return core_.GetNextBlockInfo(info); }
  void Lock() { lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { lock_.Unlock(); }
  void* CheckBlock(void* block) const { return core_.CheckBlock(block); }

private:
  SelfDestructibleLinearHeap(KSKR::KSAllocator* parent, void* ownBlock, void* memory, size_t size);
  SelfDestructibleLinearHeap(const SelfDestructibleLinearHeap&) = delete;
  SelfDestructibleLinearHeap& operator=(const SelfDestructibleLinearHeap&) = delete;
  void SelfDestruct();

  KSKR::KSAllocator* parent_;
  KSKR::KSLinearHeap core_;
  KSKR::KSDummySyncObject lock_;
  uint64_t count_ = 0;
  void* ownBlock_;
  KSKRD::HeapAllocator<SelfDestructibleLinearHeap> allocator_;
  int32_t heapId_;
};

} // namespace KSSZD
