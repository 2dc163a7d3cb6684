#pragma once
// Declares KSSeekableDecryptionStream: a decryption stream over a seekable source that can be repositioned.
#include "engine/runtime/stream/KSSeekableInputStream.h"

namespace KSCR {

// A decryption stream over a seekable source that can be repositioned.
class KSSeekableDecryptionStream : public KSIO::KSSeekableInputStream {
public:
  // False when a source is attached already or the given one is not open.
  virtual bool Open(KSIO::KSSeekableInputStream* source) = 0;
};

} // namespace KSCR
