// Implements AESBlockReader: the deciphering core of the AES decryption streams.
#include "engine/compression/cipher/AES/AESBlockReader.h"

#include <cstring>

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/compression/cipher/KSCipherStatus.h"

namespace KSCR::AES {

namespace {
// The most one read delivers: whole blocks that fit a signed 32-bit count.
constexpr uint64_t kMaxRead = 0x7FFFFFF0u;
} // namespace

AESBlockReader::~AESBlockReader() { detail::WipeMemory(plain_, sizeof plain_); }

void AESBlockReader::Restart() {
  ivPending_ = true;
  context_->SetRestartChain(true);
  DropBuffered();
}

void AESBlockReader::ContinueAfter(const uint8_t* previous) {
  context_->SetChain(previous);
  context_->SetRestartChain(false);
  ivPending_ = false;
  DropBuffered();
}

AESBlockReader::Outcome AESBlockReader::Read(KSIO::KSInputStream& source, uint8_t* buffer, uint64_t size) {
  Outcome r;
  const uint64_t want = size < kMaxRead ? size : kMaxRead;
  uint8_t* out = buffer;

  if (plainPos_ != 0) {
    const uint64_t rest = 16 - plainPos_;
    if (want < rest) {
      std::memcpy(out, plain_ + plainPos_, want);
      plainPos_ += want;
      r.delivered = want;
      return r;
    }
    std::memcpy(out, plain_ + plainPos_, rest);
    plainPos_ = 0;
    r.delivered = rest;
  }

  while (r.delivered < want) {
    const uint64_t need = want - r.delivered;
    uint8_t* at = out + r.delivered;
    if (cipherFill_ == 0 && !ivPending_ && need >= 16) {
      // Whole blocks straight into the caller's buffer, deciphered in place.
      const uint64_t ask = need & ~uint64_t(15);
      const int32_t got = source.Read(at, ask);
      if (got <= 0) {
        r.ended = true;
        r.endValue = got;
        return r;
      }
      if (static_cast<uint64_t>(got) > ask) {
        r.failed = true;
        return r;
      }
      const uint64_t whole = static_cast<uint64_t>(got) & ~uint64_t(15);
      const uint64_t tail = static_cast<uint64_t>(got) & 15;
      if (whole > 0 && context_->DecryptBlocksChained(at, at, whole / 16) != KS_CIPHER_OK) {
        r.failed = true;
        return r;
      }
      if (tail > 0) {
        std::memcpy(cipher_, at + whole, tail);
        cipherFill_ = tail;
      }
      // A short answer that tears a block is completed (or found to be a
      // gap) by the block-sized read below.
      r.delivered += whole;
      continue;
    }
    const uint64_t ask = 16 - cipherFill_;
    const int32_t got = source.Read(cipher_ + cipherFill_, ask);
    if (got <= 0) {
      r.ended = true;
      r.endValue = got;
      return r;
    }
    if (static_cast<uint64_t>(got) > ask) {
      r.failed = true;
      return r;
    }
    cipherFill_ += static_cast<uint64_t>(got);
    if (cipherFill_ < 16) break;
    cipherFill_ = 0;
    if (ivPending_) {
      context_->SetIV(cipher_);
      ivPending_ = false;
      continue;
    }
    if (context_->DecryptBlockChained(cipher_, plain_) != KS_CIPHER_OK) {
      r.failed = true;
      return r;
    }
    const uint64_t m = need < 16 ? need : 16;
    std::memcpy(at, plain_, m);
    if (m < 16) plainPos_ = m;
    r.delivered += m;
  }
  return r;
}

uint64_t AESBlockReader::GetRemaining(KSIO::KSInputStream& source) const {
  const uint64_t sourceRest = source.GetRemaining();
  const uint64_t collected = sourceRest > UINT64_MAX - cipherFill_ ? UINT64_MAX : sourceRest + cipherFill_;
  uint64_t blocks = collected / 16;
  if (ivPending_ && blocks > 0) --blocks;
  return (plainPos_ != 0 ? 16 - plainPos_ : 0) + 16 * blocks;
}

} // namespace KSCR::AES
