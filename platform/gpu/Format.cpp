// This file implements the format table, level sizes and the exact encodings
// clears write.
#include "platform/gpu/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace platform::gpu {

namespace {

constexpr FormatClass kNone = FormatClass::None;
constexpr FormatClass kColor = FormatClass::Color;
constexpr FormatClass kTypeless = FormatClass::Typeless;
constexpr FormatClass kDepth = FormatClass::Depth;
constexpr FormatClass kBlock = FormatClass::Block;

// In the order of Format; a row's family is the typeless format its views share.
const FormatInfo kFormats[] = {
    {"Unknown", kNone, 0, Format::Unknown, false},
    {"R32G32B32A32Float", kColor, 16, Format::R32G32B32A32Float, false},
    {"R32G32B32A32Uint", kColor, 16, Format::R32G32B32A32Uint, false},
    {"R32G32B32Float", kColor, 12, Format::R32G32B32Float, false},
    {"R16G16B16A16Float", kColor, 8, Format::R16G16B16A16Float, true},
    {"R16G16B16A16Unorm", kColor, 8, Format::R16G16B16A16Unorm, false},
    {"R16G16B16A16Snorm", kColor, 8, Format::R16G16B16A16Snorm, false},
    {"R16G16B16A16Sint", kColor, 8, Format::R16G16B16A16Sint, false},
    {"R32G32Float", kColor, 8, Format::R32G32Float, false},
    {"R32G32Uint", kColor, 8, Format::R32G32Uint, false},
    {"R32G8X24Typeless", kTypeless, 8, Format::R32G8X24Typeless, false},
    {"R10G10B10A2Unorm", kColor, 4, Format::R10G10B10A2Unorm, true},
    {"R10G10B10A2Uint", kColor, 4, Format::R10G10B10A2Uint, false},
    {"R11G11B10Float", kColor, 4, Format::R11G11B10Float, false},
    {"R8G8B8A8Unorm", kColor, 4, Format::R8G8B8A8Unorm, true},
    {"R8G8B8A8Uint", kColor, 4, Format::R8G8B8A8Uint, false},
    {"R16G16Float", kColor, 4, Format::R16G16Float, false},
    {"R16G16Unorm", kColor, 4, Format::R16G16Unorm, false},
    {"R16G16Snorm", kColor, 4, Format::R16G16Snorm, false},
    {"R16G16Sint", kColor, 4, Format::R16G16Sint, false},
    {"R32Typeless", kTypeless, 4, Format::R32Typeless, false},
    {"D32Float", kDepth, 4, Format::R32Typeless, false},
    {"R32Float", kColor, 4, Format::R32Typeless, false},
    {"R32Uint", kColor, 4, Format::R32Typeless, false},
    {"R24G8Typeless", kTypeless, 4, Format::R24G8Typeless, false},
    {"D24UnormS8Uint", kDepth, 4, Format::R24G8Typeless, false},
    {"R24UnormX8Typeless", kColor, 4, Format::R24G8Typeless, false},
    {"R16Typeless", kTypeless, 2, Format::R16Typeless, false},
    {"R16Float", kColor, 2, Format::R16Typeless, false},
    {"D16Unorm", kDepth, 2, Format::R16Typeless, false},
    {"R16Unorm", kColor, 2, Format::R16Typeless, false},
    {"R16Uint", kColor, 2, Format::R16Typeless, false},
    {"R8Unorm", kColor, 1, Format::R8Unorm, false},
    {"A8Unorm", kColor, 1, Format::A8Unorm, false},
    {"B5G6R5Unorm", kColor, 2, Format::B5G6R5Unorm, false},
    {"B5G5R5A1Unorm", kColor, 2, Format::B5G5R5A1Unorm, false},
    {"B4G4R4A4Unorm", kColor, 2, Format::B4G4R4A4Unorm, false},
    {"B8G8R8A8Unorm", kColor, 4, Format::B8G8R8A8Unorm, true},
    {"B8G8R8X8Unorm", kColor, 4, Format::B8G8R8X8Unorm, false},
    {"G8R8G8B8Unorm", kColor, 4, Format::G8R8G8B8Unorm, false},
    {"BC1Unorm", kBlock, 8, Format::BC1Unorm, false},
    {"BC2Unorm", kBlock, 16, Format::BC2Unorm, false},
    {"BC3Unorm", kBlock, 16, Format::BC3Unorm, false},
    {"BC5Unorm", kBlock, 16, Format::BC5Unorm, false},
    {"BC6HUf16", kBlock, 16, Format::BC6HUf16, false},
    {"BC7Unorm", kBlock, 16, Format::BC7Unorm, false},
    {"P8", kNone, 1, Format::P8, false},
    {"A8P8", kNone, 2, Format::A8P8, false},
};
static_assert(std::size(kFormats) == static_cast<size_t>(Format::Count));

// A float as an unsigned small float with a 5-bit exponent (bias 15) and the
// given mantissa width, rounded to nearest even; negatives become 0.
uint32_t PackSmallFloat(float value, int mantissaBits) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t mantissa = bits & 0x7FFFFF;
  const uint32_t infinity = 0x1Fu << mantissaBits;
  if (exponent == 0xFF)
    return mantissa ? infinity | (1u << (mantissaBits - 1)) | (mantissa >> (23 - mantissaBits)) : infinity;
  int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 0x1F) return infinity;
  uint32_t full = mantissa | 0x800000;
  int shift = 23 - mantissaBits;
  uint32_t head = static_cast<uint32_t>(e) << mantissaBits;
  if (e <= 0) { // below the smallest normal: the hidden bit moves into the mantissa
    shift += 1 - e;
    head = 0;
    if (shift > 24) return 0;
  } else {
    full = mantissa;
  }
  uint32_t result = head + (full >> shift);
  const uint32_t rest = full & ((1u << shift) - 1);
  const uint32_t half = 1u << (shift - 1);
  if (rest > half || (rest == half && (result & 1))) ++result; // a carry into the exponent is right
  return result;
}

uint32_t Unorm(float v, uint32_t bits) {
  if (!(v > 0)) return 0; // NaN and negatives
  if (v >= 1) return (1u << bits) - 1;
  return static_cast<uint32_t>(std::nearbyint(v * static_cast<float>((1u << bits) - 1)));
}

int32_t Snorm(float v, uint32_t bits) {
  const float max = static_cast<float>((1u << (bits - 1)) - 1);
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<int32_t>(std::nearbyint(v * max));
}

uint32_t Uint(float v, uint32_t bits) {
  if (!(v > 0)) return 0;
  const double max = static_cast<double>(bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
  return static_cast<uint32_t>(std::min(static_cast<double>(v), max));
}

int32_t Sint(float v, uint32_t bits) {
  if (std::isnan(v)) return 0;
  const double max = static_cast<double>((1u << (bits - 1)) - 1);
  return static_cast<int32_t>(std::clamp(static_cast<double>(v), -max - 1, max));
}

template <class T> void Put(uint8_t* out, size_t index, T value) {
  std::memcpy(out + index * sizeof(T), &value, sizeof(T));
}

} // namespace

const FormatInfo& GetFormatInfo(Format format) {
  size_t i = static_cast<size_t>(format);
  return kFormats[i < std::size(kFormats) ? i : 0];
}

bool ViewFormatFits(Format resource, Format view) {
  if (view == resource) return true;
  return IsTypeless(resource) && !IsTypeless(view) && GetFormatInfo(view).family == resource;
}

uint32_t RowPitch(Format format, uint32_t width) {
  const FormatInfo& info = GetFormatInfo(format);
  if (info.formatClass == FormatClass::Block) return std::max(1u, (width + 3) / 4) * info.bytes;
  if (format == Format::G8R8G8B8Unorm) return (width + 1) / 2 * 4;
  return width * info.bytes;
}

uint32_t RowCount(Format format, uint32_t height) {
  if (IsBlockCompressed(format)) return std::max(1u, (height + 3) / 4);
  return height;
}

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return static_cast<uint16_t>(((bits >> 16) & 0x8000) | PackSmallFloat(std::fabs(value), 10));
}

bool EncodeClearColor(Format format, const float c[4], uint8_t* t, uint32_t* size) {
  const float r = c[0], g = c[1], b = c[2], a = c[3];
  *size = GetFormatInfo(format).bytes;
  switch (format) {
  case Format::R32G32B32A32Float:
    for (size_t i = 0; i < 4; ++i)
      Put(t, i, c[i]);
    return true;
  case Format::R32G32B32A32Uint:
    for (size_t i = 0; i < 4; ++i)
      Put(t, i, Uint(c[i], 32));
    return true;
  case Format::R32G32B32Float:
    for (size_t i = 0; i < 3; ++i)
      Put(t, i, c[i]);
    return true;
  case Format::R16G16B16A16Float:
    for (size_t i = 0; i < 4; ++i)
      Put(t, i, FloatToHalf(c[i]));
    return true;
  case Format::R16G16B16A16Unorm:
    for (size_t i = 0; i < 4; ++i)
      Put(t, i, static_cast<uint16_t>(Unorm(c[i], 16)));
    return true;
  case Format::R16G16B16A16Snorm:
    for (size_t i = 0; i < 4; ++i)
      Put(t, i, static_cast<int16_t>(Snorm(c[i], 16)));
    return true;
  case Format::R16G16B16A16Sint:
    for (size_t i = 0; i < 4; ++i)
      Put(t, i, static_cast<int16_t>(Sint(c[i], 16)));
    return true;
  case Format::R32G32Float:
    for (size_t i = 0; i < 2; ++i)
      Put(t, i, c[i]);
    return true;
  case Format::R32G32Uint:
    for (size_t i = 0; i < 2; ++i)
      Put(t, i, Uint(c[i], 32));
    return true;
  case Format::R10G10B10A2Unorm:
    Put(t, 0, Unorm(r, 10) | Unorm(g, 10) << 10 | Unorm(b, 10) << 20 | Unorm(a, 2) << 30);
    return true;
  case Format::R10G10B10A2Uint:
    Put(t, 0, Uint(r, 10) | Uint(g, 10) << 10 | Uint(b, 10) << 20 | Uint(a, 2) << 30);
    return true;
  case Format::R11G11B10Float:
    Put(t, 0,
        PackSmallFloat(std::max(r, 0.0f), 6) | PackSmallFloat(std::max(g, 0.0f), 6) << 11 |
            PackSmallFloat(std::max(b, 0.0f), 5) << 22);
    return true;
  case Format::R8G8B8A8Unorm:
    for (size_t i = 0; i < 4; ++i)
      t[i] = static_cast<uint8_t>(Unorm(c[i], 8));
    return true;
  case Format::R8G8B8A8Uint:
    for (size_t i = 0; i < 4; ++i)
      t[i] = static_cast<uint8_t>(Uint(c[i], 8));
    return true;
  case Format::R16G16Float:
    for (size_t i = 0; i < 2; ++i)
      Put(t, i, FloatToHalf(c[i]));
    return true;
  case Format::R16G16Unorm:
    for (size_t i = 0; i < 2; ++i)
      Put(t, i, static_cast<uint16_t>(Unorm(c[i], 16)));
    return true;
  case Format::R16G16Snorm:
    for (size_t i = 0; i < 2; ++i)
      Put(t, i, static_cast<int16_t>(Snorm(c[i], 16)));
    return true;
  case Format::R16G16Sint:
    for (size_t i = 0; i < 2; ++i)
      Put(t, i, static_cast<int16_t>(Sint(c[i], 16)));
    return true;
  case Format::R32Float:
    Put(t, 0, r);
    return true;
  case Format::R32Uint:
    Put(t, 0, Uint(r, 32));
    return true;
  case Format::R16Float:
    Put(t, 0, FloatToHalf(r));
    return true;
  case Format::R16Unorm:
    Put(t, 0, static_cast<uint16_t>(Unorm(r, 16)));
    return true;
  case Format::R16Uint:
    Put(t, 0, static_cast<uint16_t>(Uint(r, 16)));
    return true;
  case Format::R8Unorm:
    t[0] = static_cast<uint8_t>(Unorm(r, 8));
    return true;
  case Format::A8Unorm:
    t[0] = static_cast<uint8_t>(Unorm(a, 8));
    return true;
  case Format::B5G6R5Unorm:
    Put(t, 0, static_cast<uint16_t>(Unorm(b, 5) | Unorm(g, 6) << 5 | Unorm(r, 5) << 11));
    return true;
  case Format::B5G5R5A1Unorm:
    Put(t, 0, static_cast<uint16_t>(Unorm(b, 5) | Unorm(g, 5) << 5 | Unorm(r, 5) << 10 | Unorm(a, 1) << 15));
    return true;
  case Format::B4G4R4A4Unorm:
    Put(t, 0, static_cast<uint16_t>(Unorm(b, 4) | Unorm(g, 4) << 4 | Unorm(r, 4) << 8 | Unorm(a, 4) << 12));
    return true;
  case Format::B8G8R8A8Unorm:
  case Format::B8G8R8X8Unorm:
    t[0] = static_cast<uint8_t>(Unorm(b, 8));
    t[1] = static_cast<uint8_t>(Unorm(g, 8));
    t[2] = static_cast<uint8_t>(Unorm(r, 8));
    // The unused byte of the X format reads as opaque.
    t[3] = static_cast<uint8_t>(format == Format::B8G8R8X8Unorm ? 0xFF : Unorm(a, 8));
    return true;
  case Format::G8R8G8B8Unorm: // two texels share red and blue
    t[0] = t[2] = static_cast<uint8_t>(Unorm(g, 8));
    t[1] = static_cast<uint8_t>(Unorm(r, 8));
    t[3] = static_cast<uint8_t>(Unorm(b, 8));
    return true;
  default:
    return false;
  }
}

void EncodeClearDepthStencil(Format format, uint32_t flags, float depth, uint8_t stencil, uint8_t* t) {
  const bool d = flags & kClearDepth, s = flags & kClearStencil;
  switch (format) {
  case Format::D24UnormS8Uint: {
    uint32_t texel;
    std::memcpy(&texel, t, 4);
    if (d) texel = (texel & 0xFF000000u) | Unorm(depth, 24);
    if (s) texel = (texel & 0x00FFFFFFu) | static_cast<uint32_t>(stencil) << 24;
    std::memcpy(t, &texel, 4);
    return;
  }
  case Format::D32Float:
    if (d) Put(t, 0, std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f));
    return;
  case Format::D16Unorm:
    if (d) Put(t, 0, static_cast<uint16_t>(Unorm(depth, 16)));
    return;
  default:
    return;
  }
}

} // namespace platform::gpu
