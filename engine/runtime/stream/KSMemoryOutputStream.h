#pragma once
// Declares KSMemoryOutputStream: writes into a caller's fixed buffer or into a block.
#include "engine/runtime/stream/KSSeekableOutputStream.h"
#include "engine/runtime/stream/KSStreamBuffer.h"

namespace KSIO {

// Writes into a caller's fixed buffer or into a block of an allocator that
// grows as needed. A write that does not fit whole stores what fits and sets
// the status to KS_IO_SHORT_WRITE.
class KSMemoryOutputStream : public KSSeekableOutputStream {
public:
  // Neither buffer nor allocator: a write stops the program until an Open.
  KSMemoryOutputStream() = default;
  // The caller's buffer; the whole of it may be sought.
  KSMemoryOutputStream(void* buffer, uint64_t size);
  // A block of the initial capacity taken at the first write (the runtime
  // heap when the allocator is null). A grow step of 0 doubles the capacity;
  // a growing stream may seek only within what it has written.
  KSMemoryOutputStream(KSKR::KSAllocator* allocator, uint64_t initialCapacity, bool growable = true,
                       uint64_t growStep = 0);
  ~KSMemoryOutputStream() override = default;

  // Both refuse a stream that is open, and refuse a null buffer or allocator
  // or a size of 0.
  bool OpenFixed(void* buffer, uint64_t size);
  bool OpenGrowable(KSKR::KSAllocator* allocator, uint64_t initialCapacity, bool growable, uint64_t growStep);

  // The first byte written, or null before there is a block.
  void* GetData() { return buffer_.GetData() ? buffer_.GetData() + buffer_.GetReadOffset() : nullptr; }
  uint64_t GetCapacity() const { return buffer_.GetCapacity(); }

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t GetWritableSize() override { return buffer_.GetCapacity() - buffer_.GetWriteOffset(); }
  void Close() override;
  void Flush() override {}
  bool IsOpen() override { return buffer_.GetAllocator() || buffer_.GetData(); }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override;
  bool WriteAsync(const void* data, uint64_t size) override;
  bool Seek(int64_t offset, int32_t origin) override;
  // The write offset: after sequential writing, the bytes written.
  uint64_t Tell() override { return buffer_.GetWriteOffset(); }
  void SetTruncateOnClose(bool) override {}

private:
  KSStreamBuffer buffer_;
  uint64_t lastAsyncCount_ = 0;
  int32_t status_ = KS_IO_OK;
};

} // namespace KSIO
