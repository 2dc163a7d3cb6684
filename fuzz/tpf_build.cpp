// Attaches the input as a TPF pack and builds every entry it names (and one
// past the count) on a headless draw device, with every query of the texture
// manager in between. Stops the process when a promise breaks: a build that
// answers true for a 2D or cube entry leaves a texture; a failed attach
// leaves no count.
//
// Input: the bytes of a TPF pack.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/texture/KSTextureBuilder_TPF.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "fuzz/FuzzDrawDevice.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "texture pack promise broken: %s\n", what);
  std::abort();
}

KSGR::KSDrawDevice* Device() {
  static KSGR::KSDrawDevice* device = [] {
    KSGR::KSDrawDevice* made = graphicsfuzz::MakeHeadlessDrawDevice();
    if (!made) Fail("device");
    return made;
  }();
  return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so reads past its end are caught.
  const std::vector<uint8_t> image(data, data + size);
  KSGR::KSTextureBuilder_TPF builder;
  if (!builder.Attach(image.data(), int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size))) {
    if (builder.GetTextureCount() != 0) Fail("a refused pack has entries");
    return 0;
  }
  const uint32_t count = builder.GetTextureCount();
  for (uint32_t index = 0; index <= count && index < 64; ++index) {
    builder.SetIndex(index);
    const int32_t kind = builder.GetTextureKind();
    builder.GetFormatCode();
    builder.GetEngineFormat();
    builder.GetCubeEdgeSize();
    if (const char* name = builder.GetName()) (void)std::strlen(name);
    builder.Check(Device());
    const bool built = builder.Build(Device());
    if (built && (kind == KSGR::KS_TPF_KIND_2D || kind == KSGR::KS_TPF_KIND_CUBE) && !builder.GetTexture()) {
      // A 2D or cube entry with an empty image is the one success that makes nothing.
      KSGR::KSTpfEntry entry;
      if (!builder.FindEntry(index, &entry) || entry.dataSize != 0) Fail("a built entry has no texture");
    }
  }
  return 0;
}
