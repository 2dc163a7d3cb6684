#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/runtime/stream/KSSeekTarget.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(KSSeekTargetTest, LandsInsideTheWindowFromEveryOrigin) {
  struct Case {
    int64_t position, size, offset;
    int32_t origin;
    int64_t expected;
  };
  const Case cases[] = {
      {5, 10, 3, KSIO::KS_SEEK_BEGIN, 3},       {5, 10, 3, KSIO::KS_SEEK_CURRENT, 8},
      {5, 10, -3, KSIO::KS_SEEK_END, 7},        {5, 10, 20, KSIO::KS_SEEK_BEGIN, 10},
      {5, 10, -20, KSIO::KS_SEEK_CURRENT, 0},   {5, 10, 1, KSIO::KS_SEEK_END, 10},
      {5, 10, kMax, KSIO::KS_SEEK_CURRENT, 10}, {5, 10, kMin, KSIO::KS_SEEK_CURRENT, 0},
      {5, 10, kMax, KSIO::KS_SEEK_END, 10},     {0, 0, 4, KSIO::KS_SEEK_CURRENT, 0},
  };
  for (const Case& c : cases) {
    int64_t target = -1;
    ASSERT_TRUE(KSIO::KSClampedSeekTarget(c.position, c.size, c.offset, c.origin, &target));
    EXPECT_EQ(target, c.expected) << c.position << " " << c.offset << " " << c.origin;
  }
}

TEST(KSSeekTargetTest, AnUnknownOriginLeavesTheTarget) {
  int64_t target = 7;
  EXPECT_FALSE(KSIO::KSClampedSeekTarget(0, 10, 1, 3, &target));
  EXPECT_EQ(target, 7);
}

} // namespace
