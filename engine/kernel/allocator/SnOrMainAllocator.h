#pragma once
// An allocator that answers for one heap and allocates from another: the
// sound domain's identity and statistics, the main domain's blocks. A block
// it hands out belongs to the allocation target, so the heap manager finds
// that heap for it and an engine delete frees it there. It only allocates;
// everything else is a programming error and stops the program.
#include "engine/kernel/allocator/KSAllocator.h"

class SnOrMainAllocator : public KSKR::KSAllocator {
public:
  // Both targets are required.
  SnOrMainAllocator(KSKR::KSAllocator* queryTarget, KSKR::KSAllocator* allocationTarget);
  ~SnOrMainAllocator() override = default;

  int32_t GetHeapId() override { return query_->GetHeapId(); }
  int32_t GetAllocatorId() override { return query_->GetAllocatorId(); }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t view) override { return query_->GetCapabilities(view); }
  size_t GetTotalSize() override { return query_->GetTotalSize(); }
  size_t GetFreeSize() override { return query_->GetFreeSize(); }
  size_t GetLargestFreeBlockSize() override { return query_->GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() override { return query_->GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) override { return query_->GetBlockSize(block); }
  void* Allocate(size_t size) override { return allocation_->Allocate(size); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    return allocation_->AllocateAligned(size, alignment);
  }
  void* Reallocate(void* block, size_t size) override;
  void* ReallocateAligned(void* block, size_t size, size_t alignment) override;
  void Free(void* block) override;
  void FreeAll() override;
  void* AllocateBack(size_t size) override { return Allocate(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) override { return AllocateAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) override { return Reallocate(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override {
    return ReallocateAligned(block, size, alignment);
  }
  void FreeBack(void* block) override;
  bool CheckHeap() override;
  bool Contains(void* address) override;
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) override;
  void Lock() override;
  void Unlock() override;
  void* CheckBlock(void*) override { return nullptr; }

  KSKR::KSAllocator* GetQueryTarget() const { return query_; }
  KSKR::KSAllocator* GetAllocationTarget() const { return allocation_; }

private:
  KSKR::KSAllocator* query_;
  KSKR::KSAllocator* allocation_;
};
