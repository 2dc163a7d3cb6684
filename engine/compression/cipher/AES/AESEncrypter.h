#pragma once
// Declares AESEncrypter: whole-buffer AES encryption: the IV, then the padded plaintext.
#include "engine/compression/cipher/AES/KSAesCipher.h"
#include "engine/compression/cipher/KSEncrypter.h"

namespace KSCR::AES {

// Whole-buffer AES encryption: the IV, then the padded plaintext.
class AESEncrypter final : public KSEncrypter {
public:
  // Owns the context.
  explicit AESEncrypter(KSAesCipher* context) : context_(context) {}
  ~AESEncrypter() override { KSAesCipher::Destroy(context_); }

  int32_t Encrypt(void* destination, uint64_t capacity, const void* source, uint64_t size) override {
    return EncryptWithIV(destination, capacity, source, size, nullptr, 0);
  }
  // The destination must hold the plaintext rounded up to whole blocks, plus
  // the IV when none is given (a given IV is not written).
  int32_t EncryptWithIV(void* destination, uint64_t capacity, const void* source, uint64_t size, const void* iv,
                        uint64_t ivSize) override;
  uint64_t GetEncryptedSize() override { return lastSize_; }
  const char16_t* GetModeName() override { return context_->GetModeName(); }

private:
  KSAesCipher* context_;
  uint64_t lastSize_ = 0;
};

} // namespace KSCR::AES
