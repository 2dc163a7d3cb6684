#pragma once
// The heap strategy of the segregated bi-heap, whose block records live
// outside the area (so the area may be memory the processor should not
// write). Back-end blocks are released through the back end only.
#include "engine/kernel/heap/KSHeapStrategyBase.h"
#include "engine/kernel/heap/KSSegregatedBiHeap.h"

namespace KSKR {

template <class Policy> class KSSegregatedBiHeapStrategy : public KSKRD::HeapStrategyBase<KSSegregatedBiHeap, Policy> {
  using Base = KSKRD::HeapStrategyBase<KSSegregatedBiHeap, Policy>;

public:
  static constexpr const char* kSourceFile = "KSSegregatedBiHeapStrategy";
  static constexpr bool kTakesNodeAllocator = true;

  bool Initialize(KSAllocator* nodeAllocator, void* area, size_t size) {
    return this->InitializeParts(nodeAllocator, area, size);
  }
  bool Finalize() { return this->FinalizeParts(); }
  bool IsInitialized() const { return this->heap_.IsInitialized(); }

  KSAllocatorCapabilities GetCapabilities(int32_t) const { return 0x33; }

  void* Reallocate(void* block, size_t size) {
    return this->KeepingReallocate(
        block, size, 1, [this](size_t s) { return this->heap_.Allocate(s); }, [this](void* b) { this->heap_.Free(b); });
  }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return this->KeepingReallocate(
        block, size, alignment, [this, alignment](size_t s) { return this->heap_.AllocateAligned(s, alignment); },
        [this](void* b) { this->heap_.Free(b); });
  }
  [[noreturn]] void FreeAll() { KS_PANIC(kSourceFile, 371, "Operation unsupported"); }
  void* AllocateBack(size_t size) {
    typename Base::Guard guard(this->lock_);
    return this->Noted(this->heap_.AllocateBack(size));
  }
  void* AllocateBackAligned(size_t size, size_t alignment) {
    typename Base::Guard guard(this->lock_);
    return this->Noted(this->heap_.AllocateBackAligned(size, alignment));
  }
  void* ReallocateBack(void* block, size_t size) {
    return this->KeepingReallocate(
        block, size, 1, [this](size_t s) { return this->heap_.AllocateBack(s); },
        [this](void* b) { this->heap_.FreeBack(b); });
  }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return this->KeepingReallocate(
        block, size, alignment, [this, alignment](size_t s) { return this->heap_.AllocateBackAligned(s, alignment); },
        [this](void* b) { this->heap_.FreeBack(b); });
  }
  void FreeBack(void* block) {
    typename Base::Guard guard(this->lock_);
    this->heap_.FreeBack(block);
  }
  // Block records live outside the area, so there is nothing in a block to check.
  void* CheckBlock(void*) { return nullptr; }
};

} // namespace KSKR
