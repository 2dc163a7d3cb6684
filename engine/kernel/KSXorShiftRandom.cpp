// Implements KSXorShiftRandom: the engine's small random generator.
#include "engine/kernel/KSXorShiftRandom.h"

namespace {

constexpr uint64_t kMultiplier = 0x5DEECE66Dull;
constexpr uint64_t kIncrement = 11;

} // namespace

void KSXorShiftRandom::Seed(uint32_t seed) {
  uint64_t s = seed;
  for (uint32_t& word : state) {
    s = s * kMultiplier + kIncrement;
    word = static_cast<uint32_t>(s >> 32);
  }
}

uint32_t KSXorShiftRandom::Next() {
  uint32_t t = state[0] ^ (state[0] << 11);
  state[0] = state[1];
  state[1] = state[2];
  state[2] = state[3];
  state[3] = state[3] ^ (state[3] >> 19) ^ t ^ (t >> 8);
  return state[3];
}
