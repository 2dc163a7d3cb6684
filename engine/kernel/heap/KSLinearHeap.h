#pragma once
// A two-ended stack allocator over one caller-supplied buffer. The front end
// is a bump pointer released only in stack order (to a mark, or all at once);
// the back end grows down in blocks with a 16-byte header that can be freed
// one by one, their space coming back once every block below them is gone.
//
// Back block header, directly below the block's data, 8-byte aligned:
//   word 0: link, the header of the block above it (end for the topmost);
//   word 1: in-use, 1 while allocated, 0 once freed but not yet given back.
//
// No lock: one thread uses a heap at a time. Lack of room returns null;
// misuse stops the program. Unallocated and freed bytes are poisoned for
// AddressSanitizer.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSAsan.h"

namespace KSKR {

class KSLinearHeap {
public:
  KSLinearHeap() = default;
  KSLinearHeap(void* buffer, size_t size) { Place(buffer, size); }
  KSLinearHeap(const KSLinearHeap&) = delete;
  KSLinearHeap& operator=(const KSLinearHeap&) = delete;

  bool Initialize(void* buffer, size_t size);
  bool Finalize();
  bool IsInitialized() const { return begin_ != 0; }

  size_t GetTotalSize() const { return end_ - begin_; }
  size_t GetFreeSize() const { return back_ - front_; }
  size_t GetLargestFreeBlockSize() const { return back_ - front_; }

  void* Allocate(size_t size) {
    if (size > back_ - front_) return nullptr;
    const uintptr_t block = front_;
    front_ += size;
    Unpoison(block, size);
    return reinterpret_cast<void*>(block);
  }
  // Null when the alignment is not a power of two.
  void* AllocateAligned(size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    const uintptr_t pad = (uintptr_t{0} - front_) & (alignment - 1);
    const size_t room = back_ - front_;
    if (pad > room || size > room - pad) return nullptr;
    const uintptr_t block = front_ + pad;
    // The pad is unpoisoned with the block: a front reallocation copies across
    // it from the block below.
    Unpoison(front_, pad + size);
    front_ = block + size;
    return reinterpret_cast<void*>(block);
  }
  // Front blocks are not released one by one; only the address is checked.
  void Free(void* block) const;

  void* AllocateBack(size_t size) { return AllocateBackAligned(size, 8); }
  void* AllocateBackAligned(size_t size, size_t alignment);
  void FreeBack(void* block);
  // The bytes a live back block may use: from its data up to the next header.
  // Stops like FreeBack for anything else.
  size_t GetBackBlockUsableSize(void* block) const;

  void* GetFrontMark() const { return reinterpret_cast<void*>(front_); }
  void FreeUntil(void* mark) {
    const uintptr_t m = reinterpret_cast<uintptr_t>(mark);
    if (m < begin_ || m > end_) BadMark();
    if (m < front_) {
      Poison(m, front_ - m);
      front_ = m;
    }
  }
  void FreeAllFront() { FreeUntil(reinterpret_cast<void*>(begin_)); }

  bool CheckHeap() const { return true; }
  bool GetNextBlockInfo(KSHeapBlockInfo* info) const;
  void* CheckBlock(void* block) const;

  // Range tests used by the owners of a heap.
  bool Contains(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= begin_ && a < end_;
  }
  void* GetBegin() const { return reinterpret_cast<void*>(begin_); }
  void* GetEnd() const { return reinterpret_cast<void*>(end_); }
  void* GetFront() const { return reinterpret_cast<void*>(front_); }
  void* GetBack() const { return reinterpret_cast<void*>(back_); }

private:
  void Place(void* buffer, size_t size);
  uintptr_t LiveBackLink(void* block) const;
  static void Poison(uintptr_t from, size_t size) { KSAsanPoison(reinterpret_cast<void*>(from), size); }
  static void Unpoison(uintptr_t from, size_t size) { KSAsanUnpoison(reinterpret_cast<void*>(from), size); }
  [[noreturn]] static void BadMark();

  uintptr_t begin_ = 0;
  uintptr_t end_ = 0;
  uintptr_t front_ = 0;
  uintptr_t back_ = 0;
};

static_assert(sizeof(KSLinearHeap) == 32, "four pointers");

} // namespace KSKR
