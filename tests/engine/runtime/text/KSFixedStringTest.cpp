// Fixed strings: capacity stops, encodings and the archive name order.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/runtime/text/KSFixedString.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using KSTX::KSFixedNarrowString;
using KSTX::KSFixedWideString;

TEST(KSFixedStringTest, HoldsCapacityMinusOneUnitsInsideTheObject) {
  const std::string longest(255, 'a');
  KSFixedNarrowString name(longest);
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.c_str()[255], '\0');
  const auto* self = reinterpret_cast<const char*>(&name);
  EXPECT_TRUE(name.c_str() >= self && name.c_str() < self + sizeof name) << "text lives in the object";

  EXPECT_EQ(PanicMessageOf([&] { name.push_back('b'); }), "Invalid item number.");
  EXPECT_EQ(PanicMessageOf([] { KSFixedNarrowString(std::string(256, 'x')); }), "Invalid item number.");
  EXPECT_EQ(PanicMessageOf([] { KSFixedWideString(std::u16string(256, u'x')); }), "Invalid item number.");
}

TEST(KSFixedStringTest, SmallCapacitiesAreATemplateArgument) {
  KSTX::KSFixedString<char16_t, 32> label(u"0123456789012345678901234567890");
  EXPECT_EQ(label.size(), 31u);
  EXPECT_EQ(PanicMessageOf([&] { label.Append(u"!"); }), "Invalid item number.");
  KSTX::KSFixedString<char16_t, 32> copy(label);
  EXPECT_TRUE(copy == label);
}

TEST(KSFixedStringTest, EncodingBytesAndTheUtf16StopForNarrowText) {
  KSFixedNarrowString narrow;
  KSFixedWideString wide;
  EXPECT_EQ(narrow.GetCharacterCode(), CS_SHIFT_JIS);
  EXPECT_EQ(wide.GetCharacterCode(), CS_UTF16);
  EXPECT_EQ(PanicMessageOf([&] { narrow.Assign("abc", CS_UTF16); }), "ascii string must not be set to UTF-16");
  narrow.Assign("abc", CS_UTF8);
  EXPECT_EQ(narrow.GetCharacterCode(), CS_UTF8);
  KSFixedNarrowString copy(narrow);
  EXPECT_EQ(copy.GetCharacterCode(), CS_UTF8);
}

TEST(KSFixedStringTest, ConvertsBetweenShiftJisAndUtf16BothWays) {
  const char sjis[] = "\x83\x65\x83\x58\x83\x67"
                      "A"; // katakana te, su, to, then A
  KSFixedWideString wide;
  wide.AssignConverted(sjis, sizeof sjis - 1, CS_SHIFT_JIS);
  EXPECT_EQ(std::u16string(wide.data(), wide.size()), u"\u30C6\u30B9\u30C8A");

  KSFixedNarrowString back;
  back.AssignConverted(wide.data(), wide.size());
  EXPECT_EQ(std::string(back.data(), back.size()), std::string(sjis, sizeof sjis - 1));

  // A zero unit ends the text even inside the given length.
  wide.AssignConverted("ab\0cd", 5, CS_UTF8);
  EXPECT_EQ(wide.size(), 2u);
  // 128 double-byte characters need 256 bytes: past an 8-bit name's capacity.
  const std::u16string kana(128, u'\u30C6');
  EXPECT_EQ(PanicMessageOf([&] { back.AssignConverted(kana.data(), kana.size()); }), "Invalid item number.");
}

TEST(KSFixedStringTest, OrdersUnitByUnitThenByLength) {
  std::set<KSFixedNarrowString> names{"b", "ab", "a", "\xE0", "abc"};
  std::string order;
  for (const auto& n : names)
    order += std::string(n.data(), n.size()) + ",";
  // Units compare as the character type's traits do: the high byte sorts last.
  EXPECT_EQ(order, "a,ab,abc,b,\xE0,");
}

} // namespace
