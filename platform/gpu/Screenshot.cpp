// This file implements the PNG writer of screenshots through libpng's
// simplified interface.
#include "platform/gpu/Screenshot.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "platform/gpu/Contract.h"

namespace platform::gpu {

namespace {

// Byte offsets of red, green and blue in a texel; false for other formats.
bool ChannelOffsets(Format format, uint32_t offsets[3]) {
  switch (format) {
  case Format::B8G8R8A8Unorm:
  case Format::B8G8R8X8Unorm:
    offsets[0] = 2, offsets[1] = 1, offsets[2] = 0;
    return true;
  case Format::R8G8B8A8Unorm:
    offsets[0] = 0, offsets[1] = 1, offsets[2] = 2;
    return true;
  default:
    return false;
  }
}

} // namespace

bool WritePng(const char* path, const Texture2D& texture) {
  uint32_t offsets[3];
  if (!ChannelOffsets(texture.GetFormat(), offsets)) {
    ReportRefusal("screenshot of a format other than 8-bit four-channel");
    return false;
  }
  const SubresourceLayout& layout = texture.GetLayout(0);
  const uint8_t* bytes = texture.GetBytes(0);
  std::vector<uint8_t> rgb(static_cast<size_t>(layout.width) * layout.height * 3);
  for (uint32_t y = 0; y < layout.height; ++y) {
    const uint8_t* row = bytes + static_cast<size_t>(y) * layout.rowPitch;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * layout.width * 3;
    for (uint32_t x = 0; x < layout.width; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        out[x * 3 + c] = row[x * 4 + offsets[c]];
  }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = layout.width;
  image.height = layout.height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) {
    ReportRefusal("screenshot file could not be written");
    png_image_free(&image);
    return false;
  }
  return true;
}

std::string ScreenshotPathOf(const GpuConfig& config, uint64_t present) {
  const std::string path = config.screenshotPath;
  if (path.empty() || config.screenshotFrameCount == 0) return path;
  const uint32_t* end = config.screenshotFrames + std::min(config.screenshotFrameCount, kMaxScreenshotFrames);
  if (std::find(config.screenshotFrames, end, present) == end) return std::string();
  // The number goes before the extension of the file name, not of a folder.
  const size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(present) + path.substr(dot);
}

} // namespace platform::gpu
