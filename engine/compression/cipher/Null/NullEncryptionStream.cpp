// Implements NullEncryptionStream: passes every byte to the destination unchanged and counts them.
#include "engine/compression/cipher/Null/NullEncryptionStream.h"

namespace KSCR::Null {

bool NullEncryptionStream::Open(KSIO::KSOutputStream* destination) {
  if (destination_ || !destination || !destination->IsOpen()) return false;
  destination_ = destination;
  written_ = 0;
  ClearAsyncCount();
  return true;
}

uint64_t NullEncryptionStream::Write(const void* data, uint64_t size) {
  if (!data || size == 0 || !IsOpen()) return 0;
  written_ += size;
  return destination_->Write(data, size);
}

void NullEncryptionStream::Close() {
  if (!destination_) return;
  destination_->Flush();
  destination_ = nullptr;
}

} // namespace KSCR::Null
