// Implements KSMersenneTwister: the MT19937 generator behind the game's random numbers.
#include "engine/math/KSMersenneTwister.h"

#include <cstring>

namespace KSMT {

MersenneTwister& MersenneTwister::operator=(const MersenneTwister& other) {
  if (this == &other) return *this;
  seed = other.seed;
  remaining = other.remaining;
  std::memcpy(state, other.state, sizeof state);
  cursor = other.cursor ? state + (other.cursor - other.state) : nullptr;
  return *this;
}

void MersenneTwister::Seed(MersenneTwister& generator, uint32_t seed) {
  if (seed == 0) seed = 5489;
  generator.state[0] = seed;
  for (uint32_t i = 1; i < 624; ++i) {
    uint32_t previous = generator.state[i - 1];
    generator.state[i] = 1812433253u * (previous ^ (previous >> 30)) + i;
  }
  generator.seed = seed;
  generator.remaining = 1;
  generator.cursor = nullptr;
}

void MersenneTwister::Regenerate(MersenneTwister& generator) {
  uint32_t* state = generator.state;
  generator.remaining = 624;
  generator.cursor = state;
  for (uint32_t k = 0; k < 624; ++k) {
    uint32_t y = (state[k] & 0x80000000u) | (state[(k + 1) % 624] & 0x7FFFFFFFu);
    state[k] = state[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
}

} // namespace KSMT
