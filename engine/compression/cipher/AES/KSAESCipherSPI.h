#pragma once
#include "engine/compression/cipher/KSCipherSPI.h"

namespace KSCR {

// The AES cipher service: accepts headers of algorithm 1 with a known mode,
// padding and IV generator, and builds its objects on an AES cipher context.
// Header, key and allocator are all required.
class KSAESCipherSPI final : public KSCipherSPI {
public:
  static KSAESCipherSPI* GetInstance();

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
  // "AES" followed by optional mode, padding and IV-generator words.
  KSCipherHeader* CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) override;
};

} // namespace KSCR
