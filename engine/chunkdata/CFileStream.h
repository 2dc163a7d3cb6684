#pragma once
// A chunk-data stream over a C stdio FILE, buffered through one window of
// W + W/5 bytes placed up to W/5 behind the position it was filled for, so
// that short backward seeks (a chunk header rewritten after its items) stay
// in memory. Transfers go through the window, except reads of a whole window
// or more that it does not hold, which go straight to the caller; a dirty
// window reaches the file only when the window moves, such a read passes it
// or the stream closes, and stdio sees only window-sized or larger transfers.
//
// Owns the FILE when it opened it by path; an attached FILE stays open and is
// left at the logical position by Close. Files are limited to 2^31 - 1 bytes.
// Callers close the stream before destroying it. One thread at a time.
#include <cstdint>
#include <cstdio>

#include "engine/chunkdata/CFString.h"
#include "engine/chunkdata/CStream.h"

namespace BWLibBin {

class CFileStream : public CStream {
public:
  explicit CFileStream(int32_t windowSize);
  ~CFileStream() override;

  // Narrow paths in code page 932; "\" and "/" both separate folders.
  bool OpenRead(const char* path);      // "rb"
  bool OpenReadWrite(const char* path); // "r+b"
  bool Create(const char* path);        // "w+b"
  bool OpenAppend(const char* path);    // "r+b", positioned at the end
  bool Attach(FILE* file);
  CFString GetPath() const;

  int32_t Read(void* destination, int32_t length) override;
  int32_t Write(const void* source, int32_t length) override;
  // Refuses a position below 0 or beyond 2^31 - 1; the position then stays.
  bool Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return position_; }
  void Close() override;
  bool IsOpen() override { return file_ != nullptr; }
  int32_t GetSize() override { return size_; }
  // The file becomes exactly `size` bytes long.
  void SetSize(int32_t size) override;

  int32_t GetWindowSize() const { return windowSize_; }

private:
  bool Open(const char* path, const char* mode);
  bool MeasureAndRewind();
  int32_t BufferSize() const { return windowSize_ + windowSize_ / 5; }
  void Refill(int32_t position);
  int32_t ReadDirect(unsigned char* to, int32_t length);
  bool MoveFileTo(int64_t offset);
  size_t ReadFile(void* to, size_t n);
  bool WriteBack();
  void ZeroGap(int32_t upTo);

  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  CFString path_;
  int32_t position_ = 0;
  int32_t size_ = 0;
  bool dirty_ = false;
  int32_t windowCount_ = 0;
  int32_t windowStart_ = 0;
  int32_t windowSize_;
  unsigned char* buffer_ = nullptr;
  // Where the FILE stands after the stream's last read (-1 when unknown).
  int64_t filePosition_ = -1;
};

} // namespace BWLibBin
