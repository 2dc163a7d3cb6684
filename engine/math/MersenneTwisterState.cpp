// This file implements the stack MT19937 state over the shared generator core.
#include "engine/math/MersenneTwisterState.h"

void MersenneTwisterState::Seed(uint32_t seed) {
  KSMT::MT19937::Seed(words_, seed);
  index_ = kWords;
}

void MersenneTwisterState::Regenerate() {
  KSMT::MT19937::Regenerate(words_);
  index_ = 0;
}

uint32_t MersenneTwisterState::Draw() {
  if (index_ >= kWords) Regenerate();
  return KSMT::MT19937::Temper(words_[index_++]);
}
