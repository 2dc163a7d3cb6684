// Lays out and measures arbitrary UTF-16 text with tags, using a fixture
// font (id 0), a second font (id 1) and the unknown-letter font. Stops the
// process when a promise breaks: a vector always comes back, every glyph
// corner is finite, and the colour and font stacks stay as shallow as their
// tag bits allow (two colours, one font) however the calls go.
//
// Input: eight bytes of settings (tag mask, render flags, alignments, snap
// mode, layout flags, replacement code), then the text as UTF-16 units.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/text/KSFontDataFactory.h"
#include "engine/graphics/text/KSTextSystem.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "tests/support/graphics/FontWriters.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tagged text promise broken: %s\n", what);
  std::abort();
}

std::vector<uint8_t> Font(int16_t height) {
  font_writers::Ccm2Spec spec;
  spec.height = height;
  for (uint32_t code = 0x20; code < 0x7F; code += 3) {
    font_writers::Ccm2Glyph glyph;
    glyph.code = code;
    glyph.advance = int16_t(8 + code % 11);
    glyph.offset = int16_t(code % 3);
    if (code == 0x41) glyph.pairs = {{0x56, -3}};
    spec.glyphs.push_back(glyph);
  }
  return font_writers::MakeCcm2(spec);
}

struct World {
  World() : system(KSGetRuntimeHeapAllocator(), &options) {
    KSGR::KSFontDataFactory factory(KSGetRuntimeHeapAllocator());
    for (int32_t id = 0; id < 2; ++id) {
      KSGR::KSFontData* font = factory.CreateCCM2(images[id].data(), images[id].size());
      font->Ref();
      system.GetRegistry().Register(id, font);
      font->Unref();
    }
    system.RegisterUnknownLetterFont(nullptr);
  }
  std::vector<uint8_t> images[2] = {Font(32), Font(20)};
  KSGR::KSTextProcessorOptions options;
  KSGR::KSTextSystem system;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

void Check(const KSGR::KSGlyphVector& vector) {
  for (uint32_t i = 0; i < vector.GetCount(); ++i)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(vector[i].x[c]) || !std::isfinite(vector[i].y[c])) Fail("a corner is not finite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  World& world = TheWorld();
  KSGR::KSTextProcessContext& context = world.system.GetDefaultContext();
  context = KSGR::KSTextProcessContext();
  context.lock = &world.system;
  context.tagMask = uint32_t(data[0] | data[1] << 8) & 0x3FFF;
  context.renderFlags = data[2] & 0x1F;
  context.horizontalAlignment = data[3] & 3;
  context.verticalAlignment = (data[3] >> 2) & 3;
  context.rubyHorizontalAlignment = (data[3] >> 4) & 3;
  context.snapMode = data[4] % 5;
  context.layoutFlags = data[4] & 0x80 ? KSGR::KS_TEXT_LAYOUT_PEN_AT_TOP : 0;
  context.lineHeight = float(data[5] % 64);
  context.box[2] = float(40 + data[5] * 4);
  world.system.GetProcessor().SetReplacementCode(uint16_t(data[6] | data[7] << 8) & 0x7F);
  // The text, terminated, in a block of exactly its length.
  std::vector<char16_t> text((size - 8) / 2 + 1, 0);
  if (!text.empty()) std::memcpy(text.data(), data + 8, (text.size() - 1) * 2);
  KSGR::KSTaggedTextProcessor& processor = world.system.GetProcessor();
  KSGR::KSGlyphVector* vector = processor.CreateGlyphVector(text.data());
  if (!vector) Fail("no vector");
  Check(*vector);
  vector->Release();
  KSGR::KSTextRect rect;
  processor.Measure(&rect, text.data(), false);
  processor.Measure(&rect, text.data(), true);
  if (processor.GetColorDepth() > 2 || processor.GetFontDepth() > 1) Fail("a stack grew past its tag bits");
  return 0;
}
