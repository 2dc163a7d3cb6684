#pragma once
// The chunked data library's byte stream. Chunks and items read and write
// only through CStream references, so a file, a memory block or any later
// kind of stream can carry a chunk file. Positions and sizes are signed
// 32-bit byte counts. A stream is used by one thread at a time.
#include <cstdint>

namespace BWLibBin {

// Origins of CStream::Seek.
constexpr int32_t kSeekBegin = 0;
constexpr int32_t kSeekCurrent = 1;
constexpr int32_t kSeekEnd = 2;

class CStream {
public:
  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
  virtual ~CStream();

  // Bytes read; fewer than asked at the end of the data.
  virtual int32_t Read(void* destination, int32_t length);
  // Bytes written.
  virtual int32_t Write(const void* source, int32_t length);
  virtual bool Seek(int32_t offset, int32_t origin);
  virtual int32_t Tell();
  virtual void Close();
  virtual bool IsOpen();
  virtual int32_t GetSize();
  virtual void SetSize(int32_t size);
  // Makes this stream a copy of the whole source in 1024-byte passes; true
  // when every pass moved all its bytes. Both positions end where they were
  // (this stream at 0).
  virtual bool CopyFrom(CStream& source);

  // The run-time error number of the last failed open or write-back.
  int32_t GetLastError() const { return lastError_; }

  // Aligned value transfers of the item payloads. w is 1, 2, 4 or 8; runs of
  // width 1 are never aligned or swapped. swap reverses each value on its way.
  bool AlignRead(int32_t w);
  bool AlignWrite(int32_t w);
  bool ReadValues(void* destination, int32_t count, int32_t w, bool swap);
  bool WriteValues(const void* source, int32_t count, int32_t w, bool swap);

  // Whether `bytes` more bytes lie between the position and the end: a count
  // read from the stream that fails this can never be satisfied, so readers
  // refuse it before allocating anything.
  bool CanHold(int64_t bytes);

protected:
  int32_t lastError_ = 0;
};

// Reverses each w-byte value of the run in place.
void SwapValues(void* values, int64_t count, int32_t w);

} // namespace BWLibBin
