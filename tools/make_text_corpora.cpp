// Writes the seed corpora of the texture-pack and font fuzz targets from the
// project's own writers:
//   make_text_corpora <fuzz/corpus folder>
// Each target gets a few valid inputs covering its storage forms; libFuzzer
// grows them from there.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/graphics/FontWriters.h"
#include "tests/support/graphics/TextureWriters.h"

namespace {

using namespace texture_writers;

bool Write(const std::string& folder, const char* target, const char* name, const Bytes& bytes) {
  const std::string path = folder + "/" + target + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

TpfEntrySpec Entry(const char* name, uint8_t code, uint8_t type, const Bytes& data) {
  TpfEntrySpec entry;
  entry.name = name;
  entry.formatCode = code;
  entry.type = type;
  entry.data = data;
  return entry;
}

DdsSpec Dds(uint32_t width, uint32_t height, uint32_t mips, uint32_t flags, const char* fourCC, bool cube = false) {
  DdsSpec spec;
  spec.width = width;
  spec.height = height;
  spec.mipCount = mips;
  spec.pixelFlags = flags;
  std::memcpy(spec.fourCC, fourCC, 4);
  spec.cube = cube;
  return spec;
}

bool WriteTexturePacks(const std::string& folder) {
  const char* target = "tpf_build";
  bool ok = Write(folder, target, "unknown_letter.tpf", MakeUnknownLetterPack());
  TpfSpec mixed;
  mixed.entries.push_back(Entry("r8", 26, 0, MakeDds(Dds(4, 4, 3, 0, "\0\0\0"), Pattern(16 + 4 + 4))));
  mixed.entries.push_back(Entry("rgb", 9, 0, MakeDds(Dds(3, 2, 1, KSGR::KS_DDS_PIXEL_RGB, "\0\0\0"), Pattern(24))));
  mixed.entries.push_back(Entry("cube", 10, 1, MakeDds(Dds(2, 2, 1, 0, "\0\0\0", true), Pattern(16 * 6))));
  mixed.entries.push_back(Entry("dx10", 5, 0, MakeDds(Dds(4, 4, 1, KSGR::KS_DDS_PIXEL_FOURCC, "DX10"), Pattern(16))));
  mixed.entries.push_back(Entry("volume", 0, 2, MakeDds(Dds(4, 4, 1, 4, "DXT1"), Pattern(8))));
  mixed.entries[0].extras = {TpfExtra{Bytes(4, 1)}, TpfExtra{}};
  ok &= Write(folder, target, "mixed.tpf", MakeTpf(mixed));
  const Bytes dds = MakeDds(Dds(8, 8, 4, 4, "DXT1"), Pattern(8 * 7));
  TpfSpec packed;
  packed.flags = KSGR::KS_TPF_FLAG_COMPRESSED;
  packed.codecHeader = DeflateCodecHeader();
  packed.entries.push_back(Entry("packed", 0, 0, CompressForPack(dds)));
  ok &= Write(folder, target, "compressed.tpf", MakeTpf(packed));
  TpfSpec dcx;
  dcx.entries.push_back(Entry("dcx", 0, 0, MakeDcx(dds)));
  dcx.entries[0].flags = KSGR::KS_TPF_ENTRY_FLAG_DCX;
  ok &= Write(folder, target, "dcx.tpf", MakeTpf(dcx));
  return ok;
}

bool WriteFonts(const std::string& folder) {
  using namespace font_writers;
  bool ok = Write(folder, "ccm_font", "dense_v1.ccm", DenseCcm(0x20, 96));
  ok &= Write(folder, "ccm_font", "dense_v2.ccm", DenseCcm(0x4E00, 64, KSGR::KS_CCM_VERSION_2));
  CcmSpec icons;
  icons.ranges = {{0x41, 0x43, 0}, {0x42, 0x44, 3}, {0x2460, 0x2461, 6}, {0x3701, 0x3701, 8}};
  icons.glyphs.resize(9);
  icons.glyphs[6].v1 = 0.5f;
  ok &= Write(folder, "ccm_font", "ranges_icons.ccm", MakeCcm(icons));
  Ccm2Spec kerned;
  kerned.pageCount = 2;
  for (const uint32_t code : {0x20u, 0x41u, 0x56u, 0x4E00u, 0xD840DC0Bu}) {
    Ccm2Glyph glyph;
    glyph.code = code;
    kerned.glyphs.push_back(glyph);
  }
  kerned.glyphs[1].pairs = {{0x56, -3}, {0x20, 2}};
  kerned.glyphs[2].pairs = {{0x41, -2}};
  ok &= Write(folder, "ccm2_font", "kerned.ccm2", MakeCcm2(kerned));
  Ccm2Spec plain;
  plain.codeKind = 1;
  for (uint32_t code = 0x30; code < 0x3A; ++code) {
    Ccm2Glyph glyph;
    glyph.code = code;
    plain.glyphs.push_back(glyph);
  }
  ok &= Write(folder, "ccm2_font", "digits.ccm2", MakeCcm2(plain));
  return ok;
}

// Settings bytes, then the text as UTF-16 units.
Bytes TaggedInput(const uint8_t (&settings)[8], const std::u16string& text) {
  Bytes out(settings, settings + 8);
  for (const char16_t unit : text) {
    out.push_back(uint8_t(unit));
    out.push_back(uint8_t(unit >> 8));
  }
  return out;
}

bool WriteTaggedTexts(const std::string& folder) {
  const char* target = "tagged_text";
  const uint8_t plain[8] = {0x55, 0x15, 0, 0, 0, 30, 0, 0};
  const uint8_t centred[8] = {0x55, 0x15, 0x0F, 0x15, 3, 30, 0x3F, 0};
  const uint8_t literal[8] = {0xA6, 0x2A, 0x08, 0x03, 0x81, 10, 0, 0};
  bool ok = Write(folder, target, "colour.txt16", TaggedInput(plain, u"#c[FF0000]red#c plain #a[80]x#a 50##"));
  ok &= Write(folder, target, "ruby_centred.txt16", TaggedInput(centred, u"#r[abc]X#r #i#bIB#b#i\nnext"));
  ok &= Write(folder, target, "fonts_codes.txt16",
              TaggedInput(plain, u"#f[00000001]A#f #f[1]B#f #m[00000041]#m[41]#mq \xD840\xDC0B AV"));
  ok &= Write(folder, target, "literal_modes.txt16", TaggedInput(literal, u"#c[FF0000]x#i#z#r[a]b#r\r\n#"));
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_text_corpora <fuzz/corpus folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = WriteTexturePacks(folder) & WriteFonts(folder) & WriteTaggedTexts(folder);
  return ok ? 0 : 1;
}
