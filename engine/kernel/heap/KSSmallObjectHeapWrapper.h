#pragma once
// Fixed-size pools for small blocks in front of a general heap. Requests up to
// a limit are served from chunks of equal-sized slots carved out of the
// general heap; everything else, and everything the pools cannot serve, goes
// to the general heap unchanged. One bit per chunk-sized page of the area
// tells whether an address lies in a pool chunk, so releasing a small block
// and asking its size read no header in front of it.
//
// Like the heaps it wraps, the wrapper has no lock: the heap strategy that
// owns it locks around every call.
//
// Chunk layout (one block of the general heap, `ChunkSize` aligned):
//   [0, ChunkSize - 48)           the slots; a free slot holds the next free
//                                 slot of its chunk (0 ends the list) and a
//                                 mark that tells a freed slot from a live one
//   [ChunkSize - 48, ChunkSize - 8) the chunk header: first free slot, used
//                                 slot count, size class, and the links
//                                 {next, previous} of the class's list of
//                                 chunks with a free slot
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/runtime/KSPanic.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace KSKR {

template <class Heap, bool BackEndChunks, size_t ChunkSize, size_t MaxSmallSize, size_t SizeStep>
class KSSmallObjectHeapWrapper {
  static_assert(std::has_single_bit(ChunkSize) && ChunkSize >= 64, "chunks are whole pages of a power of two");
  static_assert(SizeStep % 16 == 0 && SizeStep > 0, "slots keep the heap's 16-byte alignment");
  static_assert(MaxSmallSize % SizeStep == 0 && MaxSmallSize > 0, "the largest slot is a whole number of steps");
  static_assert(MaxSmallSize <= ChunkSize - 48, "a chunk holds at least one slot of every class");
  static_assert(uint64_t{ChunkSize} * MaxSmallSize < (uint64_t{1} << 32), "slot offsets divide by reciprocal");

public:
  KSSmallObjectHeapWrapper() { ResetPools(); }
  ~KSSmallObjectHeapWrapper() { UnpoisonBitmap(); }
  KSSmallObjectHeapWrapper(const KSSmallObjectHeapWrapper&) = delete;
  KSSmallObjectHeapWrapper& operator=(const KSSmallObjectHeapWrapper&) = delete;

  bool Initialize(void* area, size_t size);
  // Ends the pools together with the general heap below them.
  bool Finalize();
  bool IsInitialized() const { return heap_.IsInitialized(); }

  void* Allocate(size_t size);
  void* AllocateAligned(size_t size, size_t alignment);
  void* AllocateBack(size_t size) { return heap_.AllocateBack(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return heap_.AllocateBackAligned(size, alignment); }
  void Free(void* block);

  size_t GetTotalSize() const { return heap_.GetTotalSize(); }
  size_t GetFreeSize() const;
  size_t GetAllocatedBlockCount() const;
  size_t GetLargestFreeBlockSize() const;
  size_t GetBlockSize(void* block) const;
  bool CheckHeap() const { return heap_.CheckHeap(); }
  bool Contains(void* address) const { return heap_.Contains(OwningBlock(address)); }
  void* CheckBlock(void* block) const { return heap_.CheckBlock(OwningBlock(block)); }
  bool GetNextBlockInfo(KSHeapBlockInfo* info) const;

  Heap& GetHeap() { return heap_; }
  const Heap& GetHeap() const { return heap_; }

  static constexpr size_t kClassCount = MaxSmallSize / SizeStep;
  static constexpr size_t SlotSize(size_t sizeClass) { return (sizeClass + 1) * SizeStep; }
  static constexpr size_t SlotsPerChunk(size_t sizeClass) { return (ChunkSize - 48) / SlotSize(sizeClass); }

private:
  // The list head poses as a chunk's link fields {next, previous}.
  struct ClassRecord {
    uintptr_t next;
    uintptr_t previous;
    uint64_t slotSize;
    uint64_t slotsPerChunk;
  };

  static constexpr uintptr_t kChunkMask = ChunkSize - 1;
  static constexpr uint32_t kChunkShift = static_cast<uint32_t>(std::countr_zero(ChunkSize));
  static constexpr uintptr_t kHeaderOffset = ChunkSize - 48;
  static constexpr uintptr_t kLinkOffset = kHeaderOffset + 24;

  static uint64_t Load(uintptr_t address) { return KSRawLoad(address); }
  static void Store(uintptr_t address, uint64_t value) { KSRawStore(address, value); }
  static uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  static void* Pointer(uintptr_t address) { return reinterpret_cast<void*>(address); }
  // Never a heap header's link: bit 0 is clear and it points nowhere.
  static uint64_t FreeMark(uintptr_t slot) { return ~slot & ~uint64_t{15}; }
  // ceil(2^32 / slot size) per class: exact quotients for every offset inside
  // a chunk, without a division on the release path.
  static constexpr auto kReciprocals = [] {
    std::array<uint64_t, kClassCount> reciprocals{};
    for (size_t i = 0; i < kClassCount; ++i)
      reciprocals[i] = ((uint64_t{1} << 32) + SlotSize(i) - 1) / SlotSize(i);
    return reciprocals;
  }();

  uintptr_t Head(size_t sizeClass) const { return Address(&classes_[sizeClass]); }
  bool IsChunkAddress(uintptr_t address) const;
  void* OwningBlock(void* address) const {
    const uintptr_t a = Address(address);
    return IsChunkAddress(a) ? Pointer(a & ~kChunkMask) : address;
  }
  const ClassRecord& RecordOf(uintptr_t chunk) const {
    return *reinterpret_cast<const ClassRecord*>(Load(chunk + kHeaderOffset + 16));
  }
  void SetChunkBit(uintptr_t chunk, bool set);
  uintptr_t NewChunk(size_t sizeClass);
  void* AllocateSlot(size_t sizeClass, size_t size, size_t alignment);
  void FreeSlot(uintptr_t slot);
  static bool OnFreeList(uintptr_t chunk, uintptr_t slot);
  static void LinkFront(uintptr_t head, uintptr_t link);
  static void Unlink(uintptr_t link);
  template <class F> void ForEachChunk(F&& visit) const;
  void ResetPools();
  void UnpoisonBitmap() { KSAsanUnpoison(Pointer(bitmap_), bitmapWords_ * 8); }

  Heap heap_;
  uintptr_t bitmap_ = 0;
  uint64_t bitmapWords_ = 0;
  uintptr_t pageBase_ = 0;
  ClassRecord classes_[kClassCount];
};

template <class H, bool B, size_t Z, size_t M, size_t S> void KSSmallObjectHeapWrapper<H, B, Z, M, S>::ResetPools() {
  for (size_t i = 0; i < kClassCount; ++i)
    classes_[i] = {Head(i), Head(i), SlotSize(i), SlotsPerChunk(i)};
  bitmap_ = 0;
  bitmapWords_ = 0;
  pageBase_ = 0;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
bool KSSmallObjectHeapWrapper<H, B, Z, M, S>::Initialize(void* area, size_t size) {
  UnpoisonBitmap();
  ResetPools();
  const uintptr_t start = Address(area);
  if (start == 0 || size > UINTPTR_MAX - start || size > UINTPTR_MAX - Z) return heap_.Initialize(nullptr, 0);
  const uintptr_t end = start + size;
  const uint64_t pages = (size + (start & kChunkMask) + kChunkMask) >> kChunkShift;
  const uint64_t words = (pages + 63) / 64;
  const uintptr_t bitmap = (start + 7) & ~uintptr_t{7};
  if (bitmap > end || words > (end - bitmap) / 8) return heap_.Initialize(nullptr, 0);

  for (uint64_t i = 0; i < words; ++i)
    Store(bitmap + 8 * i, 0);
  const uintptr_t rest = bitmap + 8 * words;
  if (!heap_.Initialize(Pointer(rest), end - rest)) return false;
  pageBase_ = start & ~kChunkMask;
  bitmap_ = bitmap;
  bitmapWords_ = words;
  // The bitmap is the wrapper's own bookkeeping, not an owner's memory.
  KSAsanPoison(Pointer(bitmap_), bitmapWords_ * 8);
  return true;
}

template <class H, bool B, size_t Z, size_t M, size_t S> bool KSSmallObjectHeapWrapper<H, B, Z, M, S>::Finalize() {
  UnpoisonBitmap();
  ResetPools();
  return heap_.Finalize();
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline bool KSSmallObjectHeapWrapper<H, B, Z, M, S>::IsChunkAddress(uintptr_t address) const {
  // Below the page base the difference wraps and fails the word bound.
  const uint64_t page = (address - pageBase_) >> kChunkShift;
  if ((page >> 6) >= bitmapWords_) return false;
  return ((Load(bitmap_ + 8 * (page >> 6)) >> (page & 63)) & 1) != 0;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
void KSSmallObjectHeapWrapper<H, B, Z, M, S>::SetChunkBit(uintptr_t chunk, bool set) {
  const uint64_t page = (chunk - pageBase_) >> kChunkShift;
  const uintptr_t word = bitmap_ + 8 * (page >> 6);
  const uint64_t bit = uint64_t{1} << (page & 63);
  Store(word, set ? Load(word) | bit : Load(word) & ~bit);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void KSSmallObjectHeapWrapper<H, B, Z, M, S>::LinkFront(uintptr_t head, uintptr_t link) {
  const uintptr_t next = Load(head);
  Store(link, next);
  Store(link + 8, head);
  Store(next + 8, link);
  Store(head, link);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void KSSmallObjectHeapWrapper<H, B, Z, M, S>::Unlink(uintptr_t link) {
  const uintptr_t next = Load(link);
  const uintptr_t previous = Load(link + 8);
  Store(previous, next);
  Store(next + 8, previous);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
uintptr_t KSSmallObjectHeapWrapper<H, B, Z, M, S>::NewChunk(size_t sizeClass) {
  void* block;
  if constexpr (B) {
    block = heap_.AllocateBackAligned(Z - 8, Z);
  } else {
    block = heap_.AllocateAligned(Z - 8, Z);
  }
  if (block == nullptr) return 0;
  const uintptr_t chunk = Address(block);
  // Slots come alive one by one as they are handed out.
  KSAsanPoison(block, Z - 8);
  const ClassRecord& record = classes_[sizeClass];
  const uint64_t slotSize = record.slotSize;
  const uintptr_t end = chunk + record.slotsPerChunk * slotSize;
  for (uintptr_t slot = chunk; slot < end; slot += slotSize) {
    Store(slot, slot + slotSize < end ? slot + slotSize : 0);
    Store(slot + 8, FreeMark(slot));
  }
  const uintptr_t header = chunk + kHeaderOffset;
  Store(header, chunk);
  Store(header + 8, 0);
  Store(header + 16, Address(&record));
  LinkFront(Head(sizeClass), chunk + kLinkOffset);
  SetChunkBit(chunk, true);
  return chunk + kLinkOffset;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void* KSSmallObjectHeapWrapper<H, B, Z, M, S>::AllocateSlot(size_t sizeClass, size_t size, size_t alignment) {
  const uintptr_t head = Head(sizeClass);
  uintptr_t link = classes_[sizeClass].next;
  if (link == head) {
    link = NewChunk(sizeClass);
    // A full pool never fails a request that the heap below can serve.
    if (link == 0) return alignment == 0 ? heap_.Allocate(size) : heap_.AllocateAligned(size, alignment);
  }
  const uintptr_t header = link - 24;
  const uintptr_t slot = Load(header);
  const uintptr_t following = Load(slot);
  Store(header, following);
  Store(header + 8, Load(header + 8) + 1);
  if (following == 0) Unlink(link);
  // A live slot must not look freed, or every release would search the list.
  Store(slot + 8, 0);
  KSAsanUnpoison(Pointer(slot), classes_[sizeClass].slotSize);
  return Pointer(slot);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void* KSSmallObjectHeapWrapper<H, B, Z, M, S>::Allocate(size_t size) {
  if (size > M) return heap_.Allocate(size);
  const size_t n = size == 0 ? 1 : size;
  return AllocateSlot((n - 1) / S, n, 0);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void* KSSmallObjectHeapWrapper<H, B, Z, M, S>::AllocateAligned(size_t size, size_t alignment) {
  // The heap below refuses such alignments for large blocks; small ones must
  // not be handed a slot as if the request made sense.
  if (!std::has_single_bit(alignment)) return nullptr;
  if (size > M) return heap_.AllocateAligned(size, alignment);
  const size_t n = size == 0 ? 1 : size;
  const size_t rounded = (n + S - 1) / S * S;
  // A slot of this class is only as aligned as the lowest bit of its size.
  if ((rounded & (~rounded + 1)) < alignment) return heap_.AllocateAligned(size, alignment);
  return AllocateSlot(rounded / S - 1, size, alignment);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
bool KSSmallObjectHeapWrapper<H, B, Z, M, S>::OnFreeList(uintptr_t chunk, uintptr_t slot) {
  for (uintptr_t at = Load(chunk + kHeaderOffset); at != 0; at = Load(at))
    if (at == slot) return true;
  return false;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void KSSmallObjectHeapWrapper<H, B, Z, M, S>::FreeSlot(uintptr_t slot) {
  const uintptr_t chunk = slot & ~kChunkMask;
  const uintptr_t header = chunk + kHeaderOffset;
  const ClassRecord& record = RecordOf(chunk);
  const uint64_t offset = slot - chunk;
  const uint64_t index = (offset * kReciprocals[record.slotSize / S - 1]) >> 32;
  // Pushing anything but a live slot would hand the same memory out twice.
  // The mark is only a hint; the free list decides.
  if (index >= record.slotsPerChunk || index * record.slotSize != offset ||
      (Load(slot + 8) == FreeMark(slot) && OnFreeList(chunk, slot))) {
    KS_PANIC("KSSmallObjectHeapWrapper", __LINE__,
             "使用中ではないブロックがFreeに渡されました。２重解放の可能性があります。(%p)", Pointer(slot));
  }

  const uintptr_t firstFree = Load(header);
  const uint64_t used = Load(header + 8) - 1;
  KSAsanPoison(Pointer(slot), record.slotSize);
  Store(slot, firstFree);
  Store(slot + 8, FreeMark(slot));
  Store(header, slot);
  Store(header + 8, used);
  if (used == 0) {
    // An empty chunk goes back at once, so a class freed completely holds no
    // memory.
    if (firstFree != 0) Unlink(chunk + kLinkOffset);
    SetChunkBit(chunk, false);
    heap_.Free(Pointer(chunk));
  } else if (firstFree == 0) {
    LinkFront(Address(&record), chunk + kLinkOffset);
  }
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline void KSSmallObjectHeapWrapper<H, B, Z, M, S>::Free(void* block) {
  if (block == nullptr) return;
  const uintptr_t address = Address(block);
  if (IsChunkAddress(address)) {
    FreeSlot(address);
  } else {
    heap_.Free(block);
  }
}

template <class H, bool B, size_t Z, size_t M, size_t S>
inline size_t KSSmallObjectHeapWrapper<H, B, Z, M, S>::GetBlockSize(void* block) const {
  const uintptr_t address = Address(block);
  if (IsChunkAddress(address)) return RecordOf(address & ~kChunkMask).slotSize;
  return heap_.GetBlockSize(block);
}

template <class H, bool B, size_t Z, size_t M, size_t S>
template <class F>
void KSSmallObjectHeapWrapper<H, B, Z, M, S>::ForEachChunk(F&& visit) const {
  for (uint64_t word = 0; word < bitmapWords_; ++word) {
    for (uint64_t bits = Load(bitmap_ + 8 * word); bits != 0; bits &= bits - 1) {
      const uint64_t page = word * 64 + static_cast<uint64_t>(std::countr_zero(bits));
      visit(pageBase_ + (page << kChunkShift));
    }
  }
}

template <class H, bool B, size_t Z, size_t M, size_t S>
size_t KSSmallObjectHeapWrapper<H, B, Z, M, S>::GetFreeSize() const {
  size_t freeBytes = heap_.GetFreeSize();
  ForEachChunk([&](uintptr_t chunk) {
    const ClassRecord& record = RecordOf(chunk);
    freeBytes += (record.slotsPerChunk - Load(chunk + kHeaderOffset + 8)) * record.slotSize;
  });
  return freeBytes;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
size_t KSSmallObjectHeapWrapper<H, B, Z, M, S>::GetAllocatedBlockCount() const {
  size_t count = heap_.GetAllocatedBlockCount();
  // Each chunk is one block of the heap below and counts as its slots instead.
  ForEachChunk([&](uintptr_t chunk) { count += Load(chunk + kHeaderOffset + 8) - 1; });
  return count;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
size_t KSSmallObjectHeapWrapper<H, B, Z, M, S>::GetLargestFreeBlockSize() const {
  size_t largest = heap_.GetLargestFreeBlockSize();
  if (largest >= M) return largest;
  for (size_t i = kClassCount; i-- > 0;) {
    if (classes_[i].next != Head(i)) return largest > classes_[i].slotSize ? largest : classes_[i].slotSize;
  }
  return largest;
}

template <class H, bool B, size_t Z, size_t M, size_t S>
bool KSSmallObjectHeapWrapper<H, B, Z, M, S>::GetNextBlockInfo(KSHeapBlockInfo* info) const {
  if (info == nullptr) return false;
  // The record's cursor is the heap's; inside a chunk the record's data names
  // the slot reported last.
  bool stepped = false;
  if (info->next == nullptr) {
    if (!heap_.GetNextBlockInfo(info)) return false;
    stepped = true;
  }
  for (;;) {
    const uintptr_t data = Address(info->data);
    if (IsChunkAddress(data)) {
      const uintptr_t chunk = data & ~kChunkMask;
      const ClassRecord& record = RecordOf(chunk);
      uintptr_t slot = data;
      if (stepped) {
        info->size = record.slotSize;
        info->usableSize = record.slotSize;
      } else {
        slot += record.slotSize;
        info->data = Pointer(slot);
        info->header = Pointer(Address(info->header) + record.slotSize);
      }
      if (slot < chunk + record.slotsPerChunk * record.slotSize) {
        info->isFree = OnFreeList(chunk, slot) ? 1 : 0;
        return true;
      }
    } else if (stepped) {
      return true;
    }
    if (!heap_.GetNextBlockInfo(info)) return false;
    stepped = true;
  }
}

extern template class KSSmallObjectHeapWrapper<KSRobustHeap, true, 4096, 128, 16>;
extern template class KSSmallObjectHeapWrapper<KSRobustHeap, false, 2048, 128, 16>;

} // namespace KSKR
