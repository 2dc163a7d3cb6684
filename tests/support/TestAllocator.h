#pragma once
// An allocator over malloc for tests: counts blocks, can be told to fail, and
// reports whatever heap id and capabilities a test needs.
#include <cstdlib>

#include "engine/kernel/allocator/KSAllocator.h"
#include "platform/os/process/Memory.h"

class TestAllocator : public KSKR::KSAllocator {
public:
  explicit TestAllocator(int32_t heapId = 7000, KSKR::KSAllocatorCapabilities caps = 0x73)
      : heapId_(heapId), caps_(caps) {}

  size_t budget = SIZE_MAX; // bytes that may still be handed out
  size_t liveBlocks = 0;
  size_t allocations = 0;

  int32_t GetHeapId() override { return heapId_; }
  KSKR::KSAllocatorCapabilities GetCapabilities(int32_t) override { return caps_; }
  size_t GetTotalSize() override { return 0; }
  size_t GetFreeSize() override { return 0; }
  size_t GetLargestFreeBlockSize() override { return 0; }
  size_t GetAllocatedBlockCount() override { return liveBlocks; }
  size_t GetBlockSize(void* block) override { return platform::os::AlignedBlockSize(block); }
  void* Allocate(size_t size) override { return AllocateAligned(size, 16); }
  void* AllocateAligned(size_t size, size_t alignment) override {
    if (size > budget) return nullptr;
    void* p = platform::os::AlignedAllocate(size, alignment);
    if (p) {
      budget -= size;
      ++liveBlocks;
      ++allocations;
    }
    return p;
  }
  void* Reallocate(void*, size_t) override { return nullptr; }
  void* ReallocateAligned(void*, size_t, size_t) override { return nullptr; }
  void Free(void* block) override {
    if (!block) return;
    --liveBlocks;
    platform::os::AlignedFree(block);
  }
  void FreeAll() override {}
  void* AllocateBack(size_t size) override { return Allocate(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) override { return AllocateAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) override { return Reallocate(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) override {
    return ReallocateAligned(block, size, alignment);
  }
  void FreeBack(void* block) override { Free(block); }
  bool CheckHeap() override { return true; }
  bool Contains(void*) override { return false; }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo*) override { return false; }
  void Lock() override {}
  void Unlock() override {}
  void* CheckBlock(void*) override { return nullptr; }

private:
  int32_t heapId_;
  KSKR::KSAllocatorCapabilities caps_;
};
