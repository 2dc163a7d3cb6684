#pragma once
// The cipher framework: callers hold a cipher header or a transformation text
// ("AES/CBC/PKCS5/MWC", "Null") and a key, and ask for an encryption stream,
// a decryption stream, a seekable decryption stream or a whole-buffer
// encrypter or decrypter. Each request is offered to the registered cipher
// services in order (AES, then the null cipher) and the first one that
// accepts the header builds the object. Keys come from key generator
// services in the same way. AES runs on the block function of the platform's
// crypto library; modes, paddings, IVs and streams are the engine's own.
//
// Every object returned belongs to the caller, lives on the allocator given
// (the runtime heap where a null allocator is allowed) and is destroyed with
// KSDeleteObject. Cipher objects keep a pointer to their key, which must
// outlive them.
#include <cstdint>

#include "engine/compression/cipher/KSCipherHeader.h"
#include "engine/compression/cipher/KSCipherKey.h"
#include "engine/compression/cipher/KSCipherSPI.h"
#include "engine/compression/cipher/KSCipherStatus.h"
#include "engine/compression/cipher/KSDecrypter.h"
#include "engine/compression/cipher/KSDecryptionStream.h"
#include "engine/compression/cipher/KSEncrypter.h"
#include "engine/compression/cipher/KSEncryptionStream.h"
#include "engine/compression/cipher/KSKeyGeneratorSPI.h"
#include "engine/compression/cipher/KSSeekableDecryptionStream.h"
#include "engine/runtime/container/KSVector.h"

namespace KSCR {

// One per process, created on first use with the serial key generator and
// the AES and null cipher services, and never destroyed. Lookups take no
// lock; registration must not run while another thread uses the registry.
class KSCipherRegistry {
public:
  static KSCipherRegistry& GetInstance();

  // False when the service is registered already.
  bool RegisterCipher(KSCipherSPI* cipher);
  bool RegisterKeyGenerator(KSKeyGeneratorSPI* generator);
  // Removes the first entry equal to the service, keeping the others' order;
  // false when it was not there.
  bool UnregisterCipher(KSCipherSPI* cipher);
  bool UnregisterKeyGenerator(KSKeyGeneratorSPI* generator);

  const KSUT::KSVector<KSCipherSPI*>& GetCiphers() const { return ciphers_; }
  const KSUT::KSVector<KSKeyGeneratorSPI*>& GetKeyGenerators() const { return keyGenerators_; }

private:
  KSCipherRegistry();

  KSUT::KSVector<KSKeyGeneratorSPI*> keyGenerators_;
  KSUT::KSVector<KSCipherSPI*> ciphers_;
};

// By header: the first service's non-null answer. A null allocator selects
// the runtime heap.
KSEncryptionStream* CreateEncryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator);
KSEncrypter* CreateEncrypter(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator);
KSDecryptionStream* CreateDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator);
KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator);
KSDecrypter* CreateDecrypter(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator);

// By transformation text: the first service that builds a header from the
// text answers, even with null. The allocator is used as given, so a null
// one gives null.
KSEncryptionStream* CreateEncryptionStream(const char* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator);
KSEncrypter* CreateEncrypter(const char* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator);
KSDecryptionStream* CreateDecryptionStream(const char* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator);
KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const char* transformation, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator);
KSDecrypter* CreateDecrypter(const char* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator);

// The same from UTF-16 text (plain 7-bit words).
KSEncryptionStream* CreateEncryptionStream(const char16_t* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator);
KSEncrypter* CreateEncrypter(const char16_t* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator);
KSDecryptionStream* CreateDecryptionStream(const char16_t* transformation, const KSCipherKey* key,
                                           KSKR::KSAllocator* allocator);
KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const char16_t* transformation, const KSCipherKey* key,
                                                           KSKR::KSAllocator* allocator);
KSDecrypter* CreateDecrypter(const char16_t* transformation, const KSCipherKey* key, KSKR::KSAllocator* allocator);

// Keys: the first generator's non-null answer; a null allocator selects the
// runtime heap.
KSCipherKey* GenerateKey(const KSKeyHeader* header, const void* bytes, uint32_t count, KSKR::KSAllocator* allocator);
KSCipherKey* GenerateKeyByName(const char* name, const void* bytes, uint32_t count, KSKR::KSAllocator* allocator);
KSCipherKey* GenerateKeyByName(const char16_t* name, const void* bytes, uint32_t count, KSKR::KSAllocator* allocator);

bool RegisterCipher(KSCipherSPI* cipher);
bool UnregisterCipher(KSCipherSPI* cipher);
bool RegisterKeyGenerator(KSKeyGeneratorSPI* generator);
bool UnregisterKeyGenerator(KSKeyGeneratorSPI* generator);

} // namespace KSCR
