// This file implements the byte ring's copies, index moves and the framed
// record exchange.
#include "game/sys/ring/ByteRing.h"

#include <cstring>

namespace NS_PYRN {

void ByteRing::Clear() {
  data_ = nullptr;
  capacity_ = 0;
  readIndex_.store(0, std::memory_order_relaxed);
  writeIndex_.store(0, std::memory_order_relaxed);
}

void ByteRing::Attach(uint8_t* data, uint32_t capacity) {
  data_ = data;
  capacity_ = capacity;
}

uint32_t ByteRing::Reset() {
  data_ = nullptr;
  capacity_ = 0;
  const uint32_t oldRead = readIndex_.exchange(0, std::memory_order_acq_rel);
  writeIndex_.exchange(0, std::memory_order_acq_rel);
  return oldRead;
}

uint32_t ByteRing::GetAvailable() const {
  const uint32_t read = readIndex_.load(std::memory_order_acquire);
  const uint32_t write = writeIndex_.load(std::memory_order_acquire);
  return write >= read ? write - read : write + capacity_ - read;
}

uint32_t ByteRing::GetFree() const {
  const uint32_t read = readIndex_.load(std::memory_order_acquire);
  const uint32_t write = writeIndex_.load(std::memory_order_acquire);
  if (capacity_ == 0) return 0;
  return write < read ? read - write - 1 : read + capacity_ - write - 1;
}

uint32_t ByteRing::WriteAt(const void* source, uint32_t length, uint32_t offset) {
  if (length >= capacity_) return 0;
  const uint64_t start = (static_cast<uint64_t>(writeIndex_.load(std::memory_order_relaxed)) + offset) % capacity_;
  const uint64_t first = capacity_ - start < length ? capacity_ - start : length;
  std::memcpy(data_ + start, source, first);
  std::memcpy(data_, static_cast<const uint8_t*>(source) + first, length - first);
  return length;
}

void ByteRing::CopyOut(void* destination, uint32_t length, uint64_t start) const {
  start %= capacity_;
  const uint64_t first = capacity_ - start < length ? capacity_ - start : length;
  std::memcpy(destination, data_ + start, first);
  std::memcpy(static_cast<uint8_t*>(destination) + first, data_, length - first);
}

uint32_t ByteRing::PeekAt(void* destination, uint32_t length, uint32_t offset) const {
  // In 64 bits: a payload length near 2^32 taken from a packet header must not
  // wrap round to a small number.
  if (static_cast<uint64_t>(length) + offset > GetAvailable() || length >= capacity_) return 0;
  CopyOut(destination, length, static_cast<uint64_t>(readIndex_.load(std::memory_order_relaxed)) + offset);
  return length;
}

uint32_t ByteRing::ReadAt(void* destination, uint32_t length, uint32_t offset) const {
  if (length >= capacity_) return 0;
  CopyOut(destination, length, static_cast<uint64_t>(readIndex_.load(std::memory_order_relaxed)) + offset);
  return length;
}

void ByteRing::Publish(uint32_t count) {
  if (!capacity_) return;
  const uint64_t write = writeIndex_.load(std::memory_order_relaxed);
  writeIndex_.exchange(static_cast<uint32_t>((write + count) % capacity_), std::memory_order_acq_rel);
}

void ByteRing::Consume(uint32_t count) {
  if (!capacity_) return;
  const uint64_t read = readIndex_.load(std::memory_order_relaxed);
  readIndex_.exchange(static_cast<uint32_t>((read + count) % capacity_), std::memory_order_acq_rel);
}

bool ByteRing::PushRecord(uint32_t type, const void* payload, uint32_t length) {
  if (GetFree() <= kRecordHeaderSize) return false;
  const uint32_t header[2] = {type, length};
  WriteAt(header, kRecordHeaderSize, 0);
  if (GetFree() < static_cast<uint64_t>(length) + kRecordHeaderSize) return false;
  WriteAt(payload, length, kRecordHeaderSize);
  Publish(length + kRecordHeaderSize);
  return true;
}

bool ByteRing::PopRecord(uint32_t* type, void* payload, uint32_t capacity, uint32_t* length) {
  uint32_t header[2];
  if (PeekAt(header, kRecordHeaderSize, 0) == 0) return false;
  if (header[1] > capacity) return false;
  if (header[1] && PeekAt(payload, header[1], kRecordHeaderSize) == 0) return false;
  *type = header[0];
  *length = header[1];
  Consume(header[1] + kRecordHeaderSize);
  return true;
}

} // namespace NS_PYRN
