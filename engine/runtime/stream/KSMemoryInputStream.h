#pragma once
// Declares KSMemoryInputStream: reads a caller's bytes, which it never owns.
#include "engine/runtime/stream/KSSeekableInputStream.h"

namespace KSIO {

// Reads a caller's bytes, which it never owns. Its status never changes by
// itself.
class KSMemoryInputStream : public KSSeekableInputStream {
public:
  KSMemoryInputStream() = default;
  // Takes any size; only Open checks the transfer limit.
  KSMemoryInputStream(const void* data, uint64_t size);

  // False when already open; a size from 2 GiB up stops the program.
  bool Open(const void* data, uint64_t size);

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return open_ && position_ != size_; }
  uint64_t GetRemaining() override { return open_ ? size_ - position_ : 0; }
  uint64_t Skip(uint64_t count) override;
  // Keeps the data, the size and the position.
  void Close() override;
  bool IsOpen() override { return open_; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  bool ReadAsync(void* buffer, uint64_t size) override;
  const void* PeekContiguous(uint64_t* size) override {
    *size = GetRemaining();
    return open_ ? data_ + position_ : nullptr;
  }
  // Works open or closed.
  bool Seek(int64_t offset, int32_t origin) override;
  uint64_t Tell() override { return position_; }
  bool IsEOF() override { return !(open_ && position_ < size_); }

  const void* GetData() const { return data_; }
  uint64_t GetSize() const { return size_; }

private:
  uint64_t size_ = 0;
  const uint8_t* data_ = nullptr;
  uint64_t position_ = 0;
  int32_t lastAsyncCount_ = 0;
  bool open_ = false;
  int32_t status_ = KS_IO_OK;
};

} // namespace KSIO
