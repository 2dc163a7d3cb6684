// Implements KSSmallObjectAllocator: small objects without per-block overhead.
#include "engine/kernel/allocator/KSSmallObjectAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

namespace KSKR {

namespace {

inline bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }
inline uint64_t RoundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
// A class's blocks are aligned to the lowest set bit of their size.
inline uint64_t ClassAlignment(uint64_t blockSize) { return blockSize & (~blockSize + 1); }

} // namespace

template <class ThreadingPolicy>
KSSmallObjectAllocator<ThreadingPolicy>::KSSmallObjectAllocator(KSAllocator* backing, size_t chunkSize,
                                                                size_t maxObjectSize, size_t minObjectSize, size_t step)
    : backing_(backing) {
  lock_.Initialize();
  if (chunkSize == 0 || maxObjectSize > (chunkSize - 1) / 2) {
    KS_PANIC(kSourceFile, 190, "chunk size is too small. ( chunkSize %d maxObjectSize %d)",
             static_cast<int32_t>(chunkSize), static_cast<int32_t>(maxObjectSize));
  }
  // Zero passes the power-of-two test here and then becomes 8.
  if ((step & (step - 1)) != 0) step = 16;
  if (step < 8) step = 8;
  chunkSize_ = chunkSize;
  step_ = step;
  stepShift_ = static_cast<uint32_t>(std::countr_zero(step));
  // Every class holds at least a free-list link. The largest object is below
  // half the chunk, so neither rounding can wrap.
  largest_ = std::max<uint64_t>(RoundUp(maxObjectSize, 8), 8);
  smallest_ = minObjectSize > largest_ ? largest_ : std::max<uint64_t>(RoundUp(minObjectSize, step), step);
  smallest_ = std::min(smallest_, largest_);
  const uint64_t lastIndex = (step + largest_ - smallest_ - 1) / step;
  classCount_ = lastIndex + 1;

  // The largest class is the only one a chunk can be too small for; let it
  // complain before anything is taken from the backing allocator.
  {
    KSFixedAllocator probe;
    probe.Initialize(backing_, largest_, chunkSize_, ClassAlignment(largest_));
  }

  const bool representable = classCount_ <= SIZE_MAX / sizeof(KSFixedAllocator);
  const size_t bytes = representable ? classCount_ * sizeof(KSFixedAllocator) : SIZE_MAX;
  void* memory = representable ? backing_->AllocateAligned(bytes, 8) : nullptr;
  if (memory == nullptr) {
    KS_PANIC(kSourceFile, __LINE__, "failed to allocate size classes.(%d[byte]) heap id = %d free size = %d",
             static_cast<int32_t>(bytes), backing_->GetHeapId(), static_cast<int32_t>(backing_->GetFreeSize()));
  }
  classes_ = static_cast<KSFixedAllocator*>(memory);
  for (uint64_t i = 0; i < classCount_; ++i) {
    const uint64_t blockSize = i == lastIndex ? largest_ : smallest_ + i * step;
    KSFixedAllocator* sizeClass = new (&classes_[i]) KSFixedAllocator();
    sizeClass->Initialize(backing_, blockSize, chunkSize_, ClassAlignment(blockSize));
  }
}

template <class ThreadingPolicy> KSSmallObjectAllocator<ThreadingPolicy>::~KSSmallObjectAllocator() {
  for (uint64_t i = 0; i < classCount_; ++i) {
    classes_[i].Finalize();
    classes_[i].~KSFixedAllocator();
  }
  backing_->Free(classes_);
  lock_.Finalize();
}

template <class ThreadingPolicy> void KSSmallObjectAllocator<ThreadingPolicy>::FreeToBacking(void* block) {
  // A small object given back with a large size would reach the backing
  // allocator as a pointer into the middle of a chunk.
  {
    KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
    for (uint64_t i = 0; i < classCount_; ++i)
      if (classes_[i].Owns(block)) KS_PANIC(kSourceFile, __LINE__, "failed to find chunk to deallocate.");
  }
  backing_->Free(block);
}

template <class ThreadingPolicy>
size_t KSSmallObjectAllocator<ThreadingPolicy>::GetAllocatedBlockCount(bool smallObjectsOnly) {
  uint64_t live = 0;
  uint64_t chunks = 0;
  {
    KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
    for (uint64_t i = 0; i < classCount_; ++i) {
      live += classes_[i].GetAllocatedBlockCount();
      chunks += classes_[i].GetChunkCount();
    }
  }
  if (smallObjectsOnly) return live;
  const size_t backingBlocks = backing_->GetAllocatedBlockCount();
  return live + (backingBlocks > chunks ? backingBlocks - chunks : 0);
}

template <class ThreadingPolicy> size_t KSSmallObjectAllocator<ThreadingPolicy>::GetFreeSize(bool smallObjectsOnly) {
  uint64_t freeBytes = 0;
  {
    KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
    for (uint64_t i = 0; i < classCount_; ++i)
      freeBytes += classes_[i].GetFreeBlockCount() * classes_[i].GetBlockSize();
  }
  return smallObjectsOnly ? freeBytes : freeBytes + backing_->GetFreeSize();
}

template <class ThreadingPolicy> void KSSmallObjectAllocator<ThreadingPolicy>::ReleaseEmptyChunks() {
  KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
  for (uint64_t i = 0; i < classCount_; ++i)
    classes_[i].ReleaseEmptyChunks();
}

template <class ThreadingPolicy>
KSFixedAllocator* KSSmallObjectAllocator<ThreadingPolicy>::GetClassAllocator(size_t size, size_t alignment) {
  if (!IsPowerOfTwo(alignment)) return nullptr;
  const size_t index = ClassIndexOf(size, alignment);
  return index == classCount_ ? nullptr : &classes_[index];
}

template <class ThreadingPolicy> bool KSSmallObjectAllocator<ThreadingPolicy>::CheckHeap() {
  KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
  for (uint64_t i = 0; i < classCount_; ++i)
    if (!classes_[i].CheckHeap()) return false;
  return true;
}

template class KSSmallObjectAllocator<KSSingleThreadingPolicy>;
template class KSSmallObjectAllocator<KSMultiThreadingPolicy>;

} // namespace KSKR
