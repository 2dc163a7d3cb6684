#pragma once
// What the two font-data fuzz targets share: load the input as a font file of
// one format (borrowed and copied) and look up every code the image names and
// a few it does not, each after every other as the previous code, with the
// texture-page queries. Stops the process when a promise breaks: a refused
// image answers no glyph and counts 0; a found glyph has a positive height and
// its record lies inside the image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/graphics/text/KSFontData.h"
#include "engine/graphics/texture/KSTpfFormat.h"
#include "engine/kernel/allocator/KSStdAllocator.h"

namespace fontfuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "font data promise broken: %s\n", what);
  std::abort();
}

// Codes from the image's own words, so lookups hit as well as miss.
inline std::vector<uint32_t> CodesOf(const std::vector<uint8_t>& image) {
  std::vector<uint32_t> codes = {0, 0x20, 0x41, 0x2460, 0x3701, 0x4E00, 0xFFFFFFFFu};
  for (size_t at = 32; at + 4 <= image.size() && codes.size() < 48; at += 4)
    codes.push_back(KSGR::KSLoadLE32(&image[at]));
  return codes;
}

template <class Font>
void Probe(const uint8_t* base, const Font& font, const std::vector<uint8_t>& image,
           const std::vector<uint32_t>& codes) {
  if (!font.IsLoaded()) {
    KSGR::KSGlyphMetrics m{};
    if (font.GetGlyphMetrics(0x41, 0, &m) || font.GetTexturePageCount() != 0) Fail("an empty font answers");
    return;
  }
  font.GetFontHeight();
  font.GetCharCodeType();
  for (const uint32_t code : codes)
    for (const uint32_t previous : codes) {
      KSGR::KSGlyphMetrics m{};
      if (!font.GetGlyphMetrics(code, previous, &m)) continue;
      if (m.height <= 0) Fail("a glyph without height");
      const auto* glyph = static_cast<const uint8_t*>(m.glyph);
      if (base && (glyph < base || glyph >= base + image.size())) Fail("a glyph record outside the image");
    }
  KSGR::KSTexture2D* texture = nullptr;
  for (int32_t page = -1; page <= font.GetTexturePageCount(); ++page)
    font.GetTexture(page, &texture, 0);
}

template <class Font> int RunOne(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> image(data, data + size);
  const std::vector<uint32_t> codes = CodesOf(image);
  KSKR::KSAllocator* allocator = KSGetRuntimeHeapAllocator();
  for (const bool copy : {false, true}) {
    Font font(image.data(), image.size(), allocator, copy, 2);
    Probe(copy ? nullptr : image.data(), font, image, codes);
  }
  return 0;
}

} // namespace fontfuzz
