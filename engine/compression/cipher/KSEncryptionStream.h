#pragma once
// Declares KSEncryptionStream: enciphers what is written into a destination stream.
#include "engine/runtime/stream/KSPseudoAsyncOutputStream.h"

namespace KSCR {

// Enciphers what is written into a destination stream. It keeps no status of
// its own: GetStatus answers the destination's (-1 without one).
class KSEncryptionStream : public KSIO::KSPseudoAsyncOutputStream {
public:
  // False when a destination is attached already or the given one is not open.
  virtual bool Open(KSIO::KSOutputStream* destination) = 0;
  // Bytes handed to the destination (or owed to it) since Open.
  virtual uint64_t GetOutputSize() = 0;
  virtual const char16_t* GetModeName() = 0;
};

} // namespace KSCR
