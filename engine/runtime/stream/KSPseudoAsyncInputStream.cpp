// Implements KSPseudoAsyncInputStream: gives a synchronous input stream the asynchronous half of the interface.
#include "engine/runtime/stream/KSPseudoAsyncInputStream.h"

namespace KSIO::detail {

bool PseudoReadAsync(KSInputStream& stream, int32_t& lastCount, void* buffer, uint64_t size) {
  const int32_t count = stream.Read(buffer, size);
  lastCount = count > 0 ? count : 0;
  return static_cast<uint64_t>(lastCount) == size;
}

bool PseudoWaitAsync(int64_t lastCount, uint64_t* pending, uint64_t* transferred) {
  if (lastCount <= 0) return false;
  if (pending) *pending = 0;
  if (transferred) *transferred = static_cast<uint64_t>(lastCount);
  return true;
}

} // namespace KSIO::detail
