#pragma once
// Declares KSEndianInputStreamReader: reads multi-byte values in a chosen byte order.
#include "engine/runtime/stream/KSInputStreamReader.h"

namespace KSIO {

// Byte orders of the endian reader and writer: 1 is the host's order
// (little-endian); every other value (callers pass 0) is big-endian.
constexpr int32_t KS_BYTE_ORDER_HOST = 1;
constexpr int32_t KS_BYTE_ORDER_BIG = 0;

// Reads multi-byte values in a chosen byte order.
class KSEndianInputStreamReader : public KSInputStreamReader {
public:
  KSEndianInputStreamReader(KSInputStream* stream, int32_t byteOrder)
      : KSInputStreamReader(stream), byteOrder_(byteOrder) {}
  KSEndianInputStreamReader(const KSInputStreamReader& other, int32_t byteOrder)
      : KSInputStreamReader(other), byteOrder_(byteOrder) {}

  int16_t ReadInt16() override { return ReadOrdered<int16_t>(); }
  int32_t ReadInt32() override { return ReadOrdered<int32_t>(); }
  int64_t ReadInt64() override { return ReadOrdered<int64_t>(); }
  uint16_t ReadUInt16() override { return ReadOrdered<uint16_t>(); }
  uint32_t ReadUInt32() override { return ReadOrdered<uint32_t>(); }
  uint64_t ReadUInt64() override { return ReadOrdered<uint64_t>(); }
  float ReadFloat() override { return ReadOrdered<float>(); }
  double ReadDouble() override { return ReadOrdered<double>(); }
  char16_t ReadWideChar() override { return ReadOrdered<char16_t>(); }

  // In the host order one read of the whole size; otherwise byte by byte,
  // stored from the end of the buffer backwards. Answers the bytes read, -1
  // when the first byte failed.
  int32_t ReadBytesInOrder(void* buffer, uint64_t size);

  int32_t GetByteOrder() const { return byteOrder_; }
  void SetByteOrder(int32_t byteOrder) { byteOrder_ = byteOrder; }

private:
  // Byte by byte, the first into the most significant byte. A byte that
  // cannot be read ends the value; only a failing first byte is an error.
  template <class T> T ReadOrdered() {
    T value{};
    const int32_t count = ReadBytesInOrder(&value, sizeof value);
    SetError(count < 0);
    return value;
  }

  int32_t byteOrder_;
};

} // namespace KSIO
