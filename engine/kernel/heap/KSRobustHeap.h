#pragma once
// The heap behind most of the game's memory: boundary tags over one
// caller-supplied area, with free blocks kept by size in two structures. Blocks
// of up to 504 usable bytes sit in 31 exact-size lists and are reused last in,
// first out; larger ones sit in a red-black tree ordered by size and are found
// by best fit. Both ends of the area are served: front allocations carve the
// best-fitting block from its start, back allocations carve the
// highest-addressed fitting block from its end, so long-lived blocks gather at
// the top of the area.
//
// The heap has no lock and no allocator interface: the heap strategies and the
// small-object wrapper embed one and lock around it.
//
// Area layout: the 31 list heads {first, last} live at the start of the area
// (128-byte aligned), the blocks follow them and a 16-byte terminator header,
// always in use and linking nowhere, closes the area.
//
// Block layout: every block starts with a 16-byte aligned header of two words,
//   word 0: back link, the previous block's header (meaningful only while the
//           previous block is free; otherwise it is that block's last data)
//   word 1: link, the next block's header | 1 (this block in use)
//                                           | 2 (previous block in use)
// A free block keeps its filing node at the start of its data: list links
// {next, previous} when its usable size is 24 to 504, or a tree node {left,
// right, parent | black, usable size} when larger. A free block of 16 bytes has
// no room for either and stays unfiled until a neighbour is freed.
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSRbTree.h"

#include <cstddef>
#include <cstdint>

namespace KSKR {

class KSRobustHeap {
public:
  KSRobustHeap() = default;
  KSRobustHeap(void* start, size_t size) { Initialize(start, size); }
  // Hands the area back to the sanitizer's view; the area itself is the
  // owner's.
  ~KSRobustHeap();
  // The tree root and the list table point into one area; two heaps must not
  // share it.
  KSRobustHeap(const KSRobustHeap&) = delete;
  KSRobustHeap& operator=(const KSRobustHeap&) = delete;

  bool Initialize(void* start, size_t size);
  // Empties the heap; after it only Initialize and the queries may be called.
  bool Finalize();
  bool IsInitialized() const { return table_ != 0; }

  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* AllocateBack(size_t size);
  void* AllocateBackAligned(size_t size, size_t alignment);
  // For blocks of either end.
  void Free(void* block);

  size_t GetTotalSize() const { return totalBytes_; }
  size_t GetFreeSize() const { return freeBytes_; }
  size_t GetAllocatedBlockCount() const { return allocatedCount_; }
  size_t GetLargestFreeBlockSize() const;
  size_t GetBlockSize(void* block) const;
  bool CheckHeap() const;
  bool Contains(void* address) const;
  bool GetNextBlockInfo(KSHeapBlockInfo* info) const;
  void* CheckBlock(void* block) const;

private:
  uintptr_t ListHead(uint32_t index) const { return table_ + 16 * index; }
  void File(uintptr_t header, uint64_t blockSize);
  void Unfile(uintptr_t header, uint64_t blockSize);
  void TreeInsert(uintptr_t node, uint64_t key);
  uintptr_t TreeLowerBound(uint64_t key) const;
  uintptr_t FindBack(size_t usable, size_t mask, uintptr_t* data) const;
  void TakeFront(uintptr_t header, uintptr_t next, uint64_t blockSize);
  void* PlaceInside(uintptr_t header, uintptr_t next, uintptr_t data, uint64_t blockSize);
  void* Commit(uintptr_t data, uint64_t blockSize);
  void Clear();

  uint64_t totalBytes_ = 0;
  uint64_t freeBytes_ = 0;
  uint64_t allocatedCount_ = 0;
  uintptr_t table_ = 0;
  KSRbTreeNode* root_ = nullptr;
  uintptr_t firstHeader_ = 0;
  uintptr_t terminatorHeader_ = 0;
};

} // namespace KSKR
