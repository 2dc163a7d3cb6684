// Implements KSMD5: MD5 message digests (RFC 1321) for the save files, the archive readers and the script loaders.
#include "engine/kernel/KSMD5.h"

#include <cstring>

#include "engine/runtime/KSPanic.h"

namespace {

constexpr uint32_t kInitialState[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// Per-step sines (RFC 1321 table T) and rotation amounts.
constexpr uint32_t kSine[64] = {
    0xD76AA478u, 0xE8C7B756u, 0x242070DBu, 0xC1BDCEEEu, 0xF57C0FAFu, 0x4787C62Au, 0xA8304613u, 0xFD469501u,
    0x698098D8u, 0x8B44F7AFu, 0xFFFF5BB1u, 0x895CD7BEu, 0x6B901122u, 0xFD987193u, 0xA679438Eu, 0x49B40821u,
    0xF61E2562u, 0xC040B340u, 0x265E5A51u, 0xE9B6C7AAu, 0xD62F105Du, 0x02441453u, 0xD8A1E681u, 0xE7D3FBC8u,
    0x21E1CDE6u, 0xC33707D6u, 0xF4D50D87u, 0x455A14EDu, 0xA9E3E905u, 0xFCEFA3F8u, 0x676F02D9u, 0x8D2A4C8Au,
    0xFFFA3942u, 0x8771F681u, 0x6D9D6122u, 0xFDE5380Cu, 0xA4BEEA44u, 0x4BDECFA9u, 0xF6BB4B60u, 0xBEBFBC70u,
    0x289B7EC6u, 0xEAA127FAu, 0xD4EF3085u, 0x04881D05u, 0xD9D4D039u, 0xE6DB99E5u, 0x1FA27CF8u, 0xC4AC5665u,
    0xF4292244u, 0x432AFF97u, 0xAB9423A7u, 0xFC93A039u, 0x655B59C3u, 0x8F0CCC92u, 0xFFEFF47Du, 0x85845DD1u,
    0x6FA87E4Fu, 0xFE2CE6E0u, 0xA3014314u, 0x4E0811A1u, 0xF7537E82u, 0xBD3AF235u, 0x2AD7D2BBu, 0xEB86D391u,
};

constexpr uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t RotateLeft(uint32_t value, uint32_t count) { return (value << count) | (value >> (32 - count)); }

uint32_t LoadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreLittle32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = LoadLittle32(block + i * 4);
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
    case 0:
      f = (b & c) | (~b & d);
      k = i;
      break;
    case 1:
      f = (b & d) | (c & ~d);
      k = (5 * i + 1) % 16;
      break;
    case 2:
      f = b ^ c ^ d;
      k = (3 * i + 5) % 16;
      break;
    default:
      f = c ^ (b | ~d);
      k = (7 * i) % 16;
      break;
    }
    uint32_t rotated = RotateLeft(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

} // namespace

void KSMD5Context::Initialize() {
  bitCountLow = 0;
  bitCountHigh = 0;
  std::memcpy(state, kInitialState, sizeof(state));
  std::memset(buffer, 0, sizeof(buffer));
}

void KSMD5Context::Feed(const uint8_t* bytes, uint32_t length) {
  uint32_t used = (bitCountLow >> 3) & 63;
  uint32_t oldLow = bitCountLow;
  bitCountLow += length << 3;
  if (bitCountLow < oldLow) ++bitCountHigh;
  bitCountHigh += length >> 29;

  uint32_t offset = 0;
  if (used != 0) {
    uint32_t room = 64 - used;
    if (length < room) {
      std::memcpy(buffer + used, bytes, length);
      return;
    }
    std::memcpy(buffer + used, bytes, room);
    Transform(state, buffer);
    offset = room;
  }
  for (; length - offset >= 64; offset += 64)
    Transform(state, bytes + offset);
  std::memcpy(buffer, bytes + offset, length - offset);
}

void KSMD5Context::Update(const void* bytes, int32_t length) {
  if (length <= 0) return;
  if (bytes == nullptr) KS_PANIC("KSMD5", __LINE__, "Given bytes are NULL.");
  Feed(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(length));
}

void KSMD5Context::UpdateByte(int32_t value) {
  uint8_t byte = static_cast<uint8_t>(value);
  Feed(&byte, 1);
}

void KSMD5Context::Finish(uint8_t* digest) {
  uint8_t length[8];
  StoreLittle32(length, bitCountLow);
  StoreLittle32(length + 4, bitCountHigh);

  // A 0x80 byte, then zeros up to 56 bytes into a block, then the length.
  static constexpr uint8_t kPadding[64] = {0x80};
  uint32_t used = (bitCountLow >> 3) & 63;
  uint32_t padding = used < 56 ? 56 - used : 120 - used;
  Feed(kPadding, padding);
  Feed(length, 8);

  if (digest != nullptr) {
    for (int i = 0; i < 4; ++i)
      StoreLittle32(digest + i * 4, state[i]);
  }
  std::memset(this, 0, sizeof(*this));
}

void KSMD5Context::GetDigest(uint8_t* digest) const {
  if (digest == nullptr) return;
  KSMD5Context copy;
  copy.CopyFrom(*this);
  copy.Finish(digest);
}

void KSMD5Context::CopyFrom(const KSMD5Context& other) { std::memcpy(this, &other, sizeof(*this)); }

void KSComputeMD5(uint8_t* digest, const void* bytes, int32_t length) {
  KSMD5Context context;
  context.Initialize();
  context.Update(bytes, length);
  context.Finish(digest);
}
