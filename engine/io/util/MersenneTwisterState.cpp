// Implements MersenneTwisterState: a plain MT19937 state for code that wants a short-lived.
#include "engine/io/util/MersenneTwisterState.h"

void MersenneTwisterState::Seed(uint32_t seed) {
  words_[0] = seed;
  for (uint32_t i = 1; i < kWords; ++i)
    words_[i] = 1812433253u * (words_[i - 1] ^ (words_[i - 1] >> 30)) + i;
  index_ = kWords;
}

void MersenneTwisterState::Regenerate() {
  // In place and in increasing order, so that the words at k + 397 past the
  // end are the ones already renewed.
  for (uint32_t k = 0; k < kWords; ++k) {
    const uint32_t y = (words_[k] & 0x80000000u) | (words_[(k + 1) % kWords] & 0x7FFFFFFFu);
    words_[k] = words_[(k + 397) % kWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
  index_ = 0;
}

uint32_t MersenneTwisterState::Draw() {
  if (index_ >= kWords) Regenerate();
  uint32_t y = words_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}
