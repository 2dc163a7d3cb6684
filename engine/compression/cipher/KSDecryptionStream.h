#pragma once
// Declares KSDecryptionStream: deciphers what it reads from a source stream.
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"

namespace KSCR {

// Deciphers what it reads from a source stream. It keeps no status of its
// own: GetStatus answers the source's (-1 without one).
class KSDecryptionStream : public KSIO::KSPseudoAsyncInputStream {
public:
  // False when a source is attached already or the given one is not open.
  virtual bool Open(KSIO::KSInputStream* source) = 0;
  virtual const char16_t* GetModeName() = 0;
};

} // namespace KSCR
