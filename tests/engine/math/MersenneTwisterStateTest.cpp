#include <gtest/gtest.h>

#include <random>

#include "engine/math/MersenneTwisterState.h"

namespace {

TEST(MersenneTwisterStateTest, DrawsTheReferenceSequence) {
  // Seed 0 too: the reference initialisation keeps it as word 0.
  for (const uint32_t seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 1023u}) {
    MersenneTwisterState state(seed);
    EXPECT_EQ(state.GetReadIndex(), 624u);
    std::mt19937 reference(seed);
    // Past two regenerations.
    for (int i = 0; i < 1500; ++i)
      ASSERT_EQ(state.Draw(), reference()) << seed << " draw " << i;
  }
  EXPECT_EQ(MersenneTwisterState().Draw(), 3499211612u);
}

TEST(MersenneTwisterStateTest, ReseedingAndCopyingReproduceTheSequence) {
  MersenneTwisterState state(77);
  uint32_t first[700];
  for (uint32_t& value : first)
    value = state.Draw();
  MersenneTwisterState copy(state);
  MersenneTwisterState assigned(5);
  assigned = state;
  for (int i = 0; i < 700; ++i) {
    const uint32_t next = state.Draw();
    EXPECT_EQ(copy.Draw(), next);
    EXPECT_EQ(assigned.Draw(), next);
  }
  state.Seed(77);
  for (const uint32_t value : first)
    ASSERT_EQ(state.Draw(), value);
}

} // namespace
