// Implements KSBiHeap: a heap with two ends over one caller-supplied area.
#include "engine/kernel/heap/KSBiHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <bit>
#include <cstdint>

namespace KSKR {

namespace {

constexpr const char* kBiHeapSource = "KSBiHeap";

constexpr uintptr_t kHeaderSize = 32;
constexpr uintptr_t kAlignMask = 31;
constexpr size_t kMinimumAlignment = 32;
// No request beyond half the address space can fit; refusing them first keeps
// the rounding from wrapping.
constexpr size_t kLargestRequest = SIZE_MAX / 2;

// Header words lie in poisoned ranges (and two headers in the heap object), so
// the heap reads and writes them unchecked.
inline uintptr_t Previous(uintptr_t header) { return KSRawLoad(header); }
inline uintptr_t Next(uintptr_t header) { return KSRawLoad(header + 8); }
inline uintptr_t PreviousFree(uintptr_t header) { return KSRawLoad(header + 16); }
inline uintptr_t NextFree(uintptr_t header) { return KSRawLoad(header + 24); }
inline void SetPrevious(uintptr_t header, uintptr_t value) { KSRawStore(header, value); }
inline void SetNext(uintptr_t header, uintptr_t value) { KSRawStore(header + 8, value); }
inline void SetPreviousFree(uintptr_t header, uintptr_t value) { KSRawStore(header + 16, value); }
inline void SetNextFree(uintptr_t header, uintptr_t value) { KSRawStore(header + 24, value); }
inline bool IsFree(uintptr_t header) { return PreviousFree(header) != 0; }

// Joins two blocks in the physical chain.
inline void Chain(uintptr_t lower, uintptr_t upper) {
  SetNext(lower, upper);
  SetPrevious(upper, lower);
}

inline void InsertFreeAfter(uintptr_t header, uintptr_t after) {
  const uintptr_t following = NextFree(after);
  SetPreviousFree(header, after);
  SetNextFree(header, following);
  SetNextFree(after, header);
  SetPreviousFree(following, header);
}

inline void RemoveFree(uintptr_t header) {
  const uintptr_t before = PreviousFree(header);
  const uintptr_t after = NextFree(header);
  SetNextFree(before, after);
  SetPreviousFree(after, before);
}

// `replacement` takes the list position of `header`.
inline void ReplaceFree(uintptr_t header, uintptr_t replacement) {
  const uintptr_t before = PreviousFree(header);
  const uintptr_t after = NextFree(header);
  SetPreviousFree(replacement, before);
  SetNextFree(replacement, after);
  SetNextFree(before, replacement);
  SetPreviousFree(after, replacement);
}

inline void* AsPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }
inline void Poison(uintptr_t from, uintptr_t to) { KSAsanPoison(AsPointer(from), to - from); }
inline void Unpoison(uintptr_t from, uintptr_t to) { KSAsanUnpoison(AsPointer(from), to - from); }

inline uint64_t RoundedSize(size_t size) { return (size + kAlignMask) & ~uint64_t{kAlignMask}; }

} // namespace

KSBiHeap::~KSBiHeap() {
  if (IsInitialized()) Unpoison(rawStart_, rawEnd_);
}

bool KSBiHeap::Initialize(void* start, size_t size) {
  if (IsInitialized()) KS_PANIC(kBiHeapSource, __LINE__, "Heap already initialized");
  return Lay(start, size);
}

bool KSBiHeap::Lay(void* start, size_t size) {
  const uintptr_t origin = reinterpret_cast<uintptr_t>(start);
  const bool representable = origin != 0 && origin <= UINTPTR_MAX - kAlignMask && size <= UINTPTR_MAX - origin;
  const uintptr_t first = representable ? (origin + kAlignMask) & ~kAlignMask : 0;
  const uint64_t lead = first - origin;
  // The chain needs the first block and the terminator: 64 bytes at least.
  if (!representable || size < lead || ((size - lead) & ~uint64_t{kAlignMask}) < 2 * kHeaderSize) {
    pseudo_ = {};
    freeHead_ = {};
    terminator_ = 0;
    rawStart_ = 0;
    rawEnd_ = 0;
    largestCache_ = 0;
    freeBytes_ = 0;
    return false;
  }
  const uint64_t length = ((size - lead) & ~uint64_t{kAlignMask}) - kHeaderSize;

  rawStart_ = origin;
  rawEnd_ = origin + size;
  terminator_ = first + length;
  Poison(rawStart_, rawEnd_);

  pseudo_ = {0, first, 0, 0};
  SetPrevious(first, Self());
  SetNext(first, terminator_);
  SetPrevious(terminator_, first);
  SetNext(terminator_, 0);
  SetPreviousFree(terminator_, 0);
  SetNextFree(terminator_, 0);
  freeHead_ = {0, 0, first, first};
  SetPreviousFree(first, Head());
  SetNextFree(first, Head());

  largestCache_ = first;
  freeBytes_ = length;
  return true;
}

bool KSBiHeap::Finalize() {
  if (IsInitialized()) Unpoison(rawStart_, rawEnd_);
  pseudo_.next = 0;
  freeHead_ = {};
  rawStart_ = 0;
  rawEnd_ = 0;
  largestCache_ = 0;
  freeBytes_ = 0;
  return true;
}

void* KSBiHeap::Allocate(size_t size) { return PlaceFront(size, kMinimumAlignment); }

void* KSBiHeap::AllocateAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  return PlaceFront(size, alignment < kMinimumAlignment ? kMinimumAlignment : alignment);
}

void* KSBiHeap::AllocateBack(size_t size) { return PlaceBack(size, kMinimumAlignment); }

void* KSBiHeap::AllocateBackAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  return PlaceBack(size, alignment < kMinimumAlignment ? kMinimumAlignment : alignment);
}

// Marks the block at `header`, already out of the free list, in use.
void* KSBiHeap::Take(uintptr_t header) {
  SetPreviousFree(header, 0);
  const uintptr_t next = Next(header);
  freeBytes_ -= next - header;
  largestCache_ = 0;
  Unpoison(header + kHeaderSize, next);
  return AsPointer(header + kHeaderSize);
}

void* KSBiHeap::PlaceFront(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) KS_PANIC(kBiHeapSource, __LINE__, "Align size must be 2^n");
  if (!IsInitialized() || size > kLargestRequest) return nullptr;
  const uint64_t rounded = RoundedSize(size);
  const uintptr_t mask = alignment - 1;
  const uintptr_t head = Head();
  for (uintptr_t block = NextFree(head); block != head; block = NextFree(block)) {
    const uintptr_t next = Next(block);
    uint64_t room = next - block - kHeaderSize;
    if (room < rounded) continue;
    // Distance from the block's data up to the alignment; a multiple of 32,
    // so the part left in front is a whole free block.
    const uint64_t lead = (0 - (block + kHeaderSize)) & mask;
    if (room - rounded < lead) continue;

    uintptr_t taken = block;
    if (lead != 0) {
      taken = block + lead;
      Chain(block, taken);
      Chain(taken, next);
      room -= lead;
    }
    if (room > rounded) {
      const uintptr_t rest = taken + kHeaderSize + rounded;
      Chain(taken, rest);
      Chain(rest, next);
      if (lead != 0) {
        InsertFreeAfter(rest, block);
      } else {
        ReplaceFree(block, rest);
      }
    } else if (lead == 0) {
      RemoveFree(block);
    }
    return Take(taken);
  }
  return nullptr;
}

void* KSBiHeap::PlaceBack(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) KS_PANIC(kBiHeapSource, __LINE__, "Align size must be 2^n");
  if (!IsInitialized() || size > kLargestRequest) return nullptr;
  const uint64_t rounded = RoundedSize(size);
  const uintptr_t mask = alignment - 1;
  const uintptr_t head = Head();
  for (uintptr_t block = PreviousFree(head); block != head; block = PreviousFree(block)) {
    const uintptr_t next = Next(block);
    const uint64_t room = next - block - kHeaderSize;
    if (room < rounded) continue;
    // How far the data must move down from the top to be aligned.
    const uint64_t tail = (next - rounded) & mask;
    if (room - rounded < tail) continue;

    uintptr_t taken;
    uintptr_t listedBefore;
    if (room - tail == rounded) {
      taken = block;
      listedBefore = PreviousFree(block);
      RemoveFree(block);
    } else {
      taken = next - rounded - tail - kHeaderSize;
      Chain(block, taken);
      Chain(taken, next);
      listedBefore = block;
    }
    if (tail != 0) {
      const uintptr_t rest = taken + kHeaderSize + rounded;
      Chain(taken, rest);
      Chain(rest, next);
      InsertFreeAfter(rest, listedBefore);
    }
    return Take(taken);
  }
  return nullptr;
}

// The words of `header` are read only once it could be a header of this heap;
// then both neighbours must link to it.
bool KSBiHeap::IsLinkedBlock(uintptr_t header) const {
  const uintptr_t first = FirstBlock();
  if ((header & kAlignMask) != 0 || header < first || header >= terminator_) return false;
  const uintptr_t previous = Previous(header);
  const uintptr_t next = Next(header);
  if (header == first) {
    if (previous != Self()) return false;
  } else if ((previous & kAlignMask) != 0 || previous < first || previous >= header) {
    return false;
  }
  if ((next & kAlignMask) != 0 || next <= header || next > terminator_) return false;
  return Next(previous) == header && Previous(next) == header;
}

void KSBiHeap::Free(void* block) {
  if (block == nullptr) return;
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  if (data < rawStart_ || data >= rawEnd_) {
    KS_PANIC(kBiHeapSource, __LINE__, "given memory block does not seem to belong here.");
  }
  const uintptr_t header = data - kHeaderSize;
  if (!IsLinkedBlock(header)) KS_PANIC(kBiHeapSource, __LINE__, "Invalid memory block specified");
  if (IsFree(header)) KS_PANIC(kBiHeapSource, __LINE__, "Given Memory block is incorrect or freeed already.");

  const uintptr_t previous = Previous(header);
  const uintptr_t next = Next(header);
  largestCache_ = 0;
  freeBytes_ += next - header;
  Poison(data, next);

  // The heap object and the terminator read as blocks in use.
  const bool nextFree = IsFree(next);
  if (IsFree(previous)) {
    uintptr_t end = next;
    if (nextFree) {
      end = Next(next);
      RemoveFree(next);
    }
    Chain(previous, end);
  } else if (nextFree) {
    const uintptr_t end = Next(next);
    ReplaceFree(next, header);
    Chain(header, end);
  } else {
    // No free neighbour tells the list position: the first free block above
    // does, or the block becomes the last one.
    uintptr_t above = next;
    while (above != terminator_ && !IsFree(above))
      above = Next(above);
    InsertFreeAfter(header, PreviousFree(above == terminator_ ? Head() : above));
  }
}

size_t KSBiHeap::GetTotalSize() const { return IsInitialized() ? terminator_ - FirstBlock() : 0; }

size_t KSBiHeap::GetLargestFreeBlockSize() const {
  if (!IsInitialized()) return 0;
  if (largestCache_ == 0) {
    uint64_t largest = 0;
    const uintptr_t head = Head();
    for (uintptr_t block = NextFree(head); block != head; block = NextFree(block)) {
      const uint64_t size = Next(block) - block;
      if (size > largest) {
        largest = size;
        largestCache_ = block;
      }
    }
    if (largestCache_ == 0) return 0;
  }
  return Next(largestCache_) - largestCache_ - kHeaderSize;
}

size_t KSBiHeap::GetAllocatedBlockCount() const {
  if (!IsInitialized()) return 0;
  size_t count = 0;
  for (uintptr_t block = FirstBlock(); block != terminator_; block = Next(block))
    if (!IsFree(block)) ++count;
  return count;
}

size_t KSBiHeap::GetBlockSize(void* block) const {
  const uintptr_t header = reinterpret_cast<uintptr_t>(block) - kHeaderSize;
  return Next(header) - header - kHeaderSize;
}

bool KSBiHeap::Contains(void* address) const {
  const uintptr_t data = reinterpret_cast<uintptr_t>(address);
  if (!IsInitialized() || (data & kAlignMask) != 0) return false;
  const uintptr_t header = data - kHeaderSize;
  for (uintptr_t block = FirstBlock(); block != terminator_; block = Next(block))
    if (block == header) return !IsFree(block);
  return false;
}

bool KSBiHeap::GetNextBlockInfo(KSHeapBlockInfo* info) const {
  if (info == nullptr || !IsInitialized()) return false;
  const uintptr_t header = info->next != nullptr ? reinterpret_cast<uintptr_t>(info->next) : FirstBlock();
  if (header == terminator_) return false;
  const uintptr_t next = Next(header);
  info->next = AsPointer(next);
  info->header = AsPointer(header);
  info->data = AsPointer(header + kHeaderSize);
  info->size = next - header;
  info->usableSize = next - header - kHeaderSize;
  info->isFree = IsFree(header) ? 1 : 0;
  return true;
}

void* KSBiHeap::CheckBlock(void* block) const {
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  // No header can sit below the first block: its words would lie outside the
  // area.
  if (data < rawStart_ || data > rawEnd_ || data < FirstBlock() + kHeaderSize) {
    KS_PANIC(kBiHeapSource, __LINE__, "given memory block does not seem to belong here.");
  }
  if ((data & kAlignMask) != 0) KS_PANIC(kBiHeapSource, __LINE__, "p alignment faild.");

  const uintptr_t first = FirstBlock();
  const uintptr_t head = Head();
  // Links are trusted only up to the terminator, whose words are the last
  // ones the heap writes.
  const auto isHeader = [&](uintptr_t address) {
    return (address & kAlignMask) == 0 && address >= first && address <= terminator_;
  };
  const uintptr_t header = data - kHeaderSize;
  const uintptr_t next = Next(header);
  if (!isHeader(next) || next <= header) return AsPointer(header + 8);
  const uintptr_t previous = Previous(header);
  if (previous != Self() && (!isHeader(previous) || previous >= header)) return AsPointer(header);
  if (previous == Self() && header != first) return AsPointer(header);
  if (Previous(next) != header) return AsPointer(next);
  if (next != terminator_) {
    const uintptr_t afterNext = Next(next);
    if (!isHeader(afterNext) || afterNext <= next) return AsPointer(next + 8);
  }
  if (!IsFree(header)) return nullptr;

  const uintptr_t previousFree = PreviousFree(header);
  if (previousFree != head && (!isHeader(previousFree) || previousFree >= header)) return AsPointer(header + 16);
  const uintptr_t nextFree = NextFree(header);
  if (nextFree != head && (!isHeader(nextFree) || nextFree <= header)) return AsPointer(header + 24);
  if (IsFree(next)) return AsPointer(next + 16);
  if (IsFree(previous)) return AsPointer(previous + 16);
  if (NextFree(previousFree) != header) return AsPointer(previousFree + 24);
  if (PreviousFree(nextFree) != header) return AsPointer(nextFree + 16);
  return nullptr;
}

} // namespace KSKR
