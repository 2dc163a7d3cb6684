#pragma once
// A fixed set of equal blocks of the once-read size that carry chunks from
// the file loaders to their consumers (post-processors, the cache writer).
// A block travels by reference count and returns to the pool when its last
// holder releases it. The pool is small and blocking: a loader that runs
// ahead of its consumers waits for a block, which bounds the memory in
// flight. Blocks are handed out last in, first out through a lock-free list.
#include <atomic>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSRSD {

class WorkBufferPool {
public:
  // Asked before every wait of an abandonable acquire; true gives up.
  using AbandonCheck = bool (*)(void* context);

  static constexpr uint32_t kMarker0 = 0x01234567u;
  static constexpr uint32_t kMarker1 = 0x89ABCDEFu;
  static constexpr uint32_t kEndOfList = 0xFFFFFu;

  WorkBufferPool();
  ~WorkBufferPool();
  WorkBufferPool(const WorkBufferPool&) = delete;
  WorkBufferPool& operator=(const WorkBufferPool&) = delete;

  // False when the block cannot be allocated, the count is 0, the pool is
  // made already, or the slots would not fit the 20-bit index (16 MiB).
  bool Create(KSKR::KSAllocator* allocator, uint64_t onceReadSize, uint32_t count);
  void Destroy();

  // Waits while no block is free; the caller holds one reference.
  void* AcquireWorkBuffer();
  // The same, but gives up with null once abandon(context) answers true. The
  // condition is asked before each wait and again after every WakeWaiters,
  // so whoever makes it true calls WakeWaiters afterwards.
  void* AcquireWorkBuffer(AbandonCheck abandon, void* context);
  // Null at once when no block is free.
  void* TryAcquireWorkBuffer();
  // Addresses that are not buffers of this pool change nothing, so callers
  // may release any buffer they were given, pooled or not.
  void AddRefWorkBuffer(const void* address);
  void ReleaseWorkBuffer(const void* address);
  void WakeWaiters();

  bool IsCreated() const { return block_ != nullptr; }
  bool Owns(const void* address) const;
  uint32_t GetSlotCount() const { return slotCount_; }
  uint32_t GetStride() const { return stride_; }
  uint64_t GetBufferSize() const { return stride_ - kSlotHeaderSize; }
  // Threads waiting for a block now.
  uint32_t GetWaiterCount() const { return static_cast<uint32_t>(waiters_.load(std::memory_order_acquire)); }
  uint32_t GetFreeCount() const { return static_cast<uint32_t>(available_.load(std::memory_order_acquire)); }

private:
  static constexpr uint32_t kSlotHeaderSize = 16;

  bool TakeCount();
  void* Pop();
  uint8_t* SlotAt(uint32_t index) const { return block_ + static_cast<uint64_t>(index) * 16; }
  uint32_t* RefCountOf(uint8_t* slot) const { return reinterpret_cast<uint32_t*>(slot + 12); }
  uint32_t* NextOf(uint8_t* slot) const { return reinterpret_cast<uint32_t*>(slot + 8); }

  // Free slots not yet promised to an acquirer: the count of a semaphore,
  // kept here so that a waiter can also be woken for another reason.
  std::atomic<int32_t> available_{0};
  std::atomic<int32_t> waiters_{0};
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> waitLock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainConditionSignal> releaseSignal_;
  KSKR::KSAllocator* allocator_ = nullptr;
  uint8_t* block_ = nullptr;
  // Low 20 bits: index of the first free slot in 16-byte units; high 12 bits:
  // a change counter, so that a head popped and pushed back in between never
  // compares equal.
  std::atomic<uint32_t> head_{kEndOfList};
  uint32_t blockSize_ = 0;
  uint32_t slotCount_ = 0;
  uint32_t stride_ = 0;
};

// Holds the caller's reference to a pooled buffer until the end of its scope,
// or until Release gives it back earlier. A buffer from elsewhere, or none,
// is held as nothing.
class WorkBufferHold {
public:
  WorkBufferHold(WorkBufferPool* pool, const void* buffer) : pool_(pool), buffer_(buffer) {}
  ~WorkBufferHold() { Release(); }
  WorkBufferHold(const WorkBufferHold&) = delete;
  WorkBufferHold& operator=(const WorkBufferHold&) = delete;

  void Release() {
    if (pool_ && buffer_) pool_->ReleaseWorkBuffer(buffer_);
    buffer_ = nullptr;
  }

private:
  WorkBufferPool* pool_;
  const void* buffer_;
};

} // namespace KSRSD
