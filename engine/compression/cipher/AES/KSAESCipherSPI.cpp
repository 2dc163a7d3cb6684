// Implements KSAESCipherSPI: the AES cipher service.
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

// Every AES object is built on its own cipher context.
struct detail::AESObjects {
  using EncryptionStream = AES::AESEncryptionStream;
  using Encrypter = AES::AESEncrypter;
  using DecryptionStream = AES::AESDecryptionStream;
  using SeekableDecryptionStream = AES::AESSeekableDecryptionStream;
  using Decrypter = AES::AESDecrypter;
  template <class T>
  static T* Make(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator) {
    return Wrap<T>(header, key, allocator);
  }
};

template class KSCipherServiceSPI<detail::AESObjects>;

KSAESCipherSPI* KSAESCipherSPI::GetInstance() {
  alignas(KSAESCipherSPI) static unsigned char storage[sizeof(KSAESCipherSPI)];
  static KSAESCipherSPI* const instance = new (storage) KSAESCipherSPI();
  return instance;
}

KSCipherHeader* KSAESCipherSPI::CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) {
  KSCipherHeader header;
  if (!allocator || !ParseAESTransformation(transformation, &header)) return nullptr;
  return NewCipherHeader(header, allocator);
}

} // namespace KSCR
