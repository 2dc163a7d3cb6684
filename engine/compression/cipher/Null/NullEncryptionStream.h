#pragma once
// Declares NullEncryptionStream: passes every byte to the destination unchanged and counts them.
#include "engine/compression/cipher/KSEncryptionStream.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR::Null {

// Passes every byte to the destination unchanged and counts them. Close
// flushes the destination but leaves it open.
class NullEncryptionStream final : public KSEncryptionStream {
public:
  explicit NullEncryptionStream(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~NullEncryptionStream() override { Close(); }

  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return destination_ ? destination_->GetStatus() : -1; }
  // Counts size whatever the destination takes; answers what it took.
  uint64_t Write(const void* data, uint64_t size) override;
  uint64_t GetWritableSize() override { return destination_ ? destination_->GetWritableSize() : 0; }
  void Close() override;
  void Flush() override {
    if (IsOpen()) destination_->Flush();
  }
  bool IsOpen() override { return destination_ && destination_->IsOpen(); }

  bool Open(KSIO::KSOutputStream* destination) override;
  uint64_t GetOutputSize() override { return written_; }
  const char16_t* GetModeName() override { return u"NULL"; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  KSKR::KSAllocator* allocator_;
  KSIO::KSOutputStream* destination_ = nullptr;
  uint64_t written_ = 0;
};

} // namespace KSCR::Null
