// Implements KSFixedAllocator: blocks of one size carved from chunks of a parent allocator.
#include "engine/kernel/allocator/KSFixedAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace KSKRD {

BlockGrid::BlockGrid(uint64_t blockSize) {
  shift_ = static_cast<uint32_t>(std::countr_zero(blockSize));
  lowMask_ = (uint64_t{1} << shift_) - 1;
  const uint64_t odd = blockSize >> shift_;
  // Newton's iteration doubles the correct low bits each round; an odd number
  // is its own inverse modulo 8, so five rounds reach 64 bits.
  uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i)
    inverse *= 2 - odd * inverse;
  inverse_ = inverse;
  limit_ = UINT64_MAX / odd;
}

} // namespace KSKRD

namespace KSKR {

namespace {

constexpr const char* kSourceFile = "KSFixedAllocator";

constexpr uint64_t kHeaderSize = 56;
constexpr uintptr_t kNext = 0;
constexpr uintptr_t kPrevious = 8;
constexpr uintptr_t kTreeNode = 16;
// Free blocks link through their first word, so blocks hold and align one.
constexpr uint64_t kMinimumBlock = 8;

inline uint64_t Load(uintptr_t address) { return KSRawLoad(address); }
inline void Store(uintptr_t address, uint64_t value) { KSRawStore(address, value); }
inline void* AsPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }
inline uintptr_t AsAddress(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

inline void Unlink(uintptr_t header) {
  const uintptr_t next = Load(header + kNext);
  const uintptr_t previous = Load(header + kPrevious);
  Store(previous + kNext, next);
  Store(next + kPrevious, previous);
}

inline KSRbTreeNode* NodeOf(uintptr_t header) { return reinterpret_cast<KSRbTreeNode*>(header + kTreeNode); }
inline uintptr_t HeaderOf(const KSRbTreeNode* node) { return AsAddress(node) - kTreeNode; }

} // namespace

KSFixedAllocator::KSFixedAllocator() {
  availableNext_ = Sentinel();
  availablePrevious_ = Sentinel();
}

void KSFixedAllocator::Initialize(KSAllocator* parent, size_t blockSize, size_t chunkSize, size_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    KS_PANIC(kSourceFile, 80, "align must be 2^n.(align = %d)", static_cast<int32_t>(alignment));
  }
  const uint64_t align = std::max<uint64_t>(alignment, kMinimumBlock);
  const uint64_t wanted = std::max<uint64_t>(blockSize, kMinimumBlock);
  // A size that cannot be rounded fits no chunk.
  const bool unrepresentable = wanted > UINT64_MAX - (align - 1);
  const uint64_t rounded = unrepresentable ? UINT64_MAX & ~(align - 1) : (wanted + align - 1) & ~(align - 1);
  if (unrepresentable || chunkSize / 2 < rounded) {
    KS_PANIC(kSourceFile, 97, "chunk size is too small. ( chunk %d block %d)", static_cast<int32_t>(chunkSize),
             static_cast<int32_t>(rounded));
  }

  Finalize();
  parent_ = parent;
  blockSize_ = rounded;
  alignment_ = align;
  blocksPerChunk_ = chunkSize / rounded;
  blockBytes_ = rounded * blocksPerChunk_;
  // No parent can hand out the whole address space, so a saturated size
  // simply makes every chunk request fail.
  chunkAllocationSize_ = blockBytes_ > UINT64_MAX - kHeaderSize ? UINT64_MAX : blockBytes_ + kHeaderSize;
  grid_ = KSKRD::BlockGrid(rounded);
  // The longest stretch that is no longer than a chunk.
  hintShift_ = static_cast<uint32_t>(std::bit_width(chunkAllocationSize_) - 1);
}

void KSFixedAllocator::Append(uintptr_t header) {
  const uintptr_t sentinel = Sentinel();
  const uintptr_t last = availablePrevious_;
  Store(header + kNext, sentinel);
  Store(header + kPrevious, last);
  Store(last + kNext, header);
  availablePrevious_ = header;
}

void* KSFixedAllocator::AddChunk() {
  if (blocksPerChunk_ == 0 || parent_ == nullptr) return nullptr;
  void* memory = parent_->AllocateAligned(chunkAllocationSize_, alignment_);
  if (memory == nullptr) return nullptr;
  const uintptr_t start = AsAddress(memory);
  const uintptr_t header = start + blockBytes_;
  KSAsanPoison(memory, chunkAllocationSize_);

  uintptr_t link = 0;
  for (uint64_t i = blocksPerChunk_ - 1; i >= 1; --i) {
    const uintptr_t block = start + i * blockSize_;
    Store(block, link);
    link = block;
  }
  Store(header + kFreeHeadOffset, link);
  Store(header + kFreeCountOffset, blocksPerChunk_ - 1);
  Append(header);
  currentChunk_ = header;
  ++chunkCount_;
  freeBlocks_ += blocksPerChunk_ - 1;

  KSRbTreeNode* node = NodeOf(header);
  KSRbTreeNode* parent = nullptr;
  uintptr_t linkAddress = AsAddress(&treeRoot_);
  for (KSRbTreeNode* at = treeRoot_; at != nullptr;) {
    parent = at;
    if (AsAddress(node) < AsAddress(at)) {
      linkAddress = AsAddress(&at->left);
      at = KSRbTreeLeft(at);
    } else {
      linkAddress = AsAddress(&at->right);
      at = KSRbTreeRight(at);
    }
  }
  Store(linkAddress, AsAddress(node));
  KSRbTreeInsert(&treeRoot_, node, parent);
  SetHint(header, header);

  KSAsanUnpoison(memory, blockSize_);
  return memory;
}

void* KSFixedAllocator::AllocateSlow() {
  uintptr_t chunk = currentChunk_;
  if (chunk == 0) {
    chunk = availableNext_;
    if (chunk == Sentinel()) return AddChunk();
    currentChunk_ = chunk;
  }
  const uintptr_t block = Load(chunk + kFreeHeadOffset);
  const uint64_t count = Load(chunk + kFreeCountOffset) - 1;
  Store(chunk + kFreeHeadOffset, Load(block));
  Store(chunk + kFreeCountOffset, count);
  --freeBlocks_;
  if (count == 0) {
    Unlink(chunk);
    currentChunk_ = 0;
  }
  KSAsanUnpoison(AsPointer(block), blockSize_);
  return AsPointer(block);
}

uintptr_t KSFixedAllocator::FindChunk(uintptr_t block) const {
  if (HoldsBlockOf(lastFreedChunk_, block)) return lastFreedChunk_;
  const uintptr_t hint = FindByHint(block);
  return hint != 0 ? hint : FindInTree(block);
}

uintptr_t KSFixedAllocator::FindInTree(uintptr_t block) const {
  // A node at or below the block sends the search right, one more than the
  // chunk's blocks above it sends it left, and any other node is the owner.
  // The direction is picked without a branch: a random release would
  // mispredict it at every level.
  static_assert(offsetof(KSRbTreeNode, right) == offsetof(KSRbTreeNode, left) + 8, "left and right are adjacent");
  for (uintptr_t at = AsAddress(treeRoot_); at != 0;) {
    const uintptr_t header = at - kTreeNode;
    // Unsigned wrap-around folds "above the block, by at most the blocks".
    if (header - block - 1 < blockBytes_) {
      // Chunks do not overlap, so no other chunk can hold the address.
      return HoldsBlockOf(header, block) ? header : 0;
    }
    at = Load(at + offsetof(KSRbTreeNode, left) + (header <= block ? 8 : 0));
  }
  return 0;
}

// Files the chunk at `header` under the stretch it starts in, or, with a null
// value, takes it out unless another chunk has taken the slot over since.
void KSFixedAllocator::SetHint(uintptr_t header, uintptr_t value) {
  uintptr_t& hint = hints_[HintSlot((header - blockBytes_) >> hintShift_)];
  if (value != 0 || hint == header) hint = value;
}

void KSFixedAllocator::DeallocateSlow(void* block) {
  if (block == nullptr) return;
  const uintptr_t address = AsAddress(block);
  const uintptr_t header = FindChunk(address);
  if (header == 0) KS_PANIC(kSourceFile, 306, "failed to find chunk to deallocate.");
  const uint64_t count = Load(header + kFreeCountOffset);
  const uintptr_t head = Load(header + kFreeHeadOffset);
  // A full walk of the free list would make every release linear; these
  // catch the common repeats, and the sanitizer build catches them all.
  if (count >= blocksPerChunk_ || head == address || IsPoisoned(address)) {
    KS_PANIC(kSourceFile, __LINE__, "given block has been freed already.");
  }
  lastFreedChunk_ = header;
  ++freeBlocks_;
  if (count != 0 && count + 1 == blocksPerChunk_ && freeBlocks_ >= 2 * blocksPerChunk_) {
    ReleaseChunk(header);
    return;
  }
  if (count == 0) Append(header);
  KSAsanPoison(block, blockSize_);
  Store(address, head);
  Store(header + kFreeHeadOffset, address);
  Store(header + kFreeCountOffset, count + 1);
}

void KSFixedAllocator::ReleaseChunk(uintptr_t header) {
  if (currentChunk_ == header) currentChunk_ = 0;
  if (lastFreedChunk_ == header) lastFreedChunk_ = 0;
  --chunkCount_;
  freeBlocks_ -= blocksPerChunk_;
  Unlink(header);
  KSRbTreeErase(&treeRoot_, NodeOf(header));
  SetHint(header, 0);
  void* memory = AsPointer(header - blockBytes_);
  KSAsanUnpoison(memory, chunkAllocationSize_);
  parent_->Free(memory);
}

void KSFixedAllocator::ReleaseEmptyChunks() {
  for (uintptr_t chunk = availableNext_; chunk != Sentinel();) {
    const uintptr_t next = Load(chunk + kNext);
    if (Load(chunk + kFreeCountOffset) == blocksPerChunk_) ReleaseChunk(chunk);
    chunk = next;
  }
}

void KSFixedAllocator::Finalize() {
  // Leaves first: each chunk is cut from its parent before it is freed, so
  // the walk never reads memory that went back.
  for (KSRbTreeNode* node = treeRoot_; node != nullptr;) {
    if (KSRbTreeNode* left = KSRbTreeLeft(node)) {
      node = left;
      continue;
    }
    if (KSRbTreeNode* right = KSRbTreeRight(node)) {
      node = right;
      continue;
    }
    KSRbTreeNode* parent = KSRbTreeParent(node);
    if (parent != nullptr) {
      Store(KSRbTreeLeft(parent) == node ? AsAddress(&parent->left) : AsAddress(&parent->right), 0);
    }
    void* memory = AsPointer(HeaderOf(node) - blockBytes_);
    KSAsanUnpoison(memory, chunkAllocationSize_);
    parent_->Free(memory);
    node = parent;
  }
  treeRoot_ = nullptr;
  for (uintptr_t& hint : hints_)
    hint = 0;
  currentChunk_ = 0;
  lastFreedChunk_ = 0;
  availableNext_ = Sentinel();
  availablePrevious_ = Sentinel();
  chunkCount_ = 0;
  freeBlocks_ = 0;
}

namespace {

struct TreeTally {
  uint64_t chunks = 0;
  uint64_t freeBlocks = 0;
  uint64_t withFreeBlocks = 0;
  uintptr_t previousHeader = 0;
};

} // namespace

bool KSFixedAllocator::CheckHeap() const {
  const uint64_t blockBytes = blockBytes_;
  TreeTally tally;

  // Returns the black height of the subtree, or -1 when something is wrong.
  // A red-black tree of 2^64 nodes is less than 128 deep, so anything deeper
  // is a cycle.
  auto walk = [&](auto& self, KSRbTreeNode* node, KSRbTreeNode* parent, int depth) -> int {
    if (node == nullptr) return 1;
    if (depth > 128 || KSRbTreeParent(node) != parent) return -1;
    if (!KSRbTreeIsBlack(node) && (!KSRbTreeIsBlack(KSRbTreeLeft(node)) || !KSRbTreeIsBlack(KSRbTreeRight(node))))
      return -1;
    const int left = self(self, KSRbTreeLeft(node), node, depth + 1);
    if (left < 0) return -1;

    const uintptr_t header = HeaderOf(node);
    const uintptr_t start = header - blockBytes;
    if (header <= tally.previousHeader || (start & (alignment_ - 1)) != 0) return -1;
    tally.previousHeader = header;
    ++tally.chunks;
    const uint64_t count = Load(header + kFreeCountOffset);
    if (count > blocksPerChunk_) return -1;
    uint64_t listed = 0;
    for (uintptr_t block = Load(header + kFreeHeadOffset); block != 0; block = Load(block)) {
      if (++listed > count || !HoldsBlockOf(header, block)) return -1;
    }
    if (listed != count) return -1;
    tally.freeBlocks += count;
    if (count != 0) ++tally.withFreeBlocks;

    const int right = self(self, KSRbTreeRight(node), node, depth + 1);
    if (right < 0 || right != left) return -1;
    return left + (KSRbTreeIsBlack(node) ? 1 : 0);
  };
  if (walk(walk, treeRoot_, nullptr, 0) < 0) return false;
  if (tally.chunks != chunkCount_ || tally.freeBlocks != freeBlocks_) return false;

  // The list holds exactly the chunks with free blocks, each once (the tree
  // already showed that the free counts of distinct chunks add up).
  uint64_t listed = 0;
  bool currentListed = currentChunk_ == 0;
  uintptr_t previous = Sentinel();
  for (uintptr_t chunk = availableNext_; chunk != Sentinel(); previous = chunk, chunk = Load(chunk + kNext)) {
    if (++listed > tally.withFreeBlocks) return false;
    if (Load(chunk + kPrevious) != previous || FindInTree(chunk - blockBytes) != chunk) return false;
    if (Load(chunk + kFreeCountOffset) == 0) return false;
    if (chunk == currentChunk_) currentListed = true;
  }
  if (listed != tally.withFreeBlocks || availablePrevious_ != previous || !currentListed) return false;
  for (const uintptr_t hint : hints_)
    if (hint != 0 && FindInTree(hint - blockBytes) != hint) return false;
  return lastFreedChunk_ == 0 || FindInTree(lastFreedChunk_ - blockBytes) == lastFreedChunk_;
}

} // namespace KSKR
