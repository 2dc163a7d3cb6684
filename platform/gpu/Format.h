#pragma once
// What the stand-in knows of each format: texel or block size, the typeless
// family views may reinterpret, and the exact byte encoding a clear writes.
#include <cstdint>

#include "platform/gpu/GpuTypes.h"

namespace platform::gpu {

enum class FormatClass : uint8_t {
  None,     // Unknown, P8, A8P8: no texture may use it
  Color,    // typed colour formats
  Typeless, // families only views give a type to
  Depth,    // depth-stencil formats
  Block,    // block-compressed, 4×4 texels per block
};

struct FormatInfo {
  const char* name;
  FormatClass formatClass;
  uint8_t bytes;    // per texel, or per 4×4 block for block formats; per 2 texels for G8R8G8B8
  Format family;    // the typeless family, or the format itself
  bool displayable; // swap chains and display modes
};

const FormatInfo& GetFormatInfo(Format format);
inline bool IsTypeless(Format f) { return GetFormatInfo(f).formatClass == FormatClass::Typeless; }
inline bool IsDepth(Format f) { return GetFormatInfo(f).formatClass == FormatClass::Depth; }
inline bool IsBlockCompressed(Format f) { return GetFormatInfo(f).formatClass == FormatClass::Block; }
// Whether a view of the given format may look at a resource of this format.
bool ViewFormatFits(Format resource, Format view);

// Row pitch and row count of a width × height level.
uint32_t RowPitch(Format format, uint32_t width);
uint32_t RowCount(Format format, uint32_t height);

// The bytes one texel of a colour format holds after a clear with the colour
// (red, green, blue, alpha as floats). False for formats a clear cannot write
// (typeless, block, depth). *size is the texel size.
bool EncodeClearColor(Format format, const float rgba[4], uint8_t* texel, uint32_t* size);

// Depth and stencil of a depth-format texel updated by a clear: only the
// parts the flags name change.
void EncodeClearDepthStencil(Format format, uint32_t flags, float depth, uint8_t stencil, uint8_t* texel);

uint16_t FloatToHalf(float value);

} // namespace platform::gpu
