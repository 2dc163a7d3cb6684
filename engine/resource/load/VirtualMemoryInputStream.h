#pragma once
// A file that arrives chunk by chunk, read as one continuous stream. The
// owner opens it over the first chunk and swaps in each following chunk; a
// reader on top (a decrypting stream, a decompression utility) sees a read
// of 0 bytes when the window is used up, which tells it to stop until more
// input comes. The stream never owns the memory of its windows.
#include <cstdint>

#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"

namespace KSRSD {

class VirtualMemoryInputStream : public KSIO::KSPseudoAsyncInputStream {
public:
  VirtualMemoryInputStream() = default;
  VirtualMemoryInputStream(const void* buffer, uint64_t size);
  ~VirtualMemoryInputStream() override = default;

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  // -1 when closed; 0 when the window is used up or the length is 0.
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return base_ != nullptr && caret_ != size_; }
  uint64_t GetRemaining() override { return base_ ? size_ - caret_ : 0; }
  // Skips inside the current window only; answers the bytes skipped, so a
  // reader that needs more than the window holds sees the shortfall.
  uint64_t Skip(uint64_t count) override;
  // Keeps size, caret and total; the next Open resets them.
  void Close() override { base_ = nullptr; }
  bool IsOpen() override { return base_ != nullptr; }
  // The rest of the current window only.
  const void* PeekContiguous(uint64_t* size) override {
    *size = GetRemaining();
    return base_ ? base_ + caret_ : nullptr;
  }

  // False when already open.
  bool Open(const void* buffer, uint64_t size);
  // Replaces the window; the total keeps counting. False when closed.
  bool UpdateBuffer(const void* buffer, uint64_t size);
  // A window stream cannot go back to bytes it no longer holds.
  [[noreturn]] void SeekPosition(int64_t offset, int32_t origin);

  uint64_t GetTotalRead() const { return totalRead_; }

private:
  uint64_t size_ = 0;
  const uint8_t* base_ = nullptr;
  uint64_t totalRead_ = 0;
  uint64_t caret_ = 0;
  int32_t status_ = 0;
};

} // namespace KSRSD
