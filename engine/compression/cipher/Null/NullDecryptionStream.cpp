// Implements NullDecryptionStream: hands the source's bytes through unchanged.
#include "engine/compression/cipher/Null/NullDecryptionStream.h"

namespace KSCR::Null {

bool NullDecryptionStream::Open(KSIO::KSInputStream* source) {
  if (source_ || !source || !source->IsOpen()) return false;
  source_ = source;
  closed_ = false;
  ClearAsyncCount();
  return true;
}

int32_t NullDecryptionStream::Read(void* buffer, uint64_t size) {
  if (closed_ || !source_) return -1;
  if (!buffer || size == 0) return 0;
  return source_->Read(buffer, size);
}

} // namespace KSCR::Null
