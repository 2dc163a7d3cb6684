#pragma once
// The built-in TPF pack of the unknown-letter texture: one 32 x 32 BC3 glyph
// box of 6 mips named "unknown_letter", used when the text system is given
// no fallback texture.
#include <cstdint>

namespace KSGR {

constexpr uint32_t KS_UNKNOWN_LETTER_TPF_SIZE = 1583;
extern const uint8_t KS_UNKNOWN_LETTER_TPF[KS_UNKNOWN_LETTER_TPF_SIZE];

} // namespace KSGR
