// Implements the device-id field reader.
#include "engine/input/PnpDeviceId.h"

namespace KSUID {

namespace {

const char16_t* FindText(const char16_t* text, const char16_t* what) {
  for (; *text; ++text) {
    const char16_t* a = text;
    const char16_t* b = what;
    while (*a && *b && *a == *b) {
      ++a;
      ++b;
    }
    if (!*b) return text;
  }
  return nullptr;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

} // namespace

bool ReadHexField(const char16_t* text, const char16_t* prefix, uint32_t* value) {
  *value = 0;
  if (!text || !prefix || !*prefix) return false;
  const char16_t* p = FindText(text, prefix);
  if (!p) return false;
  for (const char16_t* q = prefix; *q; ++q)
    ++p;
  while (IsSpace(*p))
    ++p;
  int width = 4;
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    ++p;
    --width;
  }
  bool digits = false;
  if (width >= 2 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    // The zero of the prefix is a digit in its own right.
    digits = true;
    p += 2;
    width -= 2;
  }
  uint32_t result = 0;
  for (; width > 0 && HexDigit(*p) >= 0; --width, ++p) {
    result = result * 16 + static_cast<uint32_t>(HexDigit(*p));
    digits = true;
  }
  if (!digits) return false;
  *value = negative ? 0u - result : result;
  return true;
}

uint32_t ProductIdOfDeviceId(const char16_t* deviceId) {
  uint32_t vendor = 0, product = 0;
  ReadHexField(deviceId, u"VID_", &vendor);
  ReadHexField(deviceId, u"PID_", &product);
  return (product << 16) | vendor;
}

} // namespace KSUID
