#include "platform/os/time/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "tests/platform/os/time/ScopedTimeZone.h"

namespace {

using namespace platform::os;

constexpr uint64_t kSecond = kFileTimeTicksPerSecond;
constexpr uint64_t kHour = 3600 * kSecond;

// 2021-01-15 12:00 and 2021-07-15 12:00 UTC.
constexpr uint64_t kWinterNoon = 132551856000000000ull;
constexpr uint64_t kSummerNoon = 132708240000000000ull;
// 2021-03-14 07:00 UTC: New York turns its clocks from 02:00 to 03:00.
constexpr uint64_t kSpringForward = 132601788000000000ull;
// 2021-11-07 06:00 UTC: New York turns its clocks from 02:00 back to 01:00.
constexpr uint64_t kFallBack = 132807384000000000ull;

TEST(PlatformTime, CurrentUtcMatchesSystemClock) {
  uint64_t ticks = 0;
  ASSERT_TRUE(CurrentUtcFileTime(&ticks));
  int64_t unixMicroseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  int64_t expected = static_cast<int64_t>(kFileTimeUnixEpoch) + unixMicroseconds * 10;
  EXPECT_NEAR(static_cast<double>(static_cast<int64_t>(ticks) - expected), 0.0, 2.0 * kSecond);
}

TEST(PlatformTime, CurrentLocalIsUtcPlusTheZoneOffset) {
  ScopedTimeZone zone(kZoneTokyo);
  uint64_t utc = 0;
  uint64_t local = 0;
  ASSERT_TRUE(CurrentUtcFileTime(&utc));
  ASSERT_TRUE(CurrentLocalFileTime(&local));
  EXPECT_NEAR(static_cast<double>(local - utc), static_cast<double>(9 * kHour), 2.0 * kSecond);
}

TEST(PlatformTime, OffsetsFollowZoneAndSeason) {
  struct Case {
    const char* zone;
    uint64_t utc;
    int32_t offset;
  };
  const Case cases[] = {
      {kZoneTokyo, kWinterNoon, 9 * 3600},           {kZoneTokyo, kSummerNoon, 9 * 3600},
      {kZoneNewYork, kWinterNoon, -5 * 3600},        {kZoneNewYork, kSummerNoon, -4 * 3600},
      {kZoneNewYork, kSpringForward - 1, -5 * 3600}, {kZoneNewYork, kSpringForward, -4 * 3600},
      {kZoneNewYork, kFallBack - 1, -4 * 3600},      {kZoneNewYork, kFallBack, -5 * 3600},
      {kZoneIndia, kSummerNoon, 5 * 3600 + 1800},    {"UTC0", kSummerNoon, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " at " << c.utc);
    ScopedTimeZone zone(c.zone);
    int32_t offset = 12345;
    ASSERT_TRUE(UtcOffsetSecondsAt(c.utc, &offset));
    EXPECT_EQ(offset, c.offset);
    uint64_t local = 0;
    ASSERT_TRUE(UtcToLocalFileTime(c.utc, &local));
    EXPECT_EQ(static_cast<int64_t>(local - c.utc), int64_t{c.offset} * static_cast<int64_t>(kSecond));
    // The first hour after clocks turn back shows wall-clock times already
    // seen; those resolve to the earlier instant.
    bool repeated = c.zone == kZoneNewYork && c.utc >= kFallBack && c.utc < kFallBack + kHour;
    uint64_t back = 0;
    ASSERT_TRUE(LocalToUtcFileTime(local, &back));
    EXPECT_EQ(back, repeated ? c.utc - kHour : c.utc);
  }
}

TEST(PlatformTime, ChangedZoneTakesEffectAtOnce) {
  int32_t offset = 0;
  {
    ScopedTimeZone zone(kZoneTokyo);
    ASSERT_TRUE(UtcOffsetSecondsAt(kWinterNoon, &offset));
    EXPECT_EQ(offset, 9 * 3600);
  }
  ScopedTimeZone zone(kZoneIndia);
  ASSERT_TRUE(UtcOffsetSecondsAt(kWinterNoon, &offset));
  EXPECT_EQ(offset, 5 * 3600 + 1800);
}

// Wall-clock times around the New York changes: the repeated hour resolves
// to its first occurrence, the skipped hour is read with the winter offset.
TEST(PlatformTime, LocalToUtcAcrossDaylightSavingChanges) {
  ScopedTimeZone zone(kZoneNewYork);
  struct Case {
    uint64_t local;
    uint64_t utc;
  };
  const uint64_t localSpring = kSpringForward - 5 * kHour; // 02:00 local, the skipped hour starts
  const uint64_t localFall = kFallBack - 5 * kHour;        // 01:00 local, the repeated hour starts
  const Case cases[] = {
      {localSpring - kSecond, kSpringForward - kSecond},
      {localSpring + kHour / 2, kSpringForward + kHour / 2}, // 02:30 never happens
      {localSpring + kHour, kSpringForward},                 // 03:00 EDT
      {localFall - kSecond, kFallBack - kHour - kSecond},    // 00:59:59 EDT
      {localFall + kHour / 2, kFallBack - kHour / 2},        // 01:30 EDT, not 01:30 EST
      {localFall + kHour, kFallBack + kHour},                // 02:00 EST
  };
  for (const Case& c : cases) {
    uint64_t utc = 0;
    ASSERT_TRUE(LocalToUtcFileTime(c.local, &utc));
    EXPECT_EQ(utc, c.utc) << "local " << c.local;
  }
}

TEST(PlatformTime, OutOfRangeConversionsFail) {
  ScopedTimeZone zone(kZoneNewYork);
  uint64_t out = 77;
  int32_t offset = 77;
  EXPECT_FALSE(UtcToLocalFileTime(0, &out)); // before 1601 locally
  EXPECT_FALSE(UtcToLocalFileTime(kFileTimeMax + 1, &out));
  EXPECT_FALSE(LocalToUtcFileTime(kFileTimeMax, &out)); // after the end in UTC
  EXPECT_FALSE(LocalToUtcFileTime(~uint64_t{0}, &out));
  EXPECT_FALSE(UtcOffsetSecondsAt(kFileTimeMax + 1, &offset));
  EXPECT_EQ(out, 77u);
  EXPECT_EQ(offset, 77);

  ScopedTimeZone east(kZoneTokyo);
  ASSERT_TRUE(UtcToLocalFileTime(0, &out));
  EXPECT_EQ(out, 9 * kHour);
  ASSERT_TRUE(LocalToUtcFileTime(9 * kHour, &out));
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(LocalToUtcFileTime(kHour, &out));
}

} // namespace
