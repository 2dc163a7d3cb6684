// This file implements the MT19937 seeding and regeneration both generator
// records share.
#include "engine/math/KSMT19937.h"

namespace KSMT::MT19937 {

void Seed(uint32_t (&words)[kWords], uint32_t seed) {
  words[0] = seed;
  for (uint32_t i = 1; i < kWords; ++i)
    words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + i;
}

void Regenerate(uint32_t (&words)[kWords]) {
  // In increasing order, so that the words at k + 397 past the end are the
  // ones already renewed.
  for (uint32_t k = 0; k < kWords; ++k) {
    const uint32_t y = (words[k] & 0x80000000u) | (words[(k + 1) % kWords] & 0x7FFFFFFFu);
    words[k] = words[(k + 397) % kWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
}

} // namespace KSMT::MT19937
