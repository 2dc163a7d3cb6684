#pragma once
// Small objects without per-block overhead: each request is rounded to one of
// a few ascending size classes, each class a fixed allocator whose chunks come
// from a backing allocator; requests above the largest class go straight to
// the backing allocator. Callers give the size and alignment again when they
// free, so no block carries a header.
//
// With KSMultiThreadingPolicy every class operation runs under a light mutex;
// requests for the backing allocator do not take it (that allocator locks for
// itself), except that a large release first makes sure, under it, that the
// block lies in no class's chunk. With KSSingleThreadingPolicy an instance
// stays on one thread.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/KSAsan.h"
#include "engine/kernel/allocator/KSFixedAllocator.h"
#include "engine/kernel/KSNonCopyable.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSPanic.h"

namespace KSKRD {

// The caller owns the bytes it asked for; the rest of the class block stays
// poisoned so that an overrun is caught. The first byte stays live: a block
// that is entirely poisoned reads as already freed.
inline void PoisonSmallObjectTail(void* block, size_t size, size_t blockSize) {
  const size_t live = size > 0 ? size : 1;
  KSKR::KSAsanPoison(static_cast<uint8_t*>(block) + live, blockSize - live);
}

} // namespace KSKRD

namespace KSKR {

template <class ThreadingPolicy> class KSSmallObjectAllocator : public KSUT::KSNonCopyable {
public:
  // Classes run from the smallest object size rounded up to the step, in
  // steps, to the largest object size rounded up to 8. A step that is not a
  // power of two becomes 16, one below 8 becomes 8.
  KSSmallObjectAllocator(KSAllocator* backing, size_t chunkSize, size_t maxObjectSize, size_t minObjectSize,
                         size_t step);
  ~KSSmallObjectAllocator() override;

  void* Allocate(size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) KS_PANIC(kSourceFile, 296, "align size is invalid.");
    if (size == 0) KS_PANIC(kSourceFile, 297, "Block size must be bigger than 0.");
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
    if (block == nullptr) return;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) KS_PANIC(kSourceFile, 296, "align size is invalid.");
    if (size == 0) KS_PANIC(kSourceFile, 297, "Block size must be bigger than 0.");
    const size_t index = ClassIndexOf(size, alignment);
    if (index == classCount_) {
      FreeToBacking(block);
      return;
    }
    KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
    classes_[index].Deallocate(block);
  }
  void Free(void* block, size_t size) { Free(block, size, 8); }

  size_t GetAllocatedBlockCount(bool smallObjectsOnly);
  size_t GetFreeSize(bool smallObjectsOnly);
  int32_t GetHeapId() { return backing_->GetHeapId(); }
  size_t GetTotalSize() { return backing_->GetTotalSize(); }
  KSAllocator* GetBackingAllocator() const { return backing_; }
  void ReleaseEmptyChunks();
  // The class that serves the size and alignment, or null when the request
  // goes to the backing allocator.
  KSFixedAllocator* GetClassAllocator(size_t size, size_t alignment);
  size_t GetClassCount() const { return classCount_; }

  // Every class's consistency check, under the lock.
  bool CheckHeap();

private:
  using SyncObject = typename ThreadingPolicy::SyncObject;

  static constexpr const char* kSourceFile = "KSSmallObjectAllocator";

  // Index of the class that serves the request, or classCount_ when the
  // backing allocator does.
  size_t ClassIndexOf(size_t size, size_t alignment) const {
    if (size > largest_ || alignment > largest_) return classCount_;
    const uint64_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded > largest_) return classCount_;
    // Sizes up to the smallest class are lifted to it rather than branched
    // on: with mixed sizes that branch is mispredicted once in a few calls.
    const uint64_t lifted = rounded > smallest_ ? rounded : smallest_;
    const uint64_t index = (step_ + lifted - smallest_ - 1) >> stepShift_;
    // The classes meet every alignment for the class layouts in use; for any
    // other, an alignment the class cannot give is the backing allocator's.
    if (classes_[index].GetAlignment() < alignment) return classCount_;
    return index;
  }
  void FreeToBacking(void* block);

  KSFixedAllocator* classes_ = nullptr;
  SyncObject lock_;
  uint64_t chunkSize_ = 0;
  uint64_t largest_ = 0;
  uint64_t smallest_ = 0;
  uint64_t step_ = 0;
  uint64_t classCount_ = 0;
  uint32_t stepShift_ = 0;
  KSAllocator* backing_ = nullptr;
};

extern template class KSSmallObjectAllocator<KSSingleThreadingPolicy>;
extern template class KSSmallObjectAllocator<KSMultiThreadingPolicy>;

} // namespace KSKR
