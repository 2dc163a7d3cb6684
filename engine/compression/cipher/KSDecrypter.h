#pragma once
// Declares KSDecrypter: whole-buffer decryption.
#include <cstdint>

namespace KSCR {

// Whole-buffer decryption. The plaintext length is not part of enciphered
// data: the caller asks for as many bytes as it knows the plaintext has, and
// a destination larger than the data is filled only as far as the data goes.
class KSDecrypter {
public:
  KSDecrypter() = default;
  KSDecrypter(const KSDecrypter&) = delete;
  KSDecrypter& operator=(const KSDecrypter&) = delete;
  virtual ~KSDecrypter() = default;

  virtual int32_t Decrypt(void* destination, uint64_t size, const void* source, uint64_t sourceSize) = 0;
  virtual int32_t DecryptWithIV(void* destination, uint64_t size, const void* source, uint64_t sourceSize,
                                const void* iv, uint64_t ivSize) = 0;
  virtual const char16_t* GetModeName() = 0;
};

} // namespace KSCR
