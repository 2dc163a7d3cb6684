// Implements AESSeekableDecryptionStream, declared in AESSeekableDecryptionStream.h.
#include "engine/compression/cipher/AES/AESSeekableDecryptionStream.h"

#include "engine/compression/cipher/KSCipherMemory.h"
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"

namespace KSCR::AES {

AESSeekableDecryptionStream::~AESSeekableDecryptionStream() {
  Close();
  KSAesCipher::Destroy(context_);
}

bool AESSeekableDecryptionStream::Open(KSIO::KSSeekableInputStream* source) {
  if (source_ || !context_ || !source || !source->IsOpen()) return false;
  source_ = source;
  reader_.Restart();
  atEnd_ = false;
  position_ = 0;
  lastAsyncCount_ = 0;
  return true;
}

int32_t AESSeekableDecryptionStream::Read(void* buffer, uint64_t size) {
  if (!source_) return -1;
  if (!buffer || size == 0) return 0;
  const AESBlockReader::Outcome r = reader_.Read(*source_, static_cast<uint8_t*>(buffer), size);
  if (r.failed) {
    Close();
    return 0;
  }
  position_ += r.delivered;
  if (r.ended) {
    if (r.endValue < 0) atEnd_ = true;
    if (r.delivered == 0) return r.endValue < 0 ? -1 : 0;
  }
  return static_cast<int32_t>(r.delivered);
}

uint64_t AESSeekableDecryptionStream::Skip(uint64_t count) {
  alignas(16) uint8_t scratch[4096];
  uint64_t skipped = 0;
  while (source_ && skipped < count) {
    const uint64_t ask = count - skipped < sizeof scratch ? count - skipped : sizeof scratch;
    const int32_t got = Read(scratch, ask);
    if (got <= 0) break;
    skipped += static_cast<uint64_t>(got);
    if (static_cast<uint64_t>(got) < ask) break;
  }
  detail::WipeMemory(scratch, sizeof scratch);
  return skipped;
}

uint64_t AESSeekableDecryptionStream::SkipThroughGaps(uint64_t count) {
  // Unlike Skip, a short source read is not where this stops: a seek must
  // land on its offset also over a source that delivers a few bytes at a time.
  uint8_t scratch[16];
  uint64_t skipped = 0;
  while (source_ && skipped < count) {
    const uint64_t ask = count - skipped < sizeof scratch ? count - skipped : sizeof scratch;
    const AESBlockReader::Outcome r = reader_.Read(*source_, scratch, ask);
    if (r.failed) {
      Close();
      break;
    }
    position_ += r.delivered;
    skipped += r.delivered;
    if (r.ended) {
      if (r.endValue < 0) atEnd_ = true;
      break;
    }
  }
  detail::WipeMemory(scratch, sizeof scratch);
  return skipped;
}

void AESSeekableDecryptionStream::Close() {
  if (!source_) return;
  source_->Close();
  source_ = nullptr;
}

bool AESSeekableDecryptionStream::WaitAsync(uint64_t* pending, uint64_t* transferred) {
  return KSIO::detail::PseudoWaitAsync(lastAsyncCount_, pending, transferred);
}

bool AESSeekableDecryptionStream::ReadAsync(void* buffer, uint64_t size) {
  return KSIO::detail::PseudoReadAsync(*this, lastAsyncCount_, buffer, size);
}

bool AESSeekableDecryptionStream::Seek(int64_t offset, int32_t origin) {
  if (!source_) return false;

  // A move within the block already deciphered needs no source access.
  const uint64_t plainPos = reader_.GetPlainPos();
  if (plainPos != 0 && (origin == KSIO::KS_SEEK_BEGIN || origin == KSIO::KS_SEEK_CURRENT)) {
    int64_t d = offset;
    bool near = true;
    if (origin == KSIO::KS_SEEK_BEGIN)
      near = position_ <= uint64_t(INT64_MAX) && !__builtin_sub_overflow(offset, int64_t(position_), &d);
    near = near && d > -16 && d < 16;
    const int64_t rest = 16 - int64_t(plainPos);
    if (near && ((d < 0 && int64_t(plainPos) + d > 0) || (d > 0 && d < rest))) {
      reader_.SetPlainPos(uint64_t(int64_t(plainPos) + d));
      position_ = uint64_t(int64_t(position_) + d);
      return true;
    }
    if (near && d == rest) {
      reader_.SetPlainPos(0);
      position_ += uint64_t(d);
      return true;
    }
  }

  // Collected ciphertext belongs to the old position.
  reader_.DropBuffered();
  if (!source_->Seek(offset, origin)) return false;
  const uint64_t s = source_->Tell();
  const uint64_t e = s % 16;
  if (s < 16) {
    if (!source_->Seek(0, KSIO::KS_SEEK_BEGIN)) return false;
    reader_.Restart();
    position_ = 0;
  } else {
    if (!source_->Seek(-int64_t(e), KSIO::KS_SEEK_CURRENT)) return false;
    uint8_t previous[16];
    uint64_t got = 0;
    while (got < 16) {
      const int32_t n = source_->Read(previous + got, 16 - got);
      if (n <= 0 || uint64_t(n) > 16 - got) break;
      got += uint64_t(n);
    }
    if (got < 16) {
      Close();
      return false;
    }
    reader_.ContinueAfter(previous);
    position_ = s - e;
  }
  if (e > 0) SkipThroughGaps(e);
  if (!source_) return false;
  atEnd_ = source_->IsEOF();
  return true;
}

} // namespace KSCR::AES
