// Implements KSBufferedInputStream: puts a read buffer in front of another input stream.
#include "engine/runtime/stream/KSBufferedInputStream.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/KSPanic.h"

namespace KSIO {

namespace {
[[noreturn]] void ConstructionFailed() {
  KS_PANIC("KSBufferedInputStream", __LINE__, "KSBufferedInputStream construction failed.");
}
} // namespace

KSBufferedInputStream::KSBufferedInputStream(KSInputStream* source, uint64_t capacity, bool growable,
                                             KSKR::KSAllocator* allocator) {
  if (!Setup(source, capacity, growable, allocator)) ConstructionFailed();
}

KSBufferedInputStream::KSBufferedInputStream(KSInputStream* source, KSKR::KSAllocator* allocator, uint64_t capacity,
                                             bool growable) {
  if (!Setup(source, capacity, growable, allocator)) ConstructionFailed();
}

KSBufferedInputStream::KSBufferedInputStream(KSInputStream* source, void* memory, uint64_t size) {
  if (!Setup(source, memory, size)) ConstructionFailed();
}

KSBufferedInputStream::~KSBufferedInputStream() { buffer_.Release(); }

bool KSBufferedInputStream::Setup(KSInputStream* source, uint64_t capacity, bool growable,
                                  KSKR::KSAllocator* allocator) {
  source_ = source;
  if (HasBuffer() || !allocator || capacity == 0) return false;
  buffer_.Init(allocator, capacity, 0, growable, 0);
  return true;
}

bool KSBufferedInputStream::Setup(KSInputStream* source, KSKR::KSAllocator* allocator, uint64_t capacity,
                                  bool growable) {
  return Setup(source, capacity, growable, allocator);
}

bool KSBufferedInputStream::Setup(KSInputStream* source, void* memory, uint64_t size) {
  source_ = source;
  if (HasBuffer() || !memory || size == 0) return false;
  buffer_.InitFixed(memory, size, size);
  return true;
}

bool KSBufferedInputStream::Release() {
  source_ = nullptr;
  sourceEnded_ = false;
  buffer_.Release();
  return true;
}

void KSBufferedInputStream::Fill() {
  if (sourceEnded_) return;
  if (!source_) {
    sourceEnded_ = true;
    return;
  }
  const uint64_t space = buffer_.GetCapacity() - buffer_.GetWriteOffset();
  uint8_t* target = buffer_.Reserve(space);
  // The buffer may have come out smaller than asked for.
  const uint64_t room = std::min(space, buffer_.GetCapacity() - buffer_.GetWriteOffset());
  const int32_t count = target ? source_->Read(target, room) : -1;
  if (count < 0) {
    sourceEnded_ = true;
    return;
  }
  buffer_.Commit(std::min(static_cast<uint64_t>(count), room));
}

int32_t KSBufferedInputStream::Read(void* buffer, uint64_t size) {
  if (sourceEnded_ && buffer_.GetUnreadSize() == 0) return -1;
  auto* destination = static_cast<uint8_t*>(buffer);
  uint64_t total = 0;
  size = std::min(size, KS_IO_TRANSFER_LIMIT - 1);
  do {
    if (buffer_.GetUnreadSize() == 0) {
      Fill();
      // A source that delivers nothing without reporting its end would be
      // asked for ever.
      if (buffer_.GetUnreadSize() == 0) break;
    }
    if (size == 0) break;
    const uint64_t count = std::min(size, buffer_.GetUnreadSize());
    std::memcpy(destination, buffer_.GetData() + buffer_.GetReadOffset(), static_cast<size_t>(count));
    buffer_.Consume(count);
    destination += count;
    total += count;
    size -= count;
  } while (size != 0);
  // A read that meets the end with nothing gathered reports the end at once.
  if (total == 0 && sourceEnded_ && size != 0) return -1;
  return static_cast<int32_t>(total);
}

uint64_t KSBufferedInputStream::GetRemaining() {
  const uint64_t buffered = buffer_.GetUnreadSize();
  const uint64_t remaining = source_ ? source_->GetRemaining() : 0;
  // A source that does not know reports the largest count; keep it so.
  return remaining > UINT64_MAX - buffered ? UINT64_MAX : buffered + remaining;
}

uint64_t KSBufferedInputStream::Skip(uint64_t count) {
  const uint64_t buffered = buffer_.GetUnreadSize();
  if (count > buffered) {
    buffer_.Drop();
    return buffered + (source_ ? source_->Skip(count - buffered) : 0);
  }
  buffer_.Consume(count);
  return count;
}

void KSBufferedInputStream::Close() {
  buffer_.Drop();
  if (source_) source_->Close();
}

} // namespace KSIO
