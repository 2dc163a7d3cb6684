#pragma once
// The AES cipher context: the block cipher, the key, the feedback mode, the
// padding and the IV generator a header names, plus the chaining state the
// streams carry from block to block. One thread at a time.
//
// Enciphered data of the whole AES family is a 16-byte IV followed by whole
// 16-byte ciphertext blocks; a last partial plaintext block is padded, a
// plaintext whose length is a multiple of 16 gets no extra block, and the
// plaintext length is not recorded.
#include <cstdint>

#include "engine/compression/cipher/AES/KSFeedbackMode.h"
#include "engine/compression/cipher/AES/KSIVGenerator.h"
#include "engine/compression/cipher/AES/KSKeySchedule.h"
#include "engine/compression/cipher/AES/KSPaddingMode.h"
#include "engine/compression/cipher/AES/KSRijndaelAlgorithm.h"
#include "engine/compression/cipher/KSCipherHeader.h"

namespace KSKR {
class KSAllocator;
}

namespace KSCR::AES {

class KSAesCipher {
public:
  // Takes ownership of the three parts, which must come from the allocator;
  // a null part or key stops the program.
  KSAesCipher(const KSCipherKey* key, KSFeedbackMode* mode, KSPaddingMode* padding, KSIVGenerator* ivGenerator,
              KSKR::KSAllocator* allocator);
  KSAesCipher(const KSAesCipher&) = delete;
  KSAesCipher& operator=(const KSAesCipher&) = delete;
  ~KSAesCipher();

  // Magic "CIP", algorithm AES, mode at most 6, padding and IV generator 0 or
  // 1; size, version and reserved bytes are not looked at.
  static bool AcceptsHeader(const KSCipherHeader* header);
  // Null for a refused header, a null key or allocator, or short memory;
  // nothing stays allocated then.
  static KSAesCipher* Create(const KSCipherHeader* header, const KSCipherKey* key, KSKR::KSAllocator* allocator);
  // Destroys a context made by Create and returns its memory.
  static void Destroy(KSAesCipher* context);

  // Whole buffers with a chain register of their own; the context's chaining
  // state stays as it was. Without an IV the generator's IV is written first.
  int32_t EncryptBuffer(const void* source, void* destination, uint64_t length, const void* iv, uint64_t ivSize);
  // Fills at most `length` bytes; a destination larger than the data gets only
  // what the data holds. Ciphertext that is not whole blocks (or lacks its IV)
  // is refused with KS_CIPHER_FAILURE before anything is written.
  int32_t DecryptBuffer(const void* source, void* destination, uint64_t length, const void* iv, uint64_t ivSize,
                        uint64_t sourceSize);

  // One block through the context's chain. `room` is the space at out and
  // must hold a block; with `pad` the bytes from `used` on are padding.
  int32_t EncryptBlockChained(const uint8_t* in, uint8_t* out, uint32_t room, bool pad, uint32_t used);
  int32_t DecryptBlockChained(const uint8_t* in, uint8_t* out);
  // Whole blocks through the chain, as many single-block calls would.
  int32_t EncryptBlocksChained(const uint8_t* in, uint8_t* out, uint64_t blockCount);
  int32_t DecryptBlocksChained(const uint8_t* in, uint8_t* out, uint64_t blockCount);

  // Whether the key suits the block cipher, so a stream can refuse data it
  // could never encipher instead of losing it at the end.
  bool CanEncrypt() { return encryptSchedule_.Prepare(key_, false); }
  bool GenerateIV();
  void SetIV(const uint8_t* iv);
  const uint8_t* GetIV() const { return iv_; }
  uint32_t GetIVSize() const { return 16; }
  void SetChain(const uint8_t* chain);
  // The next chained operation starts the chain again from the IV.
  void SetRestartChain(bool restart) { restartChain_ = restart; }
  const char16_t* GetModeName();
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  void RestartIfNeeded();

  KSRijndaelAlgorithm algorithm_;
  const KSCipherKey* key_;
  KSFeedbackMode* mode_;
  KSPaddingMode* padding_;
  KSIVGenerator* ivGenerator_;
  KSKR::KSAllocator* allocator_;
  KSKeySchedule encryptSchedule_;
  KSKeySchedule decryptSchedule_;
  uint8_t iv_[16] = {};
  bool restartChain_ = true;
  uint8_t chain_[16] = {};
};

} // namespace KSCR::AES
