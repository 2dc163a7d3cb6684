// Implements KSPseudoAsyncOutputStream: the output twin of KSPseudoAsyncInputStream.
#include "engine/runtime/stream/KSPseudoAsyncOutputStream.h"

namespace KSIO::detail {

bool PseudoWriteAsync(KSOutputStream& stream, uint64_t& lastCount, const void* data, uint64_t size) {
  lastCount = stream.Write(data, size);
  return lastCount == size;
}

bool PseudoWaitWrite(uint64_t lastCount, uint64_t* pending, uint64_t* transferred) {
  if (lastCount == 0 || !pending) return false;
  *pending = 0;
  if (transferred) *transferred = lastCount;
  return true;
}

} // namespace KSIO::detail
