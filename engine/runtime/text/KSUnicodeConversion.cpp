// Implements KSUnicodeConversion: strict UTF-8 <-> UTF-16 conversion with surrogate pairs, for text that crosses.
#include "engine/runtime/text/KSUnicodeConversion.h"

namespace {

KSUnicodeConversionResult Result(KSUnicodeConversionStatus status, uint64_t consumed, uint64_t written) {
  return KSUnicodeConversionResult{status, consumed, written};
}

} // namespace

KSUnicodeConversionResult KSConvertUTF8ToUTF16(char16_t* destination, uint64_t capacity, const char* source,
                                               uint64_t sourceLength) {
  if (!source) sourceLength = 0;
  const bool measuring = destination == nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  uint64_t read = 0;
  uint64_t written = 0;
  while (read < sourceLength) {
    const uint8_t lead = bytes[read];
    uint32_t codePoint;
    uint64_t size;
    if (lead < 0x80) {
      codePoint = lead;
      size = 1;
    } else {
      uint32_t minimum;
      if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
      } else {
        return Result(KS_UNICODE_CONVERSION_INVALID, read, written);
      }
      // Check every continuation byte that is present before reporting a
      // truncation, so "E3 41" is invalid rather than short.
      const uint64_t available = sourceLength - read < size ? sourceLength - read : size;
      for (uint64_t k = 1; k < available; ++k) {
        const uint8_t next = bytes[read + k];
        if ((next & 0xC0) != 0x80) return Result(KS_UNICODE_CONVERSION_INVALID, read, written);
        codePoint = (codePoint << 6) | (next & 0x3F);
      }
      // The second byte alone already tells overlong forms, surrogates and
      // code points past U+10FFFF, even when the rest is missing.
      if (available >= 2) {
        const uint8_t second = bytes[read + 1];
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F))
          return Result(KS_UNICODE_CONVERSION_INVALID, read, written);
      }
      if (available < size) return Result(KS_UNICODE_CONVERSION_TRUNCATED, read, written);
      if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return Result(KS_UNICODE_CONVERSION_INVALID, read, written);
    }
    const uint64_t units = codePoint >= 0x10000 ? 2 : 1;
    if (!measuring) {
      if (capacity - written < units) return Result(KS_UNICODE_CONVERSION_NO_ROOM, read, written);
      if (units == 1) {
        destination[written] = static_cast<char16_t>(codePoint);
      } else {
        const uint32_t offset = codePoint - 0x10000;
        destination[written] = static_cast<char16_t>(0xD800 | (offset >> 10));
        destination[written + 1] = static_cast<char16_t>(0xDC00 | (offset & 0x3FF));
      }
    }
    written += units;
    read += size;
  }
  return Result(KS_UNICODE_CONVERSION_OK, read, written);
}

KSUnicodeConversionResult KSConvertUTF16ToUTF8(char* destination, uint64_t capacity, const char16_t* source,
                                               uint64_t sourceLength) {
  if (!source) sourceLength = 0;
  const bool measuring = destination == nullptr;
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  uint64_t read = 0;
  uint64_t written = 0;
  while (read < sourceLength) {
    uint32_t codePoint = source[read];
    uint64_t units = 1;
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
      if (sourceLength - read < 2) return Result(KS_UNICODE_CONVERSION_TRUNCATED, read, written);
      const uint32_t low = source[read + 1];
      if (low < 0xDC00 || low > 0xDFFF) return Result(KS_UNICODE_CONVERSION_INVALID, read, written);
      codePoint = 0x10000 + (((codePoint - 0xD800) << 10) | (low - 0xDC00));
      units = 2;
    } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
      return Result(KS_UNICODE_CONVERSION_INVALID, read, written);
    }
    const uint64_t size = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    if (!measuring) {
      if (capacity - written < size) return Result(KS_UNICODE_CONVERSION_NO_ROOM, read, written);
      uint8_t* out = bytes + written;
      switch (size) {
      case 1:
        out[0] = static_cast<uint8_t>(codePoint);
        break;
      case 2:
        out[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        break;
      case 3:
        out[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        break;
      default:
        out[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        break;
      }
    }
    written += size;
    read += units;
  }
  return Result(KS_UNICODE_CONVERSION_OK, read, written);
}
