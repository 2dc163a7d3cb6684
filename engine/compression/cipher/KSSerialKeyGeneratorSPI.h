#pragma once
// Declares KSSerialKeyGeneratorSPI: the key generator for key type 0 ("Serial"): the key is the bytes given.
#include "engine/compression/cipher/KSKeyGeneratorSPI.h"

namespace KSCR {

// The key generator for key type 0 ("Serial"): the key is the bytes given.
class KSSerialKeyGeneratorSPI : public KSKeyGeneratorSPI {
public:
  static KSSerialKeyGeneratorSPI* GetInstance();

  KSCipherKey* GenerateKey(const KSKeyHeader* header, const void* bytes, uint32_t count,
                           KSKR::KSAllocator* allocator) override;
  KSCipherKey* GenerateKeyByName(const char* name, const void* bytes, uint32_t count,
                                 KSKR::KSAllocator* allocator) override;
};

} // namespace KSCR
