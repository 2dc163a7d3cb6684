// Implements KSSeekableOutputStream, declared in KSSeekableOutputStream.h.
#include "engine/runtime/stream/KSSeekableOutputStream.h"

#include <algorithm>
#include <cstring>

namespace KSIO {

uint64_t KSSeekableOutputStream::PadToAlignment(uint64_t alignment, uint8_t fill) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return 0;
  const uint64_t pad = (alignment - (Tell() & (alignment - 1))) & ~alignment;
  if (pad == 0) return 0;
  // Small pads come from a small chunk; large ones in bigger pieces so that
  // they take few writes.
  uint8_t small[128];
  uint8_t large[4096];
  uint8_t* chunk = small;
  uint64_t chunkSize = sizeof small;
  if (pad > 1024) {
    chunk = large;
    chunkSize = sizeof large;
  }
  std::memset(chunk, fill, static_cast<size_t>(std::min(chunkSize, pad)));
  uint64_t remaining = pad;
  while (remaining > 0) {
    const uint64_t piece = std::min(chunkSize, remaining);
    const uint64_t written = Write(chunk, piece);
    remaining -= std::min(written, remaining);
    // A stream that stores nothing without reporting it would never finish.
    if (GetStatus() != KS_IO_OK || written == 0) break;
  }
  return pad - remaining;
}

} // namespace KSIO
