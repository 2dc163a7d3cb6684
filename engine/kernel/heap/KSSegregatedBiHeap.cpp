// Implements KSSegregatedBiHeap: a heap with two ends that never writes a byte into the area it manages.
#include "engine/kernel/heap/KSSegregatedBiHeap.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <bit>
#include <cstdint>
#include <new>

namespace KSKR {

namespace {

constexpr const char* kSourceFile = "KSSegregatedBiHeap";

constexpr uintptr_t kGranule = 16;
constexpr size_t kNodeSize = 40;
constexpr size_t kNodeChunkSize = 4080;
constexpr size_t kNodeAlignment = 8;
// No request beyond half the address space can fit; refusing them first keeps
// the rounding from wrapping.
constexpr size_t kSegregatedLargestRequest = SIZE_MAX / 2;

constexpr const char* kTerminatorSize = "Tried to get size of terminator.";
constexpr const char* kNoNextBlock = "Data structure broken. Geographically next blocks must exist.";
constexpr const char* kInvalidBlock = "Logical Error. Invaid block is given.";
constexpr const char* kAlignmentFailed = "Logical error. Alignment operation failed.";
constexpr const char* kAwkwardSplit = "Logical error. Awkward block split.";
constexpr const char* kContradiction =
    "KSSegregatedBiHeap internal state contradiction. \nMake sure you are not breaking heap's management block, and "
    "please report this to support team.";

// Even an empty request takes a block of its own, so that no two allocated
// blocks ever share an address and Free always knows which one is meant.
inline uint64_t SegregatedRoundedSize(size_t size) {
  return size == 0 ? kGranule : (size + kGranule - 1) & ~uint64_t{kGranule - 1};
}

// The room a block [address, next) offers at `alignment`, and where it starts.
struct Fit {
  uintptr_t start;
  uint64_t room;
};
inline Fit FitOf(uintptr_t address, uintptr_t next, size_t alignment) {
  const uintptr_t start = address + ((0 - address) & (alignment - 1));
  if (start < address || start > next) return {start, 0};
  return {start, next - start};
}

inline void* SegregatedPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }

} // namespace

KSSegregatedBiHeap::KSSegregatedBiHeap(KSAllocator* nodeAllocator, void* start, size_t size) {
  if (!Initialize(nodeAllocator, start, size)) {
    KS_PANIC(kSourceFile, __LINE__, "KSSegregatedBiHeap initialization failed inside constructor.");
  }
}

KSSegregatedBiHeap::~KSSegregatedBiHeap() { Finalize(); }

KSSegregatedBiHeap::Node* KSSegregatedBiHeap::NewNode() {
  void* memory = pool_.Allocate();
  return memory == nullptr ? nullptr : new (memory) Node{};
}

void KSSegregatedBiHeap::DeleteNode(Node* node) {
  *node = {};
  pool_.Deallocate(node);
}

bool KSSegregatedBiHeap::Initialize(KSAllocator* nodeAllocator, void* start, size_t size) {
  if (initialized_ || nodeAllocator == nullptr) return false;
  const uintptr_t origin = reinterpret_cast<uintptr_t>(start);
  if (origin == 0 || origin > UINTPTR_MAX - kGranule || size > UINTPTR_MAX - origin) return false;
  const uintptr_t first = (origin + kGranule - 1) & ~(kGranule - 1);
  if (size < first - origin) return false;
  const uint64_t length = (size - (first - origin)) & ~uint64_t{kGranule - 1};
  if (length == 0) return false;

  pool_.Initialize(nodeAllocator, kNodeSize, kNodeChunkSize, kNodeAlignment);
  initialized_ = true;
  Node* whole = NewNode();
  if (whole == nullptr) {
    pool_.Finalize();
    initialized_ = false;
    return false;
  }

  start_ = first;
  end_ = first + length;
  allocatedCount_ = 0;
  freeBytes_ = length;
  frontList_ = nullptr;
  backList_ = nullptr;
  Node* const terminator = &terminator_;
  *whole = {first, terminator, terminator, terminator, terminator};
  terminator_ = {end_, whole, whole, whole, whole};
  KSAsanPoison(SegregatedPointer(start_), length);
  return true;
}

bool KSSegregatedBiHeap::Finalize() {
  if (initialized_) {
    KSAsanUnpoison(SegregatedPointer(start_), end_ - start_);
    pool_.Finalize();
    initialized_ = false;
  }
  terminator_ = {};
  frontList_ = nullptr;
  backList_ = nullptr;
  start_ = 0;
  end_ = 0;
  return true;
}

uint64_t KSSegregatedBiHeap::SizeOf(const Node* node) const {
  if (node == &terminator_) KS_PANIC(kSourceFile, __LINE__, "%s", kTerminatorSize);
  if (node->next == nullptr) KS_PANIC(kSourceFile, __LINE__, "%s", kNoNextBlock);
  return node->next->address - node->address;
}

// Hands out `node`: off the free list when it is on it, onto `list`.
void* KSSegregatedBiHeap::Take(Node* node, Node** list, bool listedFree) {
  const uint64_t size = SizeOf(node);
  if (listedFree) {
    if (node->nextFree == nullptr || node->previousFree == nullptr) {
      KS_PANIC(kSourceFile, __LINE__, "%s", kInvalidBlock);
    }
    node->previousFree->nextFree = node->nextFree;
    node->nextFree->previousFree = node->previousFree;
  }
  node->previousFree = nullptr;
  node->nextFree = *list;
  *list = node;
  ++allocatedCount_;
  freeBytes_ -= size;
  KSAsanUnpoison(SegregatedPointer(node->address), size);
  return SegregatedPointer(node->address);
}

void* KSSegregatedBiHeap::Allocate(size_t size) { return PlaceFront(size, kGranule); }

void* KSSegregatedBiHeap::AllocateAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  return PlaceFront(size, alignment < kGranule ? kGranule : alignment);
}

void* KSSegregatedBiHeap::AllocateBack(size_t size) { return PlaceBack(size, kGranule); }

void* KSSegregatedBiHeap::AllocateBackAligned(size_t size, size_t alignment) {
  if (!std::has_single_bit(alignment)) return nullptr;
  return PlaceBack(size, alignment < kGranule ? kGranule : alignment);
}

void* KSSegregatedBiHeap::PlaceFront(size_t size, size_t alignment) {
  if (!initialized_ || size > kSegregatedLargestRequest) return nullptr;
  const uint64_t needed = SegregatedRoundedSize(size);
  Node* const terminator = &terminator_;
  Node* block = terminator->nextFree;
  Fit fit{};
  for (; block != terminator; block = block->nextFree) {
    if (block->next == nullptr) KS_PANIC(kSourceFile, __LINE__, "%s", kNoNextBlock);
    fit = FitOf(block->address, block->next->address, alignment);
    if (fit.room >= needed) break;
  }
  if (block == terminator) return nullptr;

  if (fit.start != block->address) {
    // The bytes in front of the aligned start need a node of their own; without
    // one they would belong to no block, so the request fails like any other
    // lack of memory.
    Node* lead = NewNode();
    if (lead == nullptr) return nullptr;
    *lead = {block->address, block->previous, block, block->previousFree, block};
    block->previous->next = lead;
    block->previous = lead;
    lead->previousFree->nextFree = lead;
    block->previousFree = lead;
    block->address = fit.start;
  }
  Node* rest = nullptr;
  if (fit.room > needed) {
    // Without a node for the rest the block is handed out whole.
    rest = NewNode();
    if (rest != nullptr) {
      *rest = {fit.start + needed, block, block->next, block->previousFree, block};
      block->next->previous = rest;
      block->next = rest;
      rest->previousFree->nextFree = rest;
      block->previousFree = rest;
    }
  }
  if ((block->address & (alignment - 1)) != 0) KS_PANIC(kSourceFile, __LINE__, "%s", kAlignmentFailed);
  if (rest != nullptr && rest->address < block->address + needed) {
    KS_PANIC(kSourceFile, __LINE__, "%s", kAwkwardSplit);
  }
  return Take(block, &frontList_, true);
}

void* KSSegregatedBiHeap::PlaceBack(size_t size, size_t alignment) {
  if (!initialized_ || size > kSegregatedLargestRequest) return nullptr;
  const uint64_t needed = SegregatedRoundedSize(size);
  Node* const terminator = &terminator_;
  Node* block = terminator->previousFree;
  Fit fit{};
  for (; block != terminator; block = block->previousFree) {
    if (block->next == nullptr) KS_PANIC(kSourceFile, __LINE__, "%s", kNoNextBlock);
    fit = FitOf(block->address, block->next->address, alignment);
    if (fit.room >= needed) break;
  }
  if (block == terminator) return nullptr;

  const uintptr_t top = block->next->address;
  if (fit.start == block->address && fit.room == needed) return Take(block, &backList_, true);

  Node* taken = NewNode();
  if (taken == nullptr) {
    // Taken whole, the block must start aligned: the bytes in front of an
    // aligned start would belong to no block.
    if (fit.start != block->address) return nullptr;
    return Take(block, &backList_, true);
  }
  const uint64_t tail = (top - needed) & (alignment - 1);
  if (top < needed + tail) KS_PANIC(kSourceFile, __LINE__, "Invalid negative offset size.");
  *taken = {top - needed - tail, block, block->next, nullptr, nullptr};
  block->next->previous = taken;
  block->next = taken;
  if (tail != 0) {
    // The unusable alignment tail stays free; without a node the block keeps it.
    if (Node* rest = NewNode()) {
      *rest = {top - tail, taken, taken->next, block, block->nextFree};
      taken->next->previous = rest;
      taken->next = rest;
      block->nextFree->previousFree = rest;
      block->nextFree = rest;
    }
  }
  if ((taken->address & (alignment - 1)) != 0) KS_PANIC(kSourceFile, __LINE__, "%s", kAlignmentFailed);
  if (taken->address < block->address || taken->address + needed > taken->next->address) {
    KS_PANIC(kSourceFile, __LINE__, "%s", kAwkwardSplit);
  }
  return Take(taken, &backList_, false);
}

// The link that holds the allocated node starting at `address`, or null.
KSSegregatedBiHeap::Node** KSSegregatedBiHeap::FindAllocated(uintptr_t address, bool frontToo) const {
  Node** lists[2] = {const_cast<Node**>(&frontList_), const_cast<Node**>(&backList_)};
  for (Node** link : lists) {
    if (link == &frontList_ && !frontToo) continue;
    for (; *link != nullptr; link = &(*link)->nextFree)
      if ((*link)->address == address) return link;
  }
  return nullptr;
}

void KSSegregatedBiHeap::Free(void* block) { Release(block, true); }

void KSSegregatedBiHeap::FreeBack(void* block) { Release(block, false); }

void KSSegregatedBiHeap::Release(void* block, bool frontToo) {
  if (block == nullptr) return;
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  if (address < start_ || address >= end_) {
    KS_PANIC(kSourceFile, __LINE__, "Tried to free block where not taken from this heap.");
  }
  Node** link = FindAllocated(address, frontToo);
  if (link == nullptr) {
    if (!CheckHeap()) KS_PANIC(kSourceFile, __LINE__, "%s", kContradiction);
    if (frontToo) {
      KS_PANIC(kSourceFile, __LINE__,
               "Requested block not marked as allocated. Check and see if you called Free() twice.");
    }
    KS_PANIC(kSourceFile, __LINE__,
             "Requested block not marked as allocated. Check and see if you called BackFree() twice, or called "
             "against Alloc()ed block.");
  }
  Node* node = *link;
  const uint64_t size = SizeOf(node);
  *link = node->nextFree;
  node->nextFree = nullptr;
  --allocatedCount_;
  freeBytes_ += size;
  KSAsanPoison(block, size);

  // Absorb the free blocks behind, then melt into free blocks in front.
  Node* const terminator = &terminator_;
  Node* after = node->next;
  while (after != terminator && after->previousFree != nullptr) {
    Node* absorbed = after;
    after = after->next;
    absorbed->previousFree->nextFree = absorbed->nextFree;
    absorbed->nextFree->previousFree = absorbed->previousFree;
    DeleteNode(absorbed);
  }
  node->next = after;
  after->previous = node;
  bool listed = false;
  while (node->previous != terminator && node->previous->previousFree != nullptr) {
    Node* before = node->previous;
    before->next = node->next;
    node->next->previous = before;
    if (listed) {
      node->previousFree->nextFree = node->nextFree;
      node->nextFree->previousFree = node->previousFree;
    }
    DeleteNode(node);
    node = before;
    listed = true;
  }
  if (listed) return;

  // No free neighbour: the nearest free block above tells the list position.
  Node* above = node->next;
  while (above != terminator && above->previousFree == nullptr)
    above = above->next;
  node->previousFree = above->previousFree;
  node->nextFree = above;
  above->previousFree->nextFree = node;
  above->previousFree = node;
}

size_t KSSegregatedBiHeap::GetLargestFreeBlockSize() const {
  if (!initialized_) return 0;
  uint64_t largest = 0;
  for (const Node* node = terminator_.nextFree; node != &terminator_; node = node->nextFree) {
    const uint64_t size = SizeOf(node);
    if (size > largest) largest = size;
  }
  return largest;
}

size_t KSSegregatedBiHeap::GetBlockSize(void* block) const {
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  if (address < start_ || address >= end_) return 0;
  Node** link = FindAllocated(address, true);
  return link == nullptr ? 0 : SizeOf(*link);
}

bool KSSegregatedBiHeap::Contains(void* address) const {
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  return value >= start_ && value < end_ && FindAllocated(value, true) != nullptr;
}

bool KSSegregatedBiHeap::GetNextBlockInfo(KSHeapBlockInfo* info) const {
  if (info == nullptr || !initialized_) return false;
  const Node* node = info->next != nullptr ? static_cast<const Node*>(info->next) : terminator_.next;
  if (node == &terminator_) return false;
  const uint64_t size = SizeOf(node);
  info->next = node->next;
  info->header = SegregatedPointer(node->address);
  info->data = SegregatedPointer(node->address);
  info->size = size;
  info->usableSize = size;
  info->isFree = node->previousFree != nullptr ? 1 : 0;
  return true;
}

namespace {

// Floyd's two cursors: true when the list from `first` runs into a cycle or a
// null link before reaching `end`.
template <class NodeType, class Step> bool LoopsOrBreaks(NodeType* first, NodeType* end, Step step) {
  NodeType* slow = first;
  NodeType* fast = first;
  while (true) {
    for (int i = 0; i < 2; ++i) {
      if (fast == end) return false;
      if (fast == nullptr) return true;
      fast = step(fast);
    }
    slow = step(slow);
    if (slow == fast && fast != end) return true;
  }
}

} // namespace

bool KSSegregatedBiHeap::CheckHeap() const {
  if (!initialized_) return true;
  const Node* const terminator = &terminator_;
  if (start_ == 0 || end_ == 0 || start_ >= end_) return false;
  if (terminator->previous == nullptr || terminator->next == nullptr || terminator->previousFree == nullptr ||
      terminator->nextFree == nullptr || terminator->address != end_) {
    return false;
  }

  const auto next = [](const Node* node) { return node->next; };
  const auto previous = [](const Node* node) { return node->previous; };
  const auto nextFree = [](const Node* node) { return node->nextFree; };
  const auto previousFree = [](const Node* node) { return node->previousFree; };
  const Node* front = frontList_;
  const Node* back = backList_;
  if (LoopsOrBreaks<const Node>(front, nullptr, nextFree) || LoopsOrBreaks<const Node>(back, nullptr, nextFree) ||
      LoopsOrBreaks<const Node>(terminator->next, terminator, next) ||
      LoopsOrBreaks<const Node>(terminator->previous, terminator, previous) ||
      LoopsOrBreaks<const Node>(terminator->nextFree, terminator, nextFree) ||
      LoopsOrBreaks<const Node>(terminator->previousFree, terminator, previousFree)) {
    return false;
  }

  uint64_t allocatedListed = 0;
  const Node* const lists[] = {front, back};
  for (const Node* list : lists) {
    for (const Node* node = list; node != nullptr; node = node->nextFree, ++allocatedListed)
      if (node->previousFree != nullptr) return false;
  }

  // The area is tiled from its start; what the nodes say adds up to the
  // counters.
  if (terminator->next != terminator && terminator->next->address != start_) return false;
  uint64_t allocatedNodes = 0;
  uint64_t freeNodes = 0;
  uint64_t freeBytes = 0;
  for (const Node* node = terminator->next; node != terminator; node = node->next) {
    if (node->next->previous != node || node->previous->next != node) return false;
    if (node->previous != terminator && node->previous->address > node->address) return false;
    if (node->address > node->next->address) return false;
    if (node->previousFree == nullptr) {
      ++allocatedNodes;
    } else {
      ++freeNodes;
      freeBytes += node->next->address - node->address;
    }
  }

  uint64_t listedFree = 0;
  for (const Node* node = terminator->nextFree; node != terminator; node = node->nextFree, ++listedFree) {
    const Node* before = node->previousFree;
    const Node* after = node->nextFree;
    if (before == nullptr || after == nullptr) return false;
    if (before->previousFree == nullptr || after->previousFree == nullptr) return false;
    if (before->nextFree != node || after->previousFree != node) return false;
    if (before != terminator && before->address >= node->address) return false;
  }

  return allocatedListed == allocatedNodes && allocatedNodes == allocatedCount_ && listedFree == freeNodes &&
         freeBytes == freeBytes_;
}

} // namespace KSKR
