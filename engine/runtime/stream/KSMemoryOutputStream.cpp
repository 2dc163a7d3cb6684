// Implements KSMemoryOutputStream: writes into a caller's fixed buffer or into a block.
#include "engine/runtime/stream/KSMemoryOutputStream.h"

#include <algorithm>

#include "engine/runtime/stream/KSPseudoAsyncOutputStream.h"

namespace KSIO {

KSMemoryOutputStream::KSMemoryOutputStream(void* buffer, uint64_t size) { buffer_.InitFixed(buffer, size, size); }

KSMemoryOutputStream::KSMemoryOutputStream(KSKR::KSAllocator* allocator, uint64_t initialCapacity, bool growable,
                                           uint64_t growStep) {
  buffer_.Init(allocator, initialCapacity, 0, growable, growStep);
}

bool KSMemoryOutputStream::OpenFixed(void* buffer, uint64_t size) {
  if (IsOpen() || !buffer || size == 0) return false;
  buffer_.InitFixed(buffer, size, size);
  return true;
}

bool KSMemoryOutputStream::OpenGrowable(KSKR::KSAllocator* allocator, uint64_t initialCapacity, bool growable,
                                        uint64_t growStep) {
  if (IsOpen() || !allocator || initialCapacity == 0) return false;
  buffer_.Init(allocator, initialCapacity, 0, growable, growStep);
  return true;
}

uint64_t KSMemoryOutputStream::Write(const void* data, uint64_t size) {
  const uint64_t stored = buffer_.Append(data, size);
  status_ = stored < size ? KS_IO_SHORT_WRITE : KS_IO_OK;
  return stored;
}

void KSMemoryOutputStream::Close() {
  buffer_.Release();
  lastAsyncCount_ = 0;
  status_ = KS_IO_OK;
}

bool KSMemoryOutputStream::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  return detail::PseudoWaitWrite(lastAsyncCount_, pending, transferred);
}

bool KSMemoryOutputStream::WriteAsync(const void* data, uint64_t size) {
  return detail::PseudoWriteAsync(*this, lastAsyncCount_, data, size);
}

bool KSMemoryOutputStream::Seek(int64_t offset, int32_t origin) {
  uint64_t base;
  switch (origin) {
  case KS_SEEK_BEGIN:
    base = 0;
    break;
  case KS_SEEK_CURRENT:
    base = buffer_.GetWriteOffset();
    break;
  case KS_SEEK_END:
    base = buffer_.GetEndLimit();
    break;
  default:
    return false;
  }
  uint64_t target;
  if (offset < 0) {
    const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
    target = back > base ? 0 : base - back;
  } else {
    target = base + static_cast<uint64_t>(offset);
    if (target < base) target = UINT64_MAX;
  }
  target = std::max(target, buffer_.GetReadOffset());
  target = std::min(target, buffer_.GetEndLimit());
  buffer_.SetWriteOffset(target);
  return true;
}

} // namespace KSIO
