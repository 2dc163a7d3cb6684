#pragma once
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

} // namespace KSCR
