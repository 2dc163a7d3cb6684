// This file implements the base stream, its aligned value transfers and the
// copy shared by every kind of stream.
#include "engine/chunkdata/CStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace BWLibBin {

CStream::~CStream() = default;

int32_t CStream::Read(void*, int32_t) { return 0; }
int32_t CStream::Write(const void*, int32_t) { return 0; }
bool CStream::Seek(int32_t, int32_t) { return false; }
int32_t CStream::Tell() { return 0; }
void CStream::Close() {}
bool CStream::IsOpen() { return false; }
void CStream::SetSize(int32_t) {}

int32_t CStream::GetSize() {
  const int32_t position = Tell();
  Seek(0, kSeekEnd);
  const int32_t size = Tell();
  Seek(position, kSeekBegin);
  return size;
}

bool CStream::CopyFrom(CStream& source) {
  constexpr int32_t kPass = 1024;
  const int32_t remembered = source.Tell();
  const int32_t size = source.GetSize();
  source.Seek(0, kSeekBegin);
  SetSize(size);
  Seek(0, kSeekBegin);
  bool result = true;
  unsigned char buffer[kPass];
  for (int32_t left = size; left > 0; left -= kPass) {
    const int32_t k = std::min(left, kPass);
    const int32_t got = source.Read(buffer, k);
    // Only the bytes that arrived are written: the rest of the buffer would
    // be stale bytes of the previous pass.
    const int32_t put = got > 0 ? Write(buffer, got) : 0;
    if (got != k || put != k) result = false;
  }
  source.Seek(remembered, kSeekBegin);
  Seek(0, kSeekBegin);
  return result;
}

bool CStream::AlignRead(int32_t w) {
  if (w <= 1) return true;
  const int32_t r = Tell() % w;
  return r <= 0 || Seek(w - r, kSeekCurrent);
}

bool CStream::AlignWrite(int32_t w) {
  if (w <= 1) return true;
  const int32_t r = Tell() % w;
  if (r <= 0) return true;
  static const unsigned char kZeros[8] = {};
  return Write(kZeros, w - r) == w - r;
}

bool CStream::CanHold(int64_t bytes) {
  if (bytes < 0) return false;
  return bytes <= static_cast<int64_t>(GetSize()) - Tell();
}

void SwapValues(void* values, int64_t count, int32_t w) {
  auto* bytes = static_cast<unsigned char*>(values);
  switch (w) {
  case 2:
    for (int64_t i = 0; i < count; ++i, bytes += 2)
      std::swap(bytes[0], bytes[1]);
    break;
  case 4:
    for (int64_t i = 0; i < count; ++i, bytes += 4) {
      uint32_t v;
      std::memcpy(&v, bytes, 4);
      v = __builtin_bswap32(v);
      std::memcpy(bytes, &v, 4);
    }
    break;
  case 8:
    for (int64_t i = 0; i < count; ++i, bytes += 8) {
      uint64_t v;
      std::memcpy(&v, bytes, 8);
      v = __builtin_bswap64(v);
      std::memcpy(bytes, &v, 8);
    }
    break;
  default:
    break;
  }
}

bool CStream::ReadValues(void* destination, int32_t count, int32_t w, bool swap) {
  if (count < 0 || w < 1) return false;
  const int64_t bytes = static_cast<int64_t>(count) * w;
  if (bytes > INT32_MAX) return false;
  if (w > 1 && !AlignRead(w)) return false;
  if (bytes == 0) return true;
  if (Read(destination, static_cast<int32_t>(bytes)) != bytes) return false;
  if (swap && w > 1) SwapValues(destination, count, w);
  return true;
}

bool CStream::WriteValues(const void* source, int32_t count, int32_t w, bool swap) {
  if (count < 0 || w < 1) return false;
  const int64_t bytes = static_cast<int64_t>(count) * w;
  if (bytes > INT32_MAX) return false;
  if (w > 1 && !AlignWrite(w)) return false;
  if (bytes == 0) return true;
  if (!swap || w == 1) return Write(source, static_cast<int32_t>(bytes)) == bytes;
  // The source is never changed: values are reversed in a bounded copy, one
  // stretch at a time, so a large array needs no second array-sized buffer.
  alignas(8) unsigned char scratch[16384];
  const auto* from = static_cast<const unsigned char*>(source);
  for (int64_t done = 0; done < bytes;) {
    const int64_t piece = std::min<int64_t>(bytes - done, sizeof scratch);
    std::memcpy(scratch, from + done, static_cast<size_t>(piece));
    SwapValues(scratch, piece / w, w);
    if (Write(scratch, static_cast<int32_t>(piece)) != piece) return false;
    done += piece;
  }
  return true;
}

} // namespace BWLibBin
