#pragma once
// Declares KSCipherSPI: a cipher service.
#include "engine/compression/cipher/KSCipherHeader.h"

namespace KSCR {

class KSCipherKey;
class KSEncryptionStream;
class KSEncrypter;
class KSDecryptionStream;
class KSSeekableDecryptionStream;
class KSDecrypter;

// A cipher service. Each creation answers null for a header it does not
// accept, so the registry can offer the header to the next service. Objects
// come from the allocator given and belong to the caller; they keep a pointer
// to the key, which must outlive them. Services are stateless.
class KSCipherSPI {
public:
  KSCipherSPI() = default;
  KSCipherSPI(const KSCipherSPI&) = delete;
  KSCipherSPI& operator=(const KSCipherSPI&) = delete;
  virtual ~KSCipherSPI() = default;

  virtual KSEncryptionStream* CreateEncryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                     KSKR::KSAllocator* allocator) = 0;
  virtual KSEncrypter* CreateEncrypter(const KSCipherHeader* header, const KSCipherKey* key,
                                       KSKR::KSAllocator* allocator) = 0;
  virtual KSDecryptionStream* CreateDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                     KSKR::KSAllocator* allocator) = 0;
  virtual KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const KSCipherHeader* header,
                                                                     const KSCipherKey* key,
                                                                     KSKR::KSAllocator* allocator) = 0;
  virtual KSDecrypter* CreateDecrypter(const KSCipherHeader* header, const KSCipherKey* key,
                                       KSKR::KSAllocator* allocator) = 0;
  // A new header (NewCipherHeader) for a transformation text this service
  // understands, else null.
  virtual KSCipherHeader* CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) = 0;
};

// A cipher service whose five creations each build one class of its Objects:
// Objects names them (EncryptionStream, Encrypter, DecryptionStream,
// SeekableDecryptionStream, Decrypter) and builds any of them with
// Objects::Make<T>(header, key, allocator), null for a header it refuses.
// The services differ only there and in the header text they read; a service
// instantiates this once in its source file, where Objects is complete.
template <class Objects> class KSCipherServiceSPI : public KSCipherSPI {
public:
  KSEncryptionStream* CreateEncryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                             KSKR::KSAllocator* allocator) override;
  KSEncrypter* CreateEncrypter(const KSCipherHeader* header, const KSCipherKey* key,
                               KSKR::KSAllocator* allocator) override;
  KSDecryptionStream* CreateDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                             KSKR::KSAllocator* allocator) override;
  KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const KSCipherHeader* header, const KSCipherKey* key,
                                                             KSKR::KSAllocator* allocator) override;
  KSDecrypter* CreateDecrypter(const KSCipherHeader* header, const KSCipherKey* key,
                               KSKR::KSAllocator* allocator) override;
};

template <class Objects>
KSEncryptionStream* KSCipherServiceSPI<Objects>::CreateEncryptionStream(const KSCipherHeader* header,
                                                                        const KSCipherKey* key,
                                                                        KSKR::KSAllocator* allocator) {
  return Objects::template Make<typename Objects::EncryptionStream>(header, key, allocator);
}

template <class Objects>
KSEncrypter* KSCipherServiceSPI<Objects>::CreateEncrypter(const KSCipherHeader* header, const KSCipherKey* key,
                                                          KSKR::KSAllocator* allocator) {
  return Objects::template Make<typename Objects::Encrypter>(header, key, allocator);
}

template <class Objects>
KSDecryptionStream* KSCipherServiceSPI<Objects>::CreateDecryptionStream(const KSCipherHeader* header,
                                                                        const KSCipherKey* key,
                                                                        KSKR::KSAllocator* allocator) {
  return Objects::template Make<typename Objects::DecryptionStream>(header, key, allocator);
}

template <class Objects>
KSSeekableDecryptionStream* KSCipherServiceSPI<Objects>::CreateSeekableDecryptionStream(const KSCipherHeader* header,
                                                                                        const KSCipherKey* key,
                                                                                        KSKR::KSAllocator* allocator) {
  return Objects::template Make<typename Objects::SeekableDecryptionStream>(header, key, allocator);
}

template <class Objects>
KSDecrypter* KSCipherServiceSPI<Objects>::CreateDecrypter(const KSCipherHeader* header, const KSCipherKey* key,
                                                          KSKR::KSAllocator* allocator) {
  return Objects::template Make<typename Objects::Decrypter>(header, key, allocator);
}

} // namespace KSCR
