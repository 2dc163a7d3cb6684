#pragma once
// Declares NullDecryptionStream: hands the source's bytes through unchanged.
#include "engine/compression/cipher/KSDecryptionStream.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR::Null {

// Hands the source's bytes through unchanged. Close detaches without closing
// the source.
class NullDecryptionStream final : public KSDecryptionStream {
public:
  explicit NullDecryptionStream(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~NullDecryptionStream() override { Close(); }

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return source_ ? source_->GetStatus() : -1; }
  int32_t Read(void* buffer, uint64_t size) override;
  bool CanRead() override { return source_ && source_->CanRead(); }
  uint64_t GetRemaining() override { return source_ ? source_->GetRemaining() : 0; }
  uint64_t Skip(uint64_t count) override { return source_ ? source_->Skip(count) : 0; }
  void Close() override {
    closed_ = true;
    source_ = nullptr;
  }
  bool IsOpen() override { return source_ && source_->IsOpen(); }

  bool Open(KSIO::KSInputStream* source) override;
  const char16_t* GetModeName() override { return u"NULL"; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  bool closed_ = true;
  KSKR::KSAllocator* allocator_;
  KSIO::KSInputStream* source_ = nullptr;
};

} // namespace KSCR::Null
