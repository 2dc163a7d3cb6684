// Implements AESDecrypter, declared in AESDecrypter.h.
#include "engine/compression/cipher/AES/AESDecrypter.h"

#include "engine/compression/cipher/KSCipherStatus.h"

namespace KSCR::AES {

int32_t AESDecrypter::DecryptWithIV(void* destination, uint64_t size, const void* source, uint64_t sourceSize,
                                    const void* iv, uint64_t ivSize) {
  if (!source || !destination || size == 0 || sourceSize == 0) return KS_CIPHER_INVALID_ARGUMENT;
  return context_->DecryptBuffer(source, destination, size, iv, ivSize, sourceSize);
}

} // namespace KSCR::AES
