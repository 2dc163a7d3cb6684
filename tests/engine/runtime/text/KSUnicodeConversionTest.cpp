#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/text/KSUnicodeConversion.h"

namespace {

std::u16string ToUTF16(const std::string& bytes, KSUnicodeConversionResult* result) {
  const KSUnicodeConversionResult measured = KSConvertUTF8ToUTF16(nullptr, 0, bytes.data(), bytes.size());
  std::vector<char16_t> out(measured.written + 1);
  *result = KSConvertUTF8ToUTF16(out.data(), measured.written, bytes.data(), bytes.size());
  EXPECT_EQ(result->status, measured.status);
  EXPECT_EQ(result->written, measured.written);
  return std::u16string(out.data(), result->written);
}

} // namespace

TEST(KSUnicodeConversion, ConvertsEveryCodePointBothWays) {
  // All scalar values in one text: UTF-16 -> UTF-8 -> UTF-16 must give it back,
  // and the UTF-8 must match the standard library's own encoder.
  std::u32string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  std::u16string wide;
  std::string expected;
  for (char32_t c : all) {
    if (c >= 0x10000) {
      wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(c));
    }
    if (c < 0x80) {
      expected.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      expected.push_back(static_cast<char>(0xC0 | (c >> 6)));
      expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      expected.push_back(static_cast<char>(0xE0 | (c >> 12)));
      expected.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      expected.push_back(static_cast<char>(0xF0 | (c >> 18)));
      expected.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      expected.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  const KSUnicodeConversionResult measured = KSConvertUTF16ToUTF8(nullptr, 0, wide.data(), wide.size());
  ASSERT_EQ(measured.status, KS_UNICODE_CONVERSION_OK);
  ASSERT_EQ(measured.written, expected.size());
  std::string narrow(measured.written, '\0');
  const KSUnicodeConversionResult encoded =
      KSConvertUTF16ToUTF8(narrow.data(), narrow.size(), wide.data(), wide.size());
  ASSERT_EQ(encoded.status, KS_UNICODE_CONVERSION_OK);
  EXPECT_EQ(encoded.consumed, wide.size());
  EXPECT_TRUE(narrow == expected);

  KSUnicodeConversionResult decoded;
  const std::u16string back = ToUTF16(narrow, &decoded);
  ASSERT_EQ(decoded.status, KS_UNICODE_CONVERSION_OK);
  EXPECT_EQ(decoded.consumed, narrow.size());
  EXPECT_TRUE(back == wide);
}

TEST(KSUnicodeConversion, RefusesMalformedUTF8) {
  struct Case {
    std::string bytes;
    KSUnicodeConversionStatus status;
    uint64_t consumed; // where the bad sequence starts
  };
  const Case cases[] = {
      {"ab\x80", KS_UNICODE_CONVERSION_INVALID, 2},           // stray continuation
      {"a\xc0\x80", KS_UNICODE_CONVERSION_INVALID, 1},        // overlong zero
      {"a\xc1\xbf", KS_UNICODE_CONVERSION_INVALID, 1},        // overlong two-byte
      {"\xe0\x9f\xbf", KS_UNICODE_CONVERSION_INVALID, 0},     // overlong three-byte
      {"\xf0\x8f\xbf\xbf", KS_UNICODE_CONVERSION_INVALID, 0}, // overlong four-byte
      {"\xed\xa0\x80", KS_UNICODE_CONVERSION_INVALID, 0},     // encoded surrogate
      {"\xf4\x90\x80\x80", KS_UNICODE_CONVERSION_INVALID, 0}, // above U+10FFFF
      {"\xf5\x80\x80\x80", KS_UNICODE_CONVERSION_INVALID, 0}, {"\xff", KS_UNICODE_CONVERSION_INVALID, 0},
      {"\xe3\x41\x42", KS_UNICODE_CONVERSION_INVALID, 0}, // missing continuation
      {"\xed\xa0", KS_UNICODE_CONVERSION_INVALID, 0},     // a surrogate even when cut short
      {"ok\xe3\x81", KS_UNICODE_CONVERSION_TRUNCATED, 2},     {"\xf0\x9f\x98", KS_UNICODE_CONVERSION_TRUNCATED, 0},
      {"\xc3", KS_UNICODE_CONVERSION_TRUNCATED, 0},
  };
  for (const Case& c : cases) {
    KSUnicodeConversionResult result;
    const std::u16string text = ToUTF16(c.bytes, &result);
    EXPECT_EQ(result.status, c.status) << c.bytes;
    EXPECT_EQ(result.consumed, c.consumed) << c.bytes;
    EXPECT_EQ(text.size(), c.consumed) << c.bytes; // the ASCII before the fault converted
  }
}

TEST(KSUnicodeConversion, RefusesUnpairedSurrogates) {
  struct Case {
    std::u16string text;
    KSUnicodeConversionStatus status;
    uint64_t consumed;
  };
  const Case cases[] = {
      {u"a\xDC00", KS_UNICODE_CONVERSION_INVALID, 1},
      {u"a\xD800"
       u"b",
       KS_UNICODE_CONVERSION_INVALID, 1},
      {u"a\xD800\xD800", KS_UNICODE_CONVERSION_INVALID, 1},
      {u"ab\xDBFF", KS_UNICODE_CONVERSION_TRUNCATED, 2},
  };
  for (const Case& c : cases) {
    char out[16];
    const KSUnicodeConversionResult result = KSConvertUTF16ToUTF8(out, sizeof out, c.text.data(), c.text.size());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(result.written, c.consumed);
  }
}

TEST(KSUnicodeConversion, StopsAtAFullDestinationOnACharacterBoundary) {
  char16_t wide[2];
  const std::string text = "a\xf0\x9f\x98\x80z";
  KSUnicodeConversionResult r = KSConvertUTF8ToUTF16(wide, 2, text.data(), text.size());
  EXPECT_EQ(r.status, KS_UNICODE_CONVERSION_NO_ROOM);
  EXPECT_EQ(r.consumed, 1u); // the pair needs two units, only one is left
  EXPECT_EQ(r.written, 1u);

  char narrow[3];
  const std::u16string source = u"a\u3042";
  r = KSConvertUTF16ToUTF8(narrow, 3, source.data(), source.size());
  EXPECT_EQ(r.status, KS_UNICODE_CONVERSION_NO_ROOM);
  EXPECT_EQ(r.consumed, 1u);
  EXPECT_EQ(r.written, 1u);
}

TEST(KSUnicodeConversion, ZeroUnitsAreOrdinaryCharacters) {
  const std::string bytes("a\0b", 3);
  char16_t out[3];
  const KSUnicodeConversionResult r = KSConvertUTF8ToUTF16(out, 3, bytes.data(), bytes.size());
  EXPECT_EQ(r.status, KS_UNICODE_CONVERSION_OK);
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"a\0b", 3));
}
