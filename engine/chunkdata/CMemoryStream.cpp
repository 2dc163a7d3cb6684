// This file implements the memory-block stream.
#include "engine/chunkdata/CMemoryStream.h"

#include <algorithm>
#include <cstring>

#include "engine/chunkdata/BWLibBinHooks.h"

namespace BWLibBin {

CMemoryStream::~CMemoryStream() {
  if (IsOpen()) Close();
}

bool CMemoryStream::Create(int32_t size, int32_t growthStep) {
  if (size < 0 || growthStep < 0) return false;
  Close();
  block_ = AllocArray<unsigned char>(size);
  std::memset(block_, 0, static_cast<size_t>(size));
  size_ = size;
  growthStep_ = growthStep != 0 ? growthStep : size;
  ownsBlock_ = true;
  offset_ = 0;
  return true;
}

bool CMemoryStream::Attach(void* block, int32_t size) {
  if (!block || size < 0) return false;
  Close();
  block_ = static_cast<unsigned char*>(block);
  size_ = size;
  growthStep_ = 0;
  ownsBlock_ = false;
  offset_ = 0;
  return true;
}

bool CMemoryStream::Grow(int64_t extra) {
  if (growthStep_ <= 0 || extra <= 0) return false;
  const int64_t steps = (extra + growthStep_ - 1) / growthStep_;
  const int64_t grown = size_ + steps * growthStep_;
  if (grown > INT32_MAX) return false;
  auto* block = AllocArray<unsigned char>(grown);
  if (size_ > 0) std::memcpy(block, block_, static_cast<size_t>(size_));
  // A write past the end leaves a gap; it reads back as zeros.
  std::memset(block + size_, 0, static_cast<size_t>(grown - size_));
  if (ownsBlock_) FreeBlock(block_);
  block_ = block;
  ownsBlock_ = true;
  size_ = static_cast<int32_t>(grown);
  return true;
}

int32_t CMemoryStream::Read(void* destination, int32_t length) {
  if (!block_ || length < 0 || !destination) return 0;
  int64_t n = std::min<int64_t>(length, size_ - offset_);
  if (n > 0) std::memcpy(destination, block_ + offset_, static_cast<size_t>(n));
  // From beyond the end this moves the position back to the end.
  offset_ += n;
  return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

int32_t CMemoryStream::Write(const void* source, int32_t length) {
  if (!block_ || length < 0 || !source) return 0;
  int64_t n = length;
  const int64_t remaining = size_ - offset_;
  if (n > remaining && (growthStep_ == 0 || !Grow(n - remaining))) n = remaining;
  if (n > 0) std::memcpy(block_ + offset_, source, static_cast<size_t>(n));
  offset_ += n;
  return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

bool CMemoryStream::Seek(int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
  case kSeekBegin:
    target = offset;
    break;
  case kSeekCurrent:
    target = offset_ + offset;
    break;
  case kSeekEnd:
    target = static_cast<int64_t>(size_) + offset;
    break;
  default:
    return true;
  }
  if (target < 0 || target > INT32_MAX) return false;
  offset_ = target;
  return true;
}

void CMemoryStream::SetSize(int32_t size) {
  if (!block_ || size < 0 || size == size_) return;
  if (size > size_) {
    Grow(static_cast<int64_t>(size) - size_);
    return;
  }
  size_ = size;
  if (offset_ >= size) offset_ = size;
}

void CMemoryStream::Close() {
  if (ownsBlock_) FreeBlock(block_);
  block_ = nullptr;
  offset_ = 0;
  size_ = 0;
  growthStep_ = 0;
  ownsBlock_ = false;
}

} // namespace BWLibBin
