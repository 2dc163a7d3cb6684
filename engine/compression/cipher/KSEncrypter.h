#pragma once
// Declares KSEncrypter: whole-buffer encryption.
#include <cstdint>

namespace KSCR {

// Whole-buffer encryption. Results are the KS_CIPHER_* values of
// KSCipherStatus.h. One thread at a time; every call stands alone.
class KSEncrypter {
public:
  KSEncrypter() = default;
  KSEncrypter(const KSEncrypter&) = delete;
  KSEncrypter& operator=(const KSEncrypter&) = delete;
  virtual ~KSEncrypter() = default;

  virtual int32_t Encrypt(void* destination, uint64_t capacity, const void* source, uint64_t size) = 0;
  virtual int32_t EncryptWithIV(void* destination, uint64_t capacity, const void* source, uint64_t size, const void* iv,
                                uint64_t ivSize) = 0;
  // Bytes the last successful encryption produced.
  virtual uint64_t GetEncryptedSize() = 0;
  virtual const char16_t* GetModeName() = 0;
};

} // namespace KSCR
