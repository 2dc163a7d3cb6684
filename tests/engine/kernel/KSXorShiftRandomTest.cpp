#include "engine/kernel/KSXorShiftRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

std::array<uint32_t, 4> Words(const KSXorShiftRandom& random) {
  return {random.state[0], random.state[1], random.state[2], random.state[3]};
}

// Seeds with the top bit set show that the seed is widened without sign.
TEST(KSXorShiftRandom, SeedFillsTheFourWords) {
  struct Case {
    uint32_t seed;
    std::array<uint32_t, 4> words;
  };
  const Case cases[] = {
      {0u, {0u, 64u, 556272296u, 2305895736u}},
      {1u, {5u, 2002828129u, 1105780545u, 3699400739u}},
      {123456789u, {724790401u, 2857846988u, 4205725894u, 258767959u}},
      {0x80000000u, {4017517366u, 1513096565u, 2142072066u, 1158110400u}},
      {0xFFFFFFFFu, {3740067431u, 1023365000u, 3178363588u, 2911787357u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(Words(KSXorShiftRandom(c.seed)), c.words);
    XorShift128Random reseeded(c.seed ^ 0x5A5A5A5Au);
    reseeded.Next();
    reseeded.Seed(c.seed);
    EXPECT_EQ(Words(reseeded), c.words);
  }
}

// Marsaglia's published start state and the first numbers it draws.
TEST(KSXorShiftRandom, NextIsTheXorShift128Step) {
  KSXorShiftRandom random(0);
  random.state[0] = 123456789u;
  random.state[1] = 362436069u;
  random.state[2] = 521288629u;
  random.state[3] = 88675123u;
  for (uint32_t expected : {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u}) {
    EXPECT_EQ(random.Next(), expected);
  }

  KSXorShiftRandom fromZero(0);
  for (uint32_t expected : {2305899542u, 2306027384u, 3899591092u})
    EXPECT_EQ(fromZero.Next(), expected);
}

TEST(KSXorShiftRandom, CopiesAndEqualSeedsDrawTheSameSequence) {
  KSXorShiftRandom first(987654321u);
  KSXorShiftRandom second(987654321u);
  EXPECT_EQ(Words(first), Words(second));
  for (int i = 0; i < 7; ++i)
    first.Next();
  KSXorShiftRandom copy = first;
  EXPECT_EQ(Words(copy), Words(first));
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(copy.Next(), first.Next());
  EXPECT_NE(Words(first), Words(second));
}

} // namespace
