#pragma once
// A heap with two ends over one caller-supplied area. Front allocations take
// the lowest free block that fits and are carved from its start; back
// allocations take the highest and are carved from its end, so long-lived and
// short-lived blocks grow towards each other from the two ends of the area.
//
// The heap has no lock and no allocator interface: the bi-heap strategy embeds
// one, locks around it and maps the front and back operations onto it. One
// Free takes blocks of either end.
//
// Every block starts with a 32-byte aligned header of four words:
//   previous       the physically previous block; the first block's points at
//                  the heap object, which poses as a block in use so that
//                  nothing ever merges below the first block
//   next           the physically next block
//   previous free  the previous block of the free list; null marks a block in use
//   next free      the next block of the free list
// All free blocks, whatever their size, sit in one address-ordered circular
// list whose head lives in the heap object. A header at the end of the area,
// always in use, closes the chain.
#include "engine/kernel/allocator/KSAllocator.h"

#include <cstddef>
#include <cstdint>

namespace KSKR {

class KSBiHeap {
public:
  KSBiHeap() = default;
  KSBiHeap(void* start, size_t size) { Lay(start, size); }
  // The first block and the free list link into the heap object, so a copy
  // would point into the original.
  KSBiHeap(const KSBiHeap&) = delete;
  KSBiHeap& operator=(const KSBiHeap&) = delete;
  // Hands the area back to its owner readable again.
  ~KSBiHeap();

  bool Initialize(void* start, size_t size);
  bool Finalize();
  bool IsInitialized() const { return pseudo_.next != 0; }

  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* AllocateBack(size_t size);
  void* AllocateBackAligned(size_t size, size_t alignment);
  // Takes blocks of either end.
  void Free(void* block);

  size_t GetTotalSize() const;
  size_t GetFreeSize() const { return freeBytes_; }
  size_t GetLargestFreeBlockSize() const;
  size_t GetAllocatedBlockCount() const;
  size_t GetBlockSize(void* block) const;
  bool CheckHeap() const { return true; }
  bool Contains(void* address) const;
  bool GetNextBlockInfo(KSHeapBlockInfo* info) const;
  void* CheckBlock(void* block) const;

private:
  struct Header {
    uintptr_t previous;
    uintptr_t next;
    uintptr_t previousFree;
    uintptr_t nextFree;
  };

  bool Lay(void* start, size_t size);
  void* PlaceFront(size_t size, size_t alignment);
  void* PlaceBack(size_t size, size_t alignment);
  void* Take(uintptr_t header);
  bool IsLinkedBlock(uintptr_t header) const;

  uintptr_t Self() const { return reinterpret_cast<uintptr_t>(&pseudo_); }
  uintptr_t Head() const { return reinterpret_cast<uintptr_t>(&freeHead_); }
  uintptr_t FirstBlock() const { return pseudo_.next; }

  Header pseudo_ = {};
  Header freeHead_ = {};
  uintptr_t terminator_ = 0;
  uintptr_t rawStart_ = 0;
  uintptr_t rawEnd_ = 0;
  // Forgotten by every allocation and free; the query fills it again.
  mutable uintptr_t largestCache_ = 0;
  uint64_t freeBytes_ = 0;
};

} // namespace KSKR
