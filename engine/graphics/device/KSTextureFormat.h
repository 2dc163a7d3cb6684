#pragma once
// The engine's texture formats and surface kinds and their tables: engine
// format to device format and back, bits per texel, surface kind to the
// format a render target of that kind gets, and the surface kind a device
// format stands for.
#include <cstdint>

#include "platform/gpu/GpuTypes.h"

namespace KSGR {

constexpr int32_t KS_TEXTURE_FORMAT_UNKNOWN = 139;
constexpr int32_t KS_SURFACE_KIND_NONE = 24;
// Surface kinds from this one on are depth targets.
constexpr int32_t KS_SURFACE_KIND_FIRST_DEPTH = 19;

// Device format of an engine format; Unknown outside the table.
platform::gpu::Format KSDeviceFormatOf(int32_t engineFormat);
// Engine format a device format reads back as; 139 for the others.
int32_t KSEngineFormatOf(platform::gpu::Format format);
// Bits per texel of an engine format, 0 where none is defined.
uint32_t KSBitsPerTexel(int32_t engineFormat);
// Engine format a render target of a surface kind is made with; 139 outside.
int32_t KSRenderTargetFormatOf(int32_t surfaceKind);
// Surface kind a surface records for its texture's device format; the
// largest signed 32-bit value for formats with no kind.
int32_t KSSurfaceKindOf(platform::gpu::Format format);

// Bytes of a 2D texture's chain: the mips summed, halving width and height
// (never below 1), stopping after 1 by 1 or after mipCount levels (0 = all).
uint64_t KSComputeTextureSize(uint32_t width, uint32_t height, int32_t engineFormat, uint32_t mipCount);
// The same for the other shapes: six square faces, a row, a volume (halving
// every dimension, stopping after 1 by 1 by 1).
uint64_t KSComputeTextureCubeSize(uint32_t edgeSize, int32_t engineFormat, uint32_t mipCount);
uint64_t KSComputeTextureLineSize(uint32_t width, int32_t engineFormat, uint32_t mipCount);
uint64_t KSComputeTextureVolumeSize(uint32_t width, uint32_t height, uint32_t depth, int32_t engineFormat,
                                    uint32_t mipCount);

} // namespace KSGR
