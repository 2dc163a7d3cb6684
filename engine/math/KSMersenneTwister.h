#pragma once
// The MT19937 generator behind the game's random numbers: a plain record owned
// by its user, never shared between threads.
#include <cstdint>

#include "engine/math/KSMT19937.h"

namespace KSMT {

struct MersenneTwister {
  uint32_t seed = 0;          // the seed in use (5489 when seeded with 0)
  uint32_t remaining = 0;     // reads left before the state is regenerated
  uint32_t* cursor = nullptr; // next state word; null until the first regeneration
  uint32_t state[MT19937::kWords];

  // Must be seeded before the first read.
  MersenneTwister() = default;
  // A copy reads its own state words, not those of the generator it copies.
  MersenneTwister(const MersenneTwister& other) { *this = other; }
  MersenneTwister& operator=(const MersenneTwister& other);

  static void Seed(MersenneTwister& generator, uint32_t seed);
  static void Regenerate(MersenneTwister& generator);

  // The read every user performs: count down, regenerate when the state is
  // used up, take the next word and temper it.
  static uint32_t Next(MersenneTwister& generator) {
    if (--generator.remaining == 0) Regenerate(generator);
    return MT19937::Temper(*generator.cursor++);
  }
};

} // namespace KSMT

using KSMT::MersenneTwister;
