#pragma once
// Writing a texture's top level as a PNG image, so a composed frame can be
// looked at: what swap-chain presents do when "Platform.Gpu.Screenshot"
// names a file.
#include "platform/gpu/Gpu.h"

namespace platform::gpu {

// Writes mip 0 of slice 0 as 8-bit RGB. False (no file, a line on the
// debugger output) for a texture that is not of an 8-bit four-channel
// format, or when the file cannot be written.
bool WritePng(const char* path, const Texture2D& texture);

} // namespace platform::gpu
