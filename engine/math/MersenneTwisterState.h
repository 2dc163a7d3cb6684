#pragma once
// A plain MT19937 state for code that wants a short-lived, locally seeded
// random sequence on the stack. Seeding is the reference initialisation
// (word 0 is the seed itself, 0 included) and leaves the read index at 624,
// so the first draw regenerates the whole state: the outputs are those of the
// reference generator (std::mt19937) for the same seed. Not thread-safe; a
// state belongs to its user.
#include <cstdint>

#include "engine/math/KSMT19937.h"

class MersenneTwisterState {
public:
  static constexpr uint32_t kWords = KSMT::MT19937::kWords;
  static constexpr uint32_t kDefaultSeed = 5489;

  explicit MersenneTwisterState(uint32_t seed = kDefaultSeed) { Seed(seed); }
  MersenneTwisterState(const MersenneTwisterState&) = default;
  MersenneTwisterState& operator=(const MersenneTwisterState&) = default;
  ~MersenneTwisterState() = default;

  void Seed(uint32_t seed);
  // The next tempered output; regenerates the state every 624 draws.
  uint32_t Draw();

  uint32_t GetReadIndex() const { return index_; }
  const uint32_t* GetWords() const { return words_; }

private:
  void Regenerate();

  uint32_t words_[kWords];
  uint32_t index_;
};
