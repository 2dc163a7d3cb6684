// Implements KSCharacterOutputStreamWriter: takes UTF-16 text and writes it in a chosen character set.
#include "engine/runtime/stream/KSCharacterOutputStreamWriter.h"

#include <algorithm>
#include <cstring>

namespace KSIO {

uint64_t KSCharacterOutputStreamWriter::WriteBytes(const void* data, uint64_t size) {
  if (characterSet_ == CS_UTF16) return KSOutputStreamWriter::WriteBytes(data, size);
  if (characterSet_ != CS_UTF8 && characterSet_ != CS_SHIFT_JIS && characterSet_ != CS_ISO_8859_1) return size;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t units = size / sizeof(char16_t);
  char16_t piece[128];
  char converted[256];
  while (units > 0) {
    // The text need not be aligned for char16_t: copy each piece out.
    uint64_t count = std::min<uint64_t>(units, 128);
    std::memcpy(piece, bytes, static_cast<size_t>(count * sizeof(char16_t)));
    bytes += count * sizeof(char16_t);
    units -= count;
    const char16_t* text = piece;
    while (count > 0) {
      uint64_t consumed = count;
      const uint64_t written = KSWideToMultiByte(&characterSet_, converted, sizeof converted, text, &consumed);
      if (consumed == 0) {
        // A character the set cannot hold: mark it and go on.
        converted[0] = '?';
        KSOutputStreamWriter::WriteBytes(converted, 1);
        consumed = 1;
      } else if (written > 0) {
        KSOutputStreamWriter::WriteBytes(converted, written);
      }
      text += consumed;
      count -= consumed;
    }
  }
  return size;
}

} // namespace KSIO
