// Implements KSCodePage932: code page 932 (Shift-JIS with the Microsoft extensions) to and from UTF-16.
#include "engine/runtime/text/KSCodePage932.h"

namespace {
#include "engine/runtime/text/KSCodePage932Table.inc"
} // namespace

bool KSIsCodePage932LeadByte(uint8_t byte) { return kCodePage932LeadByte[byte] != 0; }

uint16_t KSLookupCodePage932Code(char16_t unit) {
  return kCodePage932EncodeRows[kCodePage932EncodeRowIndex[unit >> 8]][unit & 0xFF];
}

char16_t KSLookupCodePage932Unit(uint16_t code) {
  return static_cast<char16_t>(kCodePage932DecodeRows[kCodePage932DecodeRowIndex[code >> 8]][code & 0xFF]);
}

uint64_t KSDecodeCodePage932(char16_t* destination, uint64_t capacity, const char* source, uint64_t* sourceLength) {
  if (!sourceLength) return 0;
  const uint64_t length = source ? *sourceLength : 0;
  if (!destination) capacity = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  uint64_t read = 0;
  uint64_t written = 0;
  while (read < length && written < capacity) {
    const uint8_t byte = bytes[read];
    if (byte < 0x80) {
      // Plain ASCII runs are most of the engine's narrow text.
      destination[written++] = byte;
      ++read;
      continue;
    }
    if (kCodePage932LeadByte[byte]) {
      if (read + 1 >= length) break;
      destination[written++] = kCodePage932DecodeRows[kCodePage932DecodeRowIndex[byte]][bytes[read + 1]];
      read += 2;
    } else {
      destination[written++] = kCodePage932DecodeRows[0][byte];
      ++read;
    }
  }
  *sourceLength = read;
  return written;
}

uint64_t KSEncodeCodePage932(char* destination, uint64_t capacity, const char16_t* source, uint64_t* sourceLength) {
  if (!sourceLength) return 0;
  const uint64_t length = source ? *sourceLength : 0;
  if (!destination) capacity = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  uint64_t read = 0;
  uint64_t written = 0;
  while (read < length && written < capacity) {
    const char16_t unit = source[read];
    if (unit < 0x80) {
      bytes[written++] = static_cast<uint8_t>(unit);
      ++read;
      if (unit == 0) break;
      continue;
    }
    const uint16_t code = KSLookupCodePage932Code(unit);
    if (code == 0) break;
    if (code < 0x100) {
      bytes[written++] = static_cast<uint8_t>(code);
    } else {
      // A two-byte code that does not fit stays unconsumed, so a caller that
      // continues with a fresh buffer loses nothing.
      if (capacity - written < 2) break;
      bytes[written++] = static_cast<uint8_t>(code >> 8);
      bytes[written++] = static_cast<uint8_t>(code & 0xFF);
    }
    ++read;
  }
  *sourceLength = read;
  return written;
}
