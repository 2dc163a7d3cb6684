#pragma once
// A heap that is an ordinary object: its id comes from the heap manager when
// it is constructed, its area from its user (or from a parent allocator for
// the segregated strategy) when it is initialised. Until it holds an area it
// hands out nothing: allocations return null and its statistics are zero.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/runtime/KSPanic.h"

namespace KSKR {

template <class Strategy> class KSDynamicHeap : public KSUT::KSNonCopyable {
public:
  KSDynamicHeap() : id_(KSIssueHeapId()), allocator_(this) {}
  ~KSDynamicHeap() override {
    if (IsInitialized()) Finalize();
  }

  // Over an area the caller owns. False (and nothing registered) when the
  // heap already has an area, has no id, or its lock, implementation or
  // registration fails.
  bool Initialize(void* area, size_t size, uint32_t flags) requires(!Strategy::kTakesNodeAllocator) {
    if (!area || IsInitialized() || id_ < 0) return false;
    if (!strategy_.Initialize(area, size)) return false;
    return Publish(area, size, flags);
  }

  // Over size bytes of the parent's; the block records come from the pool
  // allocator. On failure the parent's block is given back.
  bool Initialize(KSAllocator* poolAllocator, KSAllocator* parent, size_t size,
                  uint32_t flags) requires(Strategy::kTakesNodeAllocator) {
    if (!poolAllocator || !parent || IsInitialized() || id_ < 0) return false;
    void* area = parent->Allocate(size);
    if (!area) return false;
    if (!strategy_.Initialize(poolAllocator, area, size)) {
      parent->Free(area);
      return false;
    }
    parent_ = parent;
    if (Publish(area, size, flags)) return true;
    parent_ = nullptr;
    parent->Free(area);
    return false;
  }

  // Unregisters the area and finalises the heap; an area taken from a parent
  // goes back to it. False (nothing given back) when the heap still holds
  // blocks it cannot finalise with.
  bool Finalize() {
    if (!IsInitialized()) return false;
    KSUnregisterHeapArea(&allocator_);
    if (!strategy_.Finalize()) {
      KSRegisterHeapArea(&allocator_, area_.load(std::memory_order_relaxed), strategy_.GetTotalSize());
      return false;
    }
    void* area = area_.exchange(nullptr, std::memory_order_acq_rel);
    if (parent_) {
      parent_->Free(area);
      parent_ = nullptr;
    }
    return true;
  }

  bool IsInitialized() const { return area_.load(std::memory_order_acquire) != nullptr; }
  KSAllocator* GetAllocator() { return &allocator_; }
  int32_t GetId() const { return id_; }
  void* GetArea() const { return area_.load(std::memory_order_acquire); }
  KSAllocator* GetParent() const { return parent_; }
  Strategy& GetStrategy() { return strategy_; }
  uint64_t GetHighWaterMark() { return IsInitialized() ? strategy_.GetHighWaterMark() : 0; }

  // The allocator interface, reached through the adapter.
  int32_t GetHeapId() { return id_; }
  KSAllocatorCapabilities GetCapabilities(int32_t view) { return strategy_.GetCapabilities(view); }
  size_t GetTotalSize() { return IsInitialized() ? strategy_.GetTotalSize() : 0; }
  size_t GetFreeSize() { return IsInitialized() ? strategy_.GetFreeSize() : 0; }
  size_t GetLargestFreeBlockSize() { return IsInitialized() ? strategy_.GetLargestFreeBlockSize() : 0; }
  size_t GetAllocatedBlockCount() { return IsInitialized() ? strategy_.GetAllocatedBlockCount() : 0; }
  size_t GetBlockSize(void* block) { return Ready(block) ? strategy_.GetBlockSize(block) : 0; }
  void* Allocate(size_t size) { return IsInitialized() ? strategy_.Allocate(size) : nullptr; }
  void* AllocateAligned(size_t size, size_t alignment) {
    return IsInitialized() ? strategy_.AllocateAligned(size, alignment) : nullptr;
  }
  void* Reallocate(void* block, size_t size) { return Ready(block) ? strategy_.Reallocate(block, size) : nullptr; }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return Ready(block) ? strategy_.ReallocateAligned(block, size, alignment) : nullptr;
  }
  void Free(void* block) {
    if (Ready(block)) strategy_.Free(block);
  }
  [[noreturn]] void FreeAll() { strategy_.FreeAll(); }
  void* AllocateBack(size_t size) { return IsInitialized() ? strategy_.AllocateBack(size) : nullptr; }
  void* AllocateBackAligned(size_t size, size_t alignment) {
    return IsInitialized() ? strategy_.AllocateBackAligned(size, alignment) : nullptr;
  }
  void* ReallocateBack(void* block, size_t size) {
    return Ready(block) ? strategy_.ReallocateBack(block, size) : nullptr;
  }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return Ready(block) ? strategy_.ReallocateBackAligned(block, size, alignment) : nullptr;
  }
  void FreeBack(void* block) {
    if (Ready(block)) strategy_.FreeBack(block);
  }
  bool CheckHeap() { return IsInitialized() ? strategy_.CheckHeap() : true; }
  bool Contains(void* address) { return IsInitialized() && strategy_.Contains(address); }
  bool GetNextBlockInfo(KSHeapBlockInfo* info) { return IsInitialized() && strategy_.GetNextBlockInfo(info); }
  void* CheckBlock(void* block) { return Ready(block) ? strategy_.CheckBlock(block) : nullptr; }
  void Lock() {
    if (IsInitialized()) strategy_.Lock();
  }
  void Unlock() {
    if (IsInitialized()) strategy_.Unlock();
  }

private:
  bool Publish(void* area, size_t size, uint32_t flags) {
    flags_ = flags;
    // A heap whose area the manager does not know would see its blocks freed
    // into whichever heap the manager picks instead: refuse it.
    if (!KSRegisterHeapArea(&allocator_, area, size)) {
      strategy_.Finalize();
      return false;
    }
    area_.store(area, std::memory_order_release);
    return true;
  }

  // A heap without an area owns no block: null is fine, anything else is a
  // block of some other heap.
  bool Ready(void* block) {
    if (IsInitialized()) return true;
    if (block)
      KS_PANIC("KSDynamicHeap", 210, "Heap %d holds no area; block 0x%p is not one of its blocks.", id_, block);
    return false;
  }

  KSAllocator* parent_ = nullptr;
  int32_t id_;
  std::atomic<void*> area_{nullptr};
  KSKRD::HeapAllocator<KSDynamicHeap> allocator_;
  Strategy strategy_;
  uint32_t flags_ = 0;
};

} // namespace KSKR
