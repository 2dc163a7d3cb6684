#pragma once
// The engine's small random generator: Marsaglia's xorshift128 over four
// 32-bit words, seeded from one 32-bit value through a 64-bit linear
// congruential step so that nearby seeds give unrelated states.
#include <cstdint>

class KSXorShiftRandom {
public:
  explicit KSXorShiftRandom(uint32_t seed) { Seed(seed); }

  void Seed(uint32_t seed);

  // One xorshift128 step; the new last word is the drawn number.
  uint32_t Next();

  uint32_t state[4];
};

static_assert(sizeof(KSXorShiftRandom) == 16, "four 32-bit words");

// The effect library's name for the same generator.
using XorShift128Random = KSXorShiftRandom;
