#pragma once
// Declares KSBufferedInputStream: puts a read buffer in front of another input stream.
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"
#include "engine/runtime/stream/KSStreamBuffer.h"

namespace KSIO {

// Puts a read buffer in front of another input stream, so that small reads
// cost one read of the source per buffer's worth. The source is read only
// when the buffer is empty, always for the buffer's whole capacity. The
// status is the source's.
class KSBufferedInputStream : public KSPseudoAsyncInputStream {
public:
  KSBufferedInputStream() = default;
  // These stop the program, where Setup answers false, for a null allocator,
  // null memory or a size of 0.
  KSBufferedInputStream(KSInputStream* source, uint64_t capacity, bool growable, KSKR::KSAllocator* allocator);
  KSBufferedInputStream(KSInputStream* source, KSKR::KSAllocator* allocator, uint64_t capacity, bool growable);
  KSBufferedInputStream(KSInputStream* source, void* memory, uint64_t size);
  ~KSBufferedInputStream() override;

  // A buffer of the capacity, taken from the allocator at the first read; or
  // the caller's memory, never freed here. False, with the source stored all
  // the same, when a buffer is already set or the arguments are unusable.
  bool Setup(KSInputStream* source, uint64_t capacity, bool growable, KSKR::KSAllocator* allocator);
  bool Setup(KSInputStream* source, KSKR::KSAllocator* allocator, uint64_t capacity, bool growable);
  bool Setup(KSInputStream* source, void* memory, uint64_t size);
  bool Attach(KSInputStream* source, KSKR::KSAllocator* allocator, uint64_t capacity, bool growable) {
    return Setup(source, allocator, capacity, growable);
  }
  // Forgets the source and frees the buffer, so that Setup may run again.
  bool Release();

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return source_ ? source_->GetStatus() : -1; }
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return buffer_.GetUnreadSize() != 0 || (source_ && source_->CanRead()); }
  uint64_t GetRemaining() override;
  uint64_t Skip(uint64_t count) override;
  // Drops the buffered bytes and closes the source.
  void Close() override;
  bool IsOpen() override { return source_ && source_->IsOpen(); }

  uint64_t GetBufferedSize() const { return buffer_.GetUnreadSize(); }

private:
  bool HasBuffer() const { return buffer_.GetAllocator() || buffer_.GetData(); }
  void Fill();

  KSInputStream* source_ = nullptr;
  bool sourceEnded_ = false;
  KSStreamBuffer buffer_;
};

} // namespace KSIO
