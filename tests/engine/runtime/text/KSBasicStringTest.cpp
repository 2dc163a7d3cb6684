#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <unordered_map>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace basic_string_test {

namespace {

using KSTX::KSString;
using KSTX::KSWString;

std::string Hex(const std::string& bytes) {
  std::string out;
  char piece[4];
  for (unsigned char c : bytes) {
    snprintf(piece, sizeof piece, "%02X ", c);
    out += piece;
  }
  return out;
}

std::u16string Units(const KSWString& text) { return std::u16string(text.data(), text.size()); }
std::string Bytes(const KSString& text) { return std::string(text.data(), text.size()); }

TEST(KSBasicStringTest, HeapAndEncodingTravelWithCopiesAndStayWithAssignmentTargets) {
  TestAllocator first;
  TestAllocator second;
  {
    KSWString a(u"a text long enough to leave the inline buffer", &first);
    EXPECT_EQ(a.GetCharacterCode(), CS_UTF16);
    KSString narrow("narrow text long enough to need a heap block", &second);
    EXPECT_EQ(narrow.GetCharacterCode(), CS_SHIFT_JIS);
    narrow.SetCharacterCode(CS_UTF8);

    KSString copy(narrow);
    EXPECT_EQ(copy.GetAllocator(), &second);
    EXPECT_EQ(copy.GetCharacterCode(), CS_UTF8);
    KSString assigned(&first);
    assigned = narrow;
    EXPECT_EQ(assigned.GetAllocator(), &first);
    EXPECT_EQ(assigned.GetCharacterCode(), CS_UTF8);
    EXPECT_EQ(assigned, narrow);
    KSString copied(&first);
    copied.CopyFrom(narrow);
    EXPECT_EQ(copied.GetAllocator(), &first);
    EXPECT_EQ(copied.GetCharacterCode(), CS_UTF8);
    KSString piece = narrow.substr(7, 4);
    EXPECT_EQ(piece, "text");
    EXPECT_EQ(piece.GetAllocator(), &second);
    EXPECT_EQ(piece.GetCharacterCode(), CS_UTF8);
    KSString elsewhere(narrow, &first);
    EXPECT_EQ(elsewhere.GetAllocator(), &first);
    EXPECT_EQ(elsewhere.GetCharacterCode(), CS_UTF8);

    KSWString sum = a + u" and more text";
    EXPECT_EQ(sum.GetAllocator(), &first);
    KSWString moved(std::move(sum));
    EXPECT_EQ(moved.GetAllocator(), &first);
    EXPECT_EQ(Units(moved), u"a text long enough to leave the inline buffer and more text");
    EXPECT_GT(first.liveBlocks, 0u);
    EXPECT_GT(second.liveBlocks, 0u);
  }
  EXPECT_EQ(first.liveBlocks, 0u);
  EXPECT_EQ(second.liveBlocks, 0u);

  EXPECT_EQ(KSWString().GetAllocator(), KSGetRuntimeHeapAllocator());
  const KSString tagged("\xe3\x81\x82", CS_UTF8);
  EXPECT_EQ(Bytes(tagged), "\xe3\x81\x82");
  EXPECT_EQ(tagged.GetCharacterCode(), CS_UTF8);
  const KSWString wideTagged(u"ab", CS_UTF16);
  EXPECT_EQ(Units(wideTagged), u"ab");
  EXPECT_TRUE(KSString(static_cast<const char*>(nullptr)).empty());
  KSString fromNull("x");
  fromNull = static_cast<const char*>(nullptr);
  EXPECT_TRUE(fromNull.empty());
}

TEST(KSBasicStringTest, MisuseStops) {
  TestAllocator noContainers(7001, 0x11);
  const std::pair<std::string, std::string> cases[] = {
      {PanicMessageOf([&] { KSWString s(&noContainers); }), "Tried to create container with incompatible heap."},
      {PanicMessageOf([] { (void)KSString("ab")[3]; }), "invalid string position"},
      {PanicMessageOf([] { (void)KSString("ab").substr(3); }), "invalid string position"},
      {PanicMessageOf([] { KSWString(u"ab").InsertConverted(3, "x", 1, CS_UTF8); }), "invalid string position"},
      {PanicMessageOf([] {
         KSString s("ab");
         KSTX::AppendConvertedText(s, 3, u"x", 1, CS_UTF8);
       }),
       "invalid string position"},
      {PanicMessageOf([] { KSString("ab").SetCharacterCode(CS_UTF16); }), "ascii string must not be set to UTF-16"},
      {PanicMessageOf([] {
         KSWString s(u"%d");
         s.Format(s.c_str(), 1);
       }),
       "format() can not handle oneself as a format string."},
      {PanicMessageOf([] {
         KSString s("a long format text %d that lives on the heap");
         s.AppendFormat(s.c_str() + 4, 1);
       }),
       "format() can not handle oneself as a format string."},
  };
  for (const auto& [message, expected] : cases)
    EXPECT_EQ(message, expected);
  EXPECT_EQ(KSString("ab")[2], '\0');
}

TEST(KSBasicStringTest, FormatReplacesAndAppendFormatExtendsTheText) {
  KSWString s(u"previous content that is rather long");
  s.Format(u"%d:%s", 12, u"label");
  EXPECT_EQ(Units(s), u"12:label");
  s.AppendFormat(u"/%03d", 7);
  EXPECT_EQ(Units(s), u"12:label/007");
  s.format(u"");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.GetAllocator(), KSGetRuntimeHeapAllocator());
  s.FormatN(4, u"DebuggerInstance%d", 123456);
  EXPECT_EQ(Units(s), u"DebuggerInstance123456");

  KSString narrow;
  narrow.Format("%s-%x", "ab", 255u);
  EXPECT_EQ(narrow, "ab-ff");

  KSWString converted(u"old");
  converted.FormatNarrow("%d:%s", 3, "\x82\xa0");
  EXPECT_EQ(Units(converted), u"3:\u3042");
  converted.AppendFormatNarrow("[%s]", "\xb1");
  EXPECT_EQ(Units(converted), u"3:\u3042[\uff71]");
}

TEST(KSBasicStringTest, ArgumentsMayComeFromTheStringsOwnText) {
  const std::u16string longText(100, u'z');
  KSWString s(longText.c_str());
  s.AppendFormat(u"|%s|%s", s.c_str(), s.c_str());
  EXPECT_EQ(Units(s), longText + u"|" + longText + u"|" + longText);
  KSWString t(longText.c_str());
  t.Format(u"<%s>", t.c_str() + 90);
  EXPECT_EQ(Units(t), u"<zzzzzzzzzz>");
  KSString narrow("short");
  narrow.AppendFormat("%s%s%s%s", narrow.c_str(), narrow.c_str(), narrow.c_str(), narrow.c_str());
  EXPECT_EQ(narrow, "shortshortshortshortshort");
}

KSWString& AppendList(KSWString& s, const char16_t* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  s.AppendFormatV(pattern, arguments);
  va_end(arguments);
  return s;
}

TEST(KSBasicStringTest, ArgumentListFormsPrintTheSameText) {
  KSWString s(u"\u25a0");
  AppendList(s, u"%d/%s", 5, u"five");
  EXPECT_EQ(Units(s), u"\u25a05/five");
  AppendList(s, u"%s", s.c_str());
  EXPECT_EQ(Units(s), u"\u25a05/five\u25a05/five");
}

TEST(KSBasicStringTest, AFormatThatCannotGrowInsideATransactionLeavesTheString) {
  TestAllocator heap;
  KSWString s(u"kept", &heap);
  heap.budget = 0;
  EXPECT_FALSE(KSKR::KSAllocationTransaction::Run([&] { s.Format(u"%s", u"a text too long for the inline buffer"); }));
  EXPECT_EQ(Units(s), u"kept");
  EXPECT_FALSE(KSKR::KSAllocationTransaction::Run([&] { s.InsertConverted(0, "a long narrow text", 18, CS_UTF8); }));
  EXPECT_EQ(Units(s), u"kept");
}

TEST(KSBasicStringTest, InsertConvertedDecodesByTheGivenEncoding) {
  struct Case {
    const char* name;
    std::u16string initial;
    size_t position;
    std::string bytes;
    size_t length;
    KSCharacterCode encoding;
    std::u16string expected;
  };
  const size_t all = KSWString::npos;
  const Case cases[] = {
      {"utf-8 two and three bytes", u"", 0, "a\xc3\xa9\xe3\x81\x82", all, CS_UTF8, u"a\u00e9\u3042"},
      {"code page 932 double byte", u"<>", 1, "\x82\xa0x", all, CS_SHIFT_JIS, u"<\u3042x>"},
      {"half-width katakana", u"", 0, "\xb1\xb2", all, CS_SHIFT_JIS, u"\uff71\uff72"},
      {"explicit length stops early", u"", 0, "abcdef", 3, CS_UTF8, u"abc"},
      {"length 0 inserts nothing", u"keep", 2, "abc", 0, CS_UTF8, u"keep"},
      {"marker means the platform encoding", u"", 0, "\x82\xa0", all, CS_UTF16, u"\u3042"},
      {"lone lead byte at the end is dropped", u"", 0, "a\x82", 2, CS_SHIFT_JIS, u"a"},
      {"truncated utf-8 stops", u"x", 1, "a\xe3\x81", 3, CS_UTF8, u"xa"},
      {"stray continuation byte stops", u"", 0, "ab\x80z", 4, CS_UTF8, u"ab"},
      {"unsupported encoding changes nothing", u"keep", 4, "\xa4\xa2", all, CS_EUC_JP, u"keep"},
      {"0x80 is one unmapped byte", u"", 0,
       "\x80"
       "A",
       2, CS_SHIFT_JIS, u"?A"},
      {"insert at the end", u"ab", 2, "cd", all, CS_UTF8, u"abcd"},
      {"zero byte ends it", u"", 0, std::string("a\0b", 3), 3, CS_UTF8, u"a"},
  };
  for (const Case& c : cases) {
    KSWString s(c.initial.c_str());
    s.InsertConverted(c.position, c.bytes.c_str(), c.length, &c.encoding);
    EXPECT_EQ(Units(s), c.expected) << c.name;
  }
  EXPECT_EQ(Units(KSWString("\x82\xa0", CS_SHIFT_JIS)), u"\u3042");
  KSWString free(u"[]");
  KSCharacterCode utf8 = CS_UTF8;
  KSTX::InsertConvertedChars(free, 1, "\xc3\xa9", KSWString::npos, &utf8);
  EXPECT_EQ(Units(free), u"[\u00e9]");
}

TEST(KSBasicStringTest, AppendConvertedTextEncodesIntoTheNarrowString) {
  struct Case {
    const char* name;
    std::string initial;
    KSCharacterCode own;
    size_t position;
    std::u16string text;
    size_t length;
    KSCharacterCode encoding;
    std::string expected;
  };
  const size_t all = KSString::npos;
  const Case cases[] = {
      {"utf-8", "", CS_SHIFT_JIS, 0, u"a\u00e9\u3042", all, CS_UTF8, "a\xc3\xa9\xe3\x81\x82"},
      {"code page 932", "", CS_UTF8, 0, u"\u3042\uff71b", all, CS_SHIFT_JIS,
       "\x82\xa0\xb1"
       "b"},
      {"marker takes the string's own encoding", "", CS_UTF8, 0, u"\u00e9", all, CS_UTF16, "\xc3\xa9"},
      {"inserted at a position", "<>", CS_SHIFT_JIS, 1, u"abc", 2, CS_SHIFT_JIS, "<ab>"},
      {"length 0 changes nothing", "keep", CS_SHIFT_JIS, 4, u"abc", 0, CS_UTF8, "keep"},
      {"measured only", "keep", CS_SHIFT_JIS, 4, u"\u3042", all, CS_EUC_JP, "keep"},
      {"unmappable character ends it", "", CS_SHIFT_JIS, 0, u"ab\u00e9cd", all, CS_SHIFT_JIS, "ab"},
      {"zero unit ends it", "", CS_UTF8, 0, std::u16string(u"ab\0cd", 5), 5, CS_UTF8, "ab"},
  };
  for (const Case& c : cases) {
    KSString s(c.initial.c_str());
    s.SetCharacterCode(c.own);
    KSTX::AppendConvertedText(s, c.position, c.text.c_str(), c.length, &c.encoding);
    EXPECT_EQ(Hex(Bytes(s)), Hex(c.expected)) << c.name;
  }

  KSString narrow("stale");
  KSTX::WideToNarrow(KSWString(u"\u3042x"), narrow, CS_UTF8);
  EXPECT_EQ(Bytes(narrow), "\xe3\x81\x82x");
  EXPECT_EQ(narrow.GetCharacterCode(), CS_UTF8);
  const KSCharacterCode sjis = CS_SHIFT_JIS;
  KSTX::ConvertWideToNarrow(KSWString(u"\u3042"), narrow, &sjis);
  EXPECT_EQ(Bytes(narrow), "\x82\xa0");
  EXPECT_EQ(narrow.GetCharacterCode(), CS_SHIFT_JIS);
}

TEST(KSBasicStringTest, PathPiecesPointIntoTheText) {
  struct Case {
    std::u16string path;
    const char16_t* extension;
    const char16_t* fileName;
    size_t directoryLength;
  };
  const Case cases[] = {
      {u"data/chr/c0000.bnd", u".bnd", u"c0000.bnd", 9},
      {u"a.b/c", nullptr, u"c", 4},
      {u"a\\b.c", u".c", u"b.c", 2},
      {u"noext", nullptr, nullptr, 0},
      {u"dir/", nullptr, nullptr, 0},
      {u"a/b/", nullptr, u"b/", 2},
      {u"/x", nullptr, u"x", 1},
      {u"", nullptr, nullptr, 0},
      {u".hidden", u".hidden", nullptr, 0},
  };
  for (const Case& c : cases) {
    const KSWString path(c.path.c_str());
    const char16_t* extension = path.GetExtension();
    const char16_t* fileName = path.GetFileName();
    size_t length = 99;
    const char16_t* directory = path.GetDirectory(&length);
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(extension ? std::u16string(extension) : u"(null)", c.extension ? c.extension : u"(null)");
    EXPECT_EQ(fileName ? std::u16string(fileName) : u"(null)", c.fileName ? c.fileName : u"(null)");
    EXPECT_EQ(length, c.directoryLength);
    EXPECT_EQ(directory, c.directoryLength ? path.data() : nullptr);
  }
  const KSString narrow("x/y.z");
  EXPECT_STREQ(narrow.GetExtension(), ".z");
  EXPECT_STREQ(narrow.GetFileName(), "y.z");
}

TEST(KSBasicStringTest, ToLowerCopyLowersAToZUnitByUnit) {
  TestAllocator heap;
  KSString name("DATA/Chr.BND", &heap);
  name.SetCharacterCode(CS_UTF8);
  const KSString lower = KSToLowerCopy(name);
  EXPECT_EQ(lower, "data/chr.bnd");
  EXPECT_EQ(lower.GetAllocator(), &heap);
  EXPECT_EQ(lower.GetCharacterCode(), CS_UTF8);
  EXPECT_EQ(KSTX::ToLowerCopy(KSString("\x83\x41Z\xc0")), "\x83\x61z\xc0");
  EXPECT_EQ(Units(KSTX::ToLowerCopy(KSWString(u"A\u00c9Z"))), u"a\u00c9z");
}

TEST(KSBasicStringTest, ReleaseGivesTheBlockBackAndKeepsTheHeap) {
  TestAllocator heap;
  KSWString s(u"long enough to need a block of its own", &heap);
  EXPECT_EQ(heap.liveBlocks, 1u);
  s.Release();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(heap.liveBlocks, 0u);
  EXPECT_EQ(s.GetAllocator(), &heap);
  s = u"again a text long enough to need a block";
  EXPECT_EQ(heap.liveBlocks, 1u);
}

TEST(KSBasicStringTest, TemporaryStringsLiveOnTheThreadsTemporaryHeap) {
  KSTX::KSTemporaryWString path;
  path.Format(u"temp:/%02x/%s", 10, u"a name long enough to need a block of the heap");
  EXPECT_EQ(path.GetAllocator(), KSGetThreadTemporaryAllocator());
  EXPECT_TRUE(KSIsThreadTemporaryAddress(path.data()));
  KSTX::KSTemporaryString narrow;
  KSTX::AppendConvertedText(narrow, path.c_str(), KSTX::KSTemporaryString::npos, nullptr);
  EXPECT_EQ(narrow.substr(0, 9), "temp:/0a/");
}

TEST(KSBasicStringTest, WorksAsAHashKey) {
  std::unordered_map<KSWString, int32_t> map;
  map[KSWString(u"one")] = 1;
  map[KSWString(u"two")] = 2;
  EXPECT_EQ(map.at(KSWString(u"two")), 2);
  EXPECT_EQ(map.count(KSWString(u"three")), 0u);
}

} // namespace

} // namespace basic_string_test
