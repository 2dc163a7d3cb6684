#pragma once
// The MT19937 state transitions shared by the engine's two generator records
// (KSMersenneTwister.h and MersenneTwisterState.h): each keeps its own layout
// and read rules, and both seed, regenerate and temper through these, so the
// two always produce the reference sequence.
#include <cstdint>

namespace KSMT::MT19937 {

constexpr uint32_t kWords = 624;

// The reference initialisation: word 0 is the seed as given (0 included).
void Seed(uint32_t (&words)[kWords], uint32_t seed);

// Renews all words at once, in place and in increasing order.
void Regenerate(uint32_t (&words)[kWords]);

// The output transform of one state word.
inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

} // namespace KSMT::MT19937
