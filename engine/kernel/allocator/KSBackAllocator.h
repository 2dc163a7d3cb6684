#pragma once
// Presents the back end of an allocator with two ends as an ordinary
// allocator, so containers and code that only know the front operations can
// use it. Its own back operations make no sense and stop the program.
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSKR {

class KSBackAllocator : public KSAllocator {
public:
  explicit KSBackAllocator(KSAllocator* target = nullptr) : target_(target) {}
  ~KSBackAllocator() override = default;

  void SetTarget(KSAllocator* target) { target_ = target; }
  KSAllocator* GetTarget() const { return target_; }

  int32_t GetHeapId() override { return target_->GetHeapId(); }
  int32_t GetAllocatorId() override { return target_->GetAllocatorId(); }
  // Containers ask with view 0; what they get is the back end.
  KSAllocatorCapabilities GetCapabilities(int32_t) override { return target_->GetCapabilities(1); }
  size_t GetTotalSize() override { return target_->GetTotalSize(); }
  size_t GetFreeSize() override { return target_->GetFreeSize(); }
  size_t GetLargestFreeBlockSize() override { return target_->GetLargestFreeBlockSize(); }
  size_t GetAllocatedBlockCount() override { return target_->GetAllocatedBlockCount(); }
  size_t GetBlockSize(void* block) override { return target_->GetBlockSize(block); }
  void* Allocate(size_t size) override { return target_->AllocateBack(size); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    return target_->AllocateBackAligned(size, alignment);
  }
  void* Reallocate(void* block, size_t size) override { return target_->ReallocateBack(block, size); }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) override {
    return target_->ReallocateBackAligned(block, size, alignment);
  }
  void Free(void* block) override { target_->FreeBack(block); }
  void FreeAll() override;
  void* AllocateBack(size_t size) override;
  void* AllocateBackAligned(size_t size, size_t alignment) override;
  void* ReallocateBack(void* block, size_t size) override;
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override;
  void FreeBack(void* block) override;
  bool CheckHeap() override { return target_->CheckHeap(); }
  bool Contains(void* address) override { return target_->Contains(address); }
  bool GetNextBlockInfo(KSHeapBlockInfo* info) override { return target_->GetNextBlockInfo(info); }
  void Lock() override { target_->Lock(); }
  void Unlock() override { target_->Unlock(); }
  void* CheckBlock(void* block) override { return target_->CheckBlock(block); }

private:
  KSAllocator* target_;
};

static_assert(sizeof(KSBackAllocator) == 16, "interface pointer and target");

} // namespace KSKR
