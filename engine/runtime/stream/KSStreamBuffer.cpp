// Implements KSStreamBuffer: the byte buffer behind the memory output stream, the pipe and the buffered input stream.
#include "engine/runtime/stream/KSStreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

void KSStreamBuffer::Init(KSKR::KSAllocator* allocator, uint64_t capacity, uint64_t startOffset, bool growable,
                          uint64_t growStep) {
  if (startOffset > capacity) KS_PANIC(nullptr, 78, "caretの値が、指定したバッファサイズ(size)を上回っています。");
  Release();
  allocator_ = allocator ? allocator : KSGetRuntimeHeapAllocator();
  capacity_ = capacity;
  growable_ = growable;
  readOffset_ = writeOffset_ = endLimit_ = startOffset;
  growStep_ = growStep;
}

void KSStreamBuffer::InitFixed(void* buffer, uint64_t capacity, uint64_t endLimit) {
  Release();
  data_ = static_cast<uint8_t*>(buffer);
  capacity_ = capacity;
  growable_ = false;
  readOffset_ = writeOffset_ = 0;
  endLimit_ = std::min(endLimit, capacity);
  growStep_ = 0;
}

uint8_t* KSStreamBuffer::Reserve(uint64_t size) {
  if (!data_) {
    if (!allocator_) KS_PANIC("Source/KSStreamBuffer", 68, "Logical error. Neigther buffer or allocator is set.");
    uint64_t obtained = std::max(capacity_, size);
    void* block = allocator_->Allocate(obtained);
    if (!block) {
      growable_ = false;
      obtained = std::min(size, capacity_);
      if (obtained != 0) block = allocator_->Allocate(obtained);
      if (!block) {
        obtained = allocator_->GetLargestFreeBlockSize();
        if (obtained != 0) block = allocator_->Allocate(obtained);
      }
    }
    if (!block) KS_PANIC("Source/KSStreamBuffer", 109, "Out of memory.");
    data_ = static_cast<uint8_t*>(block);
    capacity_ = obtained;
    // A start offset beyond a smaller block than asked for cannot stand.
    writeOffset_ = std::min(writeOffset_, capacity_);
    readOffset_ = std::min(readOffset_, writeOffset_);
    endLimit_ = std::min(endLimit_, capacity_);
  }
  if (capacity_ - writeOffset_ < size) Grow(size);
  return capacity_ - writeOffset_ >= size ? data_ + writeOffset_ : nullptr;
}

void KSStreamBuffer::Grow(uint64_t size) {
  const uint64_t unread = writeOffset_ - readOffset_;
  const uint64_t freeRoom = capacity_ - writeOffset_ + readOffset_;
  if (growable_ && freeRoom < size) {
    if (!allocator_) KS_PANIC("Source/KSStreamBuffer", 142, "Logical error. Allocator not set.");
    uint64_t grown = growStep_ != 0 ? capacity_ + growStep_ : capacity_ * 2;
    if (grown < capacity_) grown = UINT64_MAX;
    const uint64_t needed = unread + size < unread ? UINT64_MAX : unread + size;
    grown = std::max(grown, needed);
    void* block = allocator_->Allocate(grown);
    if (block) {
      if (unread != 0) std::memcpy(block, data_ + readOffset_, static_cast<size_t>(unread));
      allocator_->Free(data_);
      data_ = static_cast<uint8_t*>(block);
      capacity_ = grown;
      writeOffset_ -= readOffset_;
      endLimit_ -= readOffset_;
      readOffset_ = 0;
      return;
    }
    growable_ = false;
  }
  if (readOffset_ == writeOffset_) return;
  std::memmove(data_, data_ + readOffset_, static_cast<size_t>(unread));
  writeOffset_ -= readOffset_;
  endLimit_ -= readOffset_;
  readOffset_ = 0;
}

uint64_t KSStreamBuffer::Append(const void* data, uint64_t size) {
  if (size == 0) return 0;
  uint8_t* target = Reserve(size);
  if (!target) {
    size = capacity_ - writeOffset_;
    if (size == 0) return 0;
    target = Reserve(size);
    if (!target) return 0;
  }
  std::memcpy(target, data, static_cast<size_t>(size));
  Commit(size);
  return size;
}

void KSStreamBuffer::Commit(uint64_t size) {
  writeOffset_ += std::min(size, capacity_ - writeOffset_);
  endLimit_ = std::max(endLimit_, writeOffset_);
}

void KSStreamBuffer::Consume(uint64_t size) {
  readOffset_ += std::min(size, writeOffset_ - readOffset_);
  if (readOffset_ == writeOffset_) readOffset_ = writeOffset_ = 0;
}

void KSStreamBuffer::Release() {
  if (allocator_ && data_) allocator_->Free(data_);
  allocator_ = nullptr;
  data_ = nullptr;
  capacity_ = 0;
  readOffset_ = writeOffset_ = endLimit_ = 0;
  growStep_ = 0;
}

} // namespace KSIO
