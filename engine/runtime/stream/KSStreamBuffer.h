#pragma once
// The byte buffer behind the memory output stream, the pipe and the buffered
// input stream: a block (the caller's, or one from an allocator that may be
// replaced by a larger one), a read offset, a write offset and the highest
// write offset reached. Read offset <= write offset <= capacity, and write
// offset <= end limit, always.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSIO {

class KSStreamBuffer {
public:
  KSStreamBuffer() = default;
  KSStreamBuffer(const KSStreamBuffer&) = delete;
  KSStreamBuffer& operator=(const KSStreamBuffer&) = delete;
  ~KSStreamBuffer() { Release(); }

  // A block of the capacity from the allocator (the runtime heap when null),
  // taken at the first reservation. A grow step of 0 doubles the capacity.
  void Init(KSKR::KSAllocator* allocator, uint64_t capacity, uint64_t startOffset, bool growable, uint64_t growStep);
  // The caller's block: never grown, never freed here.
  void InitFixed(void* buffer, uint64_t capacity, uint64_t endLimit);

  // Where size bytes may be written at the write offset, or null when they do
  // not fit even after growing or compacting.
  uint8_t* Reserve(uint64_t size);
  // Stores what fits of the bytes and answers how many that was.
  uint64_t Append(const void* data, uint64_t size);
  // Counts size bytes written at the pointer Reserve gave.
  void Commit(uint64_t size);
  // Marks size unread bytes as read; when the reader catches up with the
  // writer both offsets return to 0.
  void Consume(uint64_t size);
  // Forgets every unread byte.
  void Drop() { readOffset_ = writeOffset_ = 0; }
  void Release();

  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  uint8_t* GetData() const { return data_; }
  uint64_t GetCapacity() const { return capacity_; }
  bool IsGrowable() const { return growable_; }
  uint64_t GetReadOffset() const { return readOffset_; }
  uint64_t GetWriteOffset() const { return writeOffset_; }
  uint64_t GetEndLimit() const { return endLimit_; }
  uint64_t GetGrowStep() const { return growStep_; }
  uint64_t GetUnreadSize() const { return writeOffset_ - readOffset_; }
  // Moves the write offset; the caller keeps it within [read offset, end limit].
  void SetWriteOffset(uint64_t offset) { writeOffset_ = offset; }
  void ResetOffsets() { readOffset_ = writeOffset_ = endLimit_ = 0; }

private:
  void Grow(uint64_t size);

  KSKR::KSAllocator* allocator_ = nullptr;
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  bool growable_ = false;
  uint64_t readOffset_ = 0;
  uint64_t writeOffset_ = 0;
  uint64_t endLimit_ = 0;
  uint64_t growStep_ = 0;
};

} // namespace KSIO
