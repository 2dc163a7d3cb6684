#pragma once
// Declares KSInputStreamReader: reads typed values in the host's byte order.
#include "engine/runtime/stream/KSInputStream.h"
#include "engine/runtime/stream/KSReader.h"

namespace KSIO {

// Reads typed values in the host's byte order. The stream must outlive the
// reader. The error flag describes the last typed read: set when the stream
// reported a failure, clear otherwise (a short read is no failure; the bytes
// not delivered stay 0).
class KSInputStreamReader : public KSReader {
public:
  explicit KSInputStreamReader(KSInputStream* stream) : stream_(stream) {}
  // Over the other reader's stream, with a clear error flag.
  KSInputStreamReader(const KSInputStreamReader& other) : KSReader(), stream_(other.stream_) {}

  using KSReader::ReadLine;
  int32_t ReadLine(char* buffer, int32_t count, char delimiter, bool terminate) override;
  int32_t ReadLineAny(char* buffer, int32_t count, const char* delimiters, bool terminate) override;
  int32_t ReadLine(char16_t* buffer, int32_t count, char16_t delimiter, bool terminate) override;
  int32_t ReadLineAny(char16_t* buffer, int32_t count, const char16_t* delimiters, bool terminate) override;
  int32_t ReadBytes(void* buffer, uint64_t size) override { return stream_->Read(buffer, size); }
  int8_t ReadInt8() override { return ReadValue<int8_t>(); }
  int16_t ReadInt16() override { return ReadValue<int16_t>(); }
  int32_t ReadInt32() override { return ReadValue<int32_t>(); }
  int64_t ReadInt64() override { return ReadValue<int64_t>(); }
  uint8_t ReadUInt8() override { return ReadValue<uint8_t>(); }
  uint16_t ReadUInt16() override { return ReadValue<uint16_t>(); }
  uint32_t ReadUInt32() override { return ReadValue<uint32_t>(); }
  uint64_t ReadUInt64() override { return ReadValue<uint64_t>(); }
  float ReadFloat() override { return ReadValue<float>(); }
  double ReadDouble() override { return ReadValue<double>(); }
  char ReadChar() override { return ReadValue<char>(); }
  char16_t ReadWideChar() override { return ReadValue<char16_t>(); }
  bool CanRead() override { return !error_ && stream_->CanRead(); }
  uint64_t GetRemaining() override { return stream_->GetRemaining(); }
  uint64_t Skip(uint64_t count) override { return stream_->Skip(count); }
  void Close() override { stream_->Close(); }
  bool IsOpen() override { return stream_->IsOpen(); }

  bool AtEnd() { return !stream_->CanRead(); }
  bool HasError() const { return error_; }
  KSInputStream* GetStream() const { return stream_; }

protected:
  // Reads the value's bytes as they come (host order).
  template <class T> T ReadValue() {
    T value{};
    error_ = ReadBytes(&value, sizeof value) < 0;
    return value;
  }
  void SetError(bool error) { error_ = error; }

private:
  template <class Char, class IsDelimiter>
  int32_t ReadLineWith(Char* buffer, int32_t count, bool terminate, IsDelimiter isDelimiter);

  KSInputStream* stream_;
  bool error_ = false;
};

} // namespace KSIO
