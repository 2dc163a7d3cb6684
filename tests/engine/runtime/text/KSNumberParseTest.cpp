#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/runtime/text/KSNumberParse.h"

namespace {

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Runs the narrow and the wide parser and checks they agree.
template <class Int>
bool Parse(bool (*narrow)(const char*, Int*, int32_t), bool (*wide)(const char16_t*, Int*, int32_t),
           const std::string& text, int32_t base, Int* out) {
  Int narrowValue = 77;
  Int wideValue = 77;
  const bool narrowOk = narrow(text.c_str(), &narrowValue, base);
  const bool wideOk = wide(Widen(text).c_str(), &wideValue, base);
  EXPECT_EQ(narrowOk, wideOk) << text;
  EXPECT_EQ(narrowValue, wideValue) << text;
  *out = narrowValue;
  return narrowOk;
}

struct IntegerCase {
  std::string text;
  int32_t base;
  bool ok;
  int64_t value; // for the signed parsers; ignored on failure
};

} // namespace

TEST(KSNumberParse, Int32AtItsLimitsInEveryBase) {
  const IntegerCase cases[] = {
      {"2147483647", 10, true, 2147483647},
      {"2147483648", 10, false, 0},
      {"-2147483648", 10, true, INT32_MIN},
      {"-2147483649", 10, false, 0},
      {"99999999999999999999", 10, false, 0},
      {"1111111111111111111111111111111", 2, true, 2147483647}, // 31 ones
      {"11111111111111111111111111111111", 2, false, 0},        // 32 ones
      {"17777777777", 8, true, 2147483647},
      {"20000000000", 8, false, 0},
      {"7fffffff", 16, true, 2147483647},
      {"7FFFFFFF", 16, true, 2147483647},
      {"80000000", 16, false, 0},
      {"0", 7, true, 0}, // "0" succeeds before the base is looked at
      {"1", 7, false, 0},
      {"", 10, true, 0},
      {"", 16, true, 0},
      {"-", 10, true, 0},
      {"-5", 16, false, 0}, // '-' only in base 10
      {"12a", 10, false, 0},
      {"0x1A", 16, false, 0},
      {"1A", 16, true, 26},
      {"1.0", 10, false, 0},
      {"+1", 10, false, 0},
      {" 1", 10, false, 0},
      {"1-", 10, false, 0},
      {"2", 2, false, 0},
      {"8", 8, false, 0},
      {"00000000000000000000000042", 10, true, 42},
  };
  for (const IntegerCase& c : cases) {
    int32_t value = 0;
    const bool ok = Parse<int32_t>(KSParseInt32, KSParseInt32W, c.text, c.base, &value);
    EXPECT_EQ(ok, c.ok) << c.text << " base " << c.base;
    EXPECT_EQ(value, c.ok ? c.value : 77) << c.text << " base " << c.base; // untouched on failure
  }
}

TEST(KSNumberParse, UnsignedAndSixtyFourBitLimits) {
  uint32_t u32 = 0;
  EXPECT_TRUE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "4294967295", 10, &u32));
  EXPECT_EQ(u32, 4294967295u);
  EXPECT_FALSE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "4294967296", 10, &u32));
  EXPECT_FALSE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "-1", 10, &u32));
  EXPECT_TRUE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "11111111111111111111111111111111", 2, &u32));
  EXPECT_EQ(u32, 0xFFFFFFFFu);
  EXPECT_TRUE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "ffffffff", 16, &u32));
  EXPECT_FALSE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "100000000", 16, &u32));

  EXPECT_TRUE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "37777777777", 8, &u32));
  EXPECT_EQ(u32, 0xFFFFFFFFu);
  EXPECT_FALSE(Parse<uint32_t>(KSParseUInt32, KSParseUInt32W, "40000000000", 8, &u32));

  int64_t i64 = 0;
  EXPECT_TRUE(Parse<int64_t>(KSParseInt64, KSParseInt64W, std::string(63, '1'), 2, &i64));
  EXPECT_EQ(i64, INT64_MAX);
  EXPECT_FALSE(Parse<int64_t>(KSParseInt64, KSParseInt64W, std::string(64, '1'), 2, &i64));
  EXPECT_TRUE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "7fffffffffffffff", 16, &i64));
  EXPECT_EQ(i64, INT64_MAX);
  EXPECT_TRUE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "9223372036854775807", 10, &i64));
  EXPECT_EQ(i64, INT64_MAX);
  EXPECT_FALSE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "9223372036854775808", 10, &i64));
  EXPECT_TRUE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "-9223372036854775808", 10, &i64));
  EXPECT_EQ(i64, INT64_MIN);
  EXPECT_FALSE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "-9223372036854775809", 10, &i64));
  EXPECT_TRUE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "777777777777777777777", 8, &i64));
  EXPECT_EQ(i64, INT64_MAX);
  EXPECT_FALSE(Parse<int64_t>(KSParseInt64, KSParseInt64W, "8000000000000000", 16, &i64));

  uint64_t u64 = 0;
  EXPECT_TRUE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "18446744073709551615", 10, &u64));
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_FALSE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "18446744073709551616", 10, &u64));
  EXPECT_FALSE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "18446744073709551620", 10, &u64));
  EXPECT_TRUE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, std::string(64, '1'), 2, &u64));
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_FALSE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, std::string(65, '1'), 2, &u64));
  EXPECT_TRUE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "1777777777777777777777", 8, &u64));
  EXPECT_FALSE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "2000000000000000000000", 8, &u64));
  EXPECT_TRUE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "FFFFFFFFFFFFFFFF", 16, &u64));
  EXPECT_FALSE(Parse<uint64_t>(KSParseUInt64, KSParseUInt64W, "10000000000000000", 16, &u64));
}

TEST(KSNumberParse, NullTextOrDestinationFails) {
  int32_t value = 5;
  EXPECT_FALSE(KSParseInt32(nullptr, &value, 10));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(KSParseInt32("1", nullptr, 10));
  EXPECT_FALSE(KSParseInt32W(nullptr, &value, 10));
  EXPECT_FALSE(KSParseInt32OrZero("1", nullptr, 10));
}

TEST(KSNumberParse, OrZeroFamilyLeavesZeroOnFailure) {
  int32_t i32 = 5;
  EXPECT_FALSE(KSParseInt32OrZero("12a", &i32, 10));
  EXPECT_EQ(i32, 0);
  i32 = 5;
  EXPECT_FALSE(KSParseInt32OrZero(nullptr, &i32, 10));
  EXPECT_EQ(i32, 0);
  EXPECT_TRUE(KSParseInt32OrZero("-12", &i32, 10));
  EXPECT_EQ(i32, -12);
  uint32_t u32 = 5;
  EXPECT_FALSE(KSParseUInt32OrZeroW(u"4294967296", &u32, 10));
  EXPECT_EQ(u32, 0u);
  int64_t i64 = 5;
  EXPECT_TRUE(KSParseInt64OrZeroW(u"-9223372036854775808", &i64, 10));
  EXPECT_EQ(i64, INT64_MIN);
  uint64_t u64 = 5;
  EXPECT_FALSE(KSParseUInt64OrZero("1", &u64, 3));
  EXPECT_EQ(u64, 0u);
  EXPECT_TRUE(KSParseUInt64OrZero("ff", &u64, 16));
  EXPECT_EQ(u64, 255u);
  EXPECT_TRUE(KSParseInt32OrZeroW(u"101", &i32, 2));
  EXPECT_EQ(i32, 5);
  EXPECT_TRUE(KSParseUInt32OrZero("17", &u32, 8));
  EXPECT_EQ(u32, 15u);
  EXPECT_TRUE(KSParseInt64OrZero("-7", &i64, 10));
  EXPECT_EQ(i64, -7);
  EXPECT_TRUE(KSParseUInt64OrZeroW(u"18446744073709551615", &u64, 10));
  EXPECT_EQ(u64, UINT64_MAX);
}

TEST(KSNumberParse, DecimalGrammar) {
  struct Case {
    std::string text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"-1.5", true, -1.5}, {"0.25", true, 0.25}, {"12", true, 12.0},  {"", true, 0.0},     {".5", false, 0},
      {"5.", false, 0},     {"1e3", false, 0},    {"+1", false, 0},    {"1.2.3", false, 0}, {" 1", false, 0},
      {"1-", false, 0},     {"--1", false, 0},    {"-.5", true, -0.5}, // the '.' is not the text's first character
      {"inf", false, 0},    {"nan", false, 0},    {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    double d = 77;
    float f = 77;
    double dw = 77;
    float fw = 77;
    EXPECT_EQ(KSParseDouble(c.text.c_str(), &d), c.ok) << c.text;
    EXPECT_EQ(KSParseFloat(c.text.c_str(), &f), c.ok) << c.text;
    EXPECT_EQ(KSParseDoubleW(Widen(c.text).c_str(), &dw), c.ok) << c.text;
    EXPECT_EQ(KSParseFloatW(Widen(c.text).c_str(), &fw), c.ok) << c.text;
    EXPECT_EQ(d, c.ok ? c.value : 77) << c.text;
    EXPECT_EQ(f, c.ok ? static_cast<float>(c.value) : 77.0f) << c.text;
    EXPECT_EQ(dw, d);
    EXPECT_EQ(fw, f);
  }
  double negativeZero = 1;
  EXPECT_TRUE(KSParseDouble("-", &negativeZero));
  EXPECT_EQ(negativeZero, 0.0);
  EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(KSNumberParse, DecimalRangeLimits) {
  float f = 0;
  double d = 0;
  const std::string digits39(39, '9');
  const std::string digits40 = "1" + std::string(39, '0');
  EXPECT_FALSE(KSParseFloat(digits40.c_str(), &f));                    // 40 integer digits
  EXPECT_FALSE(KSParseFloat(digits39.c_str(), &f));                    // above FLT_MAX
  EXPECT_TRUE(KSParseFloat(("1" + std::string(38, '0')).c_str(), &f)); // 1e38 fits
  EXPECT_TRUE(KSParseDouble(digits40.c_str(), &d));
  EXPECT_FALSE(KSParseDouble(("1" + std::string(309, '0')).c_str(), &d)); // 310 digits
  EXPECT_FALSE(KSParseDouble(("2" + std::string(308, '0')).c_str(), &d)); // 309 digits, above DBL_MAX
  EXPECT_TRUE(KSParseDouble(("1" + std::string(308, '0')).c_str(), &d));
  EXPECT_DOUBLE_EQ(d, 1e308);
  EXPECT_FALSE(KSParseFloat("0.00000000000000000000000000000000000001", &f)); // 1e-38 is below FLT_MIN
  EXPECT_TRUE(KSParseFloat("0.0000000000000000000000000000000000001", &f));   // 1e-37
  EXPECT_TRUE(KSParseDouble("0.00000000000000000000000000000000000001", &d));
  // While the value is still zero, a digit more than 39 places after the point fails.
  EXPECT_FALSE(KSParseFloat(("0." + std::string(40, '0')).c_str(), &f));
  EXPECT_TRUE(KSParseFloat(("0." + std::string(39, '0')).c_str(), &f));
  EXPECT_FALSE(KSParseDouble(("0." + std::string(310, '0')).c_str(), &d));
  EXPECT_TRUE(KSParseDouble(("0.5" + std::string(400, '0')).c_str(), &d)); // not zero any more: long tails are fine
  EXPECT_EQ(d, 0.5);
}

TEST(KSNumberParse, DecimalArithmeticIsTheEnginesOwn) {
  // The fraction is built by adding digit / 10^place in the result's
  // precision; these are the values that arithmetic gives.
  float f = 0;
  ASSERT_TRUE(KSParseFloat("0.1", &f));
  EXPECT_EQ(f, 1.0f / 10.0f);
  ASSERT_TRUE(KSParseFloat("3.14159", &f));
  float expected = 0;
  for (int i = 0; i < 5; ++i)
    expected += static_cast<float>("14159"[i] - '0') / std::pow(10.0f, static_cast<float>(i + 1));
  expected += 3.0f;
  EXPECT_EQ(f, expected);
  double d = 0;
  ASSERT_TRUE(KSParseDouble("123.456", &d));
  EXPECT_EQ(d, ((0.4 + 5.0 / 100) + 6.0 / 1000) + 3.0 + 20.0 + 100.0);
}

TEST(KSNumberParse, WideTextToInt32ClampsLikeA32BitLong) {
  struct Case {
    std::u16string text;
    int32_t value;
  };
  const Case cases[] = {
      {u"42", 42},
      {u"  \t\n-17xyz", -17},
      {u"+8", 8},
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"99999999999999999999999", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-2147483649", INT32_MIN},
      {u"-99999999999999999999999", INT32_MIN},
      {u"abc", 0},
      {u"", 0},
      {u"- 5", 0},
      {u"0x10", 0},
      {u"\u3000"
       u"5",
       0},            // only ASCII blanks are skipped
      {u"\uff15", 0}, // full-width digits are not digits
  };
  for (const Case& c : cases)
    EXPECT_EQ(KSWideTextToInt32(c.text.c_str()), c.value);
  EXPECT_EQ(KSWideTextToInt32(nullptr), 0);
}

TEST(KSNumberParse, WideTextToDoubleReadsLeniently) {
  struct Case {
    std::u16string text;
    double value;
  };
  const Case cases[] = {
      {u"1.5", 1.5},
      {u"  -2.25e2xyz", -225.0},
      {u"+.5", 0.5},
      {u"5.", 5.0},
      {u"1e", 1.0},
      {u"1e+", 1.0},
      {u"0.1", 0.1},
      {u"3.14159265358979323846", 3.14159265358979323846},
      {u"1e308", 1e308},
      {u"1e309", std::numeric_limits<double>::infinity()},
      {u"-1e99999999999", -std::numeric_limits<double>::infinity()},
      {u"1e-400", 0.0},
      {u"4.9406564584124654e-324", 4.9406564584124654e-324},
      {u"2.2250738585072011e-308", 2.2250738585072011e-308},
      {u"Infinity", std::numeric_limits<double>::infinity()},
      {u"-INF", -std::numeric_limits<double>::infinity()},
      {u"abc", 0.0},
      {u".", 0.0},
      {u"0x1p3", 0.0},
      {u"", 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KSWideTextToDouble(c.text.c_str()), c.value);
  EXPECT_TRUE(std::isnan(KSWideTextToDouble(u"nan")));
  EXPECT_TRUE(std::isnan(KSWideTextToDouble(u" NaN(123)")));
  EXPECT_EQ(KSWideTextToDouble(nullptr), 0.0);

  // Correct rounding even with more digits than any double needs: a value a
  // hair above the halfway point between two doubles rounds up, only because
  // of a digit far beyond the 780th.
  const std::u16string halfway = u"9007199254740993"
                                 u"." +
                                 std::u16string(1000, u'0') + u"1";
  EXPECT_EQ(KSWideTextToDouble(halfway.c_str()), 9007199254740994.0);
  const std::u16string exactHalf = u"9007199254740993"
                                   u"." +
                                   std::u16string(1000, u'0');
  EXPECT_EQ(KSWideTextToDouble(exactHalf.c_str()), 9007199254740992.0);
  const std::u16string longInteger = u"1" + std::u16string(400, u'0');
  EXPECT_EQ(KSWideTextToDouble(longInteger.c_str()), std::numeric_limits<double>::infinity());
  const std::u16string longFraction = u"0." + std::u16string(1000, u'0') + u"1e1005";
  EXPECT_EQ(KSWideTextToDouble(longFraction.c_str()), 1e4);
}
