// Implements KSRobustHeap: the heap behind most of the game's memory.
#include "engine/kernel/heap/KSRobustHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <bit>
#include <cstdint>

namespace KSKR {

namespace {

constexpr const char* kSourceFile = "KSRobustHeap";

constexpr uintptr_t kInUse = 1;
constexpr uintptr_t kPreviousInUse = 2;
constexpr uintptr_t kFlags = kInUse | kPreviousInUse;
constexpr uintptr_t kHeaderSize = 16;
constexpr uintptr_t kAlignMask = 15;
constexpr uint32_t kListCount = 31;
constexpr uintptr_t kTableBytes = 16 * kListCount;
constexpr uintptr_t kTableAlignMask = 127;
// Usable sizes kept in the exact-size lists; anything larger goes to the tree.
constexpr uint64_t kSmallestListed = 24;
constexpr uint64_t kLargestListed = 504;
// Splitting the smallest tree block keeps the remainder in its tree slot only
// while the remainder is still a tree block.
constexpr uint64_t kInPlaceMargin = kLargestListed + 8;
// The smallest area: the list table, room for one block and the terminator.
constexpr uintptr_t kSmallestTail = 622;

// Header words, list links and tree nodes live inside ranges that are
// poisoned for AddressSanitizer, so the heap reads and writes them unchecked.
inline uint64_t Load(uintptr_t address) { return KSRawLoad(address); }
inline void Store(uintptr_t address, uint64_t value) { KSRawStore(address, value); }

inline uintptr_t BackLink(uintptr_t header) { return Load(header); }
inline uintptr_t Link(uintptr_t header) { return Load(header + 8); }
inline uintptr_t NextHeader(uintptr_t header) { return Link(header) & ~kFlags; }

// List nodes and heads are addressed where their {next, previous} pair
// starts: a block's data, or the head in the table.
inline uintptr_t ListNext(uintptr_t node) { return Load(node); }
inline uintptr_t ListPrevious(uintptr_t node) { return Load(node + 8); }
inline uint32_t ListIndex(uint64_t usable) { return static_cast<uint32_t>((usable - kSmallestListed) / 16); }

inline KSRbTreeNode* AsNode(uintptr_t address) { return reinterpret_cast<KSRbTreeNode*>(address); }
inline uintptr_t AsAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline void* AsPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }
inline uint64_t Key(uintptr_t node) { return Load(node + 24); }
inline uintptr_t Left(uintptr_t node) { return AsAddress(KSRbTreeLeft(AsNode(node))); }
inline uintptr_t Right(uintptr_t node) { return AsAddress(KSRbTreeRight(AsNode(node))); }
inline uintptr_t Parent(uintptr_t node) { return AsAddress(KSRbTreeParent(AsNode(node))); }

inline uintptr_t Leftmost(uintptr_t node) {
  for (uintptr_t left = Left(node); left != 0; left = Left(node))
    node = left;
  return node;
}

inline uintptr_t Successor(uintptr_t node) {
  if (const uintptr_t right = Right(node); right != 0) return Leftmost(right);
  uintptr_t parent = Parent(node);
  while (parent != 0 && Right(parent) == node) {
    node = parent;
    parent = Parent(parent);
  }
  return parent;
}

// The usable size handed out: 8 more than a multiple of 16, so that the block
// (usable size + the 8-byte link word) stays a multiple of 16.
inline uint64_t RoundedUsableSize(size_t size) { return size < 24 ? 24 : ((size - 9) & ~size_t{15}) + 24; }

inline void Poison(uintptr_t from, uintptr_t to) { KSAsanPoison(AsPointer(from), to - from); }
inline void Unpoison(uintptr_t from, uintptr_t to) { KSAsanUnpoison(AsPointer(from), to - from); }

// The first data address at or above `from` aligned by `mask`, or 0 when it
// is not representable.
inline uintptr_t AlignUp(uintptr_t from, uintptr_t mask) {
  return from > UINTPTR_MAX - mask ? 0 : (from + mask) & ~mask;
}

} // namespace

KSRobustHeap::~KSRobustHeap() {
  if (table_ != 0) Unpoison(table_, terminatorHeader_ + kHeaderSize);
}

void KSRobustHeap::Clear() {
  totalBytes_ = 0;
  freeBytes_ = 0;
  allocatedCount_ = 0;
  table_ = 0;
  root_ = nullptr;
  firstHeader_ = 0;
  terminatorHeader_ = 0;
}

bool KSRobustHeap::Initialize(void* start, size_t size) {
  if (table_ != 0) Unpoison(table_, terminatorHeader_ + kHeaderSize);
  Clear();
  const uintptr_t origin = AsAddress(start);
  if (size <= kLargestListed || origin == 0 || size > UINTPTR_MAX - origin) return false;
  const uintptr_t end = origin + size;
  const uintptr_t table = AlignUp(origin, kTableAlignMask);
  if (table == 0 || table > UINTPTR_MAX - kSmallestTail || table + kSmallestTail >= end) return false;

  table_ = table;
  firstHeader_ = table + kTableBytes;
  terminatorHeader_ = (end & ~kAlignMask) - kHeaderSize;
  // Nothing in the managed range belongs to an owner yet.
  Poison(table_, terminatorHeader_ + kHeaderSize);
  for (uint32_t i = 0; i < kListCount; ++i) {
    Store(ListHead(i), ListHead(i));
    Store(ListHead(i) + 8, ListHead(i));
  }
  Store(firstHeader_ + 8, terminatorHeader_ | kPreviousInUse);
  Store(terminatorHeader_, firstHeader_);
  Store(terminatorHeader_ + 8, kInUse);

  totalBytes_ = terminatorHeader_ - firstHeader_;
  freeBytes_ = totalBytes_;
  File(firstHeader_, totalBytes_);
  return true;
}

bool KSRobustHeap::Finalize() {
  if (table_ != 0) {
    Unpoison(table_, terminatorHeader_ + kHeaderSize);
    for (uint32_t i = 0; i < kListCount; ++i) {
      Store(ListHead(i), 0);
      Store(ListHead(i) + 8, 0);
    }
  }
  // The area goes back to its owner: nothing may reach into it any more.
  Clear();
  return true;
}

void KSRobustHeap::TreeInsert(uintptr_t node, uint64_t key) {
  Store(node + 24, key);
  uintptr_t parent = 0;
  bool toRight = false;
  for (uintptr_t at = AsAddress(root_); at != 0;) {
    parent = at;
    toRight = key >= Key(at);
    at = toRight ? Right(at) : Left(at);
  }
  if (parent != 0) Store(parent + (toRight ? 8 : 0), node);
  KSRbTreeInsert(&root_, AsNode(node), AsNode(parent));
}

// The leftmost node whose key is at least `key`, or 0.
uintptr_t KSRobustHeap::TreeLowerBound(uint64_t key) const {
  uintptr_t found = 0;
  for (uintptr_t at = AsAddress(root_); at != 0;) {
    if (Key(at) >= key) {
      found = at;
      at = Left(at);
    } else {
      at = Right(at);
    }
  }
  return found;
}

void KSRobustHeap::File(uintptr_t header, uint64_t blockSize) {
  const uint64_t usable = blockSize - 8;
  const uintptr_t node = header + kHeaderSize;
  if (usable > kLargestListed) {
    TreeInsert(node, usable);
  } else if (usable >= kSmallestListed) {
    const uintptr_t head = ListHead(ListIndex(usable));
    const uintptr_t last = ListPrevious(head);
    Store(node, head);
    Store(node + 8, last);
    Store(last, node);
    Store(head + 8, node);
  }
}

void KSRobustHeap::Unfile(uintptr_t header, uint64_t blockSize) {
  const uint64_t usable = blockSize - 8;
  const uintptr_t node = header + kHeaderSize;
  if (usable > kLargestListed) {
    KSRbTreeErase(&root_, AsNode(node));
  } else if (usable >= kSmallestListed) {
    const uintptr_t next = ListNext(node);
    const uintptr_t previous = ListPrevious(node);
    Store(previous, next);
    Store(next + 8, previous);
  }
}

// Marks the unfiled free block at `header` in use with `blockSize` bytes and
// files what lies behind it.
void KSRobustHeap::TakeFront(uintptr_t header, uintptr_t next, uint64_t blockSize) {
  const uintptr_t rest = header + blockSize;
  if (rest == next) {
    Store(next + 8, Link(next) | kPreviousInUse);
    Store(header + 8, next | kInUse | kPreviousInUse);
    return;
  }
  Store(header + 8, rest | kInUse | kPreviousInUse);
  Store(rest + 8, next | kPreviousInUse);
  Store(next, rest);
  File(rest, next - rest);
}

// Places a block of `blockSize` bytes with its data at `data` inside the
// unfiled free block [header, next), above its start: the part in front stays
// free, and so does whatever is left behind.
void* KSRobustHeap::PlaceInside(uintptr_t header, uintptr_t next, uintptr_t data, uint64_t blockSize) {
  const uintptr_t placed = data - kHeaderSize;
  const uintptr_t tail = placed + blockSize;
  Store(header + 8, placed | kPreviousInUse);
  Store(placed, header);
  if (tail == next) {
    Store(placed + 8, next | kInUse);
    Store(next + 8, Link(next) | kPreviousInUse);
  } else {
    Store(placed + 8, tail | kInUse);
    Store(tail + 8, next | kPreviousInUse);
    Store(next, tail);
    File(tail, next - tail);
  }
  File(header, placed - header);
  return Commit(data, blockSize);
}

void* KSRobustHeap::Commit(uintptr_t data, uint64_t blockSize) {
  ++allocatedCount_;
  freeBytes_ -= blockSize;
  KSAsanUnpoison(AsPointer(data), blockSize - 8);
  return AsPointer(data);
}

void* KSRobustHeap::Allocate(size_t size) {
  if (table_ == 0 || size > freeBytes_) return nullptr;
  const uint64_t usable = RoundedUsableSize(size);
  const uint64_t blockSize = usable + 8;

  uintptr_t node = 0;
  bool smallest = false;
  if (usable <= kLargestListed) {
    const uint32_t index = ListIndex(usable);
    for (uint32_t i = index; i < kListCount; ++i) {
      const uintptr_t head = ListHead(i);
      const uintptr_t tail = ListPrevious(head);
      if (tail == head) continue;
      // The tail is the block filed last: it is still warm.
      const uintptr_t next = ListNext(tail);
      const uintptr_t previous = ListPrevious(tail);
      Store(previous, next);
      Store(next + 8, previous);
      const uintptr_t header = tail - kHeaderSize;
      TakeFront(header, i == index ? header + blockSize : NextHeader(header), blockSize);
      return Commit(tail, blockSize);
    }
    if (root_ == nullptr) return nullptr;
    node = Leftmost(AsAddress(root_));
    smallest = true;
  } else {
    bool turnedRight = false;
    for (uintptr_t at = AsAddress(root_); at != 0;) {
      const uint64_t key = Key(at);
      if (key == usable) {
        KSRbTreeErase(&root_, AsNode(at));
        TakeFront(at - kHeaderSize, at + key - 8, blockSize);
        return Commit(at, blockSize);
      }
      if (key > usable) {
        node = at;
        at = Left(at);
      } else {
        turnedRight = true;
        at = Right(at);
      }
    }
    if (node == 0) return nullptr;
    // Without a right turn the descent ended at the leftmost node.
    smallest = !turnedRight;
  }

  const uint64_t key = Key(node);
  const uintptr_t header = node - kHeaderSize;
  const uintptr_t next = node + key - 8;
  if (smallest && key > usable + kInPlaceMargin) {
    // The remainder is smaller than every other tree block and still a tree
    // block: it takes the node's place without rebalancing.
    const uintptr_t rest = header + blockSize;
    Store(rest + kHeaderSize + 24, key - blockSize);
    KSRbTreeReplace(&root_, AsNode(node), AsNode(rest + kHeaderSize));
    Store(header + 8, rest | kInUse | kPreviousInUse);
    Store(rest + 8, next | kPreviousInUse);
    Store(next, rest);
  } else {
    KSRbTreeErase(&root_, AsNode(node));
    TakeFront(header, next, blockSize);
  }
  return Commit(node, blockSize);
}

void* KSRobustHeap::AllocateAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  if (alignment <= kHeaderSize) return Allocate(size);
  if (table_ == 0 || size > freeBytes_) return nullptr;
  const uint64_t usable = RoundedUsableSize(size);
  const uint64_t blockSize = usable + 8;
  const uintptr_t mask = alignment - 1;

  // Takes the free block whose filing node is `node` when the request fits in
  // it at the alignment; a block placed above the start leaves at least 32
  // free bytes in front, so that the front part can be filed.
  const auto take = [&](uintptr_t node, uint64_t key) -> void* {
    const uintptr_t header = node - kHeaderSize;
    const uintptr_t next = node + key - 8;
    if ((node & mask) == 0) {
      Unfile(header, key + 8);
      TakeFront(header, next, blockSize);
      return Commit(node, blockSize);
    }
    const uintptr_t data = AlignUp(header + 48, mask);
    if (data == 0 || data >= next || next - data + kHeaderSize < blockSize) return nullptr;
    Unfile(header, key + 8);
    return PlaceInside(header, next, data, blockSize);
  };

  uintptr_t treeStart;
  if (usable <= kLargestListed) {
    const uint32_t index = ListIndex(usable);
    // Blocks of the exact size can only be taken whole.
    const uintptr_t exact = ListHead(index);
    for (uintptr_t node = ListPrevious(exact); node != exact; node = ListPrevious(node)) {
      if ((node & mask) != 0) continue;
      Unfile(node - kHeaderSize, blockSize);
      TakeFront(node - kHeaderSize, node + usable - 8, blockSize);
      return Commit(node, blockSize);
    }
    for (uint32_t i = index + 1; i < kListCount; ++i) {
      const uintptr_t head = ListHead(i);
      const uint64_t key = kSmallestListed + 16 * uint64_t{i};
      for (uintptr_t node = ListPrevious(head); node != head; node = ListPrevious(node)) {
        if (void* p = take(node, key)) return p;
      }
    }
    treeStart = root_ == nullptr ? 0 : Leftmost(AsAddress(root_));
  } else {
    treeStart = TreeLowerBound(usable);
  }
  for (uintptr_t node = treeStart; node != 0; node = Successor(node)) {
    if (void* p = take(node, Key(node))) return p;
  }
  return nullptr;
}

// The free block with the highest address that holds `usable` bytes ending at
// or below its end, at the alignment `mask` + 1; its header, with the data
// address to use in `data`, or 0.
uintptr_t KSRobustHeap::FindBack(size_t usable, size_t mask, uintptr_t* data) const {
  uintptr_t best = 0;
  const auto consider = [&](uintptr_t node, uint64_t key) {
    const uintptr_t header = node - kHeaderSize;
    if (header <= best) return;
    // key >= usable, so this stays at or above the block's data.
    const uintptr_t candidate = (node + key - usable) & ~mask;
    if (candidate < node) return;
    best = header;
    *data = candidate;
  };
  if (usable <= kLargestListed) {
    for (uint32_t i = ListIndex(usable); i < kListCount; ++i) {
      const uintptr_t head = ListHead(i);
      const uint64_t key = kSmallestListed + 16 * uint64_t{i};
      for (uintptr_t node = ListNext(head); node != head; node = ListNext(node))
        consider(node, key);
    }
  }
  for (uintptr_t node = TreeLowerBound(usable); node != 0; node = Successor(node))
    consider(node, Key(node));
  return best;
}

void* KSRobustHeap::AllocateBack(size_t size) { return AllocateBackAligned(size, kHeaderSize); }

void* KSRobustHeap::AllocateBackAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  if (table_ == 0 || size > freeBytes_) return nullptr;
  const uint64_t usable = RoundedUsableSize(size);
  const uint64_t blockSize = usable + 8;
  // Every block end is 8 more than a multiple of 16, and so is every usable
  // size: the data address of a block ending there is 16-byte aligned.
  const uintptr_t mask = (alignment < kHeaderSize ? kHeaderSize : alignment) - 1;
  uintptr_t data = 0;
  const uintptr_t header = FindBack(usable, mask, &data);
  if (header == 0) return nullptr;
  const uintptr_t next = NextHeader(header);
  Unfile(header, next - header);
  if (data == header + kHeaderSize) {
    TakeFront(header, next, blockSize);
    return Commit(data, blockSize);
  }
  return PlaceInside(header, next, data, blockSize);
}

void KSRobustHeap::Free(void* block) {
  if (block == nullptr) return;
  const uintptr_t data = AsAddress(block);
  if (data < firstHeader_ || data > terminatorHeader_) {
    KS_PANIC(kSourceFile, __LINE__, "ヒープの範囲外のポインタ(0x%p)がFreeに渡されました", block);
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
  if (!live) {
    KS_PANIC(kSourceFile, __LINE__, "使用中ではないブロックがFreeに渡されました。２重解放の可能性があります。(%p)",
             block);
  }

  --allocatedCount_;
  freeBytes_ += next - header;
  Poison(data, next + 8);

  uintptr_t merged = header;
  if ((link & kPreviousInUse) == 0) {
    const uintptr_t previous = BackLink(header);
    Unfile(previous, header - previous);
    // Wipe the absorbed header so that freeing this block again is caught.
    Store(header, 0);
    Store(header + 8, 0);
    merged = previous;
  }
  uintptr_t mergedEnd = next;
  if ((nextLink & kInUse) == 0) {
    mergedEnd = nextLink & ~kFlags;
    Unfile(next, mergedEnd - next);
  } else {
    Store(next + 8, nextLink & ~kPreviousInUse);
  }
  Store(mergedEnd, merged);
  Store(merged + 8, mergedEnd | kPreviousInUse);
  File(merged, mergedEnd - merged);
}

size_t KSRobustHeap::GetLargestFreeBlockSize() const {
  if (table_ == 0) return 0;
  if (root_ != nullptr) {
    uintptr_t node = AsAddress(root_);
    for (uintptr_t right = Right(node); right != 0; right = Right(node))
      node = right;
    return Key(node);
  }
  for (uint32_t i = kListCount; i-- > 0;) {
    if (ListNext(ListHead(i)) != ListHead(i)) return kSmallestListed + 16 * uint64_t{i};
  }
  return 0;
}

size_t KSRobustHeap::GetBlockSize(void* block) const {
  const uintptr_t header = AsAddress(block) - kHeaderSize;
  return NextHeader(header) - header - 8;
}

bool KSRobustHeap::CheckHeap() const {
  if (freeBytes_ > totalBytes_) return false;
  if (table_ == 0) return true;
  for (uintptr_t header = firstHeader_; header != terminatorHeader_;) {
    const uintptr_t link = Link(header);
    const uintptr_t next = link & ~kFlags;
    // A link that does not move forward would walk for ever.
    if ((next & kAlignMask) != 0 || next <= header || next > terminatorHeader_) return false;
    if ((link & kInUse) == 0 && BackLink(next) != header) return false;
    header = next;
  }
  return true;
}

bool KSRobustHeap::Contains(void* address) const {
  const uintptr_t data = AsAddress(address);
  if (table_ == 0 || (data & kAlignMask) != 0 || data < firstHeader_ || data > terminatorHeader_) return false;
  const uintptr_t next = NextHeader(data - kHeaderSize);
  return next >= firstHeader_ && next <= terminatorHeader_;
}

bool KSRobustHeap::GetNextBlockInfo(KSHeapBlockInfo* info) const {
  if (info == nullptr || table_ == 0) return false;
  const uintptr_t header = info->next != nullptr ? AsAddress(info->next) : firstHeader_;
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

void* KSRobustHeap::CheckBlock(void* block) const {
  const uintptr_t data = AsAddress(block);
  if ((data & kAlignMask) != 0) KS_PANIC(kSourceFile, __LINE__, "p alignment faild.");
  if (table_ == 0 || data < firstHeader_ || data > terminatorHeader_) {
    KS_PANIC(kSourceFile, __LINE__, "given memory block does not seem to belong here.");
  }
  const auto inBounds = [this](uintptr_t header) {
    return (header & kAlignMask) == 0 && header >= firstHeader_ && header <= terminatorHeader_;
  };

  const uintptr_t header = data - kHeaderSize;
  const uintptr_t link = Link(header);
  const uintptr_t next = link & ~kFlags;
  if (!inBounds(next) || next <= header) return AsPointer(header + 8);
  const uintptr_t nextLink = Link(next);
  if (next != terminatorHeader_) {
    const uintptr_t afterNext = nextLink & ~kFlags;
    if (!inBounds(afterNext) || afterNext <= next) return AsPointer(next + 8);
  }

  if ((link & kInUse) != 0) return (nextLink & kPreviousInUse) != 0 ? nullptr : AsPointer(next + 8);

  if (BackLink(next) != header) return AsPointer(next);
  if ((nextLink & kPreviousInUse) != 0 || (nextLink & kInUse) == 0) return AsPointer(next + 8);
  const uint64_t usable = next - header - 8;
  if (usable < kSmallestListed) return nullptr;

  // A filing node links to the data of a block, never to its header.
  const auto isNode = [&](uintptr_t node) {
    return node >= kHeaderSize && inBounds(node - kHeaderSize) && node - kHeaderSize < terminatorHeader_;
  };
  if (usable <= kLargestListed) {
    const uintptr_t ownHead = ListHead(ListIndex(usable));
    const auto isLink = [&](uintptr_t node) {
      if (node >= table_ && node < table_ + kTableBytes) return node == ownHead;
      return isNode(node);
    };
    const uintptr_t following = ListNext(data);
    if (!isLink(following)) return AsPointer(data);
    const uintptr_t previous = ListPrevious(data);
    if (!isLink(previous)) return AsPointer(data + 8);
    if (ListPrevious(following) != data) return AsPointer(following + 8);
    if (ListNext(previous) != data) return AsPointer(previous);
    return nullptr;
  }

  if (Key(data) != usable) return AsPointer(data + 24);
  const uintptr_t left = Left(data);
  if (left != 0 && !isNode(left)) return AsPointer(data);
  const uintptr_t right = Right(data);
  if (right != 0 && !isNode(right)) return AsPointer(data + 8);
  const uintptr_t parent = Parent(data);
  if (parent != 0 && !isNode(parent)) return AsPointer(data + 16);
  return nullptr;
}

static_assert(sizeof(KSRobustHeap) == 8 * 7, "the heap is seven words");

} // namespace KSKR
