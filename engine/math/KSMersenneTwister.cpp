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
  MT19937::Seed(generator.state, seed);
  generator.seed = seed;
  generator.remaining = 1;
  generator.cursor = nullptr;
}

void MersenneTwister::Regenerate(MersenneTwister& generator) {
  generator.remaining = MT19937::kWords;
  generator.cursor = generator.state;
  MT19937::Regenerate(generator.state);
}

} // namespace KSMT
