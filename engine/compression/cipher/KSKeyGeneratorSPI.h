#pragma once
// Declares KSKeyGeneratorSPI: turns raw key bytes into a key object, chosen by key header or by type name.
#include <cstdint>

#include "engine/compression/cipher/KSCipherHeader.h"

namespace KSCR {

class KSCipherKey;

// Turns raw key bytes into a key object, chosen by key header or by type name.
class KSKeyGeneratorSPI {
public:
  KSKeyGeneratorSPI() = default;
  KSKeyGeneratorSPI(const KSKeyGeneratorSPI&) = delete;
  KSKeyGeneratorSPI& operator=(const KSKeyGeneratorSPI&) = delete;
  virtual ~KSKeyGeneratorSPI() = default;

  virtual KSCipherKey* GenerateKey(const KSKeyHeader* header, const void* bytes, uint32_t count,
                                   KSKR::KSAllocator* allocator) = 0;
  virtual KSCipherKey* GenerateKeyByName(const char* name, const void* bytes, uint32_t count,
                                         KSKR::KSAllocator* allocator) = 0;
};

} // namespace KSCR
