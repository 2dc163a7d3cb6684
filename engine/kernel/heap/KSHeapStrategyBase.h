#pragma once
// What every heap strategy shares: one heap implementation, one lock taken
// around each operation, and the heap's high-water mark. The strategies
// differ only in their back end, their reallocation policy and their
// capabilities; each derives from this and adds those.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSPanic.h"

namespace KSKRD {

inline bool IsAlignedTo(const void* block, size_t alignment) {
  return alignment <= 1 || (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
}

// What the implementations accept as an alignment; anything else is refused
// with null, before a block is touched.
inline bool IsValidAlignment(size_t alignment) { return alignment != 0 && (alignment & (alignment - 1)) == 0; }

template <class Heap, class Policy> class HeapStrategyBase : public KSUT::KSNonCopyable {
public:
  using Implementation = Heap;
  using ThreadingPolicy = Policy;
  using SyncObject = typename Policy::SyncObject;
  static constexpr bool kMultiThreaded = std::is_same_v<SyncObject, KSKR::KSPlainLightMutex>;

  ~HeapStrategyBase() override = default;

  Heap& GetImplementation() { return heap_; }
  SyncObject& GetSyncObject() { return lock_; }
  int32_t InitializeLock() { return lock_.Initialize(); }
  int32_t FinalizeLock() { return lock_.Finalize(); }

  // Fixed once the heap has its area, so read without the lock.
  size_t GetTotalSize() { return heap_.GetTotalSize(); }
  size_t GetFreeSize() {
    Guard guard(lock_);
    return heap_.GetFreeSize();
  }
  size_t GetLargestFreeBlockSize() {
    Guard guard(lock_);
    return heap_.GetLargestFreeBlockSize();
  }
  size_t GetAllocatedBlockCount() {
    Guard guard(lock_);
    return heap_.GetAllocatedBlockCount();
  }
  size_t GetBlockSize(void* block) {
    Guard guard(lock_);
    return heap_.GetBlockSize(block);
  }
  void* Allocate(size_t size) {
    Guard guard(lock_);
    return Noted(heap_.Allocate(size));
  }
  void* AllocateAligned(size_t size, size_t alignment) {
    Guard guard(lock_);
    return Noted(heap_.AllocateAligned(size, alignment));
  }
  void Free(void* block) {
    Guard guard(lock_);
    heap_.Free(block);
  }
  bool CheckHeap() {
    Guard guard(lock_);
    return heap_.CheckHeap();
  }
  bool Contains(void* address) {
    Guard guard(lock_);
    return heap_.Contains(address);
  }
  bool GetNextBlockInfo(KSKR::KSHeapBlockInfo* info) {
    Guard guard(lock_);
    return heap_.GetNextBlockInfo(info);
  }
  void* CheckBlock(void* block) {
    Guard guard(lock_);
    return heap_.CheckBlock(block);
  }
  void Lock() { lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { lock_.Unlock(); }

  // The most bytes of the area the heap has had in use at once (management
  // included), so fixed heap sizes can be checked against real demand.
  uint64_t GetHighWaterMark() {
    Guard guard(lock_);
    return peakUsed_;
  }
  void ResetHighWaterMark() {
    Guard guard(lock_);
    peakUsed_ = UsedBytes();
  }

protected:
  using Guard = KSKR::KSScopedLock<SyncObject>;

  HeapStrategyBase() = default;

  // Lock first, then the implementation; a failure leaves neither created.
  template <class... Args> bool InitializeParts(Args... args) {
    if (lock_.Initialize() != 0) return false;
    if (!heap_.Initialize(args...)) {
      lock_.Finalize();
      return false;
    }
    peakUsed_ = UsedBytes();
    return true;
  }

  bool FinalizeParts() {
    if (!heap_.Finalize()) return false;
    return lock_.Finalize() == 0;
  }

  // Under the lock.
  void* Noted(void* block) {
    if (block) {
      const uint64_t used = UsedBytes();
      if (used > peakUsed_) peakUsed_ = used;
    }
    return block;
  }

  // Under the lock. The small-object wrapper's own free figure counts free
  // slots as free; what the area has lost is what its heap has handed out.
  uint64_t UsedBytes() const {
    if constexpr (requires { heap_.GetHeap().GetFreeSize(); })
      return heap_.GetTotalSize() - heap_.GetHeap().GetFreeSize();
    else
      return heap_.GetTotalSize() - heap_.GetFreeSize();
  }

  // Under the lock. The whole usable size is readable: slack past the request
  // may be poisoned by the implementation.
  void CopyBlock(void* to, void* from, size_t oldSize, size_t newSize) {
    KSKR::KSAsanUnpoison(from, oldSize);
    std::memcpy(to, from, oldSize < newSize ? oldSize : newSize);
  }

  // The default strategy's policy: the block always moves. The plain forms
  // pass alignment 1.
  template <class Place> void* MovingReallocate(void* block, size_t size, size_t alignment, Place&& place) {
    if (!IsValidAlignment(alignment)) return nullptr;
    Guard guard(lock_);
    if (!block) return size ? Noted(place(size)) : nullptr;
    if (size == 0) {
      heap_.Free(block);
      return nullptr;
    }
    const size_t oldSize = heap_.GetBlockSize(block);
    void* fresh = Noted(place(size));
    if (!fresh) return nullptr;
    CopyBlock(fresh, block, oldSize, size);
    heap_.Free(block);
    return fresh;
  }

  // The bi-heap strategies' policy: a block large enough (and aligned as
  // asked) stays where it is.
  template <class Place, class Release>
  void* KeepingReallocate(void* block, size_t size, size_t alignment, Place&& place, Release&& release) {
    if (!IsValidAlignment(alignment)) return nullptr;
    Guard guard(lock_);
    if (!block) return size ? Noted(place(size)) : nullptr;
    if (size == 0) {
      release(block);
      return nullptr;
    }
    const size_t oldSize = heap_.GetBlockSize(block);
    if (oldSize >= size && IsAlignedTo(block, alignment)) return block;
    void* fresh = Noted(place(size));
    if (!fresh) return nullptr;
    CopyBlock(fresh, block, oldSize, size);
    release(block);
    return fresh;
  }

  Heap heap_;
  SyncObject lock_;
  uint64_t peakUsed_ = 0;
};

} // namespace KSKRD
