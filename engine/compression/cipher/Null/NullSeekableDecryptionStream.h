#pragma once
// Declares NullSeekableDecryptionStream: every operation goes to the source unchanged.
#include "engine/compression/cipher/KSSeekableDecryptionStream.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR::Null {

// Every operation goes to the source unchanged. Close detaches without
// closing the source.
class NullSeekableDecryptionStream final : public KSSeekableDecryptionStream {
public:
  explicit NullSeekableDecryptionStream(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~NullSeekableDecryptionStream() override { Close(); }

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return source_ ? source_->GetStatus() : -1; }
  int32_t Read(void* buffer, uint64_t size) override { return source_ ? source_->Read(buffer, size) : -1; }
  bool CanRead() override { return source_ && source_->CanRead(); }
  uint64_t GetRemaining() override { return source_ ? source_->GetRemaining() : 0; }
  uint64_t Skip(uint64_t count) override { return source_ ? source_->Skip(count) : 0; }
  void Close() override { source_ = nullptr; }
  bool IsOpen() override { return source_ && source_->IsOpen(); }
  uint32_t GetSectorSize() override { return source_ ? source_->GetSectorSize() : 1; }
  uint32_t GetTransferAlignment() override { return source_ ? source_->GetTransferAlignment() : 1; }
  bool WaitAsync(uint64_t* pending, uint64_t* transferred) override {
    return source_ && source_->WaitAsync(pending, transferred);
  }
  bool ReadAsync(void* buffer, uint64_t size) override { return source_ && source_->ReadAsync(buffer, size); }
  bool Seek(int64_t offset, int32_t origin) override { return source_ && source_->Seek(offset, origin); }
  uint64_t Tell() override { return source_ ? source_->Tell() : 0; }
  bool IsEOF() override { return source_ ? source_->IsEOF() : true; }

  bool Open(KSIO::KSSeekableInputStream* source) override {
    if (source_ || !source || !source->IsOpen()) return false;
    source_ = source;
    return true;
  }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  KSKR::KSAllocator* allocator_;
  KSIO::KSSeekableInputStream* source_ = nullptr;
};

} // namespace KSCR::Null
