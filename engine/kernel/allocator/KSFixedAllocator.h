#pragma once
// Blocks of one size carved from chunks of a parent allocator. The chunk that
// owns a freed block is found through a red-black tree of chunks ordered by
// address, with a one-chunk cache and a small table of chunks by address in
// front of it. An emptied chunk is kept while free blocks are scarce, so that
// traffic at a chunk boundary does not take and give chunks over and over.
// Serves the size classes of the small-object allocator and the node pools of
// heaps.
//
// A chunk is one parent allocation: the blocks, then a 56-byte header
//   +0  next, +8 previous   links in the list of chunks with free blocks
//   +16 tree node           left, right, parent with colour
//   +40 free-list head      first free block; free blocks link through their first word
//   +48 free count
// Free blocks and the header stay poisoned for AddressSanitizer; their words
// are read and written unchecked.
//
// No lock: the owner serialises.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/KSRbTree.h"

namespace KSKRD {

// Stores one word of a chunk header or free block, unchecked by the
// sanitizer. The words are stored one by one on purpose: the compiler would
// merge neighbouring stores into one wide store, and the next operation's
// narrow load of either word could then not be forwarded from it.
KS_NO_ASAN inline void StoreChunkWord(uintptr_t address, uint64_t value) {
  __atomic_store_n(reinterpret_cast<uint64_t*>(address), value, __ATOMIC_RELAXED);
}

// Tells whether an offset is a multiple of a fixed block size with one
// multiplication instead of a division: a block size is 2^shift times an odd
// factor, and multiplying by that factor's inverse modulo 2^64 maps exactly
// the multiples of the factor onto [0, UINT64_MAX / factor].
class BlockGrid {
public:
  BlockGrid() = default;
  explicit BlockGrid(uint64_t blockSize);
  bool IsOnGrid(uint64_t offset) const { return (offset & lowMask_) == 0 && (offset >> shift_) * inverse_ <= limit_; }

private:
  uint64_t lowMask_ = 0;
  uint64_t inverse_ = 1;
  uint64_t limit_ = UINT64_MAX;
  uint32_t shift_ = 0;
};

} // namespace KSKRD

namespace KSKR {

class KSFixedAllocator {
public:
  KSFixedAllocator();
  // Gives whatever chunks are left back to the parent.
  ~KSFixedAllocator() { Finalize(); }
  // The available-chunks list is anchored in the object itself.
  KSFixedAllocator(const KSFixedAllocator&) = delete;
  KSFixedAllocator& operator=(const KSFixedAllocator&) = delete;

  void Initialize(KSAllocator* parent, size_t blockSize, size_t chunkSize, size_t alignment);
  // The common cases run inline: a block from the current chunk while it
  // keeps more, a block back to a chunk that neither fills up nor empties,
  // found through the one-chunk cache or the table. Random releases over many
  // chunks would otherwise pay a tree descent each. Everything else takes the
  // out-of-line path.
  [[gnu::always_inline]] void* Allocate() {
    const uintptr_t chunk = currentChunk_;
    if (chunk != 0) [[likely]] {
      const uint64_t count = KSRawLoad(chunk + kFreeCountOffset) - 1;
      if (count != 0) [[likely]] {
        const uintptr_t block = KSRawLoad(chunk + kFreeHeadOffset);
        KSKRD::StoreChunkWord(chunk + kFreeHeadOffset, KSRawLoad(block));
        KSKRD::StoreChunkWord(chunk + kFreeCountOffset, count);
        --freeBlocks_;
        KSAsanUnpoison(reinterpret_cast<void*>(block), blockSize_);
        return reinterpret_cast<void*>(block);
      }
    }
    return AllocateSlow();
  }
  // Null does nothing; a block of no chunk, or one that is already free,
  // stops the program.
  [[gnu::always_inline]] void Deallocate(void* block) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // The table first: it names the owner without a branch, where a test of
    // the one-chunk cache first is a coin toss whenever a class has a few
    // chunks. A chunk the table misses is still found through the cache or
    // the tree on the slow path.
    const uintptr_t chunk = FindByHint(address);
    if (chunk == 0) [[unlikely]] {
      DeallocateSlow(block);
      return;
    }
    const uint64_t count = KSRawLoad(chunk + kFreeCountOffset);
    const uintptr_t head = KSRawLoad(chunk + kFreeHeadOffset);
    if (count != 0 && count + 1 < blocksPerChunk_ && head != address && !IsPoisoned(address)) [[likely]] {
      lastFreedChunk_ = chunk;
      KSAsanPoison(block, blockSize_);
      KSKRD::StoreChunkWord(address, head);
      KSKRD::StoreChunkWord(chunk + kFreeHeadOffset, address);
      KSKRD::StoreChunkWord(chunk + kFreeCountOffset, count + 1);
      ++freeBlocks_;
      return;
    }
    DeallocateSlow(block);
  }
  // True when the address is the start of a block of one of the chunks, free
  // or not.
  bool Owns(const void* block) const { return FindChunk(reinterpret_cast<uintptr_t>(block)) != 0; }
  // Gives every chunk whose blocks are all free back to the parent.
  void ReleaseEmptyChunks();
  // Gives every chunk back, live blocks included. Initialize again before use.
  void Finalize();

  size_t GetBlockSize() const { return blockSize_; }
  size_t GetAlignment() const { return alignment_; }
  size_t GetBlocksPerChunk() const { return blocksPerChunk_; }
  size_t GetChunkAllocationSize() const { return chunkAllocationSize_; }
  size_t GetFreeBlockCount() const { return freeBlocks_; }
  size_t GetChunkCount() const { return chunkCount_; }
  size_t GetAllocatedBlockCount() const { return chunkCount_ * blocksPerChunk_ - freeBlocks_; }
  KSAllocator* GetParent() const { return parent_; }

  // Walks every chunk: tree order and links, the list of chunks with free
  // blocks, each chunk's free list and the counters. True when all agree.
  bool CheckHeap() const;

private:
  static constexpr uintptr_t kFreeHeadOffset = 40;
  static constexpr uintptr_t kFreeCountOffset = 48;
  static constexpr uint32_t kHintBits = 7;
  static constexpr uint64_t kHintCount = uint64_t{1} << kHintBits;
  // Stretches follow each other in the table, so the chunks of one class
  // collide only when they start a multiple of the table's reach apart.
  static size_t HintSlot(uintptr_t stretch) { return static_cast<size_t>(stretch % kHintCount); }

  static bool IsPoisoned(uintptr_t address) {
#ifdef KS_ASAN
    return __asan_address_is_poisoned(reinterpret_cast<void*>(address)) != 0;
#else
    (void)address;
    return false;
#endif
  }

  uintptr_t Sentinel() const { return reinterpret_cast<uintptr_t>(&availableNext_); }
  void* AllocateSlow();
  void DeallocateSlow(void* block);
  void* AddChunk();
  uintptr_t FindChunk(uintptr_t block) const;
  void ReleaseChunk(uintptr_t header);
  void Append(uintptr_t header);
  uintptr_t FindInTree(uintptr_t block) const;
  void SetHint(uintptr_t header, uintptr_t value);
  // A chunk's start lies at most two stretches before any of its blocks. The
  // three slots are neighbours, and the owner is picked without branches:
  // which of them holds it is a coin toss for every release.
  uintptr_t FindByHint(uintptr_t block) const {
    const uintptr_t stretch = block >> hintShift_;
    const uintptr_t first = hints_[HintSlot(stretch)];
    const uintptr_t second = hints_[HintSlot(stretch - 1)];
    const uintptr_t third = hints_[HintSlot(stretch - 2)];
    // Unsigned wrap-around folds "above the block, by at most the blocks".
    uintptr_t header = third - block - 1 < blockBytes_ ? third : 0;
    header = second - block - 1 < blockBytes_ ? second : header;
    header = first - block - 1 < blockBytes_ ? first : header;
    return header != 0 && grid_.IsOnGrid(block - (header - blockBytes_)) ? header : 0;
  }
  // The blocks of the chunk at `header` lie right below it; an address inside
  // them must also start a block. A null header holds nothing.
  bool HoldsBlockOf(uintptr_t header, uintptr_t block) const {
    const uint64_t offset = block - (header - blockBytes_);
    return header != 0 && offset < blockBytes_ && grid_.IsOnGrid(offset);
  }

  uintptr_t currentChunk_ = 0;
  uintptr_t lastFreedChunk_ = 0;
  uint64_t blockSize_ = 0;
  uint64_t chunkAllocationSize_ = 0;
  uint64_t alignment_ = 0;
  uint64_t blocksPerChunk_ = 0;
  uint64_t freeBlocks_ = 0;
  uint64_t chunkCount_ = 0;
  KSAllocator* parent_ = nullptr;
  // Sentinel of the circular list: the next word, then the previous word, the
  // same shape as a chunk header's first two words.
  uintptr_t availableNext_ = 0;
  uintptr_t availablePrevious_ = 0;
  KSRbTreeNode* treeRoot_ = nullptr;
  // Not part of the chunk bookkeeping: the bytes of blocks in a chunk, and a
  // cheap test whether an address inside them starts a block.
  KSKRD::BlockGrid grid_;
  uint64_t blockBytes_ = 0;
  // Chunk headers by where the chunk starts: the slot of stretch
  // start >> hintShift_ names the chunk, or is null. A stretch is no longer
  // than a chunk, so no two chunks start in one. Only a hint: the tree
  // decides.
  uint32_t hintShift_ = 63;
  uintptr_t hints_[kHintCount] = {};
};

} // namespace KSKR
