#pragma once
// Declares KSDefaultDecrypter: whole-buffer decryption through any decryption stream.
#include "engine/compression/cipher/KSDecrypter.h"
#include "engine/compression/cipher/KSDecryptionStream.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR {

// Whole-buffer decryption through any decryption stream over a memory stream
// on the source. IVs given to DecryptWithIV are not used.
class KSDefaultDecrypter final : public KSDecrypter {
public:
  // Owns the stream, which came from the allocator.
  KSDefaultDecrypter(KSDecryptionStream* stream, KSKR::KSAllocator* allocator)
      : stream_(stream), allocator_(allocator) {}
  ~KSDefaultDecrypter() override;

  // Fills at most size bytes, fewer when the source holds less.
  int32_t Decrypt(void* destination, uint64_t size, const void* source, uint64_t sourceSize) override;
  int32_t DecryptWithIV(void* destination, uint64_t size, const void* source, uint64_t sourceSize, const void*,
                        uint64_t) override {
    return Decrypt(destination, size, source, sourceSize);
  }
  const char16_t* GetModeName() override { return stream_->GetModeName(); }

private:
  KSDecryptionStream* stream_;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSCR
