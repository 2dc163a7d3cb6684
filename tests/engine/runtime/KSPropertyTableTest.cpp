#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/runtime/KSPropertyTable.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

using KSSY::KSPropertyTable;

namespace {

std::u16string Units(const KSTX::KSWString& text) { return std::u16string(text.data(), text.size()); }

std::vector<std::pair<std::u16string, std::u16string>> Entries(const KSPropertyTable& table) {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  for (const auto& [key, value] : table)
    entries.emplace_back(Units(key), Units(value));
  return entries;
}

bool LoadText(KSPropertyTable& table, const std::string& text, KSCharacterCode encoding = CS_SHIFT_JIS,
              bool overwrite = true) {
  return table.LoadFromMemory(text.data(), text.size(), encoding, overwrite);
}

class PropertyTableTest : public ::testing::Test {
protected:
  TestAllocator allocator;
};

} // namespace

TEST_F(PropertyTableTest, TypedGettersConvertTheExpandedValue) {
  KSPropertyTable table(&allocator);
  struct Case {
    const char16_t* value;
    bool boolean;
    int32_t integer;
    uint32_t unsignedInteger; // 99 is the default
    double real;
  } cases[] = {
      {u"YES", true, 0, 99, 0.0},
      {u"yes", true, 0, 99, 0.0},
      {u"TRUE", true, 0, 99, 0.0},
      {u"True", false, 0, 99, 0.0},
      {u" yes", false, 0, 99, 0.0},
      {u"1", false, 1, 1, 1.0},
      {u"", false, 0, 0, 0.0},
      {u"12abc", false, 12, 99, 12.0},
      {u"-7", false, -7, 99, -7.0},
      {u"abc", false, 0, 99, 0.0},
      {u"007", false, 7, 7, 7.0},
      {u"4294967295", false, INT32_MAX, 4294967295u, 4294967295.0},
      {u"4294967296", false, INT32_MAX, 99, 4294967296.0},
      {u"-99999999999", false, INT32_MIN, 99, -99999999999.0},
      {u"  -2.5e2xyz", false, -2, 99, -250.0},
      {u"${num}0", false, 40, 40, 40.0},
  };
  table.SetString(u"num", u"4");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    table.SetString(u"k", c.value);
    EXPECT_EQ(table.GetBool(u"k", true), c.boolean) << "bool";
    EXPECT_EQ(table.GetInt(u"k", 5), c.integer) << "int";
    EXPECT_EQ(table.GetUInt(u"k", 99), c.unsignedInteger) << "uint";
    EXPECT_EQ(table.GetDouble(u"k", 5.0), c.real) << "double";
    EXPECT_EQ(table.GetFloat(u"k", 5.0f), static_cast<float>(c.real)) << "float";
  }
}

TEST_F(PropertyTableTest, AbsentKeysGiveTheDefaultUnconverted) {
  KSPropertyTable table(&allocator);
  table.SetString(u"Core.X", u"a");
  EXPECT_EQ(table.GetInt(u"missing", INT32_MIN), INT32_MIN);
  EXPECT_EQ(table.GetUInt(u"missing", 4000000000u), 4000000000u);
  EXPECT_TRUE(table.GetBool(u"missing", true));
  EXPECT_FALSE(table.GetBool(u"missing", false));
  EXPECT_EQ(table.GetFloat(u"missing", 0.1f), 0.1f);
  EXPECT_EQ(table.GetDouble(u"missing", -1e300), -1e300);
  // The key is taken literally and the default is expanded.
  EXPECT_EQ(Units(table.GetString(u"${Core.X}", u"${Core.X}-${none}")), u"a-${none}");
}

TEST_F(PropertyTableTest, ReferencesExpandInsideOutAndUnknownOnesStay) {
  KSPropertyTable table(&allocator);
  table.SetString(u"b", u"B");
  table.SetString(u"empty", u"");
  table.SetString(u"Mode", u"Easy");
  table.SetString(u"Level.Easy", u"3");
  table.SetString(u"chain1", u"${chain2}!");
  table.SetString(u"chain2", u"${b}?");
  table.SetString(u"open", u"${");
  struct Case {
    const char16_t* value;
    const char16_t* expected;
  } cases[] = {
      {u"x${b}y", u"xBy"},
      {u"x${nob}y", u"x${nob}y"},
      {u"x${empty}y", u"x${empty}y"},
      {u"p${q", u"p${q"},
      {u"${b}${", u"B${"},
      {u"${b}${nob}${b}", u"B${nob}B"},
      {u"${Level.${Mode}}", u"3"},
      {u"${Level.${nob}}", u"${Level.${nob}}"},
      {u"${chain1}", u"B?!"},
      {u"${}", u"${}"},
      // Inserted text is not scanned again at the same level.
      {u"${open}{b}", u"${{b}"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    table.SetString(u"k", c.value);
    EXPECT_EQ(Units(table.GetString(u"k", u"")), c.expected);
    KSTX::KSWString text(c.value);
    table.Expand(text);
    EXPECT_EQ(Units(text), c.expected);
  }
  // The stored value keeps its references.
  EXPECT_EQ(Units(*table.Find(u"chain1")), u"${chain2}!");
}

TEST_F(PropertyTableTest, ExpandReferenceReportsWhereScanningGoesOn) {
  KSPropertyTable table(&allocator);
  table.SetString(u"b", u"BBB");
  KSTX::KSWString text(u"a${b}c${x}d${");
  EXPECT_EQ(table.ExpandReference(text, 1), 4u); // just after the inserted text
  EXPECT_EQ(Units(text), u"aBBBc${x}d${");
  EXPECT_EQ(table.ExpandReference(text, 5), 9u); // just after the unknown reference
  EXPECT_EQ(table.ExpandReference(text, 10), KSPropertyTable::npos);
  EXPECT_EQ(Units(text), u"aBBBc${x}d${");
}

TEST_F(PropertyTableTest, CyclesEndWithTheRepeatedReferenceInPlace) {
  KSPropertyTable table(&allocator);
  table.SetString(u"self", u"x${self}");
  table.SetString(u"p", u"<${q}>");
  table.SetString(u"q", u"[${p}]");
  EXPECT_EQ(Units(table.GetString(u"self", u"")), u"x${self}");
  EXPECT_EQ(Units(table.GetString(u"p", u"")), u"<[${p}]>");
  EXPECT_EQ(Units(table.GetString(u"q", u"")), u"[<${q}>]");
  EXPECT_EQ(table.GetInt(u"self", 1), 0);
}

TEST_F(PropertyTableTest, DeepChainsAndNestingStopAtTheDepthLimit) {
  KSPropertyTable table(&allocator);
  // A chain short enough resolves completely; a long one ends with a
  // reference left in place instead of recursing on.
  auto chainKey = [](int i) { return u"c" + std::u16string(static_cast<size_t>(i), u'x'); };
  for (int i = 0; i < 200; ++i)
    table.SetString(chainKey(i), i == 199 ? std::u16string(u"end") : u"${" + chainKey(i + 1) + u"}");
  EXPECT_EQ(Units(table.GetString(chainKey(190), u"")), u"end");
  const std::u16string longChain = Units(table.GetString(chainKey(0), u""));
  ASSERT_GT(longChain.size(), 4u);
  EXPECT_EQ(longChain.substr(0, 3), u"${c") << "a reference stays";
  EXPECT_LT(longChain.size(), chainKey(199).size());

  // Deep "${" nesting in one value, far beyond any stack's reach.
  const size_t depth = 200000;
  std::u16string nested;
  nested.reserve(depth * 3 + 1);
  for (size_t i = 0; i < depth; ++i)
    nested += u"${";
  nested += u"b";
  nested.append(depth, u'}');
  table.SetString(u"b", u"B");
  table.SetString(u"nested", nested);
  EXPECT_EQ(table.GetString(u"nested", u"").size(), nested.size());
}

TEST_F(PropertyTableTest, ExponentialReferencesStopAtTheLengthAndCountLimits) {
  KSPropertyTable table(&allocator);
  table.SetString(u"e0", u"0123456789");
  for (int i = 1; i <= 40; ++i) {
    const std::u16string previous = u"e" + std::u16string(1, char16_t(u'0' + (i - 1) % 10)) +
                                    std::u16string(static_cast<size_t>((i - 1) / 10), u'+');
    const std::u16string key =
        u"e" + std::u16string(1, char16_t(u'0' + i % 10)) + std::u16string(static_cast<size_t>(i / 10), u'+');
    table.SetString(key, u"${" + previous + u"}${" + previous + u"}");
  }
  const KSTX::KSWString text = table.GetString(u"e0++++", u""); // e40
  EXPECT_LE(text.size(), KSPropertyTable::kMaxExpandedLength);
  EXPECT_NE(std::u16string_view(text).find(u"${"), std::u16string_view::npos);
  // Small trees still expand in full.
  EXPECT_EQ(table.GetString(u"e3", u"").size(), 80u);
}

TEST_F(PropertyTableTest, KeysOrderByCodeUnitsAndSetAlwaysOverwrites) {
  KSPropertyTable table(&allocator);
  for (const char16_t* key : {u"Core.Io", u"a", u"\uFF21", u"Core.IO.Alias.chr", u"B", u"Core.IO", u""})
    table.SetString(key, u"1");
  table.SetString(u"a", u"2");
  std::vector<std::u16string> keys;
  for (const auto& entry : Entries(table))
    keys.push_back(entry.first);
  EXPECT_EQ(keys,
            (std::vector<std::u16string>{u"", u"B", u"Core.IO", u"Core.IO.Alias.chr", u"Core.Io", u"a", u"\uFF21"}));
  EXPECT_EQ(Units(table.GetString(u"a", u"")), u"2");
}

TEST_F(PropertyTableTest, SetStringCopiesTheEncodingByteAndLoadedValuesAreUTF16) {
  KSPropertyTable table(&allocator);
  KSTX::KSWString value(u"v");
  value.SetCharacterCode(CS_UTF8);
  table.SetString(u"k", value);
  EXPECT_EQ(table.Find(u"k")->GetCharacterCode(), CS_UTF8);
  EXPECT_EQ(table.GetString(u"k", u"").GetCharacterCode(), CS_UTF8);
  EXPECT_EQ(table.GetString(u"k", u"").GetAllocator(), &allocator);
  LoadText(table, "k=w");
  EXPECT_EQ(table.Find(u"k")->GetCharacterCode(), CS_UTF16);
}

TEST_F(PropertyTableTest, LoadSplitsTrimsAndSkipsLines) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    bool result;
  } cases[] = {
      {"key=a=b", {{u"key", u"a=b"}}, true},
      {"  key  =  value  # note", {{u"key", u"value"}}, true},
      {"#key=value", {}, false},
      {"key value", {}, false},
      {" = x", {{u"", u"x"}}, true},
      {"[Core]", {}, false},
      {"\t\v\b\a k \a=\t v \r", {{u"k", u"v"}}, true},
      {"a = x y\f", {{u"a", u"x y\f"}}, true},
      {"k=#", {{u"k", u""}}, true},
      {std::string("a=1\0b=2\n\nc", 10), {{u"a", u"1"}, {u"b", u"2"}}, true},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KSPropertyTable table(&allocator);
    EXPECT_EQ(LoadText(table, c.text), c.result);
    EXPECT_EQ(Entries(table), c.entries);
  }
}

TEST_F(PropertyTableTest, CrLfAndLfTextLoadTheSameEntries) {
  KSPropertyTable unix(&allocator), dos(&allocator), mac(&allocator);
  EXPECT_TRUE(LoadText(unix, "a=1\nb = 2\n# c=3\nd=4"));
  EXPECT_TRUE(LoadText(dos, "a=1\r\nb = 2\r\n# c=3\r\nd=4\r\n"));
  EXPECT_TRUE(LoadText(mac, "a=1\rb = 2\r# c=3\rd=4\r"));
  EXPECT_EQ(Entries(unix), Entries(dos));
  EXPECT_EQ(Entries(unix), Entries(mac));
  EXPECT_EQ(Entries(unix).size(), 3u);
}

TEST_F(PropertyTableTest, ByteOrderMarkSwitchesTheCallersEncodingToUTF8) {
  KSPropertyTable table(&allocator);
  KSCharacterCode encoding = CS_SHIFT_JIS;
  const std::string text = "\n\xEF\xBB\xBFk=\xC3\xA9\nj=\xE3\x81\x82";
  EXPECT_TRUE(table.LoadFromMemory(text.data(), text.size(), encoding, true));
  EXPECT_EQ(encoding, CS_UTF8);
  EXPECT_EQ(Entries(table),
            (std::vector<std::pair<std::u16string, std::u16string>>{{u"j", u"\u3042"}, {u"k", u"\u00E9"}}));

  // Without the mark the same bytes are code page 932 (two half-width kana).
  KSPropertyTable plain(&allocator);
  encoding = CS_SHIFT_JIS;
  EXPECT_TRUE(LoadText(plain, "k=\xC3\xA9", encoding));
  EXPECT_EQ(Units(*plain.Find(u"k")), u"\uFF83\uFF69");
  // A mark after the first non-empty line is ordinary text.
  KSPropertyTable late(&allocator);
  encoding = CS_SHIFT_JIS;
  EXPECT_TRUE(late.LoadFromMemory("x=1\n\xEF\xBB\xBFy=2", 10, encoding, true));
  EXPECT_EQ(encoding, CS_SHIFT_JIS);
  EXPECT_FALSE(late.Contains(u"y"));
}

TEST_F(PropertyTableTest, EncodingsThatDoNotDecodeLoadNothing) {
  KSPropertyTable table(&allocator);
  for (KSCharacterCode encoding : {CS_UTF16, CS_EUC_JP}) {
    EXPECT_FALSE(LoadText(table, "a=1\nb=2", encoding));
    EXPECT_EQ(table.GetCount(), 0u);
  }
  KSCharacterCode iso = CS_ISO_8859_1;
  EXPECT_TRUE(table.LoadFromMemory("a=1", 3, iso, true));
}

TEST_F(PropertyTableTest, OverwriteDecidesWhetherExistingKeysChange) {
  KSPropertyTable table(&allocator);
  table.SetString(u"a", u"old");
  EXPECT_TRUE(LoadText(table, "a=new\nb=added", CS_SHIFT_JIS, false));
  EXPECT_EQ(Entries(table), (std::vector<std::pair<std::u16string, std::u16string>>{{u"a", u"old"}, {u"b", u"added"}}));
  // A line that changes nothing still counts as found.
  EXPECT_TRUE(LoadText(table, "a=again", CS_SHIFT_JIS, false));
  EXPECT_TRUE(LoadText(table, "a=new", CS_SHIFT_JIS, true));
  EXPECT_EQ(Units(*table.Find(u"a")), u"new");
}

TEST_F(PropertyTableTest, LongLinesAreCutIntoBufferSizedLines) {
  KSPropertyTable table(&allocator);
  // 1023 bytes make one line; the rest is read as the next line.
  const std::string first = "k=" + std::string(1021, 'v');
  EXPECT_TRUE(LoadText(table, first + "z=1\nafter=2"));
  EXPECT_EQ(table.Find(u"k")->size(), 1021u);
  EXPECT_EQ(Units(*table.Find(u"z")), u"1");
  EXPECT_EQ(Units(*table.Find(u"after")), u"2");
}

TEST_F(PropertyTableTest, ArbitraryBytesNeverBreakTheReader) {
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 3000, '\0');
    for (char& b : bytes) {
      const uint32_t pick = random() % 16;
      b = pick < 3 ? "=#\n"[pick] : pick < 5 ? "${}"[pick - 3] : static_cast<char>(random());
    }
    KSPropertyTable table(&allocator);
    for (KSCharacterCode encoding : {CS_SHIFT_JIS, CS_UTF8}) {
      KSCharacterCode code = encoding;
      table.LoadFromMemory(bytes.data(), bytes.size(), code, round % 2 == 0);
    }
    for (const auto& [key, value] : table) {
      table.GetString(key, u"");
      table.GetInt(key, 0);
    }
  }
}

TEST_F(PropertyTableTest, SaveWritesEntriesInKeyOrderUnexpanded) {
  KSPropertyTable table(&allocator);
  table.SetString(u"a", u"2");
  table.SetString(u"B", u"1");
  table.SetString(u"r", u"${B} \u3042");
  char buffer[128] = {};
  uint64_t written = 0;
  EXPECT_TRUE(table.SaveToMemory(buffer, sizeof buffer, CS_SHIFT_JIS, &written));
  EXPECT_EQ(std::string(buffer, written), "B\t = \t1\r\na\t = \t2\r\nr\t = \t${B} \x82\xA0\r\n");

  char16_t wide[64] = {};
  EXPECT_TRUE(table.SaveToMemory(wide, sizeof wide, CS_UTF16, &written));
  EXPECT_EQ(std::u16string(wide, written / 2), u"B\t = \t1\r\na\t = \t2\r\nr\t = \t${B} \u3042\r\n");

  // What was written loads back into the same entries.
  KSPropertyTable again(&allocator);
  KSCharacterCode encoding = CS_SHIFT_JIS;
  EXPECT_TRUE(again.LoadFromMemory(buffer, sizeof buffer, encoding, true));
  EXPECT_EQ(Entries(again), Entries(table));
}

TEST_F(PropertyTableTest, SaveReportsTextThatDoesNotFit) {
  KSPropertyTable table(&allocator);
  table.SetString(u"key", u"value");
  char buffer[8];
  uint64_t written = 0;
  EXPECT_FALSE(table.SaveToMemory(buffer, sizeof buffer, CS_UTF8, &written));
  EXPECT_EQ(written, sizeof buffer);
  EXPECT_FALSE(table.SaveToMemory(nullptr, 0, CS_UTF8, &written));
  EXPECT_EQ(written, 0u);
  KSPropertyTable empty(&allocator);
  EXPECT_TRUE(empty.SaveToMemory(nullptr, 0, CS_UTF8));
}

TEST_F(PropertyTableTest, CopyLivesOnItsOwnAllocatorAndEveryBlockGoesBack) {
  TestAllocator other;
  {
    KSPropertyTable table(&allocator);
    table.SetString(u"a", u"1");
    table.SetString(u"b", u"${a}");
    KSPropertyTable copy(table, &other);
    table.SetString(u"a", u"changed");
    EXPECT_EQ(Units(copy.GetString(u"b", u"")), u"1");
    EXPECT_EQ(copy.begin()->first.GetAllocator(), &other);
    EXPECT_GT(other.liveBlocks, 0u);
  }
  EXPECT_EQ(allocator.liveBlocks, 0u);
  EXPECT_EQ(other.liveBlocks, 0u);
}

TEST_F(PropertyTableTest, AllocatorWithoutContainerCapabilityStops) {
  TestAllocator plain(7001, 0x13);
  EXPECT_EQ(PanicMessageOf([&] { KSPropertyTable table(&plain); }),
            "Tried to create container with incompatible heap.");
}
