#pragma once
// The two parameter blocks every cipher object is made from: the cipher header
// ("CIP", 32 bytes) names the algorithm and, for AES, the feedback mode, the
// padding and the IV generator; the key header ("CKP", 16 bytes) names how raw
// key bytes become a key. They are in-memory parameters only: enciphered data
// never carries them. Multi-byte fields are big-endian on every machine.
#include <cstdint>

#include "engine/compression/KSBigEndian.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR {

constexpr uint16_t KS_CIPHER_ALGORITHM_NULL = 0;
constexpr uint16_t KS_CIPHER_ALGORITHM_AES = 1;

constexpr uint16_t KS_FEEDBACK_MODE_NULL = 0;
constexpr uint16_t KS_FEEDBACK_MODE_CBC = 1;
constexpr uint16_t KS_FEEDBACK_MODE_ECB = 2;
constexpr uint16_t KS_FEEDBACK_MODE_CFB = 3;
constexpr uint16_t KS_FEEDBACK_MODE_OFB = 4;
constexpr uint16_t KS_FEEDBACK_MODE_CTR = 5;
constexpr uint16_t KS_FEEDBACK_MODE_CTRNW = 6;

constexpr uint16_t KS_PADDING_NULL = 0;
constexpr uint16_t KS_PADDING_PKCS5 = 1;

constexpr uint16_t KS_IV_GENERATOR_NULL = 0;
constexpr uint16_t KS_IV_GENERATOR_MWC = 1;

constexpr uint16_t KS_KEY_TYPE_SERIAL = 0;

struct KSCipherHeader {
  uint8_t magic[4];        // "CIP" and a zero byte
  uint8_t headerSize[4];   // 32
  uint8_t version[4];      // 00 01 01 00
  uint8_t algorithm[2];    // KS_CIPHER_ALGORITHM_*
  uint8_t feedbackMode[2]; // KS_FEEDBACK_MODE_*
  uint8_t padding[2];      // KS_PADDING_*
  uint8_t ivGenerator[2];  // KS_IV_GENERATOR_*
  uint8_t reserved[12];

  bool HasMagic() const { return magic[0] == 'C' && magic[1] == 'I' && magic[2] == 'P' && magic[3] == 0; }
  uint16_t GetAlgorithm() const { return KSCM::LoadBE16(algorithm); }
  uint16_t GetFeedbackMode() const { return KSCM::LoadBE16(feedbackMode); }
  uint16_t GetPadding() const { return KSCM::LoadBE16(padding); }
  uint16_t GetIVGenerator() const { return KSCM::LoadBE16(ivGenerator); }
};
static_assert(sizeof(KSCipherHeader) == 32);

struct KSKeyHeader {
  uint8_t magic[4];      // "CKP" and a zero byte
  uint8_t headerSize[4]; // 16
  uint8_t version[4];    // 00 01 01 00
  uint8_t keyType[2];    // KS_KEY_TYPE_*
  uint8_t reserved[2];

  uint16_t GetKeyType() const { return KSCM::LoadBE16(keyType); }
};
static_assert(sizeof(KSKeyHeader) == 16);

// Headers for static data (the save-data and archive code keep theirs there).
constexpr KSCipherHeader MakeCipherHeader(uint16_t algorithm, uint16_t mode, uint16_t padding, uint16_t ivGenerator) {
  return KSCipherHeader{{'C', 'I', 'P', 0},
                        {0, 0, 0, 32},
                        {0, 1, 1, 0},
                        {uint8_t(algorithm >> 8), uint8_t(algorithm)},
                        {uint8_t(mode >> 8), uint8_t(mode)},
                        {uint8_t(padding >> 8), uint8_t(padding)},
                        {uint8_t(ivGenerator >> 8), uint8_t(ivGenerator)},
                        {}};
}

constexpr KSKeyHeader MakeKeyHeader(uint16_t keyType) {
  return KSKeyHeader{{'C', 'K', 'P', 0}, {0, 0, 0, 16}, {0, 1, 1, 0}, {uint8_t(keyType >> 8), uint8_t(keyType)}, {}};
}

// Parses an AES transformation such as "AES/CBC/PKCS5/MWC" into a complete
// header: false unless the first token is exactly "AES". Unknown mode,
// padding and IV words select CBC, PKCS5 and MWC.
bool ParseAESTransformation(const char* text, KSCipherHeader* header);

// True for exactly "Null" or "NullCipher".
bool IsNullCipherName(const char* text);

// A zero-filled 32-byte block (4-byte aligned) from the allocator holding a
// copy of the header; null when the allocator is null or refuses. The caller
// frees it with KSDelete.
KSCipherHeader* NewCipherHeader(const KSCipherHeader& content, KSKR::KSAllocator* allocator);

} // namespace KSCR
