#pragma once
// Declares KSCipherAlgorithm: a 128-bit block cipher.
#include <cstdint>

#include "engine/compression/cipher/AES/KSKeySchedule.h"

namespace KSCR {
class KSCipherKey;
}

namespace KSCR::AES {

// A 128-bit block cipher. The schedule belongs to the caller and is expanded
// from the key when it does not hold that key in that direction yet.
class KSCipherAlgorithm {
public:
  KSCipherAlgorithm() = default;
  KSCipherAlgorithm(const KSCipherAlgorithm&) = delete;
  KSCipherAlgorithm& operator=(const KSCipherAlgorithm&) = delete;
  virtual ~KSCipherAlgorithm() = default;

  virtual const char16_t* GetName() = 0;
  // One 16-byte block; false for a null pointer, a length of 0 or a key the
  // cipher cannot take.
  virtual bool EncryptBlock(const uint8_t* in, uint8_t* out, uint32_t length, KSKeySchedule* schedule,
                            const KSCipherKey* key) = 0;
  virtual bool DecryptBlock(const uint8_t* in, uint8_t* out, uint32_t length, KSKeySchedule* schedule,
                            const KSCipherKey* key) = 0;
  // Independent blocks in one call, for the modes that need no chaining
  // between them; in may equal out.
  virtual bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule,
                             const KSCipherKey* key) = 0;
  virtual bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule,
                             const KSCipherKey* key) = 0;
};

} // namespace KSCR::AES
