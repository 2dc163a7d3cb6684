#pragma once
// The general-purpose heap algorithm: boundary tags over one caller-supplied
// area, 64 segregated free lists (one per power-of-two size class) and an
// occupancy bitmap, so the list to search is found with one bit scan. Free
// blocks merge with both neighbours at once.
//
// The heap has no lock and no allocator interface: the system, static, dynamic
// and debug heaps embed one, lock around it and expose it as an allocator.
//
// Block layout: every block starts with a 16-byte aligned header of two words,
//   word 0: back link, the previous block's header (meaningful only while the
//           previous block is free; otherwise it is that block's last data)
//   word 1: link, the next block's header | 1 (this block in use)
//                                           | 2 (previous block in use)
// A free block holds its list links {previous, next} in its first data bytes.
// A free block of 16 bytes has no room for them and stays out of every list.
// A 16-byte terminator header, always in use, closes the area.
#include "engine/kernel/allocator/KSAllocator.h"

#include <cstddef>
#include <cstdint>

namespace KSKR {

class KSRegularHeap {
public:
  KSRegularHeap() = default;
  KSRegularHeap(void* start, size_t size) { Initialize(start, size); }
  // Empty lists link to the heap object itself, so a copy would point into
  // the original.
  KSRegularHeap(const KSRegularHeap&) = delete;
  KSRegularHeap& operator=(const KSRegularHeap&) = delete;

  bool Initialize(void* start, size_t size);
  // Keeps the bitmap and the counters so that an owner can still read them.
  bool Finalize();
  bool IsInitialized() const { return begin_ != 0; }

  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void Free(void* block);

  size_t GetTotalSize() const { return totalBytes_; }
  size_t GetFreeSize() const { return freeBytes_; }
  size_t GetAllocatedBlockCount() const { return allocatedCount_; }
  size_t GetLargestFreeBlockSize() const;
  size_t GetBlockSize(void* block) const;
  bool CheckHeap() const { return true; }
  bool Contains(void* address) const;
  bool GetNextBlockInfo(KSHeapBlockInfo* info) const;
  void* CheckBlock(void* block) const;

  static size_t GetRequiredAreaSize(size_t usableBytes, size_t blockCount, const void* start);

private:
  struct ListHead {
    uintptr_t last;
    uintptr_t first;
  };
  static constexpr uint32_t kClassCount = 64;

  uintptr_t ListSentinel(uint32_t sizeClass) const;
  void PushFront(uintptr_t header, uint32_t sizeClass);
  void Unlink(uintptr_t header, uint32_t sizeClass);
  void TakeAndSplit(uintptr_t header, uintptr_t next, size_t blockSize);
  void ResetLists();

  uint64_t bitmap_ = 0;
  uintptr_t begin_ = 0;
  uintptr_t end_ = 0;
  uint64_t freeBytes_ = 0;
  uint64_t allocatedCount_ = 0;
  ListHead heads_[kClassCount] = {};
  uintptr_t firstHeader_ = 0;
  uintptr_t terminatorHeader_ = 0;
  uint64_t totalBytes_ = 0;
};

} // namespace KSKR
