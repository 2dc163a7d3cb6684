#pragma once
// The inner heap of a debug heap: a heap strategy over an area, with the heap
// id given at construction and an allocator adapter of its own. Unlike the
// game's dynamic heaps it takes no id from the heap manager and registers no
// area: its blocks are only ever given back through the debug heap.
//
// Block sizes are read from the block's own header, so a block is proved
// live and intact before its size is used for a copy.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/runtime/KSPanic.h"

namespace KSKR {

template <class Strategy> class DebugDynamicHeap : public KSUT::KSNonCopyable {
public:
  explicit DebugDynamicHeap(int32_t heapId) : heapId_(heapId), allocator_(this) {}
  ~DebugDynamicHeap() override = default;

  // Over an area; `owner` (if any) gets the area back when the heap is
  // finalised.
  bool Initialize(void* area, size_t size, KSAllocator* owner = nullptr) {
    if (!strategy_.Initialize(area, size)) return false;
    area_ = area;
    owner_ = owner;
    return true;
  }

  bool Finalize() {
    const bool finalized = strategy_.Finalize();
    if (finalized) {
      if (owner_) owner_->Free(area_);
      owner_ = nullptr;
      area_ = nullptr;
    }
    return finalized;
  }

  bool IsInitialized() const { return strategy_.IsInitialized(); }
  void* GetArea() const { return area_; }
  KSAllocator* GetOwner() const { return owner_; }
  KSAllocator* GetAllocator() { return &allocator_; }
  Strategy& GetStrategy() { return strategy_; }

  int32_t GetHeapId() { return heapId_; }
  KSAllocatorCapabilities GetCapabilities(int32_t view) { return strategy_.GetCapabilities(view); }
  size_t GetTotalSize() { return strategy_.GetTotalSize(); }
  size_t GetFreeSize() { return strategy_.GetFreeSize(); }
  size_t GetLargestFreeBlockSize() { return strategy_.GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() { return strategy_.GetAllocatedBlockCount(); }
  // 0 for anything that is not an intact block in use.
  size_t GetBlockSize(void* block) {
    if (!strategy_.Contains(block) || strategy_.CheckBlock(block) != nullptr) return 0;
    return strategy_.GetBlockSize(block);
  }
  void* Allocate(size_t size) { return strategy_.Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) { return strategy_.AllocateAligned(size, alignment); }
  void* Reallocate(void* block, size_t size) {
    RequireIntact(block);
    return strategy_.Reallocate(block, size);
  }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    RequireIntact(block);
    return strategy_.ReallocateAligned(block, size, alignment);
  }
  void Free(void* block) { strategy_.Free(block); }
  [[noreturn]] void FreeAll() { strategy_.FreeAll(); }
  void* AllocateBack(size_t size) { return strategy_.AllocateBack(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return strategy_.AllocateBackAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) {
    RequireIntact(block);
    return strategy_.ReallocateBack(block, size);
  }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    RequireIntact(block);
    return strategy_.ReallocateBackAligned(block, size, alignment);
  }
  void FreeBack(void* block) { strategy_.FreeBack(block); }
  bool CheckHeap() { return strategy_.CheckHeap(); }
  bool Contains(void* address) { return strategy_.Contains(address); }
  bool GetNextBlockInfo(KSHeapBlockInfo* info) { return strategy_.GetNextBlockInfo(info); }
  void* CheckBlock(void* block) { return strategy_.CheckBlock(block); }
  void Lock() { strategy_.Lock(); }
  void Unlock() { strategy_.Unlock(); }

  // Stops unless the block is null or an intact block in use: a reallocation
  // copies as many bytes as the block's header claims.
  void RequireIntact(void* block) {
    if (!block) return;
    if (!strategy_.Contains(block))
      KS_PANIC("KSDebugHeap", __LINE__, "given memory block seems to be improper or freed already.");
    if (void* damaged = strategy_.CheckBlock(block))
      KS_PANIC("KSDebugHeap", __LINE__, "Debug heap block 0x%p is damaged at 0x%p.", block, damaged);
  }

private:
  KSAllocator* owner_ = nullptr;
  int32_t heapId_;
  void* area_ = nullptr;
  KSKRD::HeapAllocator<DebugDynamicHeap> allocator_;
  Strategy strategy_;
};

} // namespace KSKR
