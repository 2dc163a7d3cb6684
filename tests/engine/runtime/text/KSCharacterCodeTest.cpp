#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/text/KSCharacterCode.h"

namespace {

const KSCharacterCode kUTF8 = CS_UTF8;
const KSCharacterCode kUTF16 = CS_UTF16;
const KSCharacterCode kLatin1 = CS_ISO_8859_1;
const KSCharacterCode kShiftJIS = CS_SHIFT_JIS;
const KSCharacterCode kEUCJP = CS_EUC_JP;

struct Decoded {
  std::u16string text;
  uint64_t consumed;
};

Decoded ToWide(const KSCharacterCode& encoding, const std::string& bytes, uint64_t capacity = 64) {
  std::vector<char16_t> out(capacity + 1, 0xFFFF);
  uint64_t length = bytes.size();
  const uint64_t written = KSMultiByteToWide(&encoding, out.data(), capacity, bytes.data(), &length);
  return {std::u16string(out.data(), written), length};
}

struct Encoded {
  std::string bytes;
  uint64_t consumed;
};

Encoded ToNarrow(const KSCharacterCode& encoding, const std::u16string& text, uint64_t capacity = 64) {
  std::vector<char> out(capacity + 1, '\x7f');
  uint64_t length = text.size();
  const uint64_t written = KSWideToMultiByte(&encoding, out.data(), capacity, text.data(), &length);
  return {std::string(out.data(), written), length};
}

} // namespace

TEST(KSCharacterCode, IdentifiersHaveTheirFixedValues) {
  EXPECT_EQ(CS_UTF8, 0);
  EXPECT_EQ(CS_UTF16, 1);
  EXPECT_EQ(CS_UNICODE, 1);
  EXPECT_EQ(CS_ISO_8859_1, 2);
  EXPECT_EQ(CS_SHIFT_JIS, 3);
  EXPECT_EQ(CS_EUC_JP, 4);
  EXPECT_EQ(KSPlatformCharacterCode, CS_SHIFT_JIS);
  EXPECT_EQ(sizeof(KSCharacterCode), 1u);
}

TEST(KSCharacterCode, DecodesUTF8CharactersOfOneToThreeBytes) {
  struct Case {
    std::string bytes;
    std::u16string text;
    uint64_t consumed;
  };
  const Case cases[] = {
      {"a\xc3\xa9\xe3\x81\x82", u"a\u00e9\u3042", 6},
      {"ab\x82", u"ab", 2},           // stray continuation byte stops
      {"a\xf0\x9f\x98\x80", u"a", 1}, // lead from 0xF0 stops
      {"a\xe3\x81", u"a", 1},         // character running past the source
      {"\xc3", u"", 0},               // a lone lead
      {"\xe3\x41\x42", u"\x3042", 3}, // continuation bytes are not checked
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), 3},
  };
  for (const Case& c : cases) {
    const Decoded d = ToWide(kUTF8, c.bytes);
    EXPECT_EQ(d.text, c.text) << c.bytes;
    EXPECT_EQ(d.consumed, c.consumed) << c.bytes;
  }
}

TEST(KSCharacterCode, UTF8DecodeStopsAtAFullDestination) {
  const Decoded d = ToWide(kUTF8, "\xe3\x81\x82xyz", 2);
  EXPECT_EQ(d.text, u"\x3042x");
  EXPECT_EQ(d.consumed, 4u);
}

TEST(KSCharacterCode, EncodesUTF8UnitByUnit) {
  EXPECT_EQ(ToNarrow(kUTF8, u"\u20ac").bytes, "\xe2\x82\xac");
  EXPECT_EQ(ToNarrow(kUTF8, u"\u00e9").bytes, "\xc3\xa9");
  // Surrogates are encoded one by one, three bytes each.
  const Encoded pair = ToNarrow(kUTF8, u"\U0001F600");
  EXPECT_EQ(pair.bytes, "\xed\xa0\xbd\xed\xb8\x80");
  EXPECT_EQ(pair.consumed, 2u);
}

TEST(KSCharacterCode, UTF8EncodeStopsBeforeACharacterThatDoesNotFit) {
  const Encoded e = ToNarrow(kUTF8, u"a\u3042b", 3);
  EXPECT_EQ(e.bytes, "a");
  EXPECT_EQ(e.consumed, 1u);
}

TEST(KSCharacterCode, ZeroLengthMeansTheWholeTextWithItsTerminator) {
  char16_t wide[8] = {};
  uint64_t length = 0;
  EXPECT_EQ(KSMultiByteToWide(&kUTF8, wide, 8, "ab", &length), 3u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));

  length = 0;
  EXPECT_EQ(KSMultiByteToWide(&kShiftJIS, wide, 8, "\x82\xa0", &length), 2u);
  EXPECT_EQ(length, 3u);

  char narrow[8] = {};
  length = 0;
  EXPECT_EQ(KSWideToMultiByte(&kUTF8, narrow, 8, u"\u00e9", &length), 3u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(std::string(narrow, 3), std::string("\xc3\xa9\0", 3));
}

TEST(KSCharacterCode, CodePageEncodingsConvertThroughCodePage932) {
  for (const KSCharacterCode* encoding : {&kShiftJIS, &kLatin1}) {
    EXPECT_EQ(ToWide(*encoding, "\x82\xa0").text, u"\u3042");
    EXPECT_EQ(ToWide(*encoding, "\xa1").text, u"\uff61");
    EXPECT_EQ(ToWide(*encoding, "\x85\x40").text, u"?"); // no character
    const Decoded tail = ToWide(*encoding, "a\x82");
    EXPECT_EQ(tail.text, u"a");
    EXPECT_EQ(tail.consumed, 1u);
    EXPECT_EQ(ToNarrow(*encoding, u"\uff61").bytes, "\xa1");
    EXPECT_EQ(ToNarrow(*encoding, u"\u3042").bytes, "\x82\xa0");
  }
}

TEST(KSCharacterCode, OtherEncodingsConvertNothing) {
  for (const KSCharacterCode* encoding : {&kUTF16, &kEUCJP}) {
    const Decoded d = ToWide(*encoding, "abc");
    EXPECT_EQ(d.text, u"");
    const Encoded e = ToNarrow(*encoding, u"abc");
    EXPECT_EQ(e.bytes, "");
  }
  uint64_t length = 3;
  char16_t out[4];
  EXPECT_EQ(KSMultiByteToWide(nullptr, out, 4, "abc", &length), 0u);
}

TEST(KSCharacterCode, MultiByteLengthOfWideText) {
  struct Case {
    const KSCharacterCode* encoding;
    std::u16string text;
    uint64_t length; // 0: the whole text with its terminator
    uint64_t bytes;
  };
  const Case cases[] = {
      {&kUTF8, u"a", 0, 2},
      {&kLatin1, u"a", 0, 2},
      {&kShiftJIS, u"a", 0, 2},
      {&kEUCJP, u"a", 0, 2},
      {&kUTF16, u"a", 0, 0},
      {&kUTF8, u"a\u00e9\u3042", 3, 6},
      {&kShiftJIS, u"a\uff61\uff9f\uff60\u3042", 5, 1 + 1 + 1 + 2 + 2},
      {&kEUCJP, u"a\uff61", 2, 3},
      {&kLatin1, u"\u3042\u3042\u3042", 3, 3},
      {&kUTF8, std::u16string(u"ab\0cd", 5), 5, 3}, // a terminator counts one and ends the count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSGetMultiByteLengthOfWide(c.text.c_str(), c.length, c.encoding), c.bytes)
        << int{*c.encoding} << " " << c.text.size();
  }
}

TEST(KSCharacterCode, WideLengthOfMultiByteText) {
  struct Case {
    const KSCharacterCode* encoding;
    std::string bytes;
    uint64_t length;
    uint64_t characters;
  };
  const Case cases[] = {
      {&kUTF8, "a\xc3\xa9\xe3\x81\x82", 6, 3},
      {&kUTF8, "ab", 0, 3},                      // terminator included
      {&kUTF8, "a\xe3\x81", 3, 1},               // incomplete character
      {&kUTF8, std::string("a\xc3\0", 3), 3, 1}, // zero inside a character
      {&kUTF8, "a\x80z", 3, 1},                  // stray continuation byte
      {&kLatin1, "\x82\xa0\xa1", 3, 3},          // one per byte
      {&kShiftJIS, "\x82\xa0\xa1z", 4, 3},
      {&kShiftJIS, "\x82\xa0", 0, 2}, // the terminator after a pair counts
      {&kShiftJIS, "ab", 0, 2},       // the terminator after a single byte does not
      {&kShiftJIS, "a\x82", 2, 1},    // a lead byte at the end is not a character
      {&kShiftJIS, "\xff\x41", 2, 1}, // 0xFF steps two bytes when counting
      {&kEUCJP, "\xa4\xa2z", 3, 2},
      {&kUTF16, "abc", 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSGetWideLengthOfMultiByte(c.bytes.c_str(), c.length, c.encoding), c.characters)
        << int{*c.encoding} << " " << c.bytes;
  }
}

TEST(KSCharacterCode, CheckUTF8AcceptsOnlyCompleteCharacters) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\xc3\xa9", true},
      {"\xe3\x81\x82", true},
      {"\xe3\x41\x42", true}, // continuation bytes are not checked
      {"\xc3", false},
      {"\xe3\x81", false},
      {"\x80", false},
      {"\xf0\x9f\x98\x80", false},
      {"a\xff", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KSCheckUTF8(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
  EXPECT_TRUE(KSCheckMultiByteText(&kUTF8, "\xc3\xa9", 0));
  EXPECT_FALSE(KSCheckMultiByteText(&kUTF8, "a\xe3", 0));
  EXPECT_TRUE(KSCheckMultiByteText(&kShiftJIS, "a\xe3", 0));
}

TEST(KSCharacterCode, DecodingArbitraryBytesStaysInsideTheBuffers) {
  // Every short byte string in every encoding: the conversion may refuse it
  // but never reads or writes past the given lengths (checked under the
  // sanitizer build) and never reports more than it had.
  std::vector<char> bytes(3);
  for (const KSCharacterCode* encoding : {&kUTF8, &kShiftJIS, &kLatin1, &kEUCJP}) {
    for (uint32_t a = 0; a < 256; a += 3) {
      for (uint32_t b = 0; b < 256; b += 5) {
        bytes = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(a ^ b)};
        for (uint64_t size = 1; size <= 3; ++size) {
          std::vector<char> exact(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
          std::vector<char16_t> out(2);
          uint64_t length = size;
          const uint64_t written = KSMultiByteToWide(encoding, out.data(), out.size(), exact.data(), &length);
          EXPECT_LE(written, out.size());
          EXPECT_LE(length, size);
          EXPECT_LE(KSGetWideLengthOfMultiByte(exact.data(), size, encoding), size);
          KSCheckUTF8(exact.data(), size);
        }
      }
    }
  }
}
