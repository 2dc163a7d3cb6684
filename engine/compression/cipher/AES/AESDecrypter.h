#pragma once
// Declares AESDecrypter: whole-buffer AES decryption of an IV followed by whole blocks.
#include "engine/compression/cipher/AES/KSAesCipher.h"
#include "engine/compression/cipher/KSDecrypter.h"

namespace KSCR::AES {

// Whole-buffer AES decryption of an IV followed by whole blocks (or of whole
// blocks alone under a given IV).
class AESDecrypter final : public KSDecrypter {
public:
  // Owns the context.
  explicit AESDecrypter(KSAesCipher* context) : context_(context) {}
  ~AESDecrypter() override { KSAesCipher::Destroy(context_); }

  int32_t Decrypt(void* destination, uint64_t size, const void* source, uint64_t sourceSize) override {
    return DecryptWithIV(destination, size, source, sourceSize, nullptr, 0);
  }
  int32_t DecryptWithIV(void* destination, uint64_t size, const void* source, uint64_t sourceSize, const void* iv,
                        uint64_t ivSize) override;
  const char16_t* GetModeName() override { return context_->GetModeName(); }

private:
  KSAesCipher* context_;
};

} // namespace KSCR::AES
