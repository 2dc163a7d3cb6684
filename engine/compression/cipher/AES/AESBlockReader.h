#pragma once
// Declares AESBlockReader: the deciphering core of the AES decryption streams.
#include <cstdint>

#include "engine/compression/cipher/AES/KSAesCipher.h"
#include "engine/runtime/stream/KSInputStream.h"

namespace KSCR::AES {

// The deciphering core of the AES decryption streams: collects ciphertext
// blocks from a source (the first block after a restart is the IV), deciphers
// them through the context's chain and hands out plaintext, keeping the rest
// of a block for the next read.
//
// A read asks the source for what it still needs in whole blocks, and for
// the rest of a block once one is torn. When the source cannot complete a
// torn block (a gap: a window that must be refilled, a source that delivers a
// few bytes at a time) the read returns what it has delivered and keeps the
// collected bytes for the next call, so ciphertext may arrive in any pieces;
// a source that gives at least a block per read never shortens a read. A
// torn block is never deciphered.
class AESBlockReader {
public:
  struct Outcome {
    uint64_t delivered = 0;
    bool ended = false; // the source answered endValue (0 or negative)
    int32_t endValue = 0;
    bool failed = false; // the block cipher failed or the source broke its contract
  };

  explicit AESBlockReader(KSAesCipher* context) : context_(context) {}
  AESBlockReader(const AESBlockReader&) = delete;
  AESBlockReader& operator=(const AESBlockReader&) = delete;
  ~AESBlockReader();

  // The next block is the IV again, and the chain starts from it.
  void Restart();
  // Deciphers the next plaintext into buffer, never more than fits a signed
  // 32-bit count.
  Outcome Read(KSIO::KSInputStream& source, uint8_t* buffer, uint64_t size);
  // Plaintext still to come: the buffered rest plus every whole block the
  // source and the collected bytes hold (the padding counted as data).
  uint64_t GetRemaining(KSIO::KSInputStream& source) const;

  uint64_t GetPlainPos() const { return plainPos_; }
  bool HasPlain() const { return plainPos_ != 0; }
  void SetPlainPos(uint64_t position) { plainPos_ = position; }
  // Forgets buffered plaintext and collected ciphertext.
  void DropBuffered() {
    plainPos_ = 0;
    cipherFill_ = 0;
  }
  // The next block follows the given ciphertext block: no IV, the chain
  // continues from that block.
  void ContinueAfter(const uint8_t* previous);

private:
  KSAesCipher* context_;
  bool ivPending_ = true;
  uint8_t plain_[16] = {};
  uint8_t cipher_[16] = {};
  uint64_t plainPos_ = 0;   // next byte of plain_ to hand out; 0: nothing buffered
  uint64_t cipherFill_ = 0; // bytes collected in cipher_
};

} // namespace KSCR::AES
