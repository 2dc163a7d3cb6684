// Implements AESEncrypter: whole-buffer AES encryption: the IV, then the padded plaintext.
#include "engine/compression/cipher/AES/AESEncrypter.h"

#include "engine/compression/cipher/KSCipherStatus.h"

namespace KSCR::AES {

int32_t AESEncrypter::EncryptWithIV(void* destination, uint64_t capacity, const void* source, uint64_t size,
                                    const void* iv, uint64_t ivSize) {
  if (!source || !destination || capacity == 0 || size == 0) return KS_CIPHER_INVALID_ARGUMENT;
  const uint64_t prefix = iv ? 0 : 16;
  // Sizes near the top of the range would wrap when rounded up; no buffer
  // can hold their output anyway.
  if (size > UINT64_MAX - 15 - prefix) return KS_CIPHER_DESTINATION_TOO_SMALL;
  const uint64_t needed = ((size + 15) & ~uint64_t(15)) + prefix;
  if (capacity < needed) return KS_CIPHER_DESTINATION_TOO_SMALL;
  const int32_t result = context_->EncryptBuffer(source, destination, size, iv, ivSize);
  if (result == KS_CIPHER_OK) lastSize_ = needed;
  return result;
}

} // namespace KSCR::AES
