#pragma once
// Small objects from descending size classes over fast fixed allocators,
// whose chunks are aligned to their span so that a block's chunk is found by
// masking. Requests above the largest class go straight to the backing
// allocator; callers give the size and alignment again when they free.
//
// With KSMultiThreadingPolicy every class operation runs under a light mutex;
// with KSSingleThreadingPolicy an instance stays on one thread. A block given
// back with the wrong size cannot be detected here: the mask trusts it.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSFastFixedAllocator.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/allocator/KSSmallObjectAllocator.h"
#include "engine/runtime/KSPanic.h"

namespace KSKR {

template <class ThreadingPolicy> class KSFastSmallObjectAllocator : public KSUT::KSNonCopyable {
public:
  // Classes run from the largest object size rounded up to the alignment
  // bound (the maximum alignment, at least 8) down in steps (at least 8) to
  // the smallest object size.
  KSFastSmallObjectAllocator(KSAllocator* backing, size_t chunkSize, size_t maxObjectSize, size_t minObjectSize,
                             size_t step, size_t maxAlignment);
  ~KSFastSmallObjectAllocator() override;

  void* Allocate(size_t size, size_t alignment) {
    // Rounding to a broken alignment would pick a class too small for the size.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) KS_PANIC(kSourceFile, 233, "align size is invalid.");
    const size_t index = ClassIndexOf(size, alignment);
    if (index == classCount_) return backing_->AllocateAligned(size, alignment);
    void* block;
    {
      KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
      block = classes_[index].Allocate();
    }
    if (block != nullptr) KSKRD::PoisonSmallObjectTail(block, size, classes_[index].GetBlockSize());
    return block;
  }
  void* Allocate(size_t size) { return Allocate(size, 8); }
  // The size and alignment must be those given at allocation.
  void Free(void* block, size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) KS_PANIC(kSourceFile, 233, "align size is invalid.");
    if (block == nullptr) return;
    const size_t index = ClassIndexOf(size, alignment);
    if (index == classCount_) {
      backing_->Free(block);
      return;
    }
    KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
    classes_[index].Deallocate(block);
  }
  void Free(void* block, size_t size) { Free(block, size, 8); }

  size_t GetFreeSize(bool smallObjectsOnly);
  // Bytes held in the classes' chunks.
  size_t GetTotalSize();
  int32_t GetHeapId() { return backing_->GetHeapId(); }
  KSAllocator* GetBackingAllocator() const { return backing_; }
  // The class that serves the size and alignment, or null when the request
  // goes to the backing allocator.
  KSFastFixedAllocator* GetClassAllocator(size_t size, size_t alignment);
  size_t GetClassCount() const { return classCount_; }

  // Every class's consistency check, under the lock.
  bool CheckHeap();

private:
  using SyncObject = typename ThreadingPolicy::SyncObject;

  static constexpr const char* kSourceFile = "KSFastSmallObjectAllocator";

  // Index of the class that serves the request, or classCount_ when the
  // backing allocator does.
  size_t ClassIndexOf(size_t size, size_t alignment) const {
    if (size > largest_ || alignment > largest_) return classCount_;
    const uint64_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded > largest_) return classCount_;
    const uint64_t byStep = (largest_ - rounded) >> stepShift_;
    const uint64_t index = byStep < classCount_ - 1 ? byStep : classCount_ - 1;
    // The classes meet every alignment up to the bound; a larger one is the
    // backing allocator's.
    if (classes_[index].GetAlignment() < alignment) return classCount_;
    return index;
  }

  KSFastFixedAllocator* classes_ = nullptr;
  uint64_t classCount_ = 0;
  uint64_t stepShift_ = 0;
  uint64_t largest_ = 0;
  KSAllocator* backing_ = nullptr;
  SyncObject lock_;
};

extern template class KSFastSmallObjectAllocator<KSSingleThreadingPolicy>;
extern template class KSFastSmallObjectAllocator<KSMultiThreadingPolicy>;

} // namespace KSKR
