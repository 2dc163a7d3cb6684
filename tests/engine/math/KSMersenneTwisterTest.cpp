#include "engine/math/KSMersenneTwister.h"

#include <gtest/gtest.h>

#include <random>

using KSMT::MersenneTwister;

namespace {

TEST(KSMersenneTwister, MatchesTheReferenceSequence) {
  const uint32_t seeds[] = {5489u, 1u, 0xDEADBEEFu, 4357u};
  for (uint32_t seed : seeds) {
    MersenneTwister generator;
    MersenneTwister::Seed(generator, seed);
    EXPECT_EQ(generator.seed, seed);
    EXPECT_EQ(generator.remaining, 1u);
    EXPECT_EQ(generator.cursor, nullptr);
    std::mt19937 reference(seed);
    // Several regenerations, including the words past 623 wrapping around.
    for (int i = 0; i < 624 * 5 + 7; ++i)
      ASSERT_EQ(MersenneTwister::Next(generator), reference()) << seed << " " << i;
  }
}

TEST(KSMersenneTwister, SeedZeroMeansTheDefaultSeed) {
  MersenneTwister zero, standard;
  MersenneTwister::Seed(zero, 0);
  MersenneTwister::Seed(standard, 5489);
  EXPECT_EQ(zero.seed, 5489u);
  EXPECT_EQ(MersenneTwister::Next(zero), 3499211612u);
  EXPECT_EQ(MersenneTwister::Next(standard), 3499211612u);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(MersenneTwister::Next(zero), MersenneTwister::Next(standard));
}

TEST(KSMersenneTwister, RegenerationServes624Reads) {
  MersenneTwister generator;
  MersenneTwister::Seed(generator, 42);
  MersenneTwister::Next(generator);
  EXPECT_EQ(generator.remaining, 624u);
  EXPECT_EQ(generator.cursor, generator.state + 1);
  for (int i = 1; i < 624; ++i)
    MersenneTwister::Next(generator);
  EXPECT_EQ(generator.remaining, 1u);
  EXPECT_EQ(generator.cursor, generator.state + 624);
  MersenneTwister::Next(generator);
  EXPECT_EQ(generator.cursor, generator.state + 1);
}

TEST(KSMersenneTwister, ReseedingRestartsAndCopiesAreIndependent) {
  MersenneTwister generator;
  MersenneTwister::Seed(generator, 7);
  uint32_t first[3];
  for (uint32_t& v : first)
    v = MersenneTwister::Next(generator);
  MersenneTwister copy = generator;
  EXPECT_EQ(copy.cursor, copy.state + 3);
  uint32_t next = MersenneTwister::Next(generator);
  EXPECT_EQ(MersenneTwister::Next(copy), next);
  MersenneTwister::Seed(generator, 7);
  for (uint32_t v : first)
    EXPECT_EQ(MersenneTwister::Next(generator), v);
  // The copy kept its own position.
  std::mt19937 reference(7);
  reference.discard(4);
  EXPECT_EQ(MersenneTwister::Next(copy), reference());
}

} // namespace
