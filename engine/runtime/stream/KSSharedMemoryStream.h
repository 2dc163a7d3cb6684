#pragma once
// An in-memory pipe: one stream buffer, an output end that appends to it and
// an input end that consumes it. When the reader catches up with the writer
// both offsets return to 0, so a pipe whose reader keeps up never grows. The
// ends share the buffer without a lock: keep both on one thread or lock
// around them.
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"
#include "engine/runtime/stream/KSPseudoAsyncOutputStream.h"
#include "engine/runtime/stream/KSStreamBuffer.h"

namespace KSIO {

class KSSharedMemoryStream {
public:
  class SharedMemoryInputStream : public KSPseudoAsyncInputStream {
  public:
    explicit SharedMemoryInputStream(KSStreamBuffer* buffer) : buffer_(buffer) {}
    void SetStatus(int32_t status) override { status_ = status; }
    int32_t GetStatus() override { return status_; }
    int32_t Read(void* buffer, uint64_t size) override;
    bool CanRead() override { return open_ && buffer_->GetUnreadSize() != 0; }
    uint64_t GetRemaining() override { return open_ ? buffer_->GetUnreadSize() : 0; }
    uint64_t Skip(uint64_t count) override;
    void Close() override { open_ = false; }
    bool IsOpen() override { return open_; }

  private:
    bool open_ = true;
    KSStreamBuffer* buffer_;
    int32_t status_ = KS_IO_OK;
  };

  class SharedMemoryOutputStream : public KSPseudoAsyncOutputStream {
  public:
    explicit SharedMemoryOutputStream(KSStreamBuffer* buffer) : buffer_(buffer) {}
    void SetStatus(int32_t status) override { status_ = status; }
    int32_t GetStatus() override { return status_; }
    uint64_t Write(const void* data, uint64_t size) override { return open_ ? buffer_->Append(data, size) : 0; }
    uint64_t GetWritableSize() override { return buffer_->GetCapacity() - buffer_->GetWriteOffset(); }
    void Close() override { open_ = false; }
    void Flush() override {}
    bool IsOpen() override { return open_; }

  private:
    bool open_ = true;
    KSStreamBuffer* buffer_;
    int32_t status_ = KS_IO_OK;
  };

  // A block from the allocator (the runtime heap when null), taken at the
  // first write.
  KSSharedMemoryStream(KSKR::KSAllocator* allocator, uint64_t capacity, bool growable);
  KSSharedMemoryStream(uint64_t capacity, KSKR::KSAllocator* allocator, bool growable);
  // The caller's fixed buffer.
  KSSharedMemoryStream(void* buffer, uint64_t capacity);
  KSSharedMemoryStream(const KSSharedMemoryStream&) = delete;
  KSSharedMemoryStream& operator=(const KSSharedMemoryStream&) = delete;

  SharedMemoryInputStream& GetInputStream() { return input_; }
  SharedMemoryOutputStream& GetOutputStream() { return output_; }
  // Forgets every byte in the pipe.
  void Reset() { buffer_.ResetOffsets(); }

private:
  KSStreamBuffer buffer_;
  SharedMemoryInputStream input_{&buffer_};
  SharedMemoryOutputStream output_{&buffer_};
};

} // namespace KSIO
