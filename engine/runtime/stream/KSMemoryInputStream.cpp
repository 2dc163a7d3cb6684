// Implements KSMemoryInputStream: reads a caller's bytes, which it never owns.
#include "engine/runtime/stream/KSMemoryInputStream.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"
#include "engine/runtime/KSPanic.h"

namespace KSIO {

KSMemoryInputStream::KSMemoryInputStream(const void* data, uint64_t size)
    : size_(data ? size : 0), data_(static_cast<const uint8_t*>(data)), open_(true) {}

bool KSMemoryInputStream::Open(const void* data, uint64_t size) {
  if (open_) return false;
  if (size >= KS_IO_TRANSFER_LIMIT) KS_PANIC("Source/KSMemoryInputStream", 82, "faild! szBuffer over 2GB.");
  size_ = data ? size : 0;
  data_ = static_cast<const uint8_t*>(data);
  position_ = 0;
  open_ = true;
  return true;
}

int32_t KSMemoryInputStream::Read(void* buffer, uint64_t size) {
  if (!open_) return -1;
  if (size == 0) return 0;
  if (position_ >= size_) return -1;
  // A count must fit the signed result even over data given to the
  // constructor beyond the transfer limit.
  const uint64_t count = std::min({size, size_ - position_, KS_IO_TRANSFER_LIMIT - 1});
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
  position_ += count;
  return static_cast<int32_t>(count);
}

uint64_t KSMemoryInputStream::Skip(uint64_t count) {
  if (!open_) return 0;
  if (count >= KS_IO_TRANSFER_LIMIT) KS_PANIC("Source/KSMemoryInputStream", 190, "faild! length over 2GB.");
  const uint64_t skipped = std::min(count, size_ - position_);
  position_ += skipped;
  return skipped;
}

void KSMemoryInputStream::Close() {
  open_ = false;
  lastAsyncCount_ = 0;
}

bool KSMemoryInputStream::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  return detail::PseudoWaitAsync(lastAsyncCount_, pending, transferred);
}

bool KSMemoryInputStream::ReadAsync(void* buffer, uint64_t size) {
  return detail::PseudoReadAsync(*this, lastAsyncCount_, buffer, size);
}

bool KSMemoryInputStream::Seek(int64_t offset, int32_t origin) {
  uint64_t base;
  switch (origin) {
  case KS_SEEK_BEGIN:
    base = 0;
    break;
  case KS_SEEK_CURRENT:
    base = position_;
    break;
  case KS_SEEK_END:
    position_ = offset >= 0 ? size_ : size_ - std::min(size_, static_cast<uint64_t>(-(offset + 1)) + 1);
    return true;
  default:
    return false;
  }
  if (offset < 0) {
    const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
    position_ = back > base ? 0 : base - back;
  } else {
    position_ = std::min(size_, base + std::min(static_cast<uint64_t>(offset), size_));
  }
  position_ = std::min(position_, size_);
  return true;
}

} // namespace KSIO
