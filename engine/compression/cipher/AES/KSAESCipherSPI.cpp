#include "engine/compression/cipher/AES/KSAESCipherSPI.h"

#include <new>

#include "engine/compression/cipher/AES/AESDecrypter.h"
#include "engine/compression/cipher/AES/AESDecryptionStream.h"
#include "engine/compression/cipher/AES/AESEncrypter.h"
#include "engine/compression/cipher/AES/AESEncryptionStream.h"
#include "engine/compression/cipher/AES/AESSeekableDecryptionStream.h"
#include "engine/compression/cipher/KSCipherMemory.h"

namespace KSCR {

namespace {

// A context wrapped in a T that owns it; nothing stays allocated on failure.
template <class T> T* Wrap(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
  AES::KSAesCipher* context = AES::KSAesCipher::Create(header, key, allocator);
  if (!context) return nullptr;
  T* object = detail::MakeOn<T>(allocator, context);
  if (!object) AES::KSAesCipher::Destroy(context);
  return object;
}

} // namespace

KSAESCipherSPI* KSAESCipherSPI::GetInstance() {
  alignas(KSAESCipherSPI) static unsigned char storage[sizeof(KSAESCipherSPI)];
  static KSAESCipherSPI* const instance = new (storage) KSAESCipherSPI();
  return instance;
}

KSEncryptionStream* KSAESCipherSPI::CreateEncryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator) {
  return Wrap<AES::AESEncryptionStream>(header, key, allocator);
}

KSEncrypter* KSAESCipherSPI::CreateEncrypter(const KSCipherHeader* header, const KSCipherKey* key,
                                             KSKR::KSAllocator* allocator) {
  return Wrap<AES::AESEncrypter>(header, key, allocator);
}

KSDecryptionStream* KSAESCipherSPI::CreateDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator) {
  return Wrap<AES::AESDecryptionStream>(header, key, allocator);
}

KSSeekableDecryptionStream* KSAESCipherSPI::CreateSeekableDecryptionStream(const KSCipherHeader* header,
                                                                           const KSCipherKey* key,
                                                                           KSKR::KSAllocator* allocator) {
  return Wrap<AES::AESSeekableDecryptionStream>(header, key, allocator);
}

KSDecrypter* KSAESCipherSPI::CreateDecrypter(const KSCipherHeader* header, const KSCipherKey* key,
                                             KSKR::KSAllocator* allocator) {
  return Wrap<AES::AESDecrypter>(header, key, allocator);
}

KSCipherHeader* KSAESCipherSPI::CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) {
  KSCipherHeader header;
  if (!allocator || !ParseAESTransformation(transformation, &header)) return nullptr;
  return NewCipherHeader(header, allocator);
}

} // namespace KSCR
