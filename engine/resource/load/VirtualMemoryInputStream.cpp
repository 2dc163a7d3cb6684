// Implements VirtualMemoryInputStream: a file that arrives chunk by chunk, read as one continuous stream.
#include "engine/resource/load/VirtualMemoryInputStream.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/KSPanic.h"

namespace KSRSD {

VirtualMemoryInputStream::VirtualMemoryInputStream(const void* buffer, uint64_t size)
    : size_(size), base_(static_cast<const uint8_t*>(buffer)) {}

int32_t VirtualMemoryInputStream::Read(void* buffer, uint64_t size) {
  if (!base_) return -1;
  if (size == 0) return 0;
  // A 32-bit count cannot report more than this in one read.
  const uint64_t n = std::min<uint64_t>({size, size_ - caret_, 0x7FFFFFFFu});
  if (n != 0) std::memcpy(buffer, base_ + caret_, n);
  caret_ += n;
  totalRead_ += n;
  return static_cast<int32_t>(n);
}

uint64_t VirtualMemoryInputStream::Skip(uint64_t count) {
  if (!base_) return 0;
  const uint64_t n = std::min(count, size_ - caret_);
  caret_ += n;
  totalRead_ += n;
  return n;
}

bool VirtualMemoryInputStream::Open(const void* buffer, uint64_t size) {
  // A null window would read as a closed stream.
  if (base_ || !buffer) return false;
  status_ = 0;
  base_ = static_cast<const uint8_t*>(buffer);
  caret_ = 0;
  totalRead_ = 0;
  size_ = size;
  ClearAsyncCount();
  return true;
}

bool VirtualMemoryInputStream::UpdateBuffer(const void* buffer, uint64_t size) {
  if (!base_ || !buffer) return false;
  base_ = static_cast<const uint8_t*>(buffer);
  size_ = size;
  caret_ = 0;
  return true;
}

void VirtualMemoryInputStream::SeekPosition(int64_t, int32_t) {
  KS_PANIC("VirtualMemoryInputStream", 0, "VirtualMemoryInputStream::SeekPosition() is not implemented.");
}

} // namespace KSRSD
