#pragma once
// A heap strategy for implementations with one end: every back-end operation
// is its front twin, and reallocation always moves the block.
#include "engine/kernel/heap/KSHeapStrategyBase.h"

namespace KSKR {

template <class Heap, class Policy> class KSDefaultHeapStrategy : public KSKRD::HeapStrategyBase<Heap, Policy> {
  using Base = KSKRD::HeapStrategyBase<Heap, Policy>;

public:
  static constexpr const char* kSourceFile = "KSDefaultHeapStrategy";
  static constexpr bool kTakesNodeAllocator = false;

  bool Initialize(void* area, size_t size) { return this->InitializeParts(area, size); }
  bool Finalize() { return this->FinalizeParts(); }
  bool IsInitialized() const { return this->heap_.IsInitialized(); }

  KSAllocatorCapabilities GetCapabilities(int32_t) const { return Base::kMultiThreaded ? 0x73 : 0x63; }

  void* Reallocate(void* block, size_t size) {
    return this->MovingReallocate(block, size, 1, [this](size_t s) { return this->heap_.Allocate(s); });
  }
  void* ReallocateAligned(void* block, size_t size, size_t alignment) {
    return this->MovingReallocate(block, size, alignment,
                                  [this, alignment](size_t s) { return this->heap_.AllocateAligned(s, alignment); });
  }
  [[noreturn]] void FreeAll() { KS_PANIC(kSourceFile, 468, "Operation unsupported"); }
  void* AllocateBack(size_t size) { return this->Allocate(size); }
  void* AllocateBackAligned(size_t size, size_t alignment) { return this->AllocateAligned(size, alignment); }
  void* ReallocateBack(void* block, size_t size) { return Reallocate(block, size); }
  void* ReallocateBackAligned(void* block, size_t size, size_t alignment) {
    return ReallocateAligned(block, size, alignment);
  }
  void FreeBack(void* block) { this->Free(block); }
};

} // namespace KSKR
