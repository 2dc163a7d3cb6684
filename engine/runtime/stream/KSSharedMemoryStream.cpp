// Implements KSSharedMemoryStream: an in-memory pipe.
#include "engine/runtime/stream/KSSharedMemoryStream.h"

#include <algorithm>
#include <cstring>

namespace KSIO {

KSSharedMemoryStream::KSSharedMemoryStream(KSKR::KSAllocator* allocator, uint64_t capacity, bool growable) {
  buffer_.Init(allocator, capacity, 0, growable, 0);
}

KSSharedMemoryStream::KSSharedMemoryStream(uint64_t capacity, KSKR::KSAllocator* allocator, bool growable)
    : KSSharedMemoryStream(allocator, capacity, growable) {}

KSSharedMemoryStream::KSSharedMemoryStream(void* buffer, uint64_t capacity) { buffer_.InitFixed(buffer, capacity, 0); }

int32_t KSSharedMemoryStream::SharedMemoryInputStream::Read(void* buffer, uint64_t size) {
  if (!open_) return -1;
  if (size == 0) return 0;
  const uint64_t count = std::min({size, buffer_->GetUnreadSize(), KS_IO_TRANSFER_LIMIT - 1});
  if (count == 0) return -1;
  std::memcpy(buffer, buffer_->GetData() + buffer_->GetReadOffset(), static_cast<size_t>(count));
  buffer_->Consume(count);
  return static_cast<int32_t>(count);
}

uint64_t KSSharedMemoryStream::SharedMemoryInputStream::Skip(uint64_t count) {
  const uint64_t skipped = std::min(count, buffer_->GetUnreadSize());
  buffer_->Consume(skipped);
  return skipped;
}

} // namespace KSIO
