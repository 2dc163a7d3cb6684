// Implements StreamBufferPool: the equal stream buffers of one stream queue, carved from one block.
#include "engine/resource/stream/StreamBufferPool.h"

#include <algorithm>
#include <utility>

#include "engine/kernel/allocator/KSNew.h"

namespace KSRSD {

namespace {
// Stream buffers start on cache lines, as the loaders' destinations do.
constexpr size_t kBufferAlignment = 128;
} // namespace

bool StreamBufferPool::Create(KSKR::KSAllocator* allocator, uint64_t size, uint32_t count) {
  Destroy();
  if (!allocator || size == 0 || count == 0 || size > UINT64_MAX / count) return false;
  const uint64_t total = size * count;
  if (total > SIZE_MAX) return false;
  auto* freeList = KSNewObject<KSUT::KSVector<void*>>(allocator, allocator);
  auto* inUse = KSNewObject<KSUT::KSVector<void*>>(allocator, allocator);
  void* block = freeList && inUse ? allocator->AllocateAligned(static_cast<size_t>(total), kBufferAlignment) : nullptr;
  if (!block) {
    KSDeleteObject(freeList);
    KSDeleteObject(inUse);
    return false;
  }
  freeList->reserve(count);
  inUse->reserve(count);
  auto* base = static_cast<uint8_t*>(block);
  for (uint32_t i = 0; i < count; ++i)
    freeList->push_back(base + static_cast<uint64_t>(i) * size);

  KSKR::KSScopedLock hold(lock_);
  allocator_ = allocator;
  base_ = base;
  total_ = total;
  bufferSize_ = size;
  bufferCount_ = count;
  free_ = freeList;
  inUse_ = inUse;
  return true;
}

void StreamBufferPool::Destroy() {
  KSKR::KSAllocator* allocator;
  uint8_t* base;
  KSUT::KSVector<void*>* freeList;
  KSUT::KSVector<void*>* inUse;
  {
    KSKR::KSScopedLock hold(lock_);
    allocator = std::exchange(allocator_, nullptr);
    base = std::exchange(base_, nullptr);
    freeList = std::exchange(free_, nullptr);
    inUse = std::exchange(inUse_, nullptr);
    total_ = 0;
    bufferSize_ = 0;
    bufferCount_ = 0;
  }
  if (base) allocator->Free(base);
  KSDeleteObject(freeList);
  KSDeleteObject(inUse);
}

bool StreamBufferPool::IsCreated() {
  KSKR::KSScopedLock hold(lock_);
  return base_ != nullptr;
}

void* StreamBufferPool::Take() {
  KSKR::KSScopedLock hold(lock_);
  if (!free_ || free_->empty()) return nullptr;
  void* buffer = free_->back();
  free_->pop_back();
  inUse_->push_back(buffer);
  return buffer;
}

StreamBufferPool::ReturnOutcome StreamBufferPool::Return(void* buffer) {
  KSKR::KSScopedLock hold(lock_);
  // Compared as addresses: a pointer from elsewhere is not part of the
  // block's array, so pointer comparison would say nothing.
  const auto address = reinterpret_cast<uintptr_t>(buffer);
  const auto begin = reinterpret_cast<uintptr_t>(base_);
  if (!base_ || address < begin || address - begin >= total_) return ReturnOutcome::OutOfRange;
  // Only a buffer that is out may come back: a second return of the same
  // buffer would list it as free twice and hand it to two streams.
  auto found = std::find(inUse_->begin(), inUse_->end(), buffer);
  if (found == inUse_->end()) return ReturnOutcome::NotInUse;
  inUse_->erase(found);
  free_->push_back(buffer);
  return ReturnOutcome::Accepted;
}

uint64_t StreamBufferPool::GetBufferSize() {
  KSKR::KSScopedLock hold(lock_);
  return bufferSize_;
}

uint32_t StreamBufferPool::GetBufferCount() {
  KSKR::KSScopedLock hold(lock_);
  return bufferCount_;
}

uint32_t StreamBufferPool::GetFreeCount() {
  KSKR::KSScopedLock hold(lock_);
  return static_cast<uint32_t>(free_ ? free_->size() : 0);
}

uint32_t StreamBufferPool::GetInUseCount() {
  KSKR::KSScopedLock hold(lock_);
  return static_cast<uint32_t>(inUse_ ? inUse_->size() : 0);
}

} // namespace KSRSD
