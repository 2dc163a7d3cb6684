// Writes the source of the built-in fallback pack to standard output: the
// pack the text system builds its unknown-letter texture from when it is
// given none. Run it after changing the picture and check the output in as
// engine/graphics/texture/KSUnknownLetterImage.cpp.
#include <cstdio>

#include "tests/support/graphics/TextureWriters.h"

int main() {
  const texture_writers::Bytes pack = texture_writers::MakeUnknownLetterPack();
  std::printf("// The built-in fallback pack's bytes, made by tools/make_unknown_letter.cpp.\n");
  std::printf("#include \"engine/graphics/texture/KSUnknownLetterImage.h\"\n\n");
  std::printf("namespace KSGR {\n\n");
  std::printf("// clang-format off\n");
  std::printf("const uint8_t KS_UNKNOWN_LETTER_TPF[KS_UNKNOWN_LETTER_TPF_SIZE] = {\n");
  for (size_t i = 0; i < pack.size(); ++i)
    std::printf("%s0x%02X,%s", i % 16 == 0 ? "    " : "", pack[i], i % 16 == 15 || i + 1 == pack.size() ? "\n" : " ");
  std::printf("};\n// clang-format on\n\n} // namespace KSGR\n");
  return pack.size() == 1583 ? 0 : 1;
}
