#pragma once
// Writing a texture's top level as a PNG image, so a composed frame can be
// looked at: what swap-chain presents do when "Platform.Gpu.Screenshot"
// names a file.
#include <cstdint>
#include <string>

#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuConfig.h"

namespace platform::gpu {

// Writes mip 0 of slice 0 as 8-bit RGB. False (no file, a line on the
// debugger output) for a texture that is not of an 8-bit four-channel
// format, or when the file cannot be written.
bool WritePng(const char* path, const Texture2D& texture);

// What a swap chain's present-th present (counted from 1) writes under the
// configuration: the file name, or empty for no picture.
std::string ScreenshotPathOf(const GpuConfig& config, uint64_t present);

} // namespace platform::gpu
