// Implements KSRegularHeap: the general-purpose heap algorithm.
#include "engine/kernel/heap/KSRegularHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <bit>
#include <cstdint>

namespace KSKR {

namespace {

constexpr const char* kSourceFile = "KSRegularHeap";

constexpr uintptr_t kInUse = 1;
constexpr uintptr_t kPreviousInUse = 2;
constexpr uintptr_t kFlags = kInUse | kPreviousInUse;
constexpr uintptr_t kHeaderSize = 16;
constexpr uintptr_t kAlignMask = 15;
// A free block this small is a bare header: no room for list links.
constexpr uint64_t kFragmentSize = 16;
constexpr uint64_t kSmallestListedSize = 32;
constexpr uint32_t kFirstListedClass = 5;
constexpr uint32_t kLastClass = 63;
constexpr size_t kMinimumAreaLength = 64;
// No request beyond half the address space can fit; refusing them first keeps
// the size arithmetic (rounding, alignment slack) from wrapping.
constexpr size_t kLargestRequest = SIZE_MAX / 2;

// Header words and list links live inside ranges that are poisoned for
// AddressSanitizer, so the heap reads and writes them unchecked.
inline uint64_t Load(uintptr_t address) { return KSRawLoad(address); }
inline void Store(uintptr_t address, uint64_t value) { KSRawStore(address, value); }

inline uintptr_t BackLink(uintptr_t header) { return Load(header); }
inline uintptr_t Link(uintptr_t header) { return Load(header + 8); }
inline uintptr_t NextHeader(uintptr_t header) { return Link(header) & ~kFlags; }
// List nodes are addressed by their header; the links follow it. A list head
// poses as a node whose header lies 16 bytes before it.
inline uintptr_t ListPrevious(uintptr_t node) { return Load(node + 16); }
inline uintptr_t ListNext(uintptr_t node) { return Load(node + 24); }

inline uint32_t SizeClass(uint64_t blockSize) { return static_cast<uint32_t>(std::bit_width(blockSize)) - 1; }
inline uint64_t ClassesAbove(uint32_t sizeClass) {
  return sizeClass >= kLastClass ? 0 : ~uint64_t{0} << (sizeClass + 1);
}
inline uint64_t ClassesFrom(uint32_t sizeClass) { return ~uint64_t{0} << sizeClass; }

// The usable size handed out: 8 more than a multiple of 16, so that the block
// (usable size + the 8-byte link word) stays a multiple of 16.
inline size_t RoundedUsableSize(size_t size) { return size <= 24 ? 24 : ((size - 9) & ~size_t{15}) + 24; }

inline void* AsPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }

inline void Poison(uintptr_t from, uintptr_t to) { KSAsanPoison(AsPointer(from), to - from); }
inline void Unpoison(uintptr_t from, uintptr_t to) { KSAsanUnpoison(AsPointer(from), to - from); }

// The data address of a free block at `header` for `alignment`, or 0 when the
// block cannot hold `usable` bytes there.
inline uintptr_t AlignedFit(uintptr_t header, uintptr_t next, uintptr_t mask, size_t usable) {
  const uintptr_t first = header + kHeaderSize;
  if (first > UINTPTR_MAX - mask) return 0;
  const uintptr_t data = (first + mask) & ~mask;
  return data < next && next + 8 - data >= usable ? data : 0;
}

} // namespace

// The list and split helpers run on every allocation and free; left to the
// optimiser they stay out of line and cost a fifth of the time.
[[gnu::always_inline]] inline uintptr_t KSRegularHeap::ListSentinel(uint32_t sizeClass) const {
  return reinterpret_cast<uintptr_t>(&heads_[sizeClass]) - 16;
}

void KSRegularHeap::ResetLists() {
  for (uint32_t i = 0; i < kClassCount; ++i) {
    const uintptr_t sentinel = ListSentinel(i);
    heads_[i].last = sentinel;
    heads_[i].first = sentinel;
  }
}

[[gnu::always_inline]] inline void KSRegularHeap::PushFront(uintptr_t header, uint32_t sizeClass) {
  const uintptr_t sentinel = ListSentinel(sizeClass);
  const uintptr_t first = ListNext(sentinel);
  Store(header + 16, sentinel);
  Store(header + 24, first);
  Store(first + 16, header);
  Store(sentinel + 24, header);
  bitmap_ |= uint64_t{1} << sizeClass;
}

[[gnu::always_inline]] inline void KSRegularHeap::Unlink(uintptr_t header, uint32_t sizeClass) {
  const uintptr_t previous = ListPrevious(header);
  const uintptr_t next = ListNext(header);
  Store(previous + 24, next);
  Store(next + 16, previous);
  // Only the sentinel is its own neighbour on both sides.
  if (previous == next) bitmap_ &= ~(uint64_t{1} << sizeClass);
}

// Marks the unlinked free block at `header` in use with `blockSize` bytes and
// returns what lies behind it to the free lists.
[[gnu::always_inline]] inline void KSRegularHeap::TakeAndSplit(uintptr_t header, uintptr_t next, size_t blockSize) {
  const uintptr_t rest = header + blockSize;
  if (rest < next) {
    Store(rest + 8, next | kPreviousInUse);
    Store(header + 8, rest | kInUse | kPreviousInUse);
    Store(next, rest);
    if (next - rest >= kSmallestListedSize) PushFront(rest, SizeClass(next - rest));
    Unpoison(header + kHeaderSize, rest + 8);
  } else {
    Store(next + 8, Link(next) | kPreviousInUse);
    Store(header + 8, next | kInUse | kPreviousInUse);
    Unpoison(header + kHeaderSize, next + 8);
  }
}

bool KSRegularHeap::Initialize(void* start, size_t size) {
  const uintptr_t origin = reinterpret_cast<uintptr_t>(start);
  const bool representable = origin <= UINTPTR_MAX - 32 && size <= UINTPTR_MAX - origin && origin + size >= 8;
  const uintptr_t begin = representable ? (origin + 8 + kAlignMask) & ~kAlignMask : 0;
  const uintptr_t end = representable ? (origin + size - 8) & ~kAlignMask : 0;
  if (!representable || end < begin || end - begin < kMinimumAreaLength) {
    bitmap_ = 0;
    begin_ = 0;
    end_ = 0;
    freeBytes_ = 0;
    allocatedCount_ = 0;
    for (ListHead& head : heads_)
      head = {};
    firstHeader_ = 0;
    terminatorHeader_ = 0;
    totalBytes_ = 0;
    return false;
  }

  ResetLists();
  begin_ = begin;
  end_ = end;
  firstHeader_ = begin - kHeaderSize;
  terminatorHeader_ = end - kHeaderSize;
  // The first header may start below the area; its back link is never used.
  Poison(firstHeader_ + 8, end);
  Store(firstHeader_ + 8, terminatorHeader_ | kPreviousInUse);
  Store(terminatorHeader_, firstHeader_);
  Store(terminatorHeader_ + 8, firstHeader_ | kInUse);

  bitmap_ = 0;
  allocatedCount_ = 0;
  totalBytes_ = terminatorHeader_ - firstHeader_;
  freeBytes_ = totalBytes_;
  PushFront(firstHeader_, SizeClass(totalBytes_));
  return true;
}

bool KSRegularHeap::Finalize() {
  if (begin_ != 0) Unpoison(firstHeader_ + 8, terminatorHeader_ + kHeaderSize);
  ResetLists();
  begin_ = 0;
  end_ = 0;
  return true;
}

void* KSRegularHeap::Allocate(size_t size) {
  if (size > freeBytes_ || size > kLargestRequest || begin_ == 0) return nullptr;
  const size_t blockSize = RoundedUsableSize(size) + 8;
  const uint32_t sizeClass = SizeClass(blockSize);

  uintptr_t header;
  uintptr_t next;
  uint32_t takenClass;
  const uint64_t larger = bitmap_ & ClassesAbove(sizeClass);
  if (larger != 0) {
    // Every block of a higher class fits: take the first one.
    takenClass = static_cast<uint32_t>(std::countr_zero(larger));
    header = ListNext(ListSentinel(takenClass));
    next = NextHeader(header);
  } else if ((bitmap_ >> sizeClass) & 1) {
    takenClass = sizeClass;
    const uintptr_t sentinel = ListSentinel(sizeClass);
    for (header = ListNext(sentinel);; header = ListNext(header)) {
      if (header == sentinel) return nullptr;
      next = NextHeader(header);
      if (next - header >= blockSize) break;
    }
  } else {
    return nullptr;
  }

  Unlink(header, takenClass);
  ++allocatedCount_;
  freeBytes_ -= blockSize;
  TakeAndSplit(header, next, blockSize);
  return AsPointer(header + kHeaderSize);
}

void* KSRegularHeap::AllocateAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  if (size > freeBytes_ || size > kLargestRequest || begin_ == 0) return nullptr;
  if (alignment <= kHeaderSize) return Allocate(size);
  const size_t usable = RoundedUsableSize(size);
  const size_t blockSize = usable + 8;
  const uintptr_t mask = alignment - 1;

  uintptr_t header = 0;
  uintptr_t next = 0;
  uint32_t takenClass = 0;
  if (alignment < 1024) {
    // A block of a class above this one fits whatever its alignment offset.
    const uint64_t larger = bitmap_ & ClassesAbove(SizeClass(blockSize + alignment));
    if (larger != 0) {
      takenClass = static_cast<uint32_t>(std::countr_zero(larger));
      header = ListNext(ListSentinel(takenClass));
      next = NextHeader(header);
    }
  }
  if (header == 0) {
    for (uint64_t classes = bitmap_ & ClassesFrom(SizeClass(blockSize)); classes != 0 && header == 0;
         classes &= classes - 1) {
      const uint32_t candidateClass = static_cast<uint32_t>(std::countr_zero(classes));
      const uintptr_t sentinel = ListSentinel(candidateClass);
      for (uintptr_t candidate = ListNext(sentinel); candidate != sentinel; candidate = ListNext(candidate)) {
        const uintptr_t candidateNext = NextHeader(candidate);
        if (AlignedFit(candidate, candidateNext, mask, usable) != 0) {
          header = candidate;
          next = candidateNext;
          takenClass = candidateClass;
          break;
        }
      }
    }
    if (header == 0) return nullptr;
  }

  Unlink(header, takenClass);
  ++allocatedCount_;
  freeBytes_ -= blockSize;
  if (((header + kHeaderSize) & mask) == 0) {
    TakeAndSplit(header, next, blockSize);
    return AsPointer(header + kHeaderSize);
  }

  // Carve the block out of the middle: the leading part stays free in place.
  const uintptr_t data = ((header + kHeaderSize) + mask) & ~mask;
  const uintptr_t carved = data - kHeaderSize;
  Store(header + 8, carved | kPreviousInUse);
  Store(carved, header);
  const uintptr_t rest = carved + blockSize;
  uintptr_t carvedNext;
  if (rest < next) {
    Store(carved + 8, rest | kInUse);
    Store(rest + 8, next | kPreviousInUse);
    Store(next, rest);
    if (next - rest >= kSmallestListedSize) PushFront(rest, SizeClass(next - rest));
    carvedNext = rest;
  } else {
    Store(carved + 8, next | kInUse);
    Store(next + 8, Link(next) | kPreviousInUse);
    carvedNext = next;
  }
  if (carved - header >= kSmallestListedSize) PushFront(header, SizeClass(carved - header));
  Unpoison(data, carvedNext + 8);
  return AsPointer(data);
}

void KSRegularHeap::Free(void* block) {
  if (block == nullptr) return;
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  if (data < begin_ || data >= end_) {
    KS_PANIC(kSourceFile, __LINE__,
             "given memory block does not seem to belong here.(Begin 0x%p End 0x%p Address 0x%p)", AsPointer(begin_),
             AsPointer(end_), block);
  }
  const uintptr_t header = data - kHeaderSize;
  // The in-use bit alone is not proof: a stale header inside a free block or
  // stray data can carry it. The next block must agree that this one is live.
  bool live = (data & kAlignMask) == 0;
  uintptr_t link = 0;
  uintptr_t next = 0;
  uintptr_t nextLink = 0;
  if (live) {
    link = Link(header);
    next = link & ~kFlags;
    live = (link & kInUse) != 0 && (next & kAlignMask) == 0 && next > header && next <= terminatorHeader_;
  }
  if (live) {
    nextLink = Link(next);
    live = (nextLink & kPreviousInUse) != 0;
  }
  if (!live) KS_PANIC(kSourceFile, __LINE__, "given memory block seems to be improper or freed already.");

  --allocatedCount_;
  freeBytes_ += next - header;
  Poison(data, next + 8);

  uintptr_t merged = header;
  if ((link & kPreviousInUse) == 0) {
    const uintptr_t previous = BackLink(header);
    if (header - previous >= kSmallestListedSize) Unlink(previous, SizeClass(header - previous));
    // Wipe the absorbed header so that freeing this block again is caught.
    Store(header, 0);
    Store(header + 8, 0);
    merged = previous;
  }

  uintptr_t mergedEnd;
  if ((nextLink & kInUse) == 0) {
    mergedEnd = nextLink & ~kFlags;
    if (mergedEnd - next >= kSmallestListedSize) Unlink(next, SizeClass(mergedEnd - next));
  } else {
    Store(next + 8, nextLink & ~kPreviousInUse);
    mergedEnd = next;
  }
  Store(mergedEnd, merged);
  Store(merged + 8, mergedEnd | kPreviousInUse);
  PushFront(merged, SizeClass(mergedEnd - merged));
}

size_t KSRegularHeap::GetLargestFreeBlockSize() const {
  if (bitmap_ == 0 || begin_ == 0) return 0;
  const uint32_t sizeClass = kLastClass - static_cast<uint32_t>(std::countl_zero(bitmap_));
  const uintptr_t sentinel = ListSentinel(sizeClass);
  uint64_t largest = 0;
  for (uintptr_t header = ListNext(sentinel); header != sentinel; header = ListNext(header)) {
    const uint64_t size = NextHeader(header) - header;
    if (size > largest) largest = size;
  }
  return largest == 0 ? 0 : largest - 8;
}

size_t KSRegularHeap::GetBlockSize(void* block) const {
  const uintptr_t header = reinterpret_cast<uintptr_t>(block) - kHeaderSize;
  return NextHeader(header) - header - 8;
}

bool KSRegularHeap::Contains(void* address) const {
  const uintptr_t data = reinterpret_cast<uintptr_t>(address);
  if (begin_ == 0 || (data & kAlignMask) != 0 || data < begin_ || data > end_) return false;
  const uintptr_t header = data - kHeaderSize;
  const uintptr_t link = Link(header);
  if ((link & kInUse) == 0) return false;
  // Only a header that can be read is asked: aligned, above this one and not
  // past the terminator.
  const uintptr_t next = link & ~kFlags;
  if ((next & kAlignMask) != 0 || next < begin_ || next <= header || next > terminatorHeader_) return false;
  return (Link(next) & kPreviousInUse) != 0;
}

bool KSRegularHeap::GetNextBlockInfo(KSHeapBlockInfo* info) const {
  if (info == nullptr || begin_ == 0) return false;
  const uintptr_t header = info->next != nullptr ? reinterpret_cast<uintptr_t>(info->next) : firstHeader_;
  if (header == terminatorHeader_) return false;
  const uintptr_t link = Link(header);
  const uintptr_t next = link & ~kFlags;
  info->next = AsPointer(next);
  info->header = AsPointer(header);
  info->data = AsPointer(header + kHeaderSize);
  info->size = next - header;
  info->usableSize = next - header - 8;
  info->isFree = (link & kInUse) == 0 ? 1 : 0;
  return true;
}

void* KSRegularHeap::CheckBlock(void* block) const {
  const uintptr_t data = reinterpret_cast<uintptr_t>(block);
  if ((data & kAlignMask) != 0) KS_PANIC(kSourceFile, __LINE__, "p alignment faild.");
  if (data < begin_ || data >= end_) {
    KS_PANIC(kSourceFile, __LINE__, "given memory block does not seem to belong here.");
  }
  const auto isHeaderAfter = [this](uintptr_t header, uintptr_t candidate) {
    return (candidate & kAlignMask) == 0 && candidate >= firstHeader_ && candidate <= terminatorHeader_ &&
           candidate > header;
  };

  const uintptr_t header = data - kHeaderSize;
  const uintptr_t link = Link(header);
  const uintptr_t next = link & ~kFlags;
  if (!isHeaderAfter(header, next)) return AsPointer(header + 8);
  const uintptr_t nextLink = Link(next);
  if (next != terminatorHeader_ && !isHeaderAfter(next, nextLink & ~kFlags)) return AsPointer(next + 8);

  if ((link & kInUse) != 0) return (nextLink & kPreviousInUse) != 0 ? nullptr : AsPointer(next + 8);

  if (BackLink(next) != header) return AsPointer(next);
  if ((nextLink & kPreviousInUse) != 0 || (nextLink & kInUse) == 0) return AsPointer(next + 8);
  const uint64_t size = next - header;
  if (size == kFragmentSize) return nullptr;

  const uintptr_t ownList = ListSentinel(SizeClass(size));
  const uintptr_t firstList = ListSentinel(kFirstListedClass);
  const uintptr_t lastList = ListSentinel(kLastClass);
  const auto isListNode = [&](uintptr_t node) {
    if (node >= firstList && node <= lastList && (node - firstList) % sizeof(ListHead) == 0) return node == ownList;
    return (node & kAlignMask) == 0 && node >= firstHeader_ && node < terminatorHeader_;
  };
  const uintptr_t previous = ListPrevious(header);
  if (!isListNode(previous)) return AsPointer(header + 16);
  const uintptr_t following = ListNext(header);
  if (!isListNode(following)) return AsPointer(header + 24);
  if (ListNext(previous) != header) return AsPointer(previous + 24);
  if (ListPrevious(following) != header) return AsPointer(following + 16);
  return nullptr;
}

size_t KSRegularHeap::GetRequiredAreaSize(size_t usableBytes, size_t blockCount, const void* start) {
  const uintptr_t origin = reinterpret_cast<uintptr_t>(start);
  const uintptr_t begin = (origin + 8 + kAlignMask) & ~kAlignMask;
  const uintptr_t end = begin + usableBytes + 8 * blockCount + 8;
  return ((end + kAlignMask) & ~kAlignMask) - origin;
}

static_assert(sizeof(KSRegularHeap) == 8 * (5 + 2 * 64 + 3), "the heap is 136 words");

} // namespace KSKR
