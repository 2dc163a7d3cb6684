// Implements AESDecryptionStream: deciphers an IV and whole blocks read from the source.
#include "engine/compression/cipher/AES/AESDecryptionStream.h"

#include "engine/compression/cipher/KSCipherMemory.h"

namespace KSCR::AES {

AESDecryptionStream::~AESDecryptionStream() {
  Close();
  KSAesCipher::Destroy(context_);
}

bool AESDecryptionStream::Open(KSIO::KSInputStream* source) {
  if (source_ || !context_ || !source || !source->IsOpen()) return false;
  source_ = source;
  reader_.Restart();
  ClearAsyncCount();
  return true;
}

int32_t AESDecryptionStream::Read(void* buffer, uint64_t size) {
  if (!source_) return -1;
  if (!buffer || size == 0) return 0;
  const AESBlockReader::Outcome r = reader_.Read(*source_, static_cast<uint8_t*>(buffer), size);
  if (r.failed) {
    Close();
    return 0;
  }
  if (r.ended && r.delivered == 0) return r.endValue;
  return static_cast<int32_t>(r.delivered);
}

uint64_t AESDecryptionStream::Skip(uint64_t count) {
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

void AESDecryptionStream::Close() {
  if (!source_) return;
  source_->Close();
  source_ = nullptr;
}

} // namespace KSCR::AES
