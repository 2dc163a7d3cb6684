#include "engine/resource/stream/StreamBufferPool.h"

#include <algorithm>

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

  lock_.Lock(KSKR::KS_INFINITE);
  allocator_ = allocator;
  base_ = base;
  total_ = total;
  bufferSize_ = size;
  bufferCount_ = count;
  free_ = freeList;
  inUse_ = inUse;
  lock_.Unlock();
  return true;
}

void StreamBufferPool::Destroy() {
  lock_.Lock(KSKR::KS_INFINITE);
  KSKR::KSAllocator* allocator = allocator_;
  uint8_t* base = base_;
  KSUT::KSVector<void*>* freeList = free_;
  KSUT::KSVector<void*>* inUse = inUse_;
  allocator_ = nullptr;
  base_ = nullptr;
  total_ = 0;
  bufferSize_ = 0;
  bufferCount_ = 0;
  free_ = nullptr;
  inUse_ = nullptr;
  lock_.Unlock();
  if (base) allocator->Free(base);
  KSDeleteObject(freeList);
  KSDeleteObject(inUse);
}

bool StreamBufferPool::IsCreated() {
  lock_.Lock(KSKR::KS_INFINITE);
  const bool created = base_ != nullptr;
  lock_.Unlock();
  return created;
}

void* StreamBufferPool::Take() {
  lock_.Lock(KSKR::KS_INFINITE);
  void* buffer = nullptr;
  if (free_ && !free_->empty()) {
    buffer = free_->back();
    free_->pop_back();
    inUse_->push_back(buffer);
  }
  lock_.Unlock();
  return buffer;
}

StreamBufferPool::ReturnOutcome StreamBufferPool::Return(void* buffer) {
  auto* at = static_cast<uint8_t*>(buffer);
  lock_.Lock(KSKR::KS_INFINITE);
  ReturnOutcome outcome;
  // Compared as addresses: a pointer from elsewhere is not part of the
  // block's array, so pointer comparison would say nothing.
  const auto address = reinterpret_cast<uintptr_t>(at);
  const auto begin = reinterpret_cast<uintptr_t>(base_);
  if (!base_ || address < begin || address - begin >= total_) {
    outcome = ReturnOutcome::OutOfRange;
  } else {
    // Only a buffer that is out may come back: a second return of the same
    // buffer would list it as free twice and hand it to two streams.
    auto found = std::find(inUse_->begin(), inUse_->end(), buffer);
    if (found == inUse_->end()) {
      outcome = ReturnOutcome::NotInUse;
    } else {
      inUse_->erase(found);
      free_->push_back(buffer);
      outcome = ReturnOutcome::Accepted;
    }
  }
  lock_.Unlock();
  return outcome;
}

uint64_t StreamBufferPool::GetBufferSize() {
  lock_.Lock(KSKR::KS_INFINITE);
  const uint64_t size = bufferSize_;
  lock_.Unlock();
  return size;
}

uint32_t StreamBufferPool::GetBufferCount() {
  lock_.Lock(KSKR::KS_INFINITE);
  const uint32_t count = bufferCount_;
  lock_.Unlock();
  return count;
}

uint32_t StreamBufferPool::GetFreeCount() {
  lock_.Lock(KSKR::KS_INFINITE);
  const auto count = static_cast<uint32_t>(free_ ? free_->size() : 0);
  lock_.Unlock();
  return count;
}

uint32_t StreamBufferPool::GetInUseCount() {
  lock_.Lock(KSKR::KS_INFINITE);
  const auto count = static_cast<uint32_t>(inUse_ ? inUse_->size() : 0);
  lock_.Unlock();
  return count;
}

} // namespace KSRSD
