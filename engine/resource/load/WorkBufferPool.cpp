// Implements WorkBufferPool: a fixed set of equal blocks of the once-read size that carry chunks from the file loaders.
#include "engine/resource/load/WorkBufferPool.h"

#include <atomic>
#include <cstring>

#include "engine/kernel/thread/KSAtomic.h"
#include "engine/runtime/KSPanic.h"

namespace KSRSD {

namespace {
constexpr uint32_t kIndexMask = 0xFFFFFu;
constexpr uint32_t kCounterStep = 0x100000u;
constexpr uint32_t kCounterMask = 0xFFF00000u;
constexpr uint32_t kBlockAlignment = 64;
} // namespace

WorkBufferPool::WorkBufferPool() = default;

WorkBufferPool::~WorkBufferPool() { Destroy(); }

bool WorkBufferPool::Create(KSKR::KSAllocator* allocator, uint64_t onceReadSize, uint32_t count) {
  if (block_ || !allocator || count == 0 || onceReadSize == 0) return false;
  const uint64_t stride = ((onceReadSize + 15) & ~uint64_t(15)) + kSlotHeaderSize;
  const uint64_t size = stride * count;
  // Every slot header must be reachable through the 20-bit index, and the
  // end marker must stay out of range.
  if (size / 16 >= kIndexMask) return false;
  auto* block = static_cast<uint8_t*>(allocator->AllocateAligned(size, kBlockAlignment));
  if (!block) return false;
  allocator_ = allocator;
  block_ = block;
  blockSize_ = static_cast<uint32_t>(size);
  slotCount_ = count;
  stride_ = static_cast<uint32_t>(stride);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* slot = block + static_cast<uint64_t>(i) * stride;
    const uint32_t markers[2] = {kMarker0, kMarker1};
    std::memcpy(slot, markers, sizeof markers);
    *NextOf(slot) = i + 1 < count ? static_cast<uint32_t>((static_cast<uint64_t>(i + 1) * stride) / 16) : kEndOfList;
    *RefCountOf(slot) = 0;
  }
  head_.store(0, std::memory_order_release);
  available_.store(static_cast<int32_t>(count), std::memory_order_release);
  return true;
}

void WorkBufferPool::Destroy() {
  if (!block_) return;
  allocator_->Free(block_);
  block_ = nullptr;
  allocator_ = nullptr;
  blockSize_ = 0;
  slotCount_ = 0;
  stride_ = 0;
  head_.store(kEndOfList, std::memory_order_release);
  available_.store(0, std::memory_order_release);
}

bool WorkBufferPool::TakeCount() {
  int32_t count = available_.load(std::memory_order_acquire);
  while (count > 0) {
    if (available_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  }
  return false;
}

void* WorkBufferPool::Pop() {
  uint32_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t index = head & kIndexMask;
    if (index == kEndOfList) KS_PANIC("FileLoader", 0, "out of offset");
    // The next field may be rewritten by a thread that popped this slot in
    // the meantime; the change counter then fails the swap below.
    const uint32_t next = __atomic_load_n(NextOf(SlotAt(index)), __ATOMIC_ACQUIRE);
    const uint32_t replacement = ((head & kCounterMask) + kCounterStep) | next;
    if (head_.compare_exchange_weak(head, replacement, std::memory_order_acq_rel, std::memory_order_acquire)) {
      uint8_t* slot = SlotAt(index);
      __atomic_store_n(RefCountOf(slot), 1u, __ATOMIC_RELEASE);
      return slot + kSlotHeaderSize;
    }
  }
}

void* WorkBufferPool::TryAcquireWorkBuffer() {
  if (!block_ || !TakeCount()) return nullptr;
  return Pop();
}

void* WorkBufferPool::AcquireWorkBuffer() { return AcquireWorkBuffer(nullptr, nullptr); }

void* WorkBufferPool::AcquireWorkBuffer(AbandonCheck abandon, void* context) {
  if (!block_) return nullptr;
  if (TakeCount()) return Pop();
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  bool taken = false;
  for (;;) {
    // A release counts up before it looks for waiters, and signals under
    // this lock; the signal is reset only here, after a failed look, so no
    // release between the look and the wait is lost.
    KSKR::KSScopedLock hold(waitLock_);
    if (TakeCount()) {
      taken = true;
      break;
    }
    if (abandon && abandon(context)) break;
    releaseSignal_.Set(false);
    hold.Unlock();
    releaseSignal_.Lock(KSKR::KS_INFINITE);
  }
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
  return taken ? Pop() : nullptr;
}

void WorkBufferPool::WakeWaiters() {
  KSKR::KSScopedLock hold(waitLock_);
  releaseSignal_.Set(true);
}

bool WorkBufferPool::Owns(const void* address) const {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(block_);
  return block_ && offset < blockSize_ && offset % stride_ == kSlotHeaderSize;
}

void WorkBufferPool::AddRefWorkBuffer(const void* address) {
  if (!Owns(address)) return;
  uint8_t* slot = static_cast<uint8_t*>(const_cast<void*>(address)) - kSlotHeaderSize;
  if (__atomic_fetch_add(RefCountOf(slot), 1u, __ATOMIC_ACQ_REL) == 0)
    KS_PANIC("FileLoader", 0, "Logical error. A free work buffer was referenced.");
}

void WorkBufferPool::ReleaseWorkBuffer(const void* address) {
  if (!Owns(address)) return;
  uint8_t* slot = static_cast<uint8_t*>(const_cast<void*>(address)) - kSlotHeaderSize;
  uint32_t count = __atomic_load_n(RefCountOf(slot), __ATOMIC_ACQUIRE);
  do {
    // Giving back a free block would link it into the list twice.
    if (count == 0) KS_PANIC("FileLoader", 0, "Logical error. A free work buffer was released.");
  } while (!__atomic_compare_exchange_n(RefCountOf(slot), &count, count - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  if (count != 1) return;

  const uint32_t index = static_cast<uint32_t>((slot - block_) / 16);
  uint32_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    __atomic_store_n(NextOf(slot), head & kIndexMask, __ATOMIC_RELEASE);
    const uint32_t replacement = ((head & kCounterMask) + kCounterStep) | index;
    if (head_.compare_exchange_weak(head, replacement, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  available_.fetch_add(1, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) > 0) WakeWaiters();
}

} // namespace KSRSD
