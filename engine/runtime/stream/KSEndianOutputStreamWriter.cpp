// Implements KSEndianOutputStreamWriter, declared in KSEndianOutputStreamWriter.h.
#include "engine/runtime/stream/KSEndianOutputStreamWriter.h"

namespace KSIO {

uint64_t KSEndianOutputStreamWriter::WriteWideChars(const char16_t* text, uint64_t count) {
  uint64_t written = 0;
  for (uint64_t i = 0; i < count; ++i)
    written += WriteWideChar(text[i]);
  return written;
}

uint64_t KSEndianOutputStreamWriter::WriteInOrder(const void* data, uint64_t size) {
  if (byteOrder_ == KS_BYTE_ORDER_HOST) return WriteBytes(data, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t written = 0;
  for (uint64_t i = size; i-- > 0;) {
    if (WriteInt8(static_cast<int8_t>(bytes[i])) != 1) break;
    ++written;
  }
  return written;
}

} // namespace KSIO
