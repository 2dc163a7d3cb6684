#include "engine/runtime/KSDateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "platform/os/time/Time.h"
#include "tests/platform/os/time/ScopedTimeZone.h"

namespace {

constexpr uint64_t kMillisecond = 10000;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kHour = 3600 * kSecond;
constexpr uint64_t kDay = 24 * kHour;
// 4096-01-01 00:00, the first instant the packed year cannot hold.
constexpr uint64_t kYear4096 = 787345920000000000ull;
constexpr uint64_t kHighBits = 0xFFF0000000000000ull; // bits 52 to 63
constexpr uint64_t kUtc = uint64_t{1} << 51;

struct Fields {
  int32_t year, month, day, hour, minute, second, millisecond;
};

// The packed word as the layout table gives it, built independently of the
// constants in the class.
uint64_t PackedOf(const Fields& f, int32_t dayOfWeek) {
  return uint64_t(f.year) | uint64_t(f.millisecond) << 12 | uint64_t(f.month) << 22 | uint64_t(dayOfWeek) << 26 |
         uint64_t(f.day) << 29 | uint64_t(f.hour) << 34 | uint64_t(f.minute) << 39 | uint64_t(f.second) << 45;
}

testing::AssertionResult HasFields(const KSDateTime& t, const Fields& f) {
  Fields got{t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMillisecond()};
  if (got.year == f.year && got.month == f.month && got.day == f.day && got.hour == f.hour && got.minute == f.minute &&
      got.second == f.second && got.millisecond == f.millisecond) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << got.year << "-" << got.month << "-" << got.day << " " << got.hour << ":"
                                     << got.minute << ":" << got.second << "." << got.millisecond;
}

KSDateTime Stamp(uint64_t ticks, uint64_t packed) {
  KSDateTime t;
  t.ticks = ticks;
  t.packed = packed;
  return t;
}

bool Same(const KSDateTime& a, const KSDateTime& b) { return a.ticks == b.ticks && a.packed == b.packed; }

TEST(KSDateTime, SetFileTimeUnpacksKnownInstants) {
  struct Case {
    uint64_t ticks;
    Fields fields;
    int32_t dayOfWeek;
  };
  const Case cases[] = {
      {0, {1601, 1, 1, 0, 0, 0, 0}, 1},
      {315359999990000ull, {1601, 12, 31, 23, 59, 59, 999}, 1},
      {94353984000000000ull, {1899, 12, 31, 0, 0, 0, 0}, 0},
      {94405180280090000ull + 9999, {1900, 2, 28, 6, 7, 8, 9}, 3}, // below a millisecond is dropped
      {94405824000000000ull, {1900, 3, 1, 0, 0, 0, 0}, 4},         // 1900 has no 29 February
      {116444736000000000ull, {1970, 1, 1, 0, 0, 0, 0}, 4},
      {125963012967890000ull, {2000, 2, 29, 12, 34, 56, 789}, 2},
      {126227807999990000ull, {2000, 12, 31, 23, 59, 59, 999}, 0},
      {157520160000000000ull, {2100, 3, 1, 0, 0, 0, 0}, 1},
      {252190368000000000ull, {2400, 2, 29, 0, 0, 0, 0}, 2},
      {kYear4096 - 1, {4095, 12, 31, 23, 59, 59, 999}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    KSDateTime t;
    ASSERT_TRUE(t.SetFileTime(c.ticks));
    EXPECT_EQ(t.ticks, c.ticks);
    EXPECT_EQ(t.packed, PackedOf(c.fields, c.dayOfWeek));
    EXPECT_TRUE(HasFields(t, c.fields));
    EXPECT_EQ(t.GetDayOfWeek(), c.dayOfWeek);
  }
}

TEST(KSDateTime, SetFileTimeBeyondYear4095ChangesNothing) {
  for (uint64_t ticks : {kYear4096, kYear4096 + kDay * 365 * 100, uint64_t{1} << 63, ~uint64_t{0}}) {
    SCOPED_TRACE(ticks);
    KSDateTime t = Stamp(125963012967890000ull, 0x123456789ABCDEF0ull);
    EXPECT_FALSE(t.SetFileTime(ticks));
    EXPECT_FALSE(t.SetFromFileTime(ticks));
    EXPECT_TRUE(Same(t, Stamp(125963012967890000ull, 0x123456789ABCDEF0ull)));
  }
}

TEST(KSDateTime, SetFileTimeKeepsUtcFlagAndHighBits) {
  KSDateTime t = Stamp(5, ~uint64_t{0});
  ASSERT_TRUE(t.SetFileTime(116444736000000000ull));
  EXPECT_EQ(t.packed, kHighBits | kUtc | PackedOf({1970, 1, 1, 0, 0, 0, 0}, 4));

  t.packed = 0;
  ASSERT_TRUE(t.SetFileTime(116444736000000000ull));
  EXPECT_FALSE(t.IsUtc());
  EXPECT_EQ(t.packed, PackedOf({1970, 1, 1, 0, 0, 0, 0}, 4));
}

// Every day from 1601 to 4095 against a calendar that simply counts days,
// each at a different time of day, and back through the field conversion.
TEST(KSDateTime, EveryDayMatchesACountingCalendar) {
  auto isLeap = [](int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int32_t monthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  Fields expected{1601, 1, 1, 0, 0, 0, 0};
  int32_t dayOfWeek = 1;
  for (uint64_t day = 0; expected.year <= 4095; ++day) {
    uint64_t millisecondOfDay = day * 7919 % 86400000;
    expected.hour = static_cast<int32_t>(millisecondOfDay / 3600000);
    expected.minute = static_cast<int32_t>(millisecondOfDay / 60000 % 60);
    expected.second = static_cast<int32_t>(millisecondOfDay / 1000 % 60);
    expected.millisecond = static_cast<int32_t>(millisecondOfDay % 1000);
    uint64_t ticks = day * kDay + millisecondOfDay * kMillisecond + day % kMillisecond;

    KSDateTime t;
    ASSERT_TRUE(t.SetFileTime(ticks)) << "day " << day;
    ASSERT_TRUE(HasFields(t, expected)) << "day " << day;
    ASSERT_EQ(t.GetDayOfWeek(), dayOfWeek) << "day " << day;

    KSDateTime back;
    ASSERT_TRUE(back.Set(expected.year, expected.month, expected.day, expected.hour, expected.minute, expected.second,
                         expected.millisecond, false));
    ASSERT_EQ(back.ticks, ticks - ticks % kMillisecond) << "day " << day;

    dayOfWeek = (dayOfWeek + 1) % 7;
    int32_t length = monthLength[expected.month - 1] + (expected.month == 2 && isLeap(expected.year) ? 1 : 0);
    if (++expected.day > length) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(KSDateTime, SetWithoutNormalizeRefusesFieldsOutOfRange) {
  const Fields refused[] = {
      {2018, 5, 20, 22, 65, 0, 0},
      {2018, 0, 1, 0, 0, 0, 0},
      {2018, 13, 1, 0, 0, 0, 0},
      {2018, 65537, 1, 0, 0, 0, 0},
      {2018, 1, 0, 0, 0, 0, 0},
      {2018, 1, 32, 0, 0, 0, 0},
      {2018, 4, 31, 0, 0, 0, 0},
      {2019, 2, 29, 0, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0, 0},
      {2020, 2, 30, 0, 0, 0, 0},
      {2018, 1, 1, 24, 0, 0, 0},
      {2018, 1, 1, -1, 0, 0, 0},
      {2018, 1, 1, 0, 60, 0, 0},
      {2018, 1, 1, 0, 0, 60, 0},
      {2018, 1, 1, 0, 0, 0, 1000},
      {2018, 1, 1, 0, 0, 0, -1},
      {1600, 12, 31, 0, 0, 0, 0},
      {4096, 1, 1, 0, 0, 0, 0},
      {30828, 1, 1, 0, 0, 0, 0},
      {67137, 1, 1, 0, 0, 0, 0},
      {INT32_MAX, 1, 1, 0, 0, 0, 0},
      {INT32_MIN, 1, 1, 0, 0, 0, 0},
      {2018, INT32_MIN, 1, 0, 0, 0, 0},
      {2018, 1, INT32_MAX, 0, 0, 0, 0},
      {2018, 1, 1, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  for (const Fields& f : refused) {
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute
                                    << ":" << f.second << "." << f.millisecond);
    KSDateTime t = Stamp(42, kUtc | 7);
    EXPECT_FALSE(t.Set(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, false));
    EXPECT_TRUE(Same(t, Stamp(42, kUtc | 7)));
  }

  KSDateTime t;
  ASSERT_TRUE(t.Set(2000, 2, 29, 12, 34, 56, 789, false));
  EXPECT_EQ(t.ticks, 125963012967890000ull);
  EXPECT_EQ(t.GetDayOfWeek(), 2);
}

TEST(KSDateTime, SetWithNormalizeCarriesEveryField) {
  struct Case {
    Fields input;
    Fields expected;
  };
  const Case cases[] = {
      {{2018, 13, 1, 0, 0, 0, 0}, {2019, 1, 1, 0, 0, 0, 0}},
      {{2018, 0, 1, 0, 0, 0, 0}, {2017, 12, 1, 0, 0, 0, 0}},
      {{2018, -12, 1, 0, 0, 0, 0}, {2016, 12, 1, 0, 0, 0, 0}},
      {{2018, 25, 1, 0, 0, 0, 0}, {2020, 1, 1, 0, 0, 0, 0}},
      {{2018, -25, 1, 0, 0, 0, 0}, {2015, 11, 1, 0, 0, 0, 0}},
      {{2018, 3, 0, 0, 0, 0, 0}, {2018, 2, 28, 0, 0, 0, 0}},
      {{2020, 2, 30, 0, 0, 0, 0}, {2020, 3, 1, 0, 0, 0, 0}},
      {{2018, 5, 20, 22, 65, 0, 0}, {2018, 5, 20, 23, 5, 0, 0}},
      {{2018, 12, 31, 23, 58 + 5, 0, 0}, {2019, 1, 1, 0, 3, 0, 0}},
      {{2018, 3, 1, -1, 0, 0, 0}, {2018, 2, 28, 23, 0, 0, 0}},
      {{2018, 1, 1, 0, 0, 0, -1}, {2017, 12, 31, 23, 59, 59, 999}},
      {{2018, 1, 1, 0, 0, 0, 86400000 + 1500}, {2018, 1, 2, 0, 0, 1, 500}},
      {{2018, 1, 1, 0, 0, 31536000, 0}, {2019, 1, 1, 0, 0, 0, 0}},
      {{1600, 13, 1, 0, 0, 0, 0}, {1601, 1, 1, 0, 0, 0, 0}},
      {{4096, 1, 0, 0, 0, 0, 0}, {4095, 12, 31, 0, 0, 0, 0}},
      {{2018, 5, 20, 10, 30, 15, 250}, {2018, 5, 20, 10, 30, 15, 250}},
  };
  for (const Case& c : cases) {
    const Fields& in = c.input;
    SCOPED_TRACE(testing::Message() << in.year << "-" << in.month << "-" << in.day << " " << in.hour << ":" << in.minute
                                    << ":" << in.second << "." << in.millisecond);
    KSDateTime t;
    ASSERT_TRUE(t.Set(in.year, in.month, in.day, in.hour, in.minute, in.second, in.millisecond, true));
    EXPECT_TRUE(HasFields(t, c.expected));
    KSDateTime direct;
    ASSERT_TRUE(direct.Set(c.expected.year, c.expected.month, c.expected.day, c.expected.hour, c.expected.minute,
                           c.expected.second, c.expected.millisecond, false));
    EXPECT_TRUE(Same(t, direct));
  }
}

// Amounts that overflow any width, or land outside 1601 to 4095, are refused
// without touching the value.
TEST(KSDateTime, SetWithNormalizeRefusesResultsOutOfRange) {
  const Fields refused[] = {
      {INT32_MAX, 1, 1, 0, 0, 0, 0},
      {INT32_MIN, 1, 1, 0, 0, 0, 0},
      {2018, INT32_MIN, 1, 0, 0, 0, 0},
      {2018, INT32_MAX, 1, 0, 0, 0, 0},
      {INT32_MIN, INT32_MIN, 1, 0, 0, 0, 0},
      {2018, 1, INT32_MAX, 0, 0, 0, 0},
      {2018, 1, INT32_MIN, 0, 0, 0, 0},
      {2018, 1, 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {2018, 1, 1, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {1601, 1, 1, 0, 0, 0, -1},
      {1601, 1, 0, 0, 0, 0, 0},
      {1600, 12, 1, 0, 0, 0, 0},
      {4095, 12, 31, 23, 59, 59, 1000},
      {4095, 13, 1, 0, 0, 0, 0},
      {30828, 1, 1, 0, 0, 0, 0},
  };
  for (const Fields& f : refused) {
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute
                                    << ":" << f.second << "." << f.millisecond);
    KSDateTime t = Stamp(42, kUtc | 7);
    EXPECT_FALSE(t.SetFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, true));
    EXPECT_TRUE(Same(t, Stamp(42, kUtc | 7)));
  }
}

TEST(KSDateTime, SetKeepsUtcFlagAndHighBits) {
  for (bool normalize : {false, true}) {
    KSDateTime t = Stamp(0, kHighBits | kUtc | 0x7FF);
    ASSERT_TRUE(t.Set(2018, 5, 20, 23, 5, 0, 0, normalize));
    EXPECT_EQ(t.ticks, 131713311000000000ull);
    EXPECT_EQ(t.packed, kHighBits | kUtc | PackedOf({2018, 5, 20, 23, 5, 0, 0}, 0));
  }
}

TEST(KSDateTime, AssignSetsKindOrClearsEverything) {
  KSDateTime t = Stamp(99, kHighBits | 0x1234);
  t.Assign(125963012967890000ull, true);
  EXPECT_EQ(t.ticks, 125963012967890000ull);
  EXPECT_EQ(t.packed, kHighBits | kUtc | PackedOf({2000, 2, 29, 12, 34, 56, 789}, 2));

  t.Assign(116444736000000000ull, false);
  EXPECT_FALSE(t.IsUtc());
  EXPECT_EQ(t.packed, kHighBits | PackedOf({1970, 1, 1, 0, 0, 0, 0}, 4));

  for (uint64_t unusable : {uint64_t{0}, kYear4096, ~uint64_t{0}}) {
    SCOPED_TRACE(unusable);
    KSDateTime u = Stamp(99, kHighBits | kUtc | 0x1234);
    KSDateTime& result = u.Assign(unusable, true);
    EXPECT_EQ(&result, &u);
    EXPECT_TRUE(Same(u, Stamp(0, 0)));
    EXPECT_FALSE(u.IsSet());
  }
}

// 2021-01-15 12:00 and 2021-07-15 12:00 UTC: New York is five hours behind
// in winter and four in summer; Tokyo is nine ahead all year.
TEST(KSDateTime, UtcAndLocalConvertUnderTwoZones) {
  struct Case {
    const char* zone;
    uint64_t utc;
    int32_t offsetHours;
    Fields local;
  };
  const Case cases[] = {
      {kZoneTokyo, 132551856000000000ull, 9, {2021, 1, 15, 21, 0, 0, 0}},
      {kZoneTokyo, 132708240000000000ull, 9, {2021, 7, 15, 21, 0, 0, 0}},
      {kZoneNewYork, 132551856000000000ull, -5, {2021, 1, 15, 7, 0, 0, 0}},
      {kZoneNewYork, 132708240000000000ull, -4, {2021, 7, 15, 8, 0, 0, 0}},
      {kZoneNewYork, 132551856000000000ull - 13 * kHour, -5, {2021, 1, 14, 18, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " at " << c.utc);
    ScopedTimeZone zone(c.zone);
    KSDateTime utc = Stamp(0, kHighBits);
    utc.Assign(c.utc + 123 * kMillisecond, true);

    KSDateTime local;
    KSDateTime& written = utc.ToLocalTime(local);
    EXPECT_EQ(&written, &local);
    EXPECT_FALSE(local.IsUtc());
    EXPECT_EQ(static_cast<int64_t>(local.ticks - utc.ticks), c.offsetHours * static_cast<int64_t>(kHour));
    Fields expected = c.local;
    expected.millisecond = 123;
    EXPECT_TRUE(HasFields(local, expected));

    KSDateTime back;
    local.ToUniversalTime(back);
    EXPECT_TRUE(Same(back, utc));

    // Converting in place gives the same as converting into another value.
    KSDateTime inPlace = utc;
    inPlace.ToLocalTime(inPlace);
    EXPECT_TRUE(Same(inPlace, local));
    inPlace.ToUniversalTime(inPlace);
    EXPECT_TRUE(Same(inPlace, utc));
  }
}

TEST(KSDateTime, StampOfTheTargetKindIsCopiedExactly) {
  ScopedTimeZone zone(kZoneNewYork);
  KSDateTime local = Stamp(0, kHighBits | 0x55);
  local.Assign(132708240000000000ull, false);
  KSDateTime out = Stamp(1, 2);
  local.ToLocalTime(out);
  EXPECT_TRUE(Same(out, local));

  KSDateTime utc = Stamp(0, kHighBits);
  utc.Assign(132708240000000000ull, true);
  out = Stamp(1, 2);
  utc.ToUniversalTime(out);
  EXPECT_TRUE(Same(out, utc));

  // Copies are made even of values no conversion could produce.
  KSDateTime odd = Stamp(~uint64_t{0}, kHighBits | kUtc | 0xABC);
  odd.ToUniversalTime(out);
  EXPECT_TRUE(Same(out, odd));
}

// Random instants over the whole range in zones without daylight saving,
// where every local time has exactly one UTC time.
TEST(KSDateTime, RoundTripsOverTheWholeRange) {
  std::mt19937_64 random(4242);
  for (const char* name : {kZoneTokyo, kZoneIndia}) {
    ScopedTimeZone zone(name);
    for (int i = 0; i < 2000; ++i) {
      uint64_t ticks = std::uniform_int_distribution<uint64_t>(kDay, kYear4096 - kDay)(random);
      KSDateTime utc;
      utc.Assign(ticks, true);
      KSDateTime local;
      utc.ToLocalTime(local);
      KSDateTime back;
      local.ToUniversalTime(back);
      ASSERT_TRUE(Same(back, utc)) << name << " at " << ticks;
    }
  }
}

TEST(KSDateTime, ConversionsOutsideTheRangeGiveTheUnsetValue) {
  {
    ScopedTimeZone zone(kZoneNewYork);
    KSDateTime utc; // 1601-01-01 00:00:00.001 UTC is still 1600 in New York
    utc.Assign(kMillisecond, true);
    KSDateTime out = Stamp(1, 2);
    utc.ToLocalTime(out);
    EXPECT_TRUE(Same(out, Stamp(0, 0)));

    KSDateTime unusable = Stamp(~uint64_t{0}, kUtc);
    out = Stamp(1, 2);
    unusable.ToLocalTime(out);
    EXPECT_TRUE(Same(out, Stamp(0, 0)));
  }
  ScopedTimeZone zone(kZoneTokyo);
  KSDateTime local; // 1601-01-01 01:00 in Tokyo was still 1600 in UTC
  local.Assign(kHour, false);
  KSDateTime out = Stamp(1, 2);
  local.ToUniversalTime(out);
  EXPECT_TRUE(Same(out, Stamp(0, 0)));

  KSDateTime late; // 4095-12-31 23:00 UTC is already 4096 in Tokyo
  late.Assign(kYear4096 - kHour, true);
  late.ToLocalTime(out);
  EXPECT_TRUE(Same(out, Stamp(0, 0)));
}

TEST(KSDateTime, CurrentLocalIsTheZonesWallClock) {
  for (const char* name : {kZoneTokyo, kZoneNewYork}) {
    SCOPED_TRACE(name);
    ScopedTimeZone zone(name);
    uint64_t utcNow = 0;
    ASSERT_TRUE(platform::os::CurrentUtcFileTime(&utcNow));
    int32_t offset = 0;
    ASSERT_TRUE(platform::os::UtcOffsetSecondsAt(utcNow, &offset));

    KSDateTime now = Stamp(0, kHighBits | kUtc);
    KSDateTime& result = now.GetCurrentLocal();
    EXPECT_EQ(&result, &now);
    EXPECT_FALSE(now.IsUtc());
    EXPECT_EQ(now.packed & kHighBits, kHighBits);
    EXPECT_EQ(now.ticks % static_cast<uint64_t>(ReturnTenThousand()), 0u);
    int64_t expected = static_cast<int64_t>(utcNow) + int64_t{offset} * static_cast<int64_t>(kSecond);
    EXPECT_NEAR(static_cast<double>(static_cast<int64_t>(now.ticks) - expected), 0.0, 2.0 * kSecond);

    KSDateTime unpacked = Stamp(0, now.packed & kHighBits);
    ASSERT_TRUE(unpacked.SetFileTime(now.ticks));
    EXPECT_TRUE(Same(unpacked, now));
  }
}

} // namespace
