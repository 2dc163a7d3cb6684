// Implements the GUID value type: equality, the 38-character text and the
// stand-in's well-known identities.
#include <cstring>

#include "platform/pad/PadTypes.h"

namespace platform::pad {

bool Guid::IsZero() const { return *this == Guid(); }

bool operator==(const Guid& a, const Guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof(a.data4)) == 0;
}

namespace {

template <class Char> void WriteText(const Guid& g, Char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Char* p = out;
  auto put = [&](uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i)
      *p++ = static_cast<Char>(kHex[(value >> (i * 4)) & 0xF]);
  };
  *p++ = '{';
  put(g.data1, 8);
  *p++ = '-';
  put(g.data2, 4);
  *p++ = '-';
  put(g.data3, 4);
  *p++ = '-';
  put(g.data4[0], 2);
  put(g.data4[1], 2);
  *p++ = '-';
  for (int i = 2; i < 8; ++i)
    put(g.data4[i], 2);
  *p++ = '}';
  *p = 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr Guid Make(uint32_t d1, uint16_t d2, uint16_t d3, uint64_t d4) {
  Guid g;
  g.data1 = d1;
  g.data2 = d2;
  g.data3 = d3;
  for (int i = 0; i < 8; ++i)
    g.data4[i] = static_cast<uint8_t>(d4 >> (56 - 8 * i));
  return g;
}

} // namespace

void GuidToText(const Guid& guid, char16_t* out) { WriteText(guid, out); }
void GuidToText(const Guid& guid, char* out) { WriteText(guid, out); }

bool GuidFromText(const char* text, Guid* out) {
  if (!text || !out || std::strlen(text) != kGuidTextLength) return false;
  static constexpr char kForm[] = "{........-....-....-....-............}";
  uint8_t bytes[16];
  int nibble = 0;
  for (size_t i = 0; i < kGuidTextLength; ++i) {
    if (kForm[i] != '.') {
      if (text[i] != kForm[i]) return false;
      continue;
    }
    const int v = HexValue(text[i]);
    if (v < 0) return false;
    if (nibble % 2 == 0)
      bytes[nibble / 2] = static_cast<uint8_t>(v << 4);
    else
      bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | v);
    ++nibble;
  }
  Guid g;
  g.data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g.data4, bytes + 8, 8);
  *out = g;
  return true;
}

Guid MakeProductGuid(uint16_t vendorId, uint16_t productId) {
  // The tail spells "PIDVID" in ASCII.
  return Make((uint32_t{productId} << 16) | vendorId, 0, 0, 0x0000504944564944ull);
}

// The stand-in's own values: distinct, fixed, and never zero.
const Guid kGuidSysKeyboard = Make(0x4D6F7201, 0x0003, 0x4A58, 0x8000000000000001ull);
const Guid kGuidSysMouse = Make(0x4D6F7201, 0x0003, 0x4A58, 0x8000000000000002ull);
const Guid kGuidXAxis = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000001ull);
const Guid kGuidYAxis = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000002ull);
const Guid kGuidZAxis = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000003ull);
const Guid kGuidRxAxis = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000004ull);
const Guid kGuidRyAxis = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000005ull);
const Guid kGuidRzAxis = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000006ull);
const Guid kGuidSlider = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000007ull);
const Guid kGuidButton = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000008ull);
const Guid kGuidKey = Make(0x4D6F7200, 0x0001, 0x4A58, 0x8000000000000009ull);
const Guid kGuidPov = Make(0x4D6F7200, 0x0001, 0x4A58, 0x800000000000000Aull);
const Guid kGuidConstantForce = Make(0x4D6F7200, 0x0002, 0x4A58, 0x8000000000000001ull);

} // namespace platform::pad
