// Implements KSCharacterCode: the engine's text encoding identifiers and the conversions between 8-bit text.
#include "engine/runtime/text/KSCharacterCode.h"

const KSCharacterCode KSPlatformCharacterCode = CS_PLATFORM;

namespace {

uint64_t NarrowLength(const char* text) {
  uint64_t length = 0;
  while (text[length])
    ++length;
  return length;
}

uint64_t WideLength(const char16_t* text) {
  uint64_t length = 0;
  while (text[length])
    ++length;
  return length;
}

// Replaces the zero-length shorthand by the text's length plus its terminator.
template <class Char> uint64_t ResolveLength(const Char* text, uint64_t length) {
  if (length != 0 || !text) return length;
  if constexpr (sizeof(Char) == 1)
    return NarrowLength(text) + 1;
  else
    return WideLength(text) + 1;
}

// The walk that counts code page 932 and EUC-JP characters: pairs while two
// non-zero bytes remain, then the byte where it stopped if it is a one-byte
// character (the terminator included).
template <class IsDoubleByte, class IsSingleByte>
uint64_t CountDoubleByteText(const uint8_t* bytes, uint64_t length, IsDoubleByte isDouble, IsSingleByte isSingle) {
  uint64_t count = 0;
  uint64_t i = 0;
  while (length - i >= 2 && bytes[i] != 0 && bytes[i + 1] != 0) {
    ++count;
    i += isDouble(bytes[i]) ? 2 : 1;
  }
  if (i < length && isSingle(bytes[i])) ++count;
  return count;
}

uint64_t CountUTF8(const uint8_t* bytes, uint64_t length) {
  uint64_t count = 0;
  uint64_t i = 0;
  while (i < length) {
    const uint8_t byte = bytes[i];
    if (byte == 0) {
      ++count;
      break;
    }
    if (byte < 0x80) {
      ++count;
      ++i;
    } else if (byte >= 0xC0 && byte <= 0xDF) {
      if (length - i < 2 || bytes[i + 1] == 0) break;
      ++count;
      i += 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      if (length - i < 3 || bytes[i + 1] == 0 || bytes[i + 2] == 0) break;
      ++count;
      i += 3;
    } else {
      break;
    }
  }
  return count;
}

uint64_t DecodeUTF8Exact(char16_t* destination, uint64_t capacity, const char* source, uint64_t* sourceLength) {
  const uint64_t length = source ? *sourceLength : 0;
  if (!destination) capacity = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  uint64_t read = 0;
  uint64_t written = 0;
  while (read < length && written < capacity) {
    const uint8_t byte = bytes[read];
    if (byte < 0x80) {
      destination[written++] = byte;
      ++read;
    } else if (byte >= 0xC0 && byte <= 0xDF) {
      if (length - read < 2) break;
      destination[written++] = static_cast<char16_t>(((byte & 0x1F) << 6) | (bytes[read + 1] & 0x3F));
      read += 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      if (length - read < 3) break;
      destination[written++] =
          static_cast<char16_t>(((byte & 0x0F) << 12) | ((bytes[read + 1] & 0x3F) << 6) | (bytes[read + 2] & 0x3F));
      read += 3;
    } else {
      break;
    }
  }
  *sourceLength = read;
  return written;
}

} // namespace

uint64_t KSDecodeUTF8(char16_t* destination, uint64_t capacity, const char* source, uint64_t* sourceLength) {
  if (!sourceLength) return 0;
  *sourceLength = ResolveLength(source, *sourceLength);
  return DecodeUTF8Exact(destination, capacity, source, sourceLength);
}

uint64_t KSEncodeUTF8(char* destination, uint64_t capacity, const char16_t* source, uint64_t* sourceLength) {
  if (!sourceLength) return 0;
  const uint64_t length = source ? *sourceLength : 0;
  if (!destination) capacity = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  uint64_t read = 0;
  uint64_t written = 0;
  while (read < length) {
    const char16_t unit = source[read];
    const uint64_t room = capacity - written;
    if (unit < 0x80) {
      if (room < 1) break;
      bytes[written++] = static_cast<uint8_t>(unit);
    } else if (unit < 0x800) {
      if (room < 2) break;
      bytes[written++] = static_cast<uint8_t>(0xC0 | (unit >> 6));
      bytes[written++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    } else {
      if (room < 3) break;
      bytes[written++] = static_cast<uint8_t>(0xE0 | (unit >> 12));
      bytes[written++] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      bytes[written++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
    ++read;
  }
  *sourceLength = read;
  return written;
}

uint64_t KSMultiByteToWide(const KSCharacterCode* encoding, char16_t* destination, uint64_t capacity,
                           const char* source, uint64_t* sourceLength) {
  if (!encoding || !sourceLength) return 0;
  switch (*encoding) {
  case CS_UTF8:
    return KSDecodeUTF8(destination, capacity, source, sourceLength);
  case CS_ISO_8859_1:
  case CS_SHIFT_JIS:
    *sourceLength = ResolveLength(source, *sourceLength);
    return KSDecodeCodePage932(destination, capacity, source, sourceLength);
  default:
    return 0;
  }
}

uint64_t KSWideToMultiByte(const KSCharacterCode* encoding, char* destination, uint64_t capacity,
                           const char16_t* source, uint64_t* sourceLength) {
  if (!encoding || !sourceLength) return 0;
  switch (*encoding) {
  case CS_UTF8:
    *sourceLength = ResolveLength(source, *sourceLength);
    return KSEncodeUTF8(destination, capacity, source, sourceLength);
  case CS_ISO_8859_1:
  case CS_SHIFT_JIS:
    *sourceLength = ResolveLength(source, *sourceLength);
    return KSEncodeCodePage932(destination, capacity, source, sourceLength);
  default:
    return 0;
  }
}

uint64_t KSGetMultiByteLengthOfWide(const char16_t* source, uint64_t length, const KSCharacterCode* encoding) {
  if (!encoding || !source) return 0;
  length = ResolveLength(source, length);
  const KSCharacterCode code = *encoding;
  if (code == CS_ISO_8859_1) return length;
  if (code != CS_UTF8 && code != CS_SHIFT_JIS && code != CS_EUC_JP) return 0;
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < length; ++i) {
    const char16_t unit = source[i];
    if (unit == 0) {
      ++bytes;
      break;
    }
    if (unit < 0x80)
      bytes += 1;
    else if (code == CS_UTF8)
      bytes += unit < 0x800 ? 2 : 3;
    else if (code == CS_SHIFT_JIS)
      bytes += (unit >= 0xFF61 && unit <= 0xFF9F) ? 1 : 2;
    else
      bytes += 2;
  }
  return bytes;
}

uint64_t KSGetWideLengthOfMultiByte(const char* source, uint64_t length, const KSCharacterCode* encoding) {
  if (!encoding || !source) return 0;
  length = ResolveLength(source, length);
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  switch (*encoding) {
  case CS_UTF8:
    return CountUTF8(bytes, length);
  case CS_ISO_8859_1:
    return length;
  case CS_SHIFT_JIS:
    return CountDoubleByteText(
        bytes, length, [](uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; },
        [](uint8_t b) { return b < 0x80 || (b >= 0xA0 && b <= 0xDF); });
  case CS_EUC_JP:
    return CountDoubleByteText(
        bytes, length, [](uint8_t b) { return b >= 0x80; }, [](uint8_t b) { return b < 0x80; });
  default:
    return 0;
  }
}

bool KSCheckUTF8(const char* text, uint64_t length) {
  if (!text) return length == 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  uint64_t i = 0;
  while (i < length) {
    const uint8_t byte = bytes[i];
    uint64_t size;
    if (byte < 0x80)
      size = 1;
    else if (byte >= 0xC0 && byte <= 0xDF)
      size = 2;
    else if (byte >= 0xE0 && byte <= 0xEF)
      size = 3;
    else
      return false;
    if (length - i < size) return false;
    i += size;
  }
  return true;
}

bool KSCheckMultiByteText(const KSCharacterCode* encoding, const char* text, uint64_t length) {
  if (!encoding || *encoding != CS_UTF8) return true;
  return KSCheckUTF8(text, ResolveLength(text, length));
}
