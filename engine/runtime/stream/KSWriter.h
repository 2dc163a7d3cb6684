#pragma once
// Typed writing: every typed write becomes calls of the one byte-writing
// operation, WriteBytes. Each operation answers the bytes written.
#include <cstdint>

namespace KSIO {

class KSWriter {
public:
  KSWriter() = default;
  KSWriter(const KSWriter&) = delete;
  KSWriter& operator=(const KSWriter&) = delete;
  virtual ~KSWriter() = default;

  virtual uint64_t WriteChar(char value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteWideChar(char16_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteBool(bool value) {
    const uint8_t byte = value ? 1 : 0;
    return WriteBytes(&byte, 1);
  }
  virtual uint64_t WriteDouble(double value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteFloat(float value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteUInt64(uint64_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteUInt32(uint32_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteUInt16(uint16_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteUInt8(uint8_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteInt64(int64_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteInt32(int32_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteInt16(int16_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteInt8(int8_t value) { return WriteBytes(&value, sizeof value); }
  virtual uint64_t WriteChars(const char* data, uint64_t size) { return WriteBytes(data, size); }
  virtual uint64_t WriteWideChars(const char16_t* text, uint64_t count) {
    return WriteBytes(text, count * sizeof(char16_t));
  }
  // Zero-terminated text, without its terminator; a null text writes nothing.
  virtual uint64_t WriteString(const char* text);
  virtual uint64_t WriteWideString(const char16_t* text);
  virtual uint64_t WriteBytes(const void* data, uint64_t size) = 0;
  // Answers the zero bytes the stream took, stopping at the first piece it
  // did not take whole, so that a full stream shows in the count.
  virtual uint64_t WriteZeros(uint64_t count);
  virtual void Flush() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;

  uint64_t WriteText(const char* text) { return WriteString(text); }
  uint64_t WriteText(const char16_t* text) { return WriteWideString(text); }

protected:
  // Zeros through WriteChars in pieces of at most `piece` bytes.
  uint64_t WriteZerosInPieces(uint64_t count, uint64_t piece);
};

} // namespace KSIO
