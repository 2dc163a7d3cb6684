// Implements KSFastFixedAllocator: blocks of one size carved from chunks whose span is a power of two.
#include "engine/kernel/allocator/KSFastFixedAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace KSKR {

namespace {

constexpr const char* kFastFixedSource = "KSFastFixedAllocator";

constexpr uint64_t kHeaderSize = 32;
// What a chunk keeps back from its span for management, whatever the header
// actually takes.
constexpr uint64_t kReservedPerChunk = 64;
constexpr uintptr_t kNext = 0;
constexpr uintptr_t kPrevious = 8;
// Free blocks link through their first word, so blocks hold and align one.
constexpr uint64_t kMinimumBlock = 8;
constexpr uint64_t kLargestSpan = uint64_t{1} << 63;

inline uint64_t Load(uintptr_t address) { return KSRawLoad(address); }
inline void Store(uintptr_t address, uint64_t value) { KSRawStore(address, value); }
inline void* AsPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }
inline uintptr_t AsAddress(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

inline uint64_t RoundUp(uint64_t value, uint64_t alignment) {
  return value > UINT64_MAX - (alignment - 1) ? UINT64_MAX : (value + alignment - 1) & ~(alignment - 1);
}

inline void Unlink(uintptr_t header) {
  const uintptr_t next = Load(header + kNext);
  const uintptr_t previous = Load(header + kPrevious);
  Store(previous + kNext, next);
  Store(next + kPrevious, previous);
}

inline void PushFront(uintptr_t sentinel, uintptr_t header) {
  const uintptr_t first = Load(sentinel + kNext);
  Store(header + kNext, first);
  Store(header + kPrevious, sentinel);
  Store(first + kPrevious, header);
  Store(sentinel + kNext, header);
}

inline void PushBack(uintptr_t sentinel, uintptr_t header) {
  const uintptr_t last = Load(sentinel + kPrevious);
  Store(header + kNext, sentinel);
  Store(header + kPrevious, last);
  Store(last + kNext, header);
  Store(sentinel + kPrevious, header);
}

} // namespace

KSFastFixedAllocator::KSFastFixedAllocator() {
  availableNext_ = AvailableSentinel();
  availablePrevious_ = AvailableSentinel();
  fullNext_ = FullSentinel();
  fullPrevious_ = FullSentinel();
}

void KSFastFixedAllocator::Initialize(KSAllocator* parent, size_t blockSize, size_t chunkSize, size_t alignment) {
  if (chunkSize <= kReservedPerChunk) {
    KS_PANIC(kFastFixedSource, 237,
             "チャンクサイズ(%d)が管理用の構造体のサイズをも下回っています。チャンクサイズはブロックが数十、数百の単位"
             "で入るサイズにしてください。",
             static_cast<int32_t>(chunkSize));
  }
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    KS_PANIC(kFastFixedSource, 248, "ブロックのアライメント(%d)が２の累乗ではありません",
             static_cast<int32_t>(alignment));
  }
  const uint64_t align = std::max<uint64_t>(alignment, kMinimumBlock);
  const uint64_t size = RoundUp(std::max<uint64_t>(blockSize, kMinimumBlock), align) & ~(align - 1);
  const uint64_t power = chunkSize > kLargestSpan ? kLargestSpan : std::bit_ceil(chunkSize);
  const uint64_t span = std::max(power, align);
  const uint64_t need = RoundUp(size > UINT64_MAX - kHeaderSize ? UINT64_MAX : size + kHeaderSize, align);
  if (need >= span) {
    KS_PANIC(kFastFixedSource, 263, "チャンクのアライメント(%d)が小さすぎてブロック(%d)が入りません.",
             static_cast<int32_t>(span), static_cast<int32_t>(size));
  }
  // The same complaint covers a chunk that keeps too much back to hold even
  // one block.
  if (need >= power || (power - kReservedPerChunk) / size == 0) {
    KS_PANIC(kFastFixedSource, 264, "チャンクのサイズ(%d)が小さすぎてブロック(%d)が入りません.",
             static_cast<int32_t>(power), static_cast<int32_t>(size));
  }

  Finalize();
  parent_ = parent;
  blockAlignment_ = align;
  blockSize_ = size;
  chunkMask_ = uint64_t{0} - span;
  blocksPerChunk_ = (power - kReservedPerChunk) / size;
  blockBytesPerChunk_ = size * blocksPerChunk_;
  grid_ = KSKRD::BlockGrid(size);
}

void* KSFastFixedAllocator::AddChunk() {
  if (blocksPerChunk_ == 0 || parent_ == nullptr) return nullptr;
  const uint64_t chunkBytes = blockBytesPerChunk_ + kHeaderSize;
  void* memory = parent_->AllocateAligned(chunkBytes, GetChunkSpan());
  if (memory == nullptr) return nullptr;
  const uintptr_t start = AsAddress(memory);
  const uintptr_t header = start + blockBytesPerChunk_;
  KSAsanPoison(memory, chunkBytes);

  uintptr_t link = 0;
  for (uint64_t i = blocksPerChunk_ - 1; i >= 1; --i) {
    const uintptr_t block = start + i * blockSize_;
    Store(block, link);
    link = block;
  }
  Store(header + kFreeHeadOffset, link);
  Store(header + kFreeCountOffset, blocksPerChunk_ - 1);
  ++chunkCount_;
  // A chunk of one block is full from the start.
  if (link == 0) {
    PushFront(FullSentinel(), header);
  } else {
    currentChunk_ = header;
  }
  KSAsanUnpoison(memory, blockSize_);
  return memory;
}

void* KSFastFixedAllocator::AllocateSlow() {
  uintptr_t chunk = currentChunk_;
  if (chunk == 0) {
    chunk = availableNext_;
    if (chunk == AvailableSentinel()) return AddChunk();
    Unlink(chunk);
    currentChunk_ = chunk;
  }
  const uintptr_t block = Load(chunk + kFreeHeadOffset);
  const uintptr_t next = Load(block);
  Store(chunk + kFreeHeadOffset, next);
  Store(chunk + kFreeCountOffset, Load(chunk + kFreeCountOffset) - 1);
  if (next == 0) {
    currentChunk_ = 0;
    PushFront(FullSentinel(), chunk);
  }
  KSAsanUnpoison(AsPointer(block), blockSize_);
  return AsPointer(block);
}

void KSFastFixedAllocator::DeallocateSlow(void* block) {
  if (block == nullptr) return;
  const uintptr_t address = AsAddress(block);
  const uintptr_t start = address & chunkMask_;
  const uint64_t offset = address - start;
  // An address past the blocks or between two of them cannot be a block; the
  // header is not read for it.
  if (offset >= blockBytesPerChunk_ || !grid_.IsOnGrid(offset)) {
    KS_PANIC(kFastFixedSource, __LINE__, "given block does not belong to any chunk.");
  }
  const uintptr_t header = start + blockBytesPerChunk_;
  const uint64_t count = Load(header + kFreeCountOffset);
  const uintptr_t head = Load(header + kFreeHeadOffset);
  // A full walk of the free list would make every release linear; these
  // catch the common repeats, and the sanitizer build catches them all.
  if (count >= blocksPerChunk_ || head == address || IsPoisoned(address)) {
    KS_PANIC(kFastFixedSource, __LINE__, "given block has been freed already.");
  }
  if (count + 1 == blocksPerChunk_) {
    ReleaseChunk(header);
    return;
  }
  KSAsanPoison(block, blockSize_);
  Store(address, head);
  Store(header + kFreeHeadOffset, address);
  Store(header + kFreeCountOffset, count + 1);
  if (head == 0) {
    Unlink(header);
    PushBack(AvailableSentinel(), header);
  }
}

void KSFastFixedAllocator::ReleaseChunk(uintptr_t header) {
  if (currentChunk_ == header) {
    currentChunk_ = 0;
  } else {
    Unlink(header);
  }
  --chunkCount_;
  void* memory = AsPointer(header - blockBytesPerChunk_);
  KSAsanUnpoison(memory, blockBytesPerChunk_ + kHeaderSize);
  parent_->Free(memory);
}

size_t KSFastFixedAllocator::GetFreeBytes() const {
  uint64_t blocks = currentChunk_ != 0 ? Load(currentChunk_ + kFreeCountOffset) : 0;
  for (uintptr_t chunk = availableNext_; chunk != AvailableSentinel(); chunk = Load(chunk + kNext))
    blocks += Load(chunk + kFreeCountOffset);
  return blocks * blockSize_;
}

void KSFastFixedAllocator::ReleaseList(uintptr_t sentinel) {
  for (uintptr_t chunk = Load(sentinel + kNext); chunk != sentinel;) {
    const uintptr_t next = Load(chunk + kNext);
    void* memory = AsPointer(chunk - blockBytesPerChunk_);
    KSAsanUnpoison(memory, blockBytesPerChunk_ + kHeaderSize);
    parent_->Free(memory);
    chunk = next;
  }
  Store(sentinel + kNext, sentinel);
  Store(sentinel + kPrevious, sentinel);
}

void KSFastFixedAllocator::Finalize() {
  if (currentChunk_ != 0) {
    void* memory = AsPointer(currentChunk_ - blockBytesPerChunk_);
    KSAsanUnpoison(memory, blockBytesPerChunk_ + kHeaderSize);
    parent_->Free(memory);
    currentChunk_ = 0;
  }
  ReleaseList(AvailableSentinel());
  ReleaseList(FullSentinel());
  chunkCount_ = 0;
}

bool KSFastFixedAllocator::CheckChunk(uintptr_t header, bool full) const {
  const uintptr_t start = header - blockBytesPerChunk_;
  if ((start & ~chunkMask_) != 0) return false;
  const uint64_t count = Load(header + kFreeCountOffset);
  if (full ? count != 0 : count == 0 || count >= blocksPerChunk_) return false;
  uint64_t listed = 0;
  for (uintptr_t block = Load(header + kFreeHeadOffset); block != 0; block = Load(block)) {
    if (++listed > count || (block & chunkMask_) != start) return false;
    const uint64_t offset = block - start;
    if (offset >= blockBytesPerChunk_ || !grid_.IsOnGrid(offset)) return false;
  }
  return listed == count;
}

bool KSFastFixedAllocator::CheckHeap() const {
  uint64_t chunks = 0;
  if (currentChunk_ != 0) {
    if (!CheckChunk(currentChunk_, false)) return false;
    ++chunks;
  }
  for (const uintptr_t sentinel : {AvailableSentinel(), FullSentinel()}) {
    uintptr_t previous = sentinel;
    for (uintptr_t chunk = Load(sentinel + kNext); chunk != sentinel; previous = chunk, chunk = Load(chunk + kNext)) {
      if (++chunks > chunkCount_ || chunk == currentChunk_) return false;
      if (Load(chunk + kPrevious) != previous || !CheckChunk(chunk, sentinel == FullSentinel())) return false;
    }
    if (Load(sentinel + kPrevious) != previous) return false;
  }
  return chunks == chunkCount_;
}

} // namespace KSKR
