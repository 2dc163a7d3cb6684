#pragma once
// Declares KSRijndaelAlgorithm: AES as FIPS-197 publishes it: keys of 128, 192 or 256 bits.
#include "engine/compression/cipher/AES/KSCipherAlgorithm.h"

namespace KSCR::AES {

// AES as FIPS-197 publishes it: keys of 128, 192 or 256 bits.
class KSRijndaelAlgorithm final : public KSCipherAlgorithm {
public:
  const char16_t* GetName() override { return u"Rijndael"; }
  bool EncryptBlock(const uint8_t* in, uint8_t* out, uint32_t length, KSKeySchedule* schedule,
                    const KSCipherKey* key) override;
  bool DecryptBlock(const uint8_t* in, uint8_t* out, uint32_t length, KSKeySchedule* schedule,
                    const KSCipherKey* key) override;
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule,
                     const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule,
                     const KSCipherKey* key) override;
};

} // namespace KSCR::AES
