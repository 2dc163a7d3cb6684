// The three ways to a name (the image's hash table, the directory name index
// and the scan) must give the same answer for every spelling of a query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/io/archive/bnd4/image/Bnd4TestSupport.h"
#include "tests/support/TestAllocator.h"

namespace binder4_lookup_test {

namespace {

using namespace bnd4test;
using KSIO::KSBinder4EntryInfo;
using KSIO::KSBinder4Reader;

std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string EntryName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "\\Dir%02d\\sub%d\\file%05d.bin", i % 37, i % 5, i);
  return U16(name);
}

struct Archive {
  Bnd4ImageBuilder builder;
  Bytes image;
  std::vector<std::u16string> absent;
};

// 10000 entries plus groups of names that share one hash, of which the last
// of each group is left out.
Archive MakeArchive(bool unicode) {
  Bnd4Options options;
  options.unicode = unicode;
  options.hashTable = true;
  options.ids = true;
  Archive archive{Bnd4ImageBuilder(options), {}, {}};
  for (int i = 0; i < 10000; ++i)
    archive.builder.Add(EntryName(i));
  for (const char* prefix : {"\\hash\\a", "\\hash\\b\\", "\\x"}) {
    std::vector<std::u16string> group = Bnd4ImageBuilder::Colliding(U16(prefix), 3);
    archive.builder.Add(group[0]).Add(group[1]);
    archive.absent.push_back(group[2]);
  }
  archive.absent.push_back(u"\\Dir01\\sub1\\file00001.bi");
  archive.absent.push_back(u"\\Dir01\\sub1\\file00001.bin\\");
  archive.absent.push_back(u"\\Dir01\\sub1");
  archive.absent.push_back(u"\\\\Dir01\\sub1\\file00001.bin");
  archive.absent.push_back(u"Dir01\\sub1\\file00001.bin");
  archive.image = archive.builder.Build();
  return archive;
}

// The spellings that name the same entry. Without its leading separator a
// name is another name.
std::vector<std::u16string> Variants(const std::u16string& name) {
  std::u16string upper = name, slashes = name, mixed = name;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  for (char16_t& c : slashes)
    if (c == u'\\') c = u'/';
  for (size_t i = 0; i < mixed.size(); i += 2)
    if (mixed[i] >= u'a' && mixed[i] <= u'z') mixed[i] = static_cast<char16_t>(mixed[i] - 32);
  return {name, upper, slashes, mixed};
}

TEST(KSBinder4LookupTest, HashNameIndexAndScanGiveTheSameAnswers) {
  for (const bool unicode : {true, false}) {
    const Archive archive = MakeArchive(unicode);
    KSBinder4Reader hashed(archive.image.data(), archive.image.size(), false, KSIO::KS_BINDER4_HASH_ON);
    KSBinder4Reader scanned(archive.image.data(), archive.image.size(), false, KSIO::KS_BINDER4_HASH_OFF);
    KSBinder4Reader indexed(archive.image.data(), archive.image.size(), false, KSIO::KS_BINDER4_HASH_OFF);
    ASSERT_TRUE(hashed.HasHashTable());
    ASSERT_FALSE(scanned.HasHashTable());
    ASSERT_TRUE(indexed.BuildNameIndex(nullptr));
    KSBinder4Reader* readers[] = {&hashed, &scanned, &indexed};

    auto expectEverywhere = [&](const std::u16string& query, int32_t result, uint32_t index) {
      const std::string narrow = Bnd4ImageBuilder::ToCodePage932(query);
      for (KSBinder4Reader* reader : readers) {
        uint32_t found = UINT32_MAX;
        ASSERT_EQ(reader->FindIndexByName(query.c_str(), &found), result) << Narrow(query) << " " << unicode;
        if (result == 0) {
          EXPECT_EQ(found, index) << Narrow(query);
        }
        found = UINT32_MAX;
        ASSERT_EQ(reader->FindIndexByName(narrow.c_str(), &found), result) << Narrow(query) << " narrow";
        if (result == 0) {
          EXPECT_EQ(found, index) << Narrow(query);
        }
        EXPECT_EQ(reader->FileExists(query.c_str()), result == 0) << Narrow(query);
      }
    };

    const std::vector<Bnd4Entry>& entries = archive.builder.Entries();
    for (uint32_t i = 0; i < entries.size(); i += i < 9990 ? 97 : 1)
      for (const std::u16string& query : Variants(entries[i].name))
        expectEverywhere(query, 0, i);
    for (const std::u16string& query : archive.absent)
      expectEverywhere(query, KSIO::KS_BINDER4_NOT_FOUND, 0);

    // Directories agree too.
    for (const char16_t* directory : {u"\\dir05", u"/DIR05/SUB3/", u"\\Dir05\\sub9", u"\\hash\\b", u"\\hash\\a"}) {
      const bool exists = scanned.DirectoryExists(directory);
      EXPECT_EQ(indexed.DirectoryExists(directory), exists) << Narrow(directory);
      EXPECT_EQ(hashed.DirectoryExists(directory), exists) << Narrow(directory);
    }
    EXPECT_TRUE(scanned.DirectoryExists(u"/DIR05/SUB3/"));
    EXPECT_FALSE(scanned.DirectoryExists(u"\\Dir05\\sub9"));

    // Ids come from the same table whichever way names are found.
    KSBinder4EntryInfo view;
    ASSERT_EQ(hashed.FindById(10 + 3 * 4321, &view), 0);
    EXPECT_EQ(view.GetIndex(), 4321u);
  }
}

TEST(KSBinder4LookupTest, EqualHashesInOneBucketAreToldApart) {
  const std::vector<std::u16string> names = Bnd4ImageBuilder::Colliding(u"\\c\\", 4);
  for (const uint32_t buckets : {1u, 7u}) {
    Bnd4Options options;
    options.hashTable = true;
    options.bucketCount = buckets;
    Bnd4ImageBuilder builder(options);
    builder.Add(u"\\other").Add(names[0]).Add(u"\\more").Add(names[1]).Add(names[2]);
    const Bytes image = builder.Build();
    KSBinder4Reader reader(image.data(), image.size(), false, KSIO::KS_BINDER4_HASH_ON);
    ASSERT_TRUE(reader.HasHashTable());
    uint32_t index;
    ASSERT_EQ(reader.FindIndexByName(names[2].c_str(), &index), 0) << buckets;
    EXPECT_EQ(index, 4u);
    ASSERT_EQ(reader.FindIndexByName(names[1].c_str(), &index), 0) << buckets;
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(reader.FindIndexByName(names[3].c_str(), &index), KSIO::KS_BINDER4_NOT_FOUND) << buckets;
    EXPECT_EQ(reader.GetLastFoundIndex(), 3u);
  }
}

TEST(KSBinder4LookupTest, LookupsAllocateNothing) {
  const Archive archive = MakeArchive(false);
  TestAllocator heap;
  for (const int32_t mode : {KSIO::KS_BINDER4_HASH_ON, KSIO::KS_BINDER4_HASH_OFF}) {
    KSBinder4Reader reader;
    ASSERT_EQ(reader.Open(archive.image.data(), archive.image.size(), false, &heap, mode), 0);
    if (mode == KSIO::KS_BINDER4_HASH_OFF) {
      ASSERT_TRUE(reader.BuildNameIndex(&heap));
    }
    const std::u16string wide = archive.builder.Entries()[777].name;
    const std::string narrow = Bnd4ImageBuilder::ToCodePage932(u"/DIR00/SUB3/FILE06068.BIN");
    const size_t before = heap.allocations;
    KSBinder4EntryInfo view;
    uint32_t index = 0;
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(reader.GetEntryInfo(9000, &view), 0);
      ASSERT_EQ(reader.FindById(10 + 3 * 1234, &view), 0);
      ASSERT_EQ(reader.FindByName(wide.c_str(), &view), 0);
      ASSERT_EQ(reader.FindIndexByName(narrow.c_str(), &index), 0);
      EXPECT_EQ(index, 6068u);
      ASSERT_EQ(reader.FindIndexByName(u"\\absent", &index), KSIO::KS_BINDER4_NOT_FOUND);
      EXPECT_TRUE(reader.FileExists(wide.c_str()));
      EXPECT_TRUE(reader.DirectoryExists(u"\\dir12\\sub0"));
    }
    EXPECT_EQ(heap.allocations, before) << mode;
  }
  EXPECT_EQ(heap.liveBlocks, 0u);
}

// A lookup compares whole names: a leading separator counts like any other
// character, in every way to a name, even though both spellings hash alike.
TEST(KSBinder4LookupTest, ALeadingSeparatorIsPartOfTheName) {
  for (const bool unicode : {true, false}) {
    Bnd4Options options;
    options.unicode = unicode;
    options.namesKind = 3;
    options.hashTable = true;
    options.bucketCount = 1;
    Bnd4ImageBuilder builder(options);
    builder.Add(u"a.bin").Add(u"\\b.bin");
    const Bytes image = builder.Build();
    ASSERT_EQ(Bnd4ImageBuilder::Hash(u"a.bin"), Bnd4ImageBuilder::Hash(u"\\a.bin"));
    KSBinder4Reader hashed(image.data(), image.size(), false, KSIO::KS_BINDER4_HASH_ON);
    KSBinder4Reader scanned(image.data(), image.size(), false, KSIO::KS_BINDER4_HASH_OFF);
    KSBinder4Reader indexed(image.data(), image.size(), false, KSIO::KS_BINDER4_HASH_OFF);
    ASSERT_TRUE(indexed.BuildNameIndex(nullptr));
    const struct {
      const char16_t* query;
      int32_t result;
    } cases[] = {{u"a.bin", KSIO::KS_BINDER4_OK},         {u"\\a.bin", KSIO::KS_BINDER4_NOT_FOUND},
                 {u"/a.bin", KSIO::KS_BINDER4_NOT_FOUND}, {u"\\b.bin", KSIO::KS_BINDER4_OK},
                 {u"/B.BIN", KSIO::KS_BINDER4_OK},        {u"b.bin", KSIO::KS_BINDER4_NOT_FOUND}};
    for (KSBinder4Reader* reader : {&hashed, &scanned, &indexed}) {
      for (const auto& c : cases) {
        uint32_t index;
        EXPECT_EQ(reader->FindIndexByName(c.query, &index), c.result) << Narrow(c.query) << " " << unicode;
        EXPECT_EQ(reader->FindIndexByName(Bnd4ImageBuilder::ToCodePage932(c.query).c_str(), &index), c.result)
            << Narrow(c.query) << " narrow " << unicode;
      }
    }
  }
}

} // namespace

} // namespace binder4_lookup_test
