// This file implements the texture-format and surface-kind tables.
#include "engine/graphics/device/KSTextureFormat.h"

#include <cstdint>
#include <iterator>

namespace KSGR {
namespace gpu = platform::gpu;

namespace {

struct FormatPair {
  int32_t engine;
  gpu::Format device;
};

// Engine to device; every engine format not listed is Unknown.
constexpr FormatPair kToDevice[] = {{0, gpu::Format::BC1Unorm},
                                    {2, gpu::Format::BC2Unorm},
                                    {4, gpu::Format::BC2Unorm},
                                    {6, gpu::Format::BC3Unorm},
                                    {8, gpu::Format::BC3Unorm},
                                    {12, gpu::Format::A8Unorm},
                                    {14, gpu::Format::R8Unorm},
                                    {16, gpu::Format::B5G6R5Unorm},
                                    {24, gpu::Format::B5G5R5A1Unorm},
                                    {26, gpu::Format::B4G4R4A4Unorm},
                                    {32, gpu::Format::A8P8},
                                    {34, gpu::Format::G8R8G8B8Unorm},
                                    {40, gpu::Format::R16Float},
                                    {45, gpu::Format::B8G8R8A8Unorm},
                                    {49, gpu::Format::B8G8R8A8Unorm},
                                    {47, gpu::Format::B8G8R8X8Unorm},
                                    {51, gpu::Format::B8G8R8X8Unorm},
                                    {57, gpu::Format::R10G10B10A2Unorm},
                                    {59, gpu::Format::R10G10B10A2Unorm},
                                    {61, gpu::Format::R10G10B10A2Unorm},
                                    {67, gpu::Format::R16G16Unorm},
                                    {71, gpu::Format::R11G11B10Float},
                                    {73, gpu::Format::R11G11B10Float},
                                    {79, gpu::Format::R16G16Float},
                                    {85, gpu::Format::R32Float},
                                    {86, gpu::Format::R32Float},
                                    {87, gpu::Format::R32Uint},
                                    {88, gpu::Format::R32Uint},
                                    {89, gpu::Format::R16G16B16A16Unorm},
                                    {93, gpu::Format::R16G16B16A16Float},
                                    {95, gpu::Format::R16G16B16A16Float},
                                    {99, gpu::Format::R32G32Uint},
                                    {103, gpu::Format::R32G32Float},
                                    {105, gpu::Format::R32G32B32A32Uint},
                                    {109, gpu::Format::R32G32B32A32Float},
                                    {126, gpu::Format::R24G8Typeless},
                                    {128, gpu::Format::R24G8Typeless},
                                    {130, gpu::Format::R24G8Typeless},
                                    {132, gpu::Format::R32Typeless},
                                    {134, gpu::Format::R16Typeless},
                                    {136, gpu::Format::BC5Unorm},
                                    {137, gpu::Format::BC6HUf16},
                                    {138, gpu::Format::BC7Unorm}};

constexpr FormatPair kToEngine[] = {{109, gpu::Format::R32G32B32A32Float},
                                    {93, gpu::Format::R16G16B16A16Float},
                                    {89, gpu::Format::R16G16B16A16Unorm},
                                    {103, gpu::Format::R32G32Float},
                                    {126, gpu::Format::R32G8X24Typeless},
                                    {126, gpu::Format::R24G8Typeless},
                                    {57, gpu::Format::R10G10B10A2Unorm},
                                    {73, gpu::Format::R11G11B10Float},
                                    {45, gpu::Format::R8G8B8A8Unorm},
                                    {45, gpu::Format::B8G8R8A8Unorm},
                                    {79, gpu::Format::R16G16Float},
                                    {67, gpu::Format::R16G16Unorm},
                                    {85, gpu::Format::R32Float},
                                    {87, gpu::Format::R32Uint},
                                    {40, gpu::Format::R16Float},
                                    {14, gpu::Format::R8Unorm},
                                    {12, gpu::Format::A8Unorm},
                                    {0, gpu::Format::BC1Unorm},
                                    {4, gpu::Format::BC2Unorm},
                                    {8, gpu::Format::BC3Unorm},
                                    {136, gpu::Format::BC5Unorm},
                                    {16, gpu::Format::B5G6R5Unorm},
                                    {47, gpu::Format::B8G8R8X8Unorm},
                                    {137, gpu::Format::BC6HUf16},
                                    {138, gpu::Format::BC7Unorm},
                                    {32, gpu::Format::A8P8}};

constexpr int32_t kRenderTargetFormats[] = {16, 24, 22, 26,  28, 40, 45,  47,  57,  57,  59,  73,
                                            67, 79, 85, 139, 89, 93, 109, 126, 128, 130, 132, 134};

struct KindPair {
  gpu::Format device;
  int32_t kind;
};
constexpr KindPair kSurfaceKinds[] = {
    {gpu::Format::Unknown, 24},           {gpu::Format::R32G32B32A32Float, 18}, {gpu::Format::R16G16B16A16Float, 17},
    {gpu::Format::R16G16B16A16Unorm, 16}, {gpu::Format::R10G10B10A2Unorm, 9},   {gpu::Format::R10G10B10A2Uint, 8},
    {gpu::Format::R11G11B10Float, 11},    {gpu::Format::R16G16Float, 13},       {gpu::Format::R16G16Unorm, 12},
    {gpu::Format::D32Float, 22},          {gpu::Format::R32Float, 14},          {gpu::Format::R24G8Typeless, 19},
    {gpu::Format::D24UnormS8Uint, 19},    {gpu::Format::R16Float, 5},           {gpu::Format::D16Unorm, 23},
    {gpu::Format::B5G6R5Unorm, 0},        {gpu::Format::B5G5R5A1Unorm, 1},      {gpu::Format::B8G8R8A8Unorm, 6}};

} // namespace

gpu::Format KSDeviceFormatOf(int32_t engineFormat) {
  for (const FormatPair& p : kToDevice)
    if (p.engine == engineFormat) return p.device;
  return gpu::Format::Unknown;
}

int32_t KSEngineFormatOf(gpu::Format format) {
  for (const FormatPair& p : kToEngine)
    if (p.device == format) return p.engine;
  return KS_TEXTURE_FORMAT_UNKNOWN;
}

uint32_t KSBitsPerTexel(int32_t f) {
  if (f == 0 || f == 1 || (f >= 118 && f <= 125)) return 4;
  if ((f >= 2 && f <= 15) || (f >= 136 && f <= 138)) return 8;
  if ((f >= 16 && f <= 43) || f == 134 || f == 135) return 16;
  if (f == 44) return 24;
  if (f == 87 || f == 88) return 0;
  if ((f >= 45 && f <= 86) || f == 111 || f == 112 || (f >= 114 && f <= 117) || (f >= 126 && f <= 133)) return 32;
  if ((f >= 89 && f <= 104) || f == 113) return 64;
  if (f >= 105 && f <= 110) return 128;
  return 0;
}

int32_t KSRenderTargetFormatOf(int32_t surfaceKind) {
  if (surfaceKind < 0 || surfaceKind >= static_cast<int32_t>(std::size(kRenderTargetFormats)))
    return KS_TEXTURE_FORMAT_UNKNOWN;
  return kRenderTargetFormats[surfaceKind];
}

int32_t KSSurfaceKindOf(gpu::Format format) {
  for (const KindPair& p : kSurfaceKinds)
    if (p.device == format) return p.kind;
  return INT32_MAX;
}

uint64_t KSComputeTextureVolumeSize(uint32_t width, uint32_t height, uint32_t depth, int32_t engineFormat,
                                    uint32_t mipCount) {
  const uint64_t bits = KSBitsPerTexel(engineFormat);
  uint64_t total = 0;
  for (uint32_t level = 0;; ++level) {
    total += bits * width * height * depth / 8;
    if ((width == 1 && height == 1 && depth == 1) || (mipCount != 0 && level + 1 >= mipCount)) break;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    depth = depth > 1 ? depth / 2 : 1;
  }
  return total;
}

uint64_t KSComputeTextureSize(uint32_t width, uint32_t height, int32_t engineFormat, uint32_t mipCount) {
  return KSComputeTextureVolumeSize(width, height, 1, engineFormat, mipCount);
}

uint64_t KSComputeTextureCubeSize(uint32_t edgeSize, int32_t engineFormat, uint32_t mipCount) {
  return 6 * KSComputeTextureSize(edgeSize, edgeSize, engineFormat, mipCount);
}

uint64_t KSComputeTextureLineSize(uint32_t width, int32_t engineFormat, uint32_t mipCount) {
  return KSComputeTextureVolumeSize(width, 1, 1, engineFormat, mipCount);
}

} // namespace KSGR
