#pragma once
// Declares KSBinder4CipherDataReader: deciphers an encrypted entry.
#include <cstdint>

#include "engine/compression/cipher/KSCipherKey.h"
#include "engine/compression/cipher/KSSeekableDecryptionStream.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DataReaderBase.h"

namespace KSIO {

// Deciphers an encrypted entry: AES in CBC mode, a 16-byte IV in front of
// whole ciphertext blocks. The output keeps the padding of the last block;
// the entry's sizes say where the plaintext ends.
class KSBinder4CipherDataReader : public KSBinder4DataReaderBase {
public:
  static constexpr int64_t kBlockSize = 16;

  // Without key bytes no stream can be made and every range fails to open.
  KSBinder4CipherDataReader(const void* key, uint32_t keyLength, KSKR::KSAllocator* allocator);
  ~KSBinder4CipherDataReader() override;

  KSSeekableInputStream* GetStream() override { return open_ ? stream_ : nullptr; }
  bool TakesOpenRange() const override { return true; }
  bool TakesCloseRange() const override { return true; }
  bool HasStream() const { return stream_ != nullptr; }

protected:
  // The input must be the IV and whole blocks.
  bool OpenOwnRange(int64_t begin, int64_t end, bool asynchronous) override;
  void CloseOwnRange() override;
  uint64_t AsyncLimit(uint64_t size) override;

private:
  KSCR::KSCipherKey* key_ = nullptr;
  KSCR::KSSeekableDecryptionStream* stream_ = nullptr;
  bool open_ = false;
};

} // namespace KSIO
