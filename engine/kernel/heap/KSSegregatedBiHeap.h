#pragma once
// A heap with two ends that never writes a byte into the area it manages:
// every block, free or allocated, is described by a node kept outside the
// area, in a pool of fixed-size nodes drawn from another allocator. The area
// may therefore be memory the processor should not touch for bookkeeping.
//
// Front allocations take the lowest free block that fits and are carved from
// its start; back allocations take the highest and are carved from its end.
// Nodes sit in one list in address order (the geographic list) and, while
// free, in an address-ordered free list; both are circular through a
// terminator node whose address is the end of the area. An allocated node is
// instead on the singly linked list of its end, so that a back block can be
// told from a front one.
//
// The heap has no lock and no allocator interface: the segregated bi-heap
// strategy embeds one, locks around it and maps front and back operations
// onto it. Costs grow with the number of blocks; it suits few, large blocks.
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSFixedAllocator.h"

#include <cstddef>
#include <cstdint>

namespace KSKR {

class KSSegregatedBiHeap {
public:
  KSSegregatedBiHeap() = default;
  // Stops the program when the heap cannot be set up.
  KSSegregatedBiHeap(KSAllocator* nodeAllocator, void* start, size_t size);
  // The lists are anchored in the terminator inside the object.
  KSSegregatedBiHeap(const KSSegregatedBiHeap&) = delete;
  KSSegregatedBiHeap& operator=(const KSSegregatedBiHeap&) = delete;
  // Gives the nodes back and the area back readable.
  ~KSSegregatedBiHeap();

  // Nodes come from `nodeAllocator`, which must outlive the heap. False when
  // the area holds no 16-byte block, no node can be had, or the heap is
  // already initialised.
  bool Initialize(KSAllocator* nodeAllocator, void* start, size_t size);
  // Keeps the block count and free bytes so that an owner can still read them.
  bool Finalize();
  bool IsInitialized() const { return initialized_; }

  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* AllocateBack(size_t size);
  void* AllocateBackAligned(size_t size, size_t alignment);
  // Takes blocks of either end.
  void Free(void* block);
  // Takes back blocks only.
  void FreeBack(void* block);

  size_t GetTotalSize() const { return end_ - start_; }
  size_t GetFreeSize() const { return freeBytes_; }
  size_t GetAllocatedBlockCount() const { return allocatedCount_; }
  size_t GetLargestFreeBlockSize() const;
  // 0 unless an allocated block starts exactly at the address.
  size_t GetBlockSize(void* block) const;
  bool CheckHeap() const;
  bool Contains(void* address) const;
  bool GetNextBlockInfo(KSHeapBlockInfo* info) const;
  // Nothing is stored in the area, so nothing there can be damaged.
  void* CheckBlock(void*) const { return nullptr; }
  // Nodes taken from the pool: one per block, free or allocated.
  size_t GetNodeCount() const { return initialized_ ? pool_.GetAllocatedBlockCount() : 0; }

private:
  struct Node {
    uintptr_t address;
    Node* previous; // geographic
    Node* next;
    Node* previousFree; // null exactly while allocated
    Node* nextFree;     // while allocated: the next node of its front or back list
  };
  static_assert(sizeof(Node) == 40, "nodes are five words");

  Node* NewNode();
  void DeleteNode(Node* node);
  void* PlaceFront(size_t size, size_t alignment);
  void* PlaceBack(size_t size, size_t alignment);
  void* Take(Node* node, Node** list, bool listedFree);
  Node** FindAllocated(uintptr_t address, bool frontToo) const;
  void Release(void* block, bool frontToo);
  uint64_t SizeOf(const Node* node) const;

  KSFixedAllocator pool_;
  bool initialized_ = false;
  Node terminator_ = {};
  Node* frontList_ = nullptr;
  Node* backList_ = nullptr;
  uintptr_t start_ = 0;
  uintptr_t end_ = 0;
  uint64_t allocatedCount_ = 0;
  uint64_t freeBytes_ = 0;
};

} // namespace KSKR
