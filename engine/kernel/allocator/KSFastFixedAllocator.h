#pragma once
// Blocks of one size carved from chunks whose span is a power of two and whose
// address is aligned to it, so that the chunk owning a block is found by
// masking the block's address. An emptied chunk goes back to the parent at
// once. Serves the size classes of the fast small-object allocator.
//
// A chunk is one parent allocation of the blocks plus a 32-byte header right
// behind them:
//   +0 next, +8 previous   links in the available or the full list
//   +16 free-list head     first free block; free blocks link through their first word
//   +24 free count
// The current chunk is in neither list. Free blocks and the header stay
// poisoned for AddressSanitizer; their words are read and written unchecked.
//
// The mask cannot tell a foreign block from one of its own: a block must come
// back to the allocator that made it. No lock: the owner serialises.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/allocator/KSFixedAllocator.h"

namespace KSKR {

class KSFastFixedAllocator {
public:
  KSFastFixedAllocator();
  // Gives whatever chunks are left back to the parent.
  ~KSFastFixedAllocator() { Finalize(); }
  // Both lists are anchored in the object itself.
  KSFastFixedAllocator(const KSFastFixedAllocator&) = delete;
  KSFastFixedAllocator& operator=(const KSFastFixedAllocator&) = delete;

  void Initialize(KSAllocator* parent, size_t blockSize, size_t chunkSize, size_t alignment);
  // The common cases run inline: a block from the current chunk while it
  // keeps more, a block back to a chunk that neither was full nor empties.
  // Everything else takes the out-of-line path.
  void* Allocate() {
    const uintptr_t chunk = currentChunk_;
    if (chunk != 0) [[likely]] {
      const uintptr_t block = KSRawLoad(chunk + kFreeHeadOffset);
      const uintptr_t next = KSRawLoad(block);
      if (next != 0) [[likely]] {
        KSKRD::StoreChunkWord(chunk + kFreeHeadOffset, next);
        KSKRD::StoreChunkWord(chunk + kFreeCountOffset, KSRawLoad(chunk + kFreeCountOffset) - 1);
        KSAsanUnpoison(reinterpret_cast<void*>(block), blockSize_);
        return reinterpret_cast<void*>(block);
      }
    }
    return AllocateSlow();
  }
  // Null does nothing.
  void Deallocate(void* block) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = address & chunkMask_;
    const uint64_t offset = address - start;
    if (address != 0 && offset < blockBytesPerChunk_ && grid_.IsOnGrid(offset)) [[likely]] {
      const uintptr_t header = start + blockBytesPerChunk_;
      const uint64_t count = KSRawLoad(header + kFreeCountOffset);
      const uintptr_t head = KSRawLoad(header + kFreeHeadOffset);
      if (head != 0 && count + 1 < blocksPerChunk_ && head != address && !IsPoisoned(address)) [[likely]] {
        KSAsanPoison(block, blockSize_);
        KSKRD::StoreChunkWord(address, head);
        KSKRD::StoreChunkWord(header + kFreeHeadOffset, address);
        KSKRD::StoreChunkWord(header + kFreeCountOffset, count + 1);
        return;
      }
    }
    DeallocateSlow(block);
  }
  // Free blocks of the current chunk and of every listed chunk, in bytes.
  size_t GetFreeBytes() const;
  // Gives every chunk back, live blocks included. Initialize again before use.
  void Finalize();

  size_t GetBlockSize() const { return blockSize_; }
  size_t GetAlignment() const { return blockAlignment_; }
  size_t GetBlocksPerChunk() const { return blocksPerChunk_; }
  size_t GetBlockBytesPerChunk() const { return blockBytesPerChunk_; }
  size_t GetChunkSpan() const { return static_cast<size_t>(0) - chunkMask_; }
  size_t GetChunkCount() const { return chunkCount_; }
  KSAllocator* GetParent() const { return parent_; }

  // Walks the current chunk and both lists: placement, links, each chunk's
  // free list and the chunk count. True when all agree.
  bool CheckHeap() const;

private:
  static constexpr uintptr_t kFreeHeadOffset = 16;
  static constexpr uintptr_t kFreeCountOffset = 24;

  static bool IsPoisoned(uintptr_t address) {
#ifdef KS_ASAN
    return __asan_address_is_poisoned(reinterpret_cast<void*>(address)) != 0;
#else
    (void)address;
    return false;
#endif
  }

  uintptr_t AvailableSentinel() const { return reinterpret_cast<uintptr_t>(&availableNext_); }
  uintptr_t FullSentinel() const { return reinterpret_cast<uintptr_t>(&fullNext_); }
  void* AllocateSlow();
  void DeallocateSlow(void* block);
  void* AddChunk();
  void ReleaseChunk(uintptr_t header);
  void ReleaseList(uintptr_t sentinel);
  bool CheckChunk(uintptr_t header, bool full) const;

  uintptr_t currentChunk_ = 0;
  uint64_t chunkCount_ = 0;
  // Sentinels of the two circular lists: the next word, then the previous
  // word, the same shape as a chunk header's first two words.
  uintptr_t availableNext_ = 0;
  uintptr_t availablePrevious_ = 0;
  uintptr_t fullNext_ = 0;
  uintptr_t fullPrevious_ = 0;
  uint64_t blockSize_ = 0;
  uint64_t blockAlignment_ = 0;
  uint64_t blockBytesPerChunk_ = 0;
  uint64_t chunkMask_ = 0;
  uint64_t blocksPerChunk_ = 0;
  KSAllocator* parent_ = nullptr;
  // Not part of the chunk bookkeeping: tells cheaply whether an address
  // inside a chunk is the start of a block.
  KSKRD::BlockGrid grid_;
};

} // namespace KSKR
