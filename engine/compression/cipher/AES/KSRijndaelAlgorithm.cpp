// Implements KSRijndaelAlgorithm: AES as FIPS-197 publishes it: keys of 128, 192 or 256 bits.
#include "engine/compression/cipher/AES/KSRijndaelAlgorithm.h"

namespace KSCR::AES {

namespace {

bool Run(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule, const KSCipherKey* key,
         bool decrypt) {
  if (!in || !out || !schedule || !key || blockCount == 0) return false;
  return schedule->Prepare(key, decrypt) && schedule->Process(in, out, blockCount);
}

} // namespace

bool KSRijndaelAlgorithm::EncryptBlock(const uint8_t* in, uint8_t* out, uint32_t length, KSKeySchedule* schedule,
                                       const KSCipherKey* key) {
  return length != 0 && Run(in, out, 1, schedule, key, false);
}

bool KSRijndaelAlgorithm::DecryptBlock(const uint8_t* in, uint8_t* out, uint32_t length, KSKeySchedule* schedule,
                                       const KSCipherKey* key) {
  return length != 0 && Run(in, out, 1, schedule, key, true);
}

bool KSRijndaelAlgorithm::EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule,
                                        const KSCipherKey* key) {
  return Run(in, out, blockCount, schedule, key, false);
}

bool KSRijndaelAlgorithm::DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, KSKeySchedule* schedule,
                                        const KSCipherKey* key) {
  return Run(in, out, blockCount, schedule, key, true);
}

} // namespace KSCR::AES
