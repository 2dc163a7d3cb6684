#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "engine/runtime/text/KSFormat.h"
#include "platform/os/thread/FloatMode.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

constexpr uint64_t kUnbounded = 2147483647;

int32_t VaNarrow(char* buffer, uint64_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = KSVSNPrintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int32_t VaNarrowStrict(char* buffer, uint64_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = KSVSNPrintfStrict(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int32_t VaWide(char16_t* buffer, uint64_t size, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = KSVSNWPrintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int32_t VaWideStrict(char16_t* buffer, uint64_t size, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = KSVSNWPrintfStrict(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int32_t VaNarrowEncoding(KSCharacterCode encoding, char* buffer, uint64_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result =
      KSFormatDetail::VFormatNarrow(buffer, size, format, arguments, KSFormatDetail::kTruncating, encoding);
  va_end(arguments);
  return result;
}

char* VaAlloc(KSKR::KSAllocator* allocator, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char* result = KSVFormatAlloc(allocator, format, arguments);
  va_end(arguments);
  return result;
}

// Prints through the type-checked front end and through the va_list core,
// which must agree, and returns the text.
template <class... Args> std::string Narrow(const char* format, Args... args) {
  char typed[1024];
  char va[1024];
  std::memset(typed, 0x7f, sizeof typed);
  std::memset(va, 0x7f, sizeof va);
  const int32_t typedLength = KSSNPrintf(typed, sizeof typed, format, args...);
  const int32_t vaLength = VaNarrow(va, sizeof va, format, args...);
  EXPECT_EQ(typedLength, vaLength) << format;
  EXPECT_STREQ(typed, va) << format;
  EXPECT_EQ(typedLength, static_cast<int32_t>(std::strlen(typed))) << format;
  return typed;
}

template <class... Args> std::u16string Wide(const char16_t* format, Args... args) {
  char16_t typed[512];
  char16_t va[512];
  const int32_t typedLength = KSSNWPrintf(typed, 512, format, args...);
  const int32_t vaLength = VaWide(va, 512, format, args...);
  EXPECT_EQ(typedLength, vaLength);
  EXPECT_TRUE(std::u16string(typed) == std::u16string(va));
  EXPECT_EQ(static_cast<size_t>(typedLength), std::u16string(typed).size());
  return typed;
}

void* Address(uintptr_t value) { return reinterpret_cast<void*>(value); }

struct Row {
  const char* format;
  std::string actual;
  std::string expected;
};

void CheckRows(std::initializer_list<Row> rows) {
  for (const Row& row : rows)
    EXPECT_EQ(row.actual, row.expected) << "format: " << row.format;
}

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(KSFormat, IntegerConversions) {
  CheckRows({
      {"%d", Narrow("%d", -5), "-5"},
      {"%ld", Narrow("%ld", -1), "-1"},
      {"%u", Narrow("%u", -1), "4294967295"},
      {"%I64x", Narrow("%I64x", int64_t{-1}), "ffffffffffffffff"},
      {"%llx", Narrow("%llx", int64_t{-1}), "ffffffffffffffff"},
      {"%Lx", Narrow("%Lx", int64_t{-1}), "ffffffffffffffff"},
      {"%hlx", Narrow("%hlx", int64_t{-1}), "ffffffffffffffff"},
      {"%I64lx", Narrow("%I64lx", int64_t{-1}), "ffffffffffffffff"},
      {"%hd", Narrow("%hd", 70000), "70000"},
      {"%b", Narrow("%b", 5), "101"},
      {"%#o", Narrow("%#o", 8), "010"},
      {"%#x", Narrow("%#x", 255), "0xff"},
      {"%#X", Narrow("%#X", 255), "0XFF"},
      {"%#x 0", Narrow("%#x", 0), "0"},
      {"%.0d", Narrow("%.0d", 0), ""},
      {"%#.0o", Narrow("%#.0o", 0), "0"},
      {"%#.8x", Narrow("%#.8x", 26), "0x00001a"},
      {"% u", Narrow("% u", 5), " 5"},
      {"%+d", Narrow("%+d", 5), "+5"},
      {"%+u", Narrow("%+u", 5), "5"},
      {"%05d", Narrow("%05d", -42), "-0042"},
      {"%-05d|", Narrow("%-05d|", 42), "42   |"},
      {"%#07x", Narrow("%#07x", 26), "0x0001a"},
      {"%D", Narrow("%D", -7), "-7"},
      {"%Zd", Narrow("%Zd", 5), "5"},
      {"%i", Narrow("%i", 12), "12"},
      {"% 05d", Narrow("% 05d", 42), " 0042"},
      {"%+01d", Narrow("%+01d", 0), "+0"},
      {"%8.3d", Narrow("%8.3d", -7), "    -007"},
      {"%-8.3x|", Narrow("%-8.3x|", 255), "0ff     |"},
      {"%.100d", Narrow("%.100d", 7), std::string(99, '0') + "7"},
  });
}

TEST(KSFormat, IntegersAtTheirLimitsInEveryBase) {
  CheckRows({
      {"%d", Narrow("%d", INT32_MIN), "-2147483648"},
      {"%I64d", Narrow("%I64d", INT64_MIN), "-9223372036854775808"},
      {"%I64d", Narrow("%I64d", INT64_MAX), "9223372036854775807"},
      {"%I64u", Narrow("%I64u", UINT64_MAX), "18446744073709551615"},
      {"%I64b", Narrow("%I64b", UINT64_MAX), std::string(64, '1')},
      {"%b", Narrow("%b", -1), std::string(32, '1')},
      {"%#I64o", Narrow("%#I64o", UINT64_MAX), "01777777777777777777777"},
      {"%I64X", Narrow("%I64X", INT64_MIN), "8000000000000000"},
      {"%+I64d", Narrow("%+I64d", int64_t{0}), "+0"},
      {"%x", Narrow("%x", UINT32_MAX), "ffffffff"},
  });
}

TEST(KSFormat, PointersAndCharacters) {
  CheckRows({
      {"%p", Narrow("%p", Address(0x1234)), "0000000000001234"},
      {"%P", Narrow("%P", Address(0xabc)), "0000000000000ABC"},
      {"%#p", Narrow("%#p", Address(0x1234)), "0x00000000001234"},
      {"%6p", Narrow("%6p", Address(0x1234)), "  1234"},
      {"%p max", Narrow("%p", Address(UINTPTR_MAX)), "ffffffffffffffff"},
      {"%3c", Narrow("%3c", 'A'), "  A"},
      {"%-3c|", Narrow("%-3c|", 'A'), "A  |"},
      {"%03c", Narrow("%03c", 'A'), "00A"},
      {"%c low byte", Narrow("%c", 0x141), "A"},
  });
  EXPECT_TRUE(Wide(u"%c", 0x3042) == u"\u3042");
  EXPECT_TRUE(Wide(u"%c", 0x13042) == u"\u3042");
}

TEST(KSFormat, FloatingPoint) {
  CheckRows({
      {"%f", Narrow("%f", 1.5), "1.500000"},
      {"%.0f", Narrow("%.0f", 2.7), "3"},
      {"%.1f", Narrow("%.1f", 0.26), "0.3"},
      {"%.1f", Narrow("%.1f", 0.25), "0.2"},
      {"%#.0f", Narrow("%#.0f", 2.0), "2"},
      {"%.0f half", Narrow("%.0f", 1.5), "1"}, // exactly half does not round up
      {"%.3f carry", Narrow("%.3f", 0.9996), "1.000"},
      {"%.2f carry", Narrow("%.2f", 99.999), "100.00"},
      {"%f -0", Narrow("%f", -0.0), "0.000000"},
      {"%f neg", Narrow("%f", -12.125), "-12.125000"},
      {"%e", Narrow("%e", 1.5), "1.500000e+000"},
      {"%e", Narrow("%e", 0.1), "1.000000e-001"},
      {"%E", Narrow("%E", 1.5), "1.500000E+000"},
      {"%.1e", Narrow("%.1e", 2.5e-7), "2.5e-007"},
      {"%e 0", Narrow("%e", 0.0), "0.000000e+000"},
      {"%.2e renormalised", Narrow("%.2e", 9.9999996), "1.00e+001"},
      {"%.0e renormalised", Narrow("%.0e", 9.6), "1e+001"},
      {"%e 1e300", Narrow("%e", 1e300), "1.000000e+300"},
      {"%e max", Narrow("%e", 1.7976931348623157e308), "1.797693e+308"},
      {"%e 1e-310", Narrow("%e", 1e-310), "1.000000e-310"},
      {"%e min", Narrow("%e", 4.9406564584124654e-324), "4.940656e-324"},
      {"%e 1e-305", Narrow("%e", 1e-305), "1.000000e-305"},
      {"%g", Narrow("%g", 100000.0), "100000"},
      {"%g", Narrow("%g", 1000000.0), "1e+006"},
      {"%g", Narrow("%g", 0.0001), "0.0001"},
      {"%g", Narrow("%g", 0.5), "0.5"},
      {"%#g", Narrow("%#g", 0.5), "0.500000"},
      {"%g", Narrow("%g", 1e-5), "1e-005"},
      {"%g", Narrow("%g", 123456789.0), "1.23457e+008"},
      {"%G", Narrow("%G", 1e-10), "1E-010"},
      {"%g 0", Narrow("%g", 0.0), "0"},
      {"%.0g", Narrow("%.0g", 100.0), "1e+002"},
      {"nan", Narrow("%f", kNaN), "nan"},
      {"-inf", Narrow("%f", -kInfinity), "-inf"},
      {"+inf", Narrow("%e", kInfinity), "+inf"},
      {"%08f inf", Narrow("%08f", kInfinity), "0000+inf"},
      {"%-6f| nan", Narrow("%-6f|", kNaN), "nan   |"},
      {"%.1f inf", Narrow("%.1f", kInfinity), "+inf"},
      {"% f", Narrow("% f", 1.5), " 1.500000"},
      {"%+f", Narrow("%+f", 1.5), "+1.500000"},
      {"%+08.2f", Narrow("%+08.2f", -1.5), "-0001.50"},
      {"% 08.2f", Narrow("% 08.2f", 1.5), " 0001.50"},
      {"%-8.2f|", Narrow("%-8.2f|", 1.5), "1.50    |"},
      {"%8.2f", Narrow("%8.2f", 1.5), "    1.50"},
      {"%08.2f", Narrow("%08.2f", 1.5), "00001.50"},
  });
  const std::string huge = Narrow("%f", 1e300);
  EXPECT_EQ(huge.size(), 301u + 7u);
  EXPECT_EQ(huge.substr(0, 15), "100000000000000");
  EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
  EXPECT_EQ(Narrow("%.1f", -1.7976931348623157e308).size(), 1u + 309u + 2u);
}

TEST(KSFormat, Strings) {
  const char* null = nullptr;
  CheckRows({
      {"%s null", Narrow("%s", null), "<NULL>"},
      {"%5s", Narrow("%5s", "ab"), "   ab"},
      {"%-5s|", Narrow("%-5s|", "ab"), "ab   |"},
      {"%05s", Narrow("%05s", "ab"), "000ab"},
      {"%.1s", Narrow("%.1s", "ab"), "a"},
      {"%.s", Narrow("%.s", "ab"), ""},
      {"%hs", Narrow("%hs", "ab"), "ab"},
      {"%ls", Narrow("%ls", u"ab\u00e9\u3042"), "ab\xe9\x42"},
      {"%ws", Narrow("%ws", u"xy"), "xy"},
      {"%S", Narrow("%S", u"xy"), "xy"},
      {"%hS", Narrow("%hS", "xy"), "xy"},
      {"%lls", Narrow("%lls", "xy"), "xy"},
      {"%S null", Narrow("%S", static_cast<const char16_t*>(nullptr)), "<NULL>"},
  });
  EXPECT_TRUE(Wide(u"%s|%hs|%S", u"ab", u"cd", u"ef") == u"ab|cd|ef");
  EXPECT_TRUE(Wide(u"%hS", "a\xe9") == u"a\xffe9"); // bytes widen with their sign
  EXPECT_TRUE(Wide(u"%s", static_cast<const char16_t*>(nullptr)) == u"<NULL>");
  EXPECT_TRUE(Wide(u"%hS", static_cast<const char*>(nullptr)) == u"<NULL>");
  EXPECT_TRUE(Wide(u"%-4s|%04d", u"\u3042", 7) == u"\u3042   |0007");
}

TEST(KSFormat, GrammarCorners) {
  CheckRows({
      {"%k", Narrow("%k"), "k"},
      {"%K", Narrow("%K"), "K"},
      {"%%", Narrow("%%"), "%"},
      {"%5k", Narrow("%5k"), "k"},
      {"%Zs", Narrow("%Zs"), "Zs"},
      {"%Z", Narrow("%Z"), "Z"},
      {"%I6d", Narrow("%I6d", 5), "56d"}, // 'I' without "64" is the conversion 'i'
      {"%*d", Narrow("%*d|", 5, 42), "   42|"},
      {"%*d neg", Narrow("%*d|", -5, 42), "42   |"},
      {"%.*f neg", Narrow("%.*f", -3, 1.5), "1"},
      {"%.*s", Narrow("%.*s", 2, "abcdef"), "ab"},
      {"%.x", Narrow("%.x", 0), ""},
      {"%-+ #0d", Narrow("%-+ #0d|", 3), "+3|"},
      {"ends inside", Narrow("ab%-5"), "ab"},
      {"ends inside I64", Narrow("ab%I64"), "ab"},
      {"ends after %", Narrow("ab%"), "ab"},
      {"ends after .", Narrow("ab%5."), "ab"},
  });
}

TEST(KSFormat, NarrowLiteralTextIsCopiedByWholeCharacters) {
  char buffer[8];
  std::memset(buffer, 0x7f, sizeof buffer);
  EXPECT_EQ(KSSNPrintf(buffer, 3, "a\x82\xa0"), 1);
  EXPECT_STREQ(buffer, "a");
  // A '%' after a lead byte is its trail byte, not a directive.
  EXPECT_EQ(Narrow("\x81%d", 5), "\x81%d");
  // A lead byte that ends the format is copied alone, with nothing read past it.
  EXPECT_EQ(Narrow("ab\x82"), "ab\x82");

  // UTF-8: 0xC0-0xDF two bytes, 0xE0-0xEF three, any other byte from 0x80 four.
  EXPECT_EQ(VaNarrowEncoding(CS_UTF8, buffer, 4, "a\xe3\x81\x82"), 1);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(VaNarrowEncoding(CS_UTF8, buffer, 5, "a\xe3\x81\x82"), 4);
  EXPECT_EQ(VaNarrowEncoding(CS_UTF8, buffer, 5, "a\x80\x41\x42\x43"), 1);
  EXPECT_EQ(VaNarrowEncoding(CS_UTF8, buffer, 8, "a\xc3"), 2);
  // Other encodings: every byte is a character.
  EXPECT_EQ(VaNarrowEncoding(CS_ISO_8859_1, buffer, 3, "a\x82\xa0"), 2);
}

TEST(KSFormat, TruncatingBounds) {
  struct Case {
    uint64_t size;
    std::string actual;
    int32_t result;
    std::string expected;
    int32_t expectedResult;
  };
  auto run = [](uint64_t size, const char* format, auto... args) {
    char buffer[32];
    std::memset(buffer, 0x7f, sizeof buffer);
    const int32_t result = KSSNPrintf(buffer, size, format, args...);
    char va[32];
    std::memset(va, 0x7f, sizeof va);
    EXPECT_EQ(VaNarrow(va, size, format, args...), result) << format;
    EXPECT_EQ(std::memcmp(buffer, va, sizeof buffer), 0) << format;
    // Nothing is written past the given size.
    for (uint64_t i = size; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], 0x7f) << format;
    return std::make_pair(size ? std::string(buffer) : std::string(), result);
  };
  const struct {
    std::pair<std::string, int32_t> actual;
    std::string text;
    int32_t result;
  } cases[] = {
      {run(4, "abcdef"), "abc", 3},
      {run(4, "%5s", "ab"), "", 0},           // a width past the room ends the output
      {run(4, "%d%s", 12345, "xy"), "xy", 2}, // a number that does not fit is skipped
      {run(6, "%5s", "ab"), "   ab", 5},
      {run(6, "%s|", "abcdefgh"), "abcde", 5}, // strings are cut to the room
      {run(8, "ab%10dcd", 1), "ab", 2},
      {run(3, "ab%cd", 'X'), "ab", 2},
      {run(5, "%.2f%s", 123.5, "z"), "z", 1},
      {run(4, "%p", Address(1)), "", 0},
      {run(1, "abc"), "", 0},
      {run(2, "%s", static_cast<const char*>(nullptr)), "<", 1},
      {run(4, "%f%d", kInfinity, 7), "+in", 3}, // infinities print as strings
      {run(8, "%f|", 1e300), "|", 1},           // 308 characters of text skipped whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual.first, c.text);
    EXPECT_EQ(c.actual.second, c.result) << c.text;
  }
  char untouched = 'q';
  EXPECT_EQ(KSSNPrintf(&untouched, 0, "abc"), -1);
  EXPECT_EQ(untouched, 'q');
}

TEST(KSFormat, StrictBounds) {
  char buffer[16];
  auto strict = [&buffer](uint64_t size, const char* format, auto... args) {
    std::memset(buffer, 0x7f, sizeof buffer);
    return VaNarrowStrict(buffer, size, format, args...);
  };
  EXPECT_EQ(strict(3, "abc"), 3);
  EXPECT_EQ(std::string(buffer, 4), "abc\x7f"); // no terminator when every place is used
  EXPECT_EQ(strict(2, "abc"), -1);
  EXPECT_EQ(std::string(buffer, 3), "ab\x7f"); // what fitted stays, no terminator
  EXPECT_EQ(strict(0, "abc"), 0);
  EXPECT_EQ(buffer[0], 0x7f);
  EXPECT_EQ(strict(4, "%s", "abcdef"), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(strict(6, "%s|%s", "abcdef", "x"), 6); // a cut string leaves one place
  EXPECT_EQ(std::string(buffer, 7), "abcde|\x7f");
  EXPECT_EQ(strict(5, "%s||", "abcdef"), -1); // strings are cut, literal text is not
  EXPECT_EQ(std::string(buffer, 6), "abcd|\x7f");
  EXPECT_EQ(strict(4, "ab%5s", "x"), -1);
  EXPECT_EQ(strict(4, "ab%d", 123), -1);
  EXPECT_EQ(std::string(buffer, 3), "ab\x7f");
  EXPECT_EQ(strict(4, "ab%d", 12), 4);
  EXPECT_EQ(std::string(buffer, 4), "ab12");
  EXPECT_EQ(strict(2, "%c%c%c", 'a', 'b', 'c'), -1);
  EXPECT_EQ(strict(3, "%.1f", 2.25), 3);
  EXPECT_EQ(strict(3, "%.2f", 2.25), -1);

  char16_t wide[8];
  EXPECT_EQ(VaWideStrict(wide, 3, u"a%d", 12), 3);
  EXPECT_TRUE(std::u16string(wide, 3) == u"a12");
  EXPECT_EQ(VaWideStrict(wide, 3, u"a%d", 123), -1);
}

TEST(KSFormat, MeasuringCountsWithoutWriting) {
  EXPECT_EQ(KSSNPrintf(nullptr, kUnbounded, "%d", 123), 3);
  EXPECT_EQ(KSSNPrintf(nullptr, 4, "abcdef"), 3); // the bounds still apply
  int32_t count = -1;
  EXPECT_EQ(KSSNPrintf(nullptr, kUnbounded, "abc%nde", &count), 5);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(KSSNWPrintf(nullptr, kUnbounded, u"%s%d", u"\u3042", 10), 3);

  char buffer[16];
  count = -1;
  EXPECT_EQ(VaNarrow(buffer, sizeof buffer, "%5d%n|", 1, &count), 6);
  EXPECT_EQ(count, 5);
}

TEST(KSFormat, UnboundedForms) {
  char buffer[64];
  EXPECT_EQ(KSSPrintf(buffer, "%s=%d", "x", 5), 3);
  EXPECT_STREQ(buffer, "x=5");
  char16_t wide[64];
  EXPECT_EQ(KSSWPrintf(wide, u"%s=%x", u"y", 255), 4);
  EXPECT_TRUE(std::u16string(wide) == u"y=ff");
}

TEST(KSFormat, FormatIntegerHelpers) {
  char buffer[70];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(KSFormatInt32(5, buffer, sizeof buffer, 7), nullptr);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(KSFormatInt32(-1, buffer, sizeof buffer, 16), buffer);
  EXPECT_STREQ(buffer, "ffffffff");
  EXPECT_STREQ(KSFormatInt32(-1, buffer, sizeof buffer, 10), "-1");
  EXPECT_STREQ(KSFormatInt32(-1, buffer, sizeof buffer, 2), std::string(32, '1').c_str());
  EXPECT_STREQ(KSFormatInt32(8, buffer, sizeof buffer, 8), "10");
  EXPECT_STREQ(KSFormatInt64(INT64_MIN, buffer, sizeof buffer, 10), "-9223372036854775808");
  EXPECT_STREQ(KSFormatInt64(-1, buffer, sizeof buffer, 16), "ffffffffffffffff");
  EXPECT_STREQ(KSFormatInt64(-1, buffer, sizeof buffer, 8), "1777777777777777777777");
  EXPECT_STREQ(KSFormatInt64(5, buffer, 2, 10), "5");
  EXPECT_STREQ(KSFormatInt64(55, buffer, 2, 10), ""); // does not fit: skipped
  char16_t wide[70];
  EXPECT_TRUE(std::u16string(KSFormatInt32W(-1, wide, 70, 16)) == u"ffffffff");
  EXPECT_TRUE(std::u16string(KSFormatInt64W(-2, wide, 70, 10)) == u"-2");
  EXPECT_EQ(KSFormatInt64W(1, wide, 70, 3), nullptr);
}

TEST(KSFormat, TypeCheckedArgumentsPrintMarkersInsteadOfMisreading) {
  char buffer[128];
  auto print = [&buffer](const char* format, auto... args) {
    KSSNPrintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer);
  };
  int64_t wrongCount = 0;
  CheckRows({
      {"%d of double", print("[%d]", 1.5), "[<BAD ARG>]"},
      {"%f of int", print("[%f]", 1), "[<BAD ARG>]"},
      {"%s of int", print("[%s]", 5), "[<BAD ARG>]"},
      {"%s of wide", print("[%s]", u"w"), "[<BAD ARG>]"},
      {"%ls of narrow", print("[%ls]", "n"), "[<BAD ARG>]"},
      {"%c of pointer", print("[%c]", "p"), "[<BAD ARG>]"},
      {"%n of int64*", print("[%n]", &wrongCount), "[<BAD ARG>]"},
      {"%p of int", print("[%p]", 5), "[<BAD ARG>]"},
      {"missing", print("[%d %d]", 1), "[1 <NO ARG>]"},
      {"missing star", print("[%*d]"), "[<NO ARG>]"},
      {"bad star keeps order", print("[%*d|%d]", 1.5, 5, 6), "[<BAD ARG>|6]"},
      {"bad value keeps order", print("[%d|%s]", "x", "y"), "[<BAD ARG>|y]"},
      {"extra arguments", print("[%d]", 1, 2, 3), "[1]"},
  });
  EXPECT_EQ(wrongCount, 0);
}

TEST(KSFormat, TypeCheckedIntegersOfAnyWidth) {
  enum class Colour : uint8_t { kRed = 200 };
  enum Plain { kPlainValue = -3 };
  const int64_t wide = (int64_t{1} << 32) + 5;
  // Only the type-checked form can be asked these: through a va_list they
  // would read a different width than was passed.
  char buffer[32];
  auto print = [&buffer](const char* format, auto... args) {
    KSSNPrintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer);
  };
  CheckRows({
      {"%d of int64", print("%d", wide), "5"},               // the low 32 bits, as on the stack
      {"%I64d of int32", print("%I64d", int32_t{-1}), "-1"}, // widened by its own type
      {"%I64u of uint32", print("%I64u", UINT32_MAX), "4294967295"},
      {"%d of char", Narrow("%d", 'A'), "65"},
      {"%c of char", Narrow("%c", 'A'), "A"},
      {"%d of bool", Narrow("%d", true), "1"},
      {"%d of enum", Narrow("%d", kPlainValue), "-3"},
      {"%p of string", Narrow("%p", static_cast<const char*>(nullptr)), "0000000000000000"},
  });
  KSSNPrintf(buffer, sizeof buffer, "%u", Colour::kRed);
  EXPECT_STREQ(buffer, "200");
  KSSNPrintf(buffer, sizeof buffer, "%p|%s", nullptr, nullptr);
  EXPECT_STREQ(buffer, "0000000000000000|<NULL>");
  KSSNPrintf(buffer, sizeof buffer, "%s", nullptr);
  EXPECT_STREQ(buffer, "<NULL>");
  float single = 0.5f;
  KSSNPrintf(buffer, sizeof buffer, "%g", single);
  EXPECT_STREQ(buffer, "0.5");
}

TEST(KSFormat, ScratchOverflowPanics) {
  char buffer[8];
  std::memset(buffer, 0x7f, sizeof buffer);
  EXPECT_EQ(PanicMessageOf([&] { KSSNPrintf(buffer, 4, "ab%.400f", 1.0); }), "tmp buffer overflow");
  EXPECT_EQ(buffer[4], 0x7f); // nothing written past the size
  EXPECT_EQ(PanicMessageOf([&] { KSSNPrintf(nullptr, kUnbounded, "%.315f", -1.0); }), "tmp buffer overflow");
  EXPECT_EQ(PanicMessageOf([&] { KSSNPrintf(nullptr, kUnbounded, "%.200e", 1.0); }), "");
  EXPECT_EQ(PanicMessageOf([&] { KSSNPrintf(nullptr, kUnbounded, "%.311e", 1.0); }), "tmp buffer overflow");
  EXPECT_EQ(KSSNPrintf(nullptr, kUnbounded, "%.310e", 1.0), 317);
  EXPECT_EQ(PanicMessageOf([&] { KSSNPrintf(nullptr, kUnbounded, "%.2147483647f", 1.0); }), "tmp buffer overflow");
  // The limit itself fits: 1 + '.' + 315 digits.
  EXPECT_EQ(KSSNPrintf(nullptr, kUnbounded, "%.315f", 1.0), 317);
  EXPECT_EQ(KSSNPrintf(nullptr, kUnbounded, "%.6f", -1.7976931348623157e308), 317);
}

TEST(KSFormat, AllocatingFormsMakeExactlyOneAllocation) {
  TestAllocator allocator;
  char* text = KSFormatAlloc(&allocator, "%s-%d", "ab", 42);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab-42");
  EXPECT_EQ(allocator.allocations, 1u);
  allocator.Free(text);

  const std::string long200(5000, 'q');
  text = VaAlloc(&allocator, "<%s>%n", long200.c_str(), static_cast<int32_t*>(nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "<" + long200 + ">");
  EXPECT_EQ(allocator.allocations, 2u);
  allocator.Free(text);

  text = KSFormatAlloc(&allocator, "");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  allocator.Free(text);
  EXPECT_EQ(allocator.liveBlocks, 0u);

  // The wide form asks for (length + 1) units of two bytes: exactly 12 here.
  TestAllocator exact;
  exact.budget = 12;
  char16_t* wide = KSFormatAllocW(&exact, u"%s-%d", u"ab", 42);
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(std::u16string(wide) == u"ab-42");
  exact.Free(wide);
  TestAllocator tight;
  tight.budget = 11;
  EXPECT_EQ(KSFormatAllocW(&tight, u"%s-%d", u"ab", 42), nullptr);

  TestAllocator empty;
  empty.budget = 0;
  EXPECT_EQ(KSFormatAlloc(&empty, "x"), nullptr);
  EXPECT_EQ(KSFormatAlloc(nullptr, "x"), nullptr);
}

TEST(KSFormat, NullFormatPrintsNothing) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(KSSNPrintf(buffer, sizeof buffer, static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(buffer[0], 0);
}

TEST(KSFormat, EngineThreadsWithFlushToZeroPrintDenormalsAsZero) {
  std::string denormal;
  std::string small;
  std::thread worker([&] {
    platform::os::EnableFlushDenormals();
    char buffer[64];
    KSSNPrintf(buffer, sizeof buffer, "%e", 1e-310);
    denormal = buffer;
    KSSNPrintf(buffer, sizeof buffer, "%g", 1e-300);
    small = buffer;
  });
  worker.join();
  EXPECT_EQ(denormal, "0.000000e+000");
  EXPECT_EQ(small, "1e-300");
}
