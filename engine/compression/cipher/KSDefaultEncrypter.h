#pragma once
// Declares KSDefaultEncrypter: whole-buffer encryption through any encryption stream.
#include "engine/compression/cipher/KSEncryptionStream.h"
#include "engine/compression/cipher/KSEncrypter.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR {

// Whole-buffer encryption through any encryption stream, over a memory stream
// on the destination. IVs given to EncryptWithIV are not used.
class KSDefaultEncrypter final : public KSEncrypter {
public:
  // Owns the stream, which came from the allocator.
  KSDefaultEncrypter(KSEncryptionStream* stream, KSKR::KSAllocator* allocator)
      : stream_(stream), allocator_(allocator) {}
  ~KSDefaultEncrypter() override;

  // KS_CIPHER_DESTINATION_TOO_SMALL when the output did not fit; the capacity
  // is filled as far as it goes.
  int32_t Encrypt(void* destination, uint64_t capacity, const void* source, uint64_t size) override;
  int32_t EncryptWithIV(void* destination, uint64_t capacity, const void* source, uint64_t size, const void*,
                        uint64_t) override {
    return Encrypt(destination, capacity, source, size);
  }
  // What the stream produced, including bytes that did not fit.
  uint64_t GetEncryptedSize() override { return stream_->GetOutputSize(); }
  const char16_t* GetModeName() override { return stream_->GetModeName(); }

private:
  KSEncryptionStream* stream_;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSCR
