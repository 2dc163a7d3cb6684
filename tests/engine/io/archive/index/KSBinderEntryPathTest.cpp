#include <gtest/gtest.h>

#include <string>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/bnd4/image/KSBinder4Reader.h"
#include "engine/io/archive/index/KSBinderEntryPath.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace binder_entry_path_test {

namespace {

std::u16string Text(const KSTX::KSWString& s) { return std::u16string(s.data(), s.size()); }

const std::string kSo = "\x83\x5C"; // ソ, whose trail byte is '\'
constexpr char16_t kWideSo = 0x30BD;

TEST(KSBinderEntryPathTest, WideConversions) {
  const struct {
    const char16_t* in;
    const char16_t* stripped;
    const char16_t* directory;
    const char16_t* last;
  } cases[] = {
      {u"\\\\a", u"\\a", u"\\a\\", u"a"},
      {u"a", u"a", u"a\\", u"a"},
      {u"\\a", u"a", u"a\\", u"a"},
      {u"a\\", u"a\\", u"a\\", u"a"},
      {u"\\a\\b\\", u"a\\b\\", u"a\\b\\", u"b"},
      {u"b", u"b", u"b\\", u"b"},
      {u"", u"", u"\\", u""},
  };
  for (const auto& c : cases) {
    KSTX::KSWString out;
    KSIO::StripLeadingSeparator(out, c.in);
    EXPECT_EQ(Text(out), c.stripped);
    KSIO::ToDirectoryPath(out, c.in);
    EXPECT_EQ(Text(out), c.directory);
    KSIO::GetLastPathComponent(out, c.in);
    EXPECT_EQ(Text(out), c.last);
  }
}

TEST(KSBinderEntryPathTest, NarrowConversionsWalkWholeCharacters) {
  KSTX::KSWString out;
  KSIO::NarrowNameToPath(out, "\\\\a");
  EXPECT_EQ(Text(out), u"\\a");
  KSIO::ToDirectoryPathA(out, "\\a");
  EXPECT_EQ(Text(out), u"a\\");
  KSIO::ToDirectoryPathA(out, "a\\");
  EXPECT_EQ(Text(out), u"a\\");
  // ソ ends in the byte '\', yet the text does not end in a separator.
  KSIO::ToDirectoryPathA(out, ("\\dir\\" + kSo).c_str());
  EXPECT_EQ(Text(out), u"dir\\" + std::u16string(1, kWideSo) + u"\\");
  KSIO::NarrowNameToPath(out, (kSo + "x").c_str());
  EXPECT_EQ(Text(out), std::u16string(1, kWideSo) + u"x");
}

TEST(KSBinderEntryPathTest, DotSegmentsWide) {
  const struct {
    const char16_t* in;
    const char16_t* out;
    bool changed;
  } cases[] = {
      {u".", u"", true},
      {u"a\\b", u"a\\b", false},
      {u"a\\.\\b", u"a\\b", true},
      {u"a\\b\\.", u"a\\b\\", true},
      {u"a\\.x", u"a\\.x", false},
      {u"a\\..\\b", u"a\\..\\b", false},
      {u"a\\.\\.\\b", u"a\\b", true},
      {u"\\.\\a\\.", u"\\a\\", true},
  };
  for (const auto& c : cases) {
    KSTX::KSWString path(c.in);
    EXPECT_EQ(KSIO::RemoveDotSegmentsW(path), c.changed) << static_cast<int>(c.in[0]);
    EXPECT_EQ(Text(path), c.out);
  }
}

TEST(KSBinderEntryPathTest, DotSegmentsNarrow) {
  const struct {
    std::string in;
    std::string out;
    bool changed;
  } cases[] = {
      {".", "", true},
      {"a\\b", "a\\b", false},
      {"a\\..\\b", "a.\\b", true},
      {"a\\.x", "ax", true},
      {"a\\.\\b", "a\\b", true},
      // The '\' inside ソ is no separator, so ".txt" after it stays.
      {kSo + ".txt", kSo + ".txt", false},
      {"\\d\\" + kSo + "\\.x", "\\d\\" + kSo + "x", true},
  };
  for (const auto& c : cases) {
    KSTX::KSString path(c.in.c_str());
    EXPECT_EQ(KSIO::RemoveDotSegments(path), c.changed) << c.in;
    EXPECT_EQ(std::string(path.data(), path.size()), c.out) << c.in;
  }
}

TEST(KSBinderEntryPathTest, EqualityIgnoresTheCaseOfLettersOnly) {
  EXPECT_TRUE(KSIO::EqualsIgnoreCase(KSTX::KSWString(u"\\Chr\\A.BIN"), KSTX::KSWString(u"\\chr\\a.bin")));
  EXPECT_TRUE(KSIO::EqualsIgnoreCase(KSTX::KSWString(u"abc"), u"ABC"));
  EXPECT_FALSE(KSIO::EqualsIgnoreCase(KSTX::KSWString(u"abc"), u"abcd"));
  EXPECT_FALSE(KSIO::EqualsIgnoreCase(KSTX::KSWString(u"\x30A2"), u"\x30C2"));
  EXPECT_FALSE(KSIO::EqualsIgnoreCase(KSTX::KSWString(u"a"), static_cast<const char16_t*>(nullptr)));
}

TEST(KSBinderEntryPathTest, EntryPathsOfBothContainerKinds) {
  for (bool wide : {false, true}) {
    bnd3test::Bnd3Options options;
    options.nameKind = 3;
    options.wideNames = wide;
    bnd3test::Bnd3Entry entry;
    entry.name = "\\chr\\" + kSo + ".bin";
    entry.wideName = u"\\chr\\" + std::u16string(1, kWideSo) + u".bin";
    bnd3test::Bytes image = bnd3test::Bnd3ImageBuilder(options).Add(entry).Build();
    KSIO::KSBinder3Reader reader(image.data(), image.size());
    KSTX::KSWString out;
    ASSERT_TRUE(KSIO::GetBinder3EntryPath(out, reader, 0));
    EXPECT_EQ(Text(out), u"chr\\" + std::u16string(1, kWideSo) + u".bin");
    EXPECT_FALSE(KSIO::GetBinder3EntryPath(out, reader, 1));
  }
  bnd3test::Bnd3Options unnamed;
  unnamed.nameKind = 0;
  bnd3test::Bytes image = bnd3test::Bnd3ImageBuilder(unnamed).Add(std::string("x")).Build();
  KSIO::KSBinder3Reader reader(image.data(), image.size());
  KSTX::KSWString out;
  EXPECT_FALSE(KSIO::GetBinder3EntryPath(out, reader, 0));

  for (bool unicode : {false, true}) {
    bnd4test::Bnd4Options options;
    options.unicode = unicode;
    options.namesKind = 3;
    const std::u16string name = u"\\map\\" + std::u16string(1, kWideSo) + u".tpf";
    bnd4test::Bytes bnd4 = bnd4test::Bnd4ImageBuilder(options).Add(name, "x").Build();
    KSIO::KSBinder4Reader bnd4Reader(bnd4.data(), bnd4.size(), false, KSIO::KS_BINDER4_HASH_OFF);
    ASSERT_TRUE(KSIO::GetBinder4EntryPath(out, bnd4Reader, 0));
    EXPECT_EQ(Text(out), name.substr(1));
    EXPECT_FALSE(KSIO::GetBinder4EntryPath(out, bnd4Reader, 1));
  }
}

} // namespace

} // namespace binder_entry_path_test
