#pragma once
#include "engine/compression/cipher/KSCipherSPI.h"

namespace KSCR {

// The pass-through cipher: accepts headers of algorithm 0 (only the magic and
// the algorithm are looked at) and builds streams that leave data unchanged.
// It needs a key although it never reads it; a null allocator selects the
// runtime heap.
class KSNullCipherSPI final : public KSCipherSPI {
public:
  static KSNullCipherSPI* GetInstance();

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
  // The texts "Null" and "NullCipher", exactly.
  KSCipherHeader* CreateHeader(const char* transformation, KSKR::KSAllocator* allocator) override;
};

} // namespace KSCR
