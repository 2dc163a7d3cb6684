#pragma once
// How 16-byte blocks are chained. The chain register is 16 bytes owned by the
// caller (a context's chain for streams, a local one for whole buffers); the
// modes themselves are stateless and may be shared.
#include <cstdint>

#include "engine/compression/cipher/AES/KSCipherAlgorithm.h"

namespace KSCR::AES {

class KSFeedbackMode {
public:
  KSFeedbackMode() = default;
  KSFeedbackMode(const KSFeedbackMode&) = delete;
  KSFeedbackMode& operator=(const KSFeedbackMode&) = delete;
  virtual ~KSFeedbackMode() = default;

  // One block; the length must be 16. False as soon as the block cipher
  // fails, after which the chain register may have changed and the caller
  // abandons the operation.
  bool EncryptBlock(const uint8_t* in, uint8_t* out, uint8_t* chain, uint32_t length, KSCipherAlgorithm* algorithm,
                    KSKeySchedule* schedule, const KSCipherKey* key) {
    return length == 16 && EncryptBlocks(in, out, 1, chain, algorithm, schedule, key);
  }
  bool DecryptBlock(const uint8_t* in, uint8_t* out, uint8_t* chain, uint32_t length, KSCipherAlgorithm* algorithm,
                    KSKeySchedule* schedule, const KSCipherKey* key) {
    return length == 16 && DecryptBlocks(in, out, 1, chain, algorithm, schedule, key);
  }
  virtual const char16_t* GetName() = 0;

  // Whole blocks with exactly the effect of that many single-block calls.
  // out may equal in or start before it; the output never runs ahead of the
  // input it still needs.
  virtual bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                             KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) = 0;
  virtual bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain,
                             KSCipherAlgorithm* algorithm, KSKeySchedule* schedule, const KSCipherKey* key) = 0;
};

// Q = E(P), R = Q; P = D(Q), R = Q.
class KSNullFeedbackMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"Null"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
};

// R = E(R ^ P) = Q; P = D(Q) ^ R, R = Q.
class KSCBCMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"CBC"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
};

// Q = E(P); P = D(Q); R untouched.
class KSECBMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"ECB"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
};

// 128-bit cipher feedback: Q = P ^ E(R), R = Q in both directions.
class KSCFBMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"CFB"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
};

// R = E(R), out = in ^ R; the same in both directions.
class KSOFBMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"OFB"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
};

// out = in ^ E(R), then bytes 8 to 15 of R, read as a big-endian number,
// advance by one; bytes 0 to 7 keep the IV's values.
class KSCTRMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"CTR"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override {
    return EncryptBlocks(in, out, blockCount, chain, algorithm, schedule, key);
  }
};

// out = in ^ E(R), then bytes 0 and 1 of R, read as a little-endian 16-bit
// number, advance by one and wrap; bytes 2 to 15 never change.
class KSCTRNWMode final : public KSFeedbackMode {
public:
  const char16_t* GetName() override { return u"CTRNW"; }
  bool EncryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override;
  bool DecryptBlocks(const uint8_t* in, uint8_t* out, uint64_t blockCount, uint8_t* chain, KSCipherAlgorithm* algorithm,
                     KSKeySchedule* schedule, const KSCipherKey* key) override {
    return EncryptBlocks(in, out, blockCount, chain, algorithm, schedule, key);
  }
};

} // namespace KSCR::AES
