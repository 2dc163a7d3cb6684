// Implements KSFastSmallObjectAllocator: small objects from descending size classes over fast fixed allocators.
#include "engine/kernel/allocator/KSFastSmallObjectAllocator.h"

#include "engine/kernel/KSAsan.h"
#include "engine/runtime/KSPanic.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

namespace KSKR {

namespace {

inline bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }
// The parameters take zero as a power of two; it then becomes the minimum.
inline bool IsPowerOfTwoOrZero(uint64_t value) { return (value & (value - 1)) == 0; }
inline uint64_t ClassAlignment(uint64_t blockSize) { return blockSize & (~blockSize + 1); }

} // namespace

template <class ThreadingPolicy>
KSFastSmallObjectAllocator<ThreadingPolicy>::KSFastSmallObjectAllocator(KSAllocator* backing, size_t chunkSize,
                                                                        size_t maxObjectSize, size_t minObjectSize,
                                                                        size_t step, size_t maxAlignment)
    : backing_(backing) {
  lock_.Initialize();
  if (minObjectSize > maxObjectSize) {
    KS_PANIC(kSourceFile, 118, "min obj size(%d) > max obj size(%d)", static_cast<int32_t>(minObjectSize),
             static_cast<int32_t>(maxObjectSize));
  }
  if (!IsPowerOfTwoOrZero(step)) {
    KS_PANIC(kSourceFile, 119, "objStepSize(%d)が２の累乗ではありません。", static_cast<int32_t>(step));
  }
  if (!IsPowerOfTwoOrZero(maxAlignment)) {
    KS_PANIC(kSourceFile, 120, "maxAlign(%d)が２の累乗ではありません。", static_cast<int32_t>(maxAlignment));
  }
  step = std::max<size_t>(step, 8);
  const uint64_t bound = std::max<size_t>(maxAlignment, 8);
  stepShift_ = static_cast<uint64_t>(std::countr_zero(step));
  // A largest size that cannot be rounded is no class any chunk can hold.
  largest_ =
      maxObjectSize > UINT64_MAX - (bound - 1) ? UINT64_MAX & ~(bound - 1) : (maxObjectSize + bound - 1) & ~(bound - 1);
  const uint64_t smallestFloor = std::max<uint64_t>(minObjectSize, 8) & ~uint64_t{7};
  classCount_ = (largest_ - smallestFloor) / step + 1;

  // Let a class that no chunk can hold complain before anything is taken from
  // the backing allocator. Which class fails depends on size and alignment
  // both, so every one is tried.
  for (uint64_t i = 0; i < classCount_; ++i) {
    KSFastFixedAllocator probe;
    const uint64_t blockSize = largest_ - i * step;
    probe.Initialize(backing_, blockSize, chunkSize, ClassAlignment(blockSize));
  }

  const bool representable = classCount_ <= SIZE_MAX / sizeof(KSFastFixedAllocator);
  const size_t bytes = representable ? classCount_ * sizeof(KSFastFixedAllocator) : SIZE_MAX;
  void* memory = representable ? backing_->AllocateAligned(bytes, 8) : nullptr;
  if (memory == nullptr) {
    KS_PANIC(kSourceFile, 154,
             "固定サイズアロケータ用のバッファ(%d[byte])の確保に失敗しました。　heap id = %d free size = %d ",
             static_cast<int32_t>(bytes), backing_->GetHeapId(), static_cast<int32_t>(backing_->GetFreeSize()));
  }
  classes_ = static_cast<KSFastFixedAllocator*>(memory);
  for (uint64_t i = 0; i < classCount_; ++i) {
    const uint64_t blockSize = largest_ - i * step;
    KSFastFixedAllocator* sizeClass = new (&classes_[i]) KSFastFixedAllocator();
    sizeClass->Initialize(backing_, blockSize, chunkSize, ClassAlignment(blockSize));
  }
}

template <class ThreadingPolicy> KSFastSmallObjectAllocator<ThreadingPolicy>::~KSFastSmallObjectAllocator() {
  for (uint64_t i = 0; i < classCount_; ++i) {
    classes_[i].Finalize();
    classes_[i].~KSFastFixedAllocator();
  }
  backing_->Free(classes_);
  lock_.Finalize();
}

template <class ThreadingPolicy>
size_t KSFastSmallObjectAllocator<ThreadingPolicy>::GetFreeSize(bool smallObjectsOnly) {
  uint64_t freeBytes = 0;
  {
    KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
    for (uint64_t i = 0; i < classCount_; ++i)
      freeBytes += classes_[i].GetFreeBytes();
  }
  return smallObjectsOnly ? freeBytes : freeBytes + backing_->GetFreeSize();
}

template <class ThreadingPolicy> size_t KSFastSmallObjectAllocator<ThreadingPolicy>::GetTotalSize() {
  KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
  uint64_t total = 0;
  for (uint64_t i = 0; i < classCount_; ++i)
    total += (classes_[i].GetBlockBytesPerChunk() + 32) * classes_[i].GetChunkCount();
  return total;
}

template <class ThreadingPolicy>
KSFastFixedAllocator* KSFastSmallObjectAllocator<ThreadingPolicy>::GetClassAllocator(size_t size, size_t alignment) {
  if (!IsPowerOfTwo(alignment)) return nullptr;
  const size_t index = ClassIndexOf(size, alignment);
  return index == classCount_ ? nullptr : &classes_[index];
}

template <class ThreadingPolicy> bool KSFastSmallObjectAllocator<ThreadingPolicy>::CheckHeap() {
  KSKR::KSDirectScopedLock<SyncObject> guard(lock_);
  for (uint64_t i = 0; i < classCount_; ++i)
    if (!classes_[i].CheckHeap()) return false;
  return true;
}

template class KSFastSmallObjectAllocator<KSSingleThreadingPolicy>;
template class KSFastSmallObjectAllocator<KSMultiThreadingPolicy>;

} // namespace KSKR
