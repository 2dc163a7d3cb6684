#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/index/KSBinderNameText.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/support/TestAllocator.h"

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;
using KSIO::KSBinder3EntryInfo;
using KSIO::KSBinder3Reader;

// Code page 932 bytes and their UTF-16 characters. The trail byte of ア is
// 'A' and that of ヂ is 'a'; the trail byte of ソ and of 表 is '\'.
const std::string kA = "\x83\x41";    // ア U+30A2
const std::string kDi = "\x83\x61";   // ヂ U+30C2
const std::string kSo = "\x83\x5C";   // ソ U+30BD
const std::string kHyou = "\x95\x5C"; // 表 U+8868
constexpr char16_t kWideA = 0x30A2;
constexpr char16_t kWideDi = 0x30C2;
constexpr char16_t kWideSo = 0x30BD;
constexpr char16_t kNoCodePage932 = 0x00A2; // ¢ has no code page 932 code

Bytes ImageOf(const std::vector<Bnd3Entry>& entries, bool wide, uint8_t nameKind = 3) {
  Bnd3Options options;
  options.wideNames = wide;
  options.nameKind = nameKind;
  Bnd3ImageBuilder builder(options);
  for (const Bnd3Entry& entry : entries)
    builder.Add(entry);
  return builder.Build();
}

Bnd3Entry Named(const std::string& narrow, const std::u16string& wide, uint8_t flags = 0x40) {
  Bnd3Entry entry;
  entry.name = narrow;
  entry.wideName = wide;
  entry.flags = flags;
  entry.data = {1};
  return entry;
}

Bnd3Entry Ascii(const std::string& name, uint8_t flags = 0x40) {
  return Named(name, std::u16string(name.begin(), name.end()), flags);
}

// Runs a check on a reader without an index, then on one with an index
// built from the same image.
template <class Check> void WithAndWithoutIndex(Bytes& image, Check&& check) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with index" : "without index");
    KSBinder3Reader reader;
    ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
    if (indexed) {
      ASSERT_TRUE(reader.AttachIndex(nullptr, nullptr, 0));
    }
    check(reader, indexed);
  }
}

TEST(KSBinder3LookupTest, FindsNamesIgnoringLetterCaseInEitherForm) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16 names" : "narrow names");
    Bytes image = ImageOf({Ascii("\\data\\b.txt"), Ascii("\\data\\a.txt"), Ascii("\\data\\c")}, wide);
    WithAndWithoutIndex(image, [](KSBinder3Reader& reader, bool) {
      KSBinder3EntryInfo entry;
      ASSERT_EQ(reader.GetEntryInfoByName("\\DATA\\A.TXT", &entry), KSIO::KS_BINDER_OK);
      EXPECT_EQ(entry.GetIndex(), 1u);
      ASSERT_EQ(reader.GetEntryInfoByNameW(u"\\Data\\C", &entry), KSIO::KS_BINDER_OK);
      EXPECT_EQ(entry.GetIndex(), 2u);
      EXPECT_EQ(reader.GetEntryInfoByName("\\data\\d.txt", &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
      EXPECT_EQ(reader.GetEntryInfoByNameW(u"\\data\\a.tx", &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
      EXPECT_EQ(reader.GetEntryInfoByNameW(u"\\data\\a.txtx", &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
    });
  }
}

TEST(KSBinder3LookupTest, SearchStartsWhereTheLastOneHit) {
  // Two entries share a name: which one a lookup finds shows where the
  // search began.
  Bytes image = ImageOf(
      {Ascii("dup"), Ascii("e1"), Ascii("e2"), Ascii("e3"), Ascii("e4"), Ascii("five"), Ascii("dup"), Ascii("e7")},
      false, 1);
  KSBinder3Reader reader(image.data(), image.size());
  KSBinder3EntryInfo entry;
  ASSERT_EQ(reader.GetEntryInfoByName("dup", &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetIndex(), 0u);
  ASSERT_EQ(reader.GetEntryInfoByName("five", &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetLastFoundIndex(), 5u);
  ASSERT_EQ(reader.GetEntryInfoByName("dup", &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetIndex(), 6u);
  // From entry 7 the search wraps to the start.
  ASSERT_EQ(reader.GetEntryInfoByName("e7", &entry), KSIO::KS_BINDER_OK);
  ASSERT_EQ(reader.GetEntryInfoByName("DUP", &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetIndex(), 0u);
  // A miss leaves the start where it was.
  EXPECT_EQ(reader.GetEntryInfoByName("none", &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
  EXPECT_EQ(reader.GetLastFoundIndex(), 0u);
  // A new image starts at entry 0 again.
  ASSERT_EQ(reader.GetEntryInfoByName("five", &entry), KSIO::KS_BINDER_OK);
  ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetLastFoundIndex(), 0u);
}

TEST(KSBinder3LookupTest, LookupErrors) {
  KSBinder3Reader reader;
  KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfoByName("a", &entry), KSIO::KS_BINDER_ERROR_NOT_OPEN);
  EXPECT_EQ(reader.GetEntryInfoByNameW(u"a", &entry), KSIO::KS_BINDER_ERROR_NOT_OPEN);
  Bytes image = ImageOf({Ascii("a")}, false);
  ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetEntryInfoByName(nullptr, &entry), KSIO::KS_BINDER_ERROR_ARGUMENT);
  EXPECT_EQ(reader.GetEntryInfoByNameW(u"a", nullptr), KSIO::KS_BINDER_ERROR_ARGUMENT);
  Bytes unnamed = ImageOf({Ascii("a")}, false, 0);
  ASSERT_EQ(reader.Open(unnamed.data(), unnamed.size()), KSIO::KS_BINDER_OK);
  EXPECT_EQ(reader.GetEntryInfoByName("a", &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
  EXPECT_FALSE(reader.Exists("a"));
  EXPECT_FALSE(reader.HasEntriesUnder(""));
}

TEST(KSBinder3LookupTest, ExistsNeedsAPresentEntry) {
  Bytes image = ImageOf({Ascii("\\a.bin"), Ascii("\\gone.bin", 0x80)}, false);
  WithAndWithoutIndex(image, [](KSBinder3Reader& reader, bool) {
    KSBinder3EntryInfo entry;
    EXPECT_EQ(reader.GetEntryInfoByName("\\gone.bin", &entry), KSIO::KS_BINDER_OK);
    EXPECT_FALSE(reader.Exists("\\gone.bin"));
    EXPECT_FALSE(reader.ExistsW(u"\\gone.bin"));
    EXPECT_TRUE(reader.Exists("\\A.BIN"));
    EXPECT_TRUE(reader.ExistsW(u"\\a.bin"));
    EXPECT_FALSE(reader.Exists(nullptr));
  });
}

TEST(KSBinder3LookupTest, DirectoriesExistWhenEntriesLieUnderThem) {
  const struct {
    const char* path;
    bool linear;
    bool indexed;
    bool fileLike = false; // Exists looks for an entry of that name instead
  } cases[] = {
      {"\\chr\\c0000", true, true},
      {"\\chr\\c0000\\", true, true},
      {"\\CHR", true, true},
      // A name that merely begins with the path is a sibling, not a child.
      {"\\chr\\c000", false, false},
      {"\\chr\\c00001", false, false},
      // The probe drops a final '.'; the index takes the path as it is.
      {"\\map\\m10.", true, false, true},
      {"\\map\\m1", false, false},
      {"\\nothing", false, false},
      {"", true, true},
  };
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16 names" : "narrow names");
    Bytes image = ImageOf(
        {Ascii("\\chr\\c0000\\c0000.chrbnd"), Ascii("\\chr\\c00001.chrbnd"), Ascii("\\map\\m10\\m10.tpf")}, wide);
    WithAndWithoutIndex(image, [&](KSBinder3Reader& reader, bool indexed) {
      for (const auto& c : cases) {
        const bool expected = indexed ? c.indexed : c.linear;
        const std::string path = c.path;
        const std::u16string widePath(path.begin(), path.end());
        EXPECT_EQ(reader.HasEntriesUnder(c.path), expected) << c.path;
        EXPECT_EQ(reader.HasEntriesUnderW(widePath.c_str()), expected) << c.path;
        EXPECT_EQ(reader.Exists(c.path), expected && !c.fileLike) << c.path;
        EXPECT_EQ(reader.ExistsW(widePath.c_str()), expected && !c.fileLike) << c.path;
      }
    });
  }
}

TEST(KSBinder3LookupTest, DirectoryNameTestAgreesAcrossForms) {
  const char* names[] = {"\\a\\b", "\\a\\b.c", "\\a.b\\c", "a.b", "", "\\", "\\a\\b.\\"};
  Bytes image = ImageOf({Ascii("x")}, true);
  KSBinder3Reader reader(image.data(), image.size());
  for (const char* name : names) {
    const std::string narrow = name;
    const std::u16string wide(narrow.begin(), narrow.end());
    EXPECT_EQ(reader.IsDirectoryName(name), reader.IsDirectoryNameW(wide.c_str())) << name;
    EXPECT_EQ(reader.IsDirectoryName(name), KSIO::IsDirectoryLikePath(name)) << name;
  }
  EXPECT_TRUE(reader.IsDirectoryName("\\a.b\\c"));
  EXPECT_FALSE(reader.IsDirectoryName("\\a\\b.c"));
  // The trail byte of 表 is not a separator: the last component is "x.表".
  EXPECT_FALSE(KSIO::IsDirectoryLikePath(("\\dir\\x." + kHyou).c_str()));
  EXPECT_TRUE(KSIO::IsDirectoryLikePath(("\\a.b\\" + kHyou).c_str()));
  EXPECT_FALSE(KSIO::IsDirectoryLikePathW(u"\\dir\\x.\x8868"));
}

TEST(KSBinder3LookupTest, ExistenceAnswersAreCachedPerTextForm) {
  TestAllocator cacheHeap;
  {
    Bytes image = ImageOf({Ascii("a.txt"), Ascii("b.txt")}, false);
    KSBinder3Reader reader;
    ASSERT_EQ(reader.Open(image.data(), image.size(), false, &cacheHeap), KSIO::KS_BINDER_OK);
    ASSERT_NE(reader.GetExistsCache(), nullptr);
    // A wide question on a narrow image asks the narrow question too, so
    // it comes first here.
    EXPECT_TRUE(reader.ExistsW(u"b.txt"));
    EXPECT_TRUE(reader.Exists("a.txt"));
    EXPECT_EQ(reader.GetFlags() & 0x3C, 0x3Cu);
    // The entries vanish behind the reader's back: the same texts are
    // answered from the cache, any other text is searched.
    image[32] = 0;
    image[32 + 16] = 0;
    EXPECT_TRUE(reader.Exists("a.txt"));
    EXPECT_TRUE(reader.ExistsW(u"b.txt"));
    EXPECT_FALSE(reader.Exists("A.TXT"));
    EXPECT_FALSE(reader.Exists("a.txt"));
    EXPECT_FALSE(reader.ExistsW(u"B.txt"));
    // Answers about another image are dropped when it is opened.
    image[32] = 0x40;
    reader.StoreExistsAnswer("a.txt", false);
    ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
    EXPECT_TRUE(reader.Exists("a.txt"));
    EXPECT_GT(cacheHeap.liveBlocks, 0u);
  }
  EXPECT_EQ(cacheHeap.liveBlocks, 0u);
}

TEST(KSBinder3LookupTest, ExistenceQuestionsFromSeveralThreads) {
  // Threads share one reader and its cache; each asks about names of its
  // own and of the others, present and absent, and every answer is right.
  std::vector<Bnd3Entry> entries;
  for (int i = 0; i < 40; ++i)
    entries.push_back(Ascii("\\d" + std::to_string(i % 4) + "\\f" + std::to_string(i) + ".bin"));
  Bytes image = ImageOf(entries, false);
  TestAllocator cacheHeap(7000, 0x73);
  KSBinder3Reader reader;
  ASSERT_EQ(reader.Open(image.data(), image.size(), false, &cacheHeap), KSIO::KS_BINDER_OK);
  int wrong[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        const int i = (round * 7 + t) % 50;
        const std::string name = "\\d" + std::to_string(i % 4) + "\\f" + std::to_string(i) + ".bin";
        const std::u16string wide(name.begin(), name.end());
        const bool expected = i < 40;
        if (reader.Exists(name.c_str()) != expected) ++wrong[t];
        if (reader.ExistsW(wide.c_str()) != expected) ++wrong[t];
        if (!reader.Exists(("\\d" + std::to_string(t)).c_str())) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(wrong[t], 0) << t;
}

TEST(KSBinder3LookupTest, WithoutACacheEveryQuestionSearches) {
  Bytes image = ImageOf({Ascii("a.txt")}, false);
  KSBinder3Reader reader(image.data(), image.size());
  EXPECT_EQ(reader.GetExistsCache(), nullptr);
  EXPECT_TRUE(reader.Exists("a.txt"));
  image[32] = 0;
  EXPECT_FALSE(reader.Exists("a.txt"));
  reader.StoreExistsAnswer("a.txt", true);
  EXPECT_FALSE(reader.Exists("a.txt"));
}

TEST(KSBinder3LookupTest, AQueryWithoutACodePage932FormMatchesNothing) {
  // Cut at the character the narrow form lacks, the query would name an
  // entry or a directory that is there.
  Bytes image = ImageOf({Ascii("\\a\\b"), Ascii("\\dir\\x.bin")}, false);
  WithAndWithoutIndex(image, [](KSBinder3Reader& reader, bool) {
    const std::u16string file = std::u16string(u"\\a\\b") + kNoCodePage932;
    const std::u16string directory = std::u16string(u"\\dir") + kNoCodePage932;
    KSBinder3EntryInfo entry;
    EXPECT_EQ(reader.GetEntryInfoByNameW(file.c_str(), &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
    EXPECT_FALSE(reader.ExistsW(file.c_str()));
    EXPECT_FALSE(reader.HasEntriesUnderW(directory.c_str()));
    EXPECT_FALSE(reader.ExistsW(directory.c_str()));
    EXPECT_TRUE(reader.ExistsW(u"\\dir"));
  });
  // A narrow query with a byte pair that has no character does not match
  // the entry on a UTF-16 image either.
  Bytes wide = ImageOf({Named("ab", u"a?b")}, true);
  KSBinder3Reader reader(wide.data(), wide.size());
  KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfoByName("a\x85\x40"
                                      "b",
                                      &entry),
            KSIO::KS_BINDER_ERROR_NOT_FOUND);
  EXPECT_EQ(reader.GetEntryInfoByName("a?b", &entry), KSIO::KS_BINDER_OK);
}

TEST(KSBinder3LookupTest, CaseFoldingLeavesDoubleByteCharactersAlone) {
  // ア and ヂ differ only in the case of their trail bytes.
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16 names" : "narrow names");
    Bytes image = ImageOf({Named(kA + ".bin", std::u16string(1, kWideA) + u".bin"),
                           Named(kSo + "A.bin", std::u16string(1, kWideSo) + u"A.bin")},
                          wide);
    WithAndWithoutIndex(image, [](KSBinder3Reader& reader, bool) {
      KSBinder3EntryInfo entry;
      EXPECT_EQ(reader.GetEntryInfoByName((kDi + ".bin").c_str(), &entry), KSIO::KS_BINDER_ERROR_NOT_FOUND);
      EXPECT_EQ(reader.GetEntryInfoByNameW((std::u16string(1, kWideDi) + u".bin").c_str(), &entry),
                KSIO::KS_BINDER_ERROR_NOT_FOUND);
      EXPECT_FALSE(reader.Exists((kDi + ".bin").c_str()));
      ASSERT_EQ(reader.GetEntryInfoByName((kA + ".BIN").c_str(), &entry), KSIO::KS_BINDER_OK);
      EXPECT_EQ(entry.GetIndex(), 0u);
      // Single-byte letters after a double-byte character still fold.
      ASSERT_EQ(reader.GetEntryInfoByName((kSo + "a.BIN").c_str(), &entry), KSIO::KS_BINDER_OK);
      EXPECT_EQ(entry.GetIndex(), 1u);
      ASSERT_EQ(reader.GetEntryInfoByNameW((std::u16string(1, kWideSo) + u"a.bin").c_str(), &entry),
                KSIO::KS_BINDER_OK);
    });
  }
}

TEST(KSBinder3LookupTest, ATrailByteBackslashIsNotASeparator) {
  // "\dir\ソ" ends in the byte '\', yet it names a directory ソ that holds
  // nothing here: the only entry is the sibling file "ソx.bin".
  Bytes image = ImageOf({Named("\\dir\\" + kSo + "x.bin", u"\\dir\\" + std::u16string(1, kWideSo) + u"x.bin")}, false);
  WithAndWithoutIndex(image, [](KSBinder3Reader& reader, bool) {
    EXPECT_FALSE(reader.HasEntriesUnder(("\\dir\\" + kSo).c_str()));
    EXPECT_FALSE(reader.Exists(("\\dir\\" + kSo).c_str()));
    EXPECT_TRUE(reader.Exists(("\\dir\\" + kSo + "X.BIN").c_str()));
    EXPECT_TRUE(reader.HasEntriesUnder("\\dir"));
  });
  Bytes nested =
      ImageOf({Named("\\dir\\" + kSo + "\\x.bin", u"\\dir\\" + std::u16string(1, kWideSo) + u"\\x.bin")}, false);
  WithAndWithoutIndex(nested, [](KSBinder3Reader& reader, bool) {
    EXPECT_TRUE(reader.HasEntriesUnder(("\\dir\\" + kSo).c_str()));
    EXPECT_TRUE(reader.HasEntriesUnderW((u"\\dir\\" + std::u16string(1, kWideSo)).c_str()));
  });
}

TEST(KSBinder3LookupTest, ExactConversionsBetweenTheForms) {
  KSIO::BinderText::WideName wide;
  ASSERT_TRUE(wide.Convert((kSo + "\\" + kHyou).c_str()));
  EXPECT_EQ(std::u16string(wide.data(), wide.size()), std::u16string({kWideSo, u'\\', 0x8868}));
  EXPECT_FALSE(wide.Convert("\x83"));     // a lead byte without its trail
  EXPECT_FALSE(wide.Convert("\x85\x40")); // a pair without a character
  KSIO::BinderText::NarrowName narrow;
  ASSERT_TRUE(narrow.Convert(u"\x30BDx"));
  EXPECT_EQ(std::string(narrow.data(), narrow.size()), kSo + "x");
  const std::u16string unmapped = std::u16string(u"ab") + kNoCodePage932;
  EXPECT_FALSE(narrow.Convert(unmapped.c_str()));
  // Long text leaves the inline buffer.
  const std::string longName(3000, 'q');
  ASSERT_TRUE(wide.Convert(longName.c_str()));
  EXPECT_EQ(wide.size(), 3000u);
  EXPECT_EQ(wide.data()[2999], u'q');
}

TEST(KSBinder3LookupTest, LongNamesAreFoundInEitherForm) {
  const std::string longName = "\\" + std::string(600, 'n') + ".bin";
  for (bool wide : {false, true}) {
    Bytes image = ImageOf({Ascii("\\short"), Ascii(longName)}, wide);
    KSBinder3Reader reader(image.data(), image.size());
    KSBinder3EntryInfo entry;
    const std::u16string wideName(longName.begin(), longName.end());
    EXPECT_EQ(reader.GetEntryInfoByName(longName.c_str(), &entry), KSIO::KS_BINDER_OK);
    EXPECT_EQ(reader.GetEntryInfoByNameW(wideName.c_str(), &entry), KSIO::KS_BINDER_OK);
    EXPECT_EQ(entry.GetIndex(), 1u);
  }
}

} // namespace
