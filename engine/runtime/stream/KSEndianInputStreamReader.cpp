// Implements KSEndianInputStreamReader: reads multi-byte values in a chosen byte order.
#include "engine/runtime/stream/KSEndianInputStreamReader.h"

namespace KSIO {

int32_t KSEndianInputStreamReader::ReadBytesInOrder(void* buffer, uint64_t size) {
  if (byteOrder_ == KS_BYTE_ORDER_HOST) return ReadBytes(buffer, size);
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  for (uint64_t i = size; i-- > 0;) {
    if (ReadBytes(bytes + i, 1) != 1) return count == 0 ? -1 : count;
    ++count;
  }
  return count;
}

} // namespace KSIO
