#pragma once
// Typed reading over a stream: lines, characters and scalars. Reads never
// stop the program: a failed read shows as the reader's error flag, as -1
// from a line read that starts with the flag set, and as zero bytes in values.
#include <cstdint>

namespace KSIO {

class KSReader {
public:
  KSReader() = default;
  KSReader(const KSReader&) = delete;
  KSReader& operator=(const KSReader&) = delete;
  virtual ~KSReader() = default;

  // Reads up to and without the delimiter, storing at most count + 1
  // characters and, with terminate, a zero after them: the buffer holds
  // count + 2 characters. Answers the characters stored.
  virtual int32_t ReadLine(char* buffer, int32_t count, char delimiter, bool terminate) = 0;
  // Any of the delimiters ends the line; with two or more, so does a zero.
  virtual int32_t ReadLineAny(char* buffer, int32_t count, const char* delimiters, bool terminate) = 0;
  virtual int32_t ReadLine(char16_t* buffer, int32_t count, char16_t delimiter, bool terminate) = 0;
  virtual int32_t ReadLineAny(char16_t* buffer, int32_t count, const char16_t* delimiters, bool terminate) = 0;
  virtual int32_t ReadBytes(void* buffer, uint64_t size) = 0;
  virtual int8_t ReadInt8() = 0;
  virtual int16_t ReadInt16() = 0;
  virtual int32_t ReadInt32() = 0;
  virtual int64_t ReadInt64() = 0;
  virtual uint8_t ReadUInt8() = 0;
  virtual uint16_t ReadUInt16() = 0;
  virtual uint32_t ReadUInt32() = 0;
  virtual uint64_t ReadUInt64() = 0;
  virtual float ReadFloat() = 0;
  virtual double ReadDouble() = 0;
  virtual char ReadChar() = 0;
  virtual char16_t ReadWideChar() = 0;
  virtual bool CanRead() = 0;
  virtual uint64_t GetRemaining() = 0;
  virtual uint64_t Skip(uint64_t count) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;

  int32_t ReadLine(char* buffer, int32_t count, const char* delimiters, bool terminate) {
    return ReadLineAny(buffer, count, delimiters, terminate);
  }
  int32_t ReadLine(char16_t* buffer, int32_t count, const char16_t* delimiters, bool terminate) {
    return ReadLineAny(buffer, count, delimiters, terminate);
  }
};

} // namespace KSIO
