#pragma once
// A heap strategy for implementations with a front and a back end (the
// robust heap, the bi-heap, the small-object wrapper): back-end requests go
// to the back end, one release serves both, and a reallocation keeps a block
// that is already large enough.
#include "engine/kernel/heap/KSHeapStrategyBase.h"

namespace KSKR {

template <class Heap, class Policy> class KSBiHeapStrategy : public KSKRD::HeapStrategyBase<Heap, Policy> {
  using Base = KSKRD::HeapStrategyBase<Heap, Policy>;

public:
  static constexpr const char* kSourceFile = "KSBiHeapStrategy";
  static constexpr bool kTakesNodeAllocator = false;

  bool Initialize(void* area, size_t size) { return this->InitializeParts(area, size); }
  bool Finalize() { return this->FinalizeParts(); }
  bool IsInitialized() const { return this->heap_.IsInitialized(); }

  KSAllocatorCapabilities GetCapabilities(int32_t) const { return Base::kMultiThreaded ? 0x73 : 0x63; }

  void* Reallocate(void* block, size_t size) {
    return this->KeepingReallocate(
        block, size, 1, [this](size_t s) { return this->heap_.Allocate(s); }, Release());
  }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return this->KeepingReallocate(
        block, size, alignment, [this, alignment](size_t s) { return this->heap_.AllocateAligned(s, alignment); },
        Release());
  }
  [[noreturn]] void FreeAll() { KS_PANIC(kSourceFile, 560, "Operation unsupported"); }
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
        block, size, 1, [this](size_t s) { return this->heap_.AllocateBack(s); }, Release());
  }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return this->KeepingReallocate(
        block, size, alignment, [this, alignment](size_t s) { return this->heap_.AllocateBackAligned(s, alignment); },
        Release());
  }
  void FreeBack(void* block) { this->Free(block); }

private:
  auto Release() {
    return [this](void* block) { this->heap_.Free(block); };
  }
};

} // namespace KSKR
