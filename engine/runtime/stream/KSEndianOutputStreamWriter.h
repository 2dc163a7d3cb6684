#pragma once
// Declares KSEndianOutputStreamWriter: writes multi-byte values in a chosen byte order.
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSOutputStreamWriter.h"

namespace KSIO {

// Writes multi-byte values in a chosen byte order (KS_BYTE_ORDER_HOST or
// big-endian); floats as their IEEE 754 bit patterns.
class KSEndianOutputStreamWriter : public KSOutputStreamWriter {
public:
  KSEndianOutputStreamWriter(KSOutputStream* stream, int32_t byteOrder)
      : KSOutputStreamWriter(stream), byteOrder_(byteOrder) {}
  KSEndianOutputStreamWriter(const KSOutputStreamWriter& other, int32_t byteOrder)
      : KSOutputStreamWriter(other), byteOrder_(byteOrder) {}

  uint64_t WriteWideChar(char16_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteDouble(double value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteFloat(float value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteUInt64(uint64_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteUInt32(uint32_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteUInt16(uint16_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteInt64(int64_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteInt32(int32_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteInt16(int16_t value) override { return WriteInOrder(&value, sizeof value); }
  uint64_t WriteChars(const char* data, uint64_t size) override { return WriteBytes(data, size); }
  uint64_t WriteWideChars(const char16_t* text, uint64_t count) override;

  // In the host order one write of the bytes as they are; otherwise byte by
  // byte from the last to the first, stopping at the first byte not stored.
  uint64_t WriteInOrder(const void* data, uint64_t size);

  int32_t GetByteOrder() const { return byteOrder_; }
  void SetByteOrder(int32_t byteOrder) { byteOrder_ = byteOrder; }

private:
  int32_t byteOrder_;
};

} // namespace KSIO
