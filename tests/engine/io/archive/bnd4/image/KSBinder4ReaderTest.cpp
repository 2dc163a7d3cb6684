#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/archive/index/KSBinderEntryPath.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"
#include "tests/engine/io/archive/bnd4/image/Bnd4TestSupport.h"

namespace binder4_reader_test {

namespace {

using namespace bnd4test;
using KSIO::KSBinder4EntryInfo;
using KSIO::KSBinder4Reader;

Bytes ThreeEntries(Bnd4Options options) {
  Bnd4ImageBuilder builder(std::move(options));
  builder.Add(u"\\chr\\c0000.bin", "alpha").Add(u"\\chr\\c1000.bin", "bravo!").Add(u"\\map\\m10.bin", "c");
  return builder.Build();
}

TEST(KSBinder4ReaderTest, OpensBothMagicsAlikeAndRefusesOthers) {
  Bnd4Options options;
  options.hashTable = true;
  for (const char* magic : {"BND4", "BHF4"}) {
    options.magic = magic;
    const Bytes image = ThreeEntries(options);
    KSBinder4Reader reader(image.data(), image.size(), false, KSIO::KS_BINDER4_HASH_ON);
    ASSERT_TRUE(reader.IsOpen()) << magic;
    EXPECT_EQ(reader.GetFileCount(), 3u);
    EXPECT_TRUE(reader.HasHashTable());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.GetVersion()), 6), "07D7R6");
    KSBinder4EntryInfo view;
    ASSERT_EQ(reader.FindByName(u"\\chr\\c1000.bin", &view), 0) << magic;
    EXPECT_EQ(view.GetIndex(), 1u);
    EXPECT_EQ(view.GetSize(), 6u);
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    // Only a "BND4" image holds its data.
    EXPECT_EQ(reader.GetEntryData(1, &data, &size), std::string(magic) == "BND4") << magic;
    if (data) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "bravo!");
    }
  }

  Bytes other = ThreeEntries({});
  std::memcpy(other.data(), "BND3", 4);
  KSBinder4Reader reader;
  EXPECT_EQ(reader.Open(other.data(), other.size(), false, nullptr, 0), KSIO::KS_BINDER4_INVALID);
  EXPECT_EQ(reader.Open(nullptr, 100, false, nullptr, 0), KSIO::KS_BINDER4_INVALID);
  EXPECT_FALSE(reader.IsOpen());
  // A closed reader answers nothing.
  KSBinder4EntryInfo view;
  uint32_t index;
  EXPECT_EQ(reader.GetFileCount(), 0u);
  EXPECT_EQ(reader.GetEntryInfo(0, &view), KSIO::KS_BINDER4_NOT_OPEN);
  EXPECT_EQ(reader.FindByName(u"a", &view), KSIO::KS_BINDER4_NOT_OPEN);
  EXPECT_EQ(reader.FindIndexById(1, &index), KSIO::KS_BINDER4_NOT_OPEN);
  EXPECT_FALSE(reader.Exists(u""));
  EXPECT_EQ(reader.GetVersion(), nullptr);
  EXPECT_EQ(reader.GetEntrySize(), 0u);

  // A failed open on an open reader closes it.
  const Bytes good = ThreeEntries({});
  ASSERT_EQ(reader.Open(good.data(), good.size(), false, nullptr, 0), 0);
  EXPECT_EQ(reader.Open(other.data(), other.size(), false, nullptr, 0), KSIO::KS_BINDER4_INVALID);
  EXPECT_FALSE(reader.IsOpen());
}

TEST(KSBinder4ReaderTest, ByteOrderBytesNeedTheCallersConsent) {
  struct Case {
    uint8_t byte4, byte5;
    bool allow;
    int32_t result;
  };
  const Case cases[] = {
      {0, 0, false, 0},
      {1, 0, false, KSIO::KS_BINDER4_BYTE_ORDER},
      {0, 1, false, KSIO::KS_BINDER4_BYTE_ORDER},
      {1, 1, true, 0},
      {0, 0, true, 0},
  };
  for (const Case& c : cases) {
    Bytes image = ThreeEntries({});
    image[4] = c.byte4;
    image[5] = c.byte5;
    KSBinder4Reader reader;
    EXPECT_EQ(reader.Open(image.data(), image.size(), c.allow, nullptr, 0), c.result)
        << int(c.byte4) << int(c.byte5) << c.allow;
    if (c.result == 0) {
      EXPECT_EQ(reader.GetByte4Flag(), c.byte4 != 0);
      EXPECT_EQ(reader.GetByte5Flag(), c.byte5 != 0);
    }
  }
  // A big-endian image: refused without consent; with it, its fields read as
  // little-endian do not fit the image, so it is refused as damaged.
  Bnd4Options big;
  big.bigEndian = true;
  const Bytes image = ThreeEntries(big);
  KSBinder4Reader reader;
  EXPECT_EQ(reader.Open(image.data(), image.size(), false, nullptr, 0), KSIO::KS_BINDER4_BYTE_ORDER);
  EXPECT_EQ(reader.Open(image.data(), image.size(), true, nullptr, 0), KSIO::KS_BINDER4_CORRUPT);
}

// Puts the setting back whatever the test does.
class HashSetting {
public:
  HashSetting() : table_(KSSY::KSRuntime::GetInstance()->GetPropertyTable()) {}
  ~HashSetting() { table_->SetString(u"Core.IO.Binder4.UseHashSystem", u"true"); }
  void Set(const char16_t* value) { table_->SetString(u"Core.IO.Binder4.UseHashSystem", value); }

private:
  KSSY::KSPropertyTable* table_;
};

TEST(KSBinder4ReaderTest, HashTableUseFollowsTheModeAndTheSetting) {
  Bnd4Options options;
  options.hashTable = true;
  const Bytes image = ThreeEntries(options);
  HashSetting setting;
  struct Case {
    const char16_t* setting;
    int32_t mode;
    bool used;
  };
  const Case cases[] = {
      {u"true", 0, true}, {u"false", 0, false}, {u"false", 1, true}, {u"true", 2, false}, {u"true", 7, false},
  };
  for (const Case& c : cases) {
    setting.Set(c.setting);
    KSBinder4Reader reader;
    ASSERT_EQ(reader.Open(image.data(), image.size(), false, nullptr, c.mode), 0);
    EXPECT_EQ(reader.HasHashTable(), c.used) << c.mode;
    // Without the table the lookups fall back to the scan and agree.
    KSBinder4EntryInfo view;
    ASSERT_EQ(reader.FindByName(u"\\MAP/M10.BIN", &view), 0);
    EXPECT_EQ(view.GetIndex(), 2u);
  }
}

TEST(KSBinder4ReaderTest, EveryFormatChoiceReadsBack) {
  int combinations = 0;
  for (const char* magic : {"BND4", "BHF4"})
    for (bool unicode : {false, true})
      for (uint8_t namesKind : {1, 2, 3})
        for (int bits = 0; bits < 16; ++bits)
          for (uint64_t extra : {0, 5}) {
            Bnd4Options o;
            o.magic = magic;
            o.unicode = unicode;
            o.namesKind = namesKind;
            o.ids = bits & 1;
            o.longOffsets = bits & 2;
            o.uncompressedSize = bits & 4;
            o.hashTable = bits & 8;
            o.strideExtra = extra;
            Bnd4ImageBuilder builder(o);
            builder.Add(u"\\dir\\\u8868.bin", "0123456789");
            builder.Add(u"\\dir\\sub\\two.bin", "xy");
            Bnd4Entry compressed;
            compressed.name = u"\\three";
            compressed.data = {1, 2, 3};
            compressed.flags = 0x80 | 0x40;
            compressed.uncompressedSize = 99;
            compressed.id = 500;
            builder.Add(compressed);
            const Bytes bytes = builder.Build();
            const ExactImage image(bytes);
            const std::string what = std::string(magic) + " u" + std::to_string(unicode) + " k" +
                                     std::to_string(namesKind) + " b" + std::to_string(bits) + " x" +
                                     std::to_string(extra);
            KSBinder4Reader reader(image.data(), image.size(), false, KSIO::KS_BINDER4_HASH_ON);
            ASSERT_TRUE(reader.IsOpen()) << what;
            ++combinations;
            EXPECT_EQ(reader.IsUnicode(), unicode) << what;
            EXPECT_EQ(reader.HasIds(), o.ids) << what;
            EXPECT_EQ(reader.HasLongOffsets(), o.longOffsets) << what;
            EXPECT_EQ(reader.HasUncompressedSize(), o.uncompressedSize) << what;
            EXPECT_EQ(reader.GetNamesKind(), namesKind) << what;
            EXPECT_EQ(reader.HasHashTable(), o.hashTable) << what;
            EXPECT_EQ(reader.GetEntrySize(), builder.GetLayout().stride) << what;
            EXPECT_EQ(reader.GetHeaderBlockSize(), builder.GetLayout().headerBlockSize) << what;
            EXPECT_EQ(reader.AreNamesRooted(), namesKind == 3) << what;
            for (uint32_t i = 0; i < 3; ++i) {
              const Bnd4Entry& e = builder.Entries()[i];
              KSBinder4EntryInfo view;
              ASSERT_EQ(reader.FindByName(e.name.c_str(), &view), 0) << what << " " << i;
              EXPECT_EQ(view.GetIndex(), i) << what;
              EXPECT_EQ(NameOf(view), e.name) << what;
              EXPECT_EQ(view.GetSize(), e.data.size()) << what;
              EXPECT_EQ(view.GetDataOffset64(), builder.GetLayout().dataOffsets[i]) << what;
              EXPECT_EQ(view.GetUncompressedSize(), o.uncompressedSize && i == 2 ? 99u : 0u) << what;
              const std::string narrowName = Bnd4ImageBuilder::ToCodePage932(e.name);
              uint32_t index = 99;
              ASSERT_EQ(reader.FindIndexByName(narrowName.c_str(), &index), 0) << what;
              EXPECT_EQ(index, i);
              if (o.ids) {
                ASSERT_EQ(reader.FindById(e.id, &view), 0) << what;
                EXPECT_EQ(view.GetIndex(), i) << what;
              } else {
                EXPECT_EQ(reader.FindById(e.id, &view), KSIO::KS_BINDER4_NO_IDS) << what;
              }
              const uint8_t* data = nullptr;
              uint64_t size = 0;
              if (std::string(magic) == "BND4") {
                ASSERT_TRUE(reader.GetEntryData(i, &data, &size)) << what;
                EXPECT_EQ(Bytes(data, data + size), e.data) << what;
              }
            }
            EXPECT_TRUE(reader.Exists(u"dir\\sub\\")) << what;
            EXPECT_FALSE(reader.FileExists(u"\\dir\\sub")) << what;
          }
  EXPECT_EQ(combinations, 2 * 2 * 3 * 16 * 2);

  // An archive without names has nothing to find by name.
  Bnd4Options bare;
  bare.namesKind = 0;
  bare.ids = true;
  const Bytes image = ThreeEntries(bare);
  KSBinder4Reader reader(image.data(), image.size(), false, 0);
  KSBinder4EntryInfo view;
  EXPECT_FALSE(reader.HasNames());
  EXPECT_EQ(reader.FindByName(u"\\chr\\c0000.bin", &view), KSIO::KS_BINDER4_NOT_FOUND);
  EXPECT_EQ(reader.FindById(13, &view), 0);
  EXPECT_EQ(view.GetIndex(), 1u);
}

TEST(KSBinder4ReaderTest, FindByIdBisectsAndTellsRangeFromAbsence) {
  Bnd4Options options;
  options.ids = true;
  Bnd4ImageBuilder builder(options);
  // 40 entries with ids 10, 13, ... 127: enough for the bisection to run.
  for (int i = 0; i < 40; ++i)
    builder.Add(u"e" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'0' + i / 26));
  const Bytes image = builder.Build();
  KSBinder4Reader reader(image.data(), image.size(), false, 0);
  KSBinder4EntryInfo view;
  for (uint32_t i = 0; i < 40; ++i) {
    ASSERT_EQ(reader.FindById(10 + 3 * i, &view), 0) << i;
    EXPECT_EQ(view.GetIndex(), i);
    EXPECT_EQ(view.GetId(), 10 + 3 * i);
  }
  struct Case {
    uint32_t id;
    int32_t result;
  };
  for (const Case& c : {Case{9, -3}, Case{11, -12}, Case{62, -12}, Case{128, -3}, Case{0xFFFFFFFF, -3}})
    EXPECT_EQ(reader.FindById(c.id, &view), c.result) << c.id;
  EXPECT_EQ(reader.FindById(10, nullptr), KSIO::KS_BINDER4_INVALID);
  // Lookups by id leave the scan's starting point alone.
  EXPECT_EQ(reader.GetLastFoundIndex(), 0u);

  Bnd4Options empty;
  empty.ids = true;
  const Bytes none = Bnd4ImageBuilder(empty).Build();
  KSBinder4Reader emptyReader(none.data(), none.size(), false, 0);
  ASSERT_TRUE(emptyReader.IsOpen());
  EXPECT_EQ(emptyReader.FindById(10, &view), KSIO::KS_BINDER4_OUT_OF_RANGE);
  EXPECT_EQ(emptyReader.GetEntryInfo(0, &view), KSIO::KS_BINDER4_OUT_OF_RANGE);
  EXPECT_EQ(emptyReader.FindByName(u"x", &view), KSIO::KS_BINDER4_NOT_FOUND);
}

TEST(KSBinder4ReaderTest, HashesAsTheTableWasBuilt) {
  EXPECT_EQ(KSIO::KSBinder4HashName(u"a"), 1836u);
  EXPECT_EQ(KSIO::KSBinder4HashName("a"), 1836u);
  for (const std::u16string name : {u"\\chr\\C0000.BIN", u"/Chr/c0000.bin", u"", u"\\", u"\u30bd\\x", u"x\u8868"}) {
    EXPECT_EQ(KSIO::KSBinder4HashName(name.c_str()), Bnd4ImageBuilder::Hash(name));
    const std::string narrow = Bnd4ImageBuilder::ToCodePage932(name);
    EXPECT_EQ(KSIO::KSBinder4HashName(narrow.c_str()), Bnd4ImageBuilder::Hash(name));
  }
}

// Names compare in UTF-16 whatever form the archive stores: a trail byte is
// never a letter or a separator, and a character without a narrow code never
// equals anything in a narrow archive.
TEST(KSBinder4ReaderTest, NarrowNamesCompareByCharacterNotByByte) {
  for (const bool hash : {false, true}) {
    Bnd4Options options;
    options.unicode = false;
    options.hashTable = hash;
    Bnd4ImageBuilder builder(options);
    builder.Add(u"\\\u30a2.bin");       // ア: 83 41
    builder.Add(u"\\\u30bd\\x.bin");    // ソ: 83 5C
    builder.Add(u"\\k\\\u8868\\y.bin"); // 表: 95 5C
    builder.Add(u"\\ab");
    // A lead byte with nothing after it stands alone and still finds its entry.
    Bnd4Entry lone;
    lone.name = u"\\x?";
    lone.rawName = "\\x\xF0";
    builder.Add(lone);
    const Bytes image = builder.Build();
    KSBinder4Reader reader(image.data(), image.size(), false,
                           hash ? KSIO::KS_BINDER4_HASH_ON : KSIO::KS_BINDER4_HASH_OFF);
    ASSERT_EQ(reader.HasHashTable(), hash);
    uint32_t index;
    const std::string a = Bnd4ImageBuilder::ToCodePage932(u"\\\u30c2.bin"); // ヂ: 83 61
    EXPECT_EQ(reader.FindIndexByName(a.c_str(), &index), KSIO::KS_BINDER4_NOT_FOUND) << hash;
    EXPECT_EQ(reader.FindIndexByName(u"\\\u30c2.bin", &index), KSIO::KS_BINDER4_NOT_FOUND) << hash;
    EXPECT_EQ(reader.FindIndexByName(u"\\\u30a2.BIN", &index), 0) << hash;
    // A query character with no code page 932 code: no match, not even of
    // the name its convertible prefix spells.
    EXPECT_EQ(reader.FindIndexByName(u"\\ab\u00e9", &index), KSIO::KS_BINDER4_NOT_FOUND) << hash;
    EXPECT_EQ(reader.FindIndexByName(u"\\ab\U0001F600", &index), KSIO::KS_BINDER4_NOT_FOUND) << hash;
    EXPECT_FALSE(reader.Exists(u"\\ab\u00e9"));
    EXPECT_FALSE(reader.FileExists(u"\\ab\u00e9"));
    EXPECT_FALSE(reader.DirectoryExists(u"\\ab\u00e9"));
    EXPECT_EQ(reader.FindIndexByName(u"\\ab", &index), 0) << hash;
    if (!hash) {
      ASSERT_EQ(reader.FindIndexByName("\\x\xF0", &index), 0);
      EXPECT_EQ(index, 4u);
    }
    // Splitting at separators keeps double-byte characters whole.
    const std::string so = Bnd4ImageBuilder::ToCodePage932(u"\\\u30bd");
    const std::string hyo = Bnd4ImageBuilder::ToCodePage932(u"\\k\\\u8868\\");
    EXPECT_FALSE(reader.IsDirectory(so.c_str()));
    EXPECT_TRUE(reader.IsDirectory(hyo.c_str()));
    EXPECT_TRUE(reader.Exists(hyo.c_str()));
    EXPECT_TRUE(reader.DirectoryExists(u"\\\u30bd"));
    EXPECT_TRUE(reader.DirectoryExists(u"\\k\\\u8868"));
    EXPECT_FALSE(reader.DirectoryExists(u"\\k\\\u8868\\y.bin"));
    KSTX::KSWString child;
    EXPECT_TRUE(reader.FindLastChildPath(u"\\k", &child));
    EXPECT_EQ(std::u16string(child.c_str()), u"\\k\\\u8868\\");
  }
}

TEST(KSBinder4ReaderTest, DirectoriesAreWholeComponents) {
  Bnd4ImageBuilder builder;
  builder.Add(u"\\a\\b\\c.bin").Add(u"\\ab.bin").Add(u"\\a\\z.bin").Add(u"\\a\\b\\d\\e.bin").Add(u"\\q\\r.bin");
  const Bytes image = builder.Build();
  KSBinder4Reader reader(image.data(), image.size(), false, 0);
  struct Case {
    const char16_t* path;
    bool exists;
  };
  const Case cases[] = {
      {u"", true},           {u"\\", true},     {u"\\a", true},
      {u"a\\", true},        {u"\\A\\B", true}, {u"/a/b/", true},
      {u"\\a\\b\\d", true},  {u"\\ab", false},  {u"\\a\\b\\c.bin", false},
      {u"\\a\\b\\c", false}, {u"\\x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reader.DirectoryExists(c.path), c.exists) << Narrow(c.path);

  struct Child {
    const char16_t* directory;
    bool found;
    const char16_t* last;
    const char16_t* lastOfParent;
  };
  const Child children[] = {
      {u"\\a", true, u"\\a\\z.bin", u"\\q\\"},
      {u"\\a\\b", true, u"\\a\\b\\d\\", u"\\a\\z.bin"},
      {u"\\A\\B\\D", true, u"\\a\\b\\d\\e.bin", u"\\a\\b\\d\\"},
      {u"\\ab", false, u"", u"\\q\\"},
      {u"", true, u"\\q\\", u"\\q\\"},
  };
  for (const Child& c : children) {
    KSTX::KSWString path(u"junk");
    EXPECT_EQ(reader.FindLastChildPath(c.directory, &path), c.found) << Narrow(c.directory);
    EXPECT_EQ(std::u16string(path.c_str()), c.last) << Narrow(c.directory);
    EXPECT_TRUE(reader.FindLastChildPathOfParent(c.directory, &path)) << Narrow(c.directory);
    EXPECT_EQ(std::u16string(path.c_str()), c.lastOfParent) << Narrow(c.directory);
  }
}

TEST(KSBinder4ReaderTest, ExistenceQueriesAnswerRepeatsFromTheCache) {
  Bnd4ImageBuilder builder;
  builder.Add(u"\\data\\one.bin").Add(u"\\data\\two.bin");
  Bytes image = builder.Build();
  KSBinder4Reader reader;
  ASSERT_EQ(reader.Open(image.data(), image.size(), false, KSGetRuntimeHeapAllocator(), 0), 0);
  EXPECT_TRUE(reader.IsDirectory(u""));
  EXPECT_TRUE(reader.Exists(u""));
  EXPECT_TRUE(reader.IsDirectory("\\data\\"));
  EXPECT_FALSE(reader.IsDirectory(u"\\data"));
  EXPECT_TRUE(reader.Exists(u"\\data\\two.bin"));
  EXPECT_TRUE(reader.Exists("\\data\\"));
  EXPECT_FALSE(reader.Exists(u"\\data\\six.bin"));

  // Rename the entry behind the reader's back: the same query text is answered
  // from the cache; another spelling looks again and no longer finds it.
  EXPECT_TRUE(reader.Exists(u"\\data\\one.bin"));
  const uint64_t at = builder.GetLayout().nameOffsets[0] + 2 * std::u16string(u"\\data\\").size();
  image[at] = 'X';
  EXPECT_TRUE(reader.Exists(u"\\data\\one.bin"));
  EXPECT_FALSE(reader.Exists(u"\\DATA\\one.bin"));
  EXPECT_FALSE(reader.Exists(u"\\data\\one.bin"));
  // Each kind of query keeps its own entry.
  EXPECT_TRUE(reader.Exists("\\data\\"));
  // Opening again forgets every answer.
  image[at] = 'o';
  ASSERT_EQ(reader.Open(image.data(), image.size(), false, nullptr, 0), 0);
  EXPECT_TRUE(reader.Exists(u"\\data\\one.bin"));
}

TEST(KSBinder4ReaderTest, RootedNamesNeedKindThreeAndALeadingBackslash) {
  struct Case {
    uint8_t kind;
    const char16_t* first;
    bool unicode;
    bool rooted;
  };
  const Case cases[] = {
      {3, u"\\a", true, true},  {3, u"\\a", false, true},  {3, u"a", true, false},
      {1, u"\\a", true, false}, {2, u"\\a", false, false},
  };
  for (const Case& c : cases) {
    Bnd4Options options;
    options.namesKind = c.kind;
    options.unicode = c.unicode;
    const Bytes image = Bnd4ImageBuilder(options).Add(c.first).Add(u"\\b").Build();
    KSBinder4Reader reader(image.data(), image.size(), false, 0);
    EXPECT_EQ(reader.AreNamesRooted(), c.rooted) << int(c.kind) << Narrow(c.first);
  }
  Bnd4Options options;
  options.namesKind = 3;
  const Bytes empty = Bnd4ImageBuilder(options).Build();
  KSBinder4Reader reader(empty.data(), empty.size(), false, 0);
  EXPECT_FALSE(reader.AreNamesRooted());
}

TEST(KSBinder4ReaderTest, TheNameIndexListsDirectoriesAndAnswersDirectoryQueries) {
  for (const bool unicode : {true, false}) {
    Bnd4Options options;
    options.unicode = unicode;
    Bnd4ImageBuilder builder(options);
    builder.Add(u"\\a\\x.bin").Add(u"\\a\\b\\y.bin").Add(u"\\z.bin");
    const Bytes image = builder.Build();
    KSBinder4Reader reader(image.data(), image.size(), false, 0);
    EXPECT_EQ(reader.BeginEnumeration(u"\\"), -1);
    // Without the index a directory is only a spelling.
    EXPECT_TRUE(reader.IsDirectory(u"\\nope\\"));
    EXPECT_FALSE(reader.IsDirectory(u"\\a"));
    ASSERT_TRUE(reader.BuildNameIndex(nullptr));
    ASSERT_TRUE(reader.HasNameIndex());
    auto list = [&](const char16_t* directory) {
      std::vector<std::u16string> names;
      int64_t handle = reader.BeginEnumeration(directory);
      KSTX::KSWString name;
      while (reader.NextName(&handle, &name))
        names.emplace_back(name.c_str());
      EXPECT_TRUE(name.empty());
      reader.EndEnumeration(handle);
      return names;
    };
    EXPECT_EQ(list(u"\\"), (std::vector<std::u16string>{u"z.bin", u"a\\"}));
    EXPECT_EQ(list(u"/A"), (std::vector<std::u16string>{u"x.bin", u"b\\"}));
    EXPECT_EQ(list(u"\\a\\b\\"), (std::vector<std::u16string>{u"y.bin"}));
    EXPECT_EQ(reader.BeginEnumeration(u"\\q"), 0);
    EXPECT_TRUE(list(u"\\q").empty());
    int64_t none = -1;
    KSTX::KSWString name(u"x");
    EXPECT_FALSE(reader.NextName(&none, &name));
    EXPECT_TRUE(name.empty());

    struct Case {
      const char16_t* path;
      bool directory;
    };
    for (const Case& c : {Case{u"\\a", true}, Case{u"a\\b", true}, Case{u"\\nope\\", false}, Case{u"\\a\\x.bin", false},
                          Case{u"", true}}) {
      EXPECT_EQ(reader.IsDirectory(c.path), c.directory) << Narrow(c.path);
      EXPECT_EQ(reader.Exists(c.path), c.directory || c.path == std::u16string(u"\\a\\x.bin")) << Narrow(c.path);
    }
    const std::string narrow = Bnd4ImageBuilder::ToCodePage932(u"\\A\\B");
    EXPECT_TRUE(reader.IsDirectory(narrow.c_str()));

    // A new image drops the index of the old one.
    ASSERT_EQ(reader.Open(image.data(), image.size(), false, nullptr, 0), 0);
    EXPECT_FALSE(reader.HasNameIndex());
  }
}

} // namespace

namespace {

// UTF-16 names carry no alignment: whichever way a name is reached (entry
// view, hash table, scan, name index, directory queries) it is read where it
// lies, one unit at a time.
TEST(KSBinder4ReaderTest, Utf16NamesAtOddOffsetsAreReadWhereTheyLie) {
  Bnd4Options options;
  options.oddNameOffsets = true;
  options.hashTable = true;
  Bnd4ImageBuilder builder(options);
  builder.Add(u"\\chr\\c0000.bin", "alpha").Add(u"\\chr\\c1000.bin", "bravo!").Add(u"\\map\\m10.bin", "c");
  const ExactImage image(builder.Build());
  ASSERT_EQ(builder.GetLayout().nameOffsets[0] % 2, 1u);
  for (const int32_t hashMode : {KSIO::KS_BINDER4_HASH_ON, KSIO::KS_BINDER4_HASH_OFF}) {
    for (const bool indexed : {false, true}) {
      SCOPED_TRACE(std::to_string(hashMode) + (indexed ? " indexed" : ""));
      KSBinder4Reader reader;
      ASSERT_EQ(reader.Open(image.data(), image.size(), false, nullptr, hashMode), KSIO::KS_BINDER4_OK);
      if (indexed) {
        ASSERT_TRUE(reader.BuildNameIndex(nullptr));
      }
      for (uint32_t i = 0; i < 3; ++i) {
        KSBinder4EntryInfo view;
        ASSERT_EQ(reader.GetEntryInfo(i, &view), KSIO::KS_BINDER4_OK);
        EXPECT_NE(view.GetNameW(), nullptr);
        EXPECT_TRUE(NameOf(view) == builder.Entries()[i].name) << Narrow(NameOf(view));
        uint32_t found = UINT32_MAX;
        EXPECT_EQ(reader.FindIndexByName(builder.Entries()[i].name.c_str(), &found), KSIO::KS_BINDER4_OK);
        EXPECT_EQ(found, i);
        KSTX::KSWString path;
        EXPECT_TRUE(KSIO::GetBinder4EntryPath(path, reader, i));
        EXPECT_TRUE(std::u16string(path.data(), path.size()) == builder.Entries()[i].name.substr(1));
      }
      EXPECT_TRUE(reader.DirectoryExists(u"\\chr"));
      KSTX::KSWString child;
      ASSERT_TRUE(reader.FindLastChildPath(u"\\chr", &child));
      EXPECT_TRUE(std::u16string(child.data(), child.size()) == u"\\chr\\c1000.bin");
    }
  }
}

} // namespace

} // namespace binder4_reader_test
