#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3Reader.h"
#include "engine/io/archive/bnd4/image/KSBinder4FatWriter.h"
#include "engine/io/archive/index/KSBinderFat.h"
#include "engine/io/archive/index/KSBinderFatNode.h"
#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"
#include "tests/support/TestAllocator.h"

namespace binder_fat_test {

namespace {

using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;
using KSIO::KSBinder3Reader;
using KSIO::KSBinderFat;
namespace Fat = KSIO::BinderFat;

Bytes Bnd3Of(const std::vector<std::string>& names, bool wide = false) {
  Bnd3Options options;
  options.nameKind = 3;
  options.wideNames = wide;
  Bnd3ImageBuilder builder(options);
  for (const std::string& name : names)
    builder.Add(name, "d");
  return builder.Build();
}

Bytes IndexOf(const Bytes& image) {
  uint32_t size = 0;
  EXPECT_TRUE(KSIO::GetBinder3FatSize(nullptr, &size, image.data(), image.size(), false, nullptr));
  Bytes index(size);
  KSIO::KSMemoryOutputStream stream(index.data(), index.size());
  EXPECT_TRUE(
      KSIO::WriteBinder3Fat(nullptr, &stream, image.data(), image.size(), false, nullptr, KSIO::KS_BYTE_ORDER_HOST));
  EXPECT_EQ(stream.Tell(), size);
  return index;
}

void PutWords(Bytes& out, std::initializer_list<uint32_t> words) {
  for (uint32_t word : words)
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

void PutName(Bytes& out, const std::u16string& name) {
  for (char16_t unit : name) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// \a\x.bin (entry 0), \a\b\y.bin (1), \z.bin (2).
const std::vector<std::string> kExample = {"\\a\\x.bin", "\\a\\b\\y.bin", "\\z.bin"};

Bytes ExpectedExampleIndex() {
  Bytes index;
  PutWords(index, {0x00010100, 20, 164, 210, 0});
  PutWords(index, {1, 0, 0, 32, 1, 48, 1, 0});  // root
  PutWords(index, {0, 2, 2, 48});               // z.bin
  PutWords(index, {1, 14, 0, 80, 1, 96, 1, 0}); // a
  PutWords(index, {0, 18, 0, 96});              // x.bin
  PutWords(index, {1, 30, 0, 128, 1, 0, 0, 0}); // b
  PutWords(index, {0, 34, 1, 0});               // y.bin
  for (const char16_t* name : {u"", u"z.bin", u"a", u"x.bin", u"b", u"y.bin"})
    PutName(index, name);
  return index;
}

TEST(KSBinderFatTest, ExampleIndexHasTheStatedLayout) {
  for (bool wide : {false, true}) {
    Bytes image = Bnd3Of(kExample, wide);
    uint32_t size = 0;
    ASSERT_TRUE(KSIO::GetBinder3FatSize(nullptr, &size, image.data(), image.size(), false, nullptr));
    EXPECT_EQ(size, 210u);
    EXPECT_EQ(IndexOf(image), ExpectedExampleIndex());
  }
}

TEST(KSBinderFatTest, AnIndexBuiltInMemoryIsTheSameAndIsOwned) {
  Bytes image = Bnd3Of(kExample);
  TestAllocator heap;
  {
    KSBinder3Reader reader(image.data(), image.size());
    ASSERT_TRUE(reader.AttachIndex(&heap, nullptr, 0));
    EXPECT_EQ(reader.GetFlags() & 3u, 3u);
    EXPECT_EQ(reader.GetIndexSize(), 210u);
    ASSERT_EQ(reader.GetIndexLength(), 210u);
    EXPECT_EQ(Bytes(reader.GetIndex(), reader.GetIndex() + 210), ExpectedExampleIndex());
    EXPECT_EQ(heap.liveBlocks, 1u);
    reader.Close();
    EXPECT_EQ(heap.liveBlocks, 0u);
    EXPECT_FALSE(reader.HasIndex());
  }
  // An index the caller attached stays with the caller.
  Bytes index = ExpectedExampleIndex();
  KSBinder3Reader reader(image.data(), image.size());
  ASSERT_TRUE(reader.AttachIndex(nullptr, index.data(), index.size()));
  EXPECT_EQ(reader.GetFlags() & 3u, 1u);
  reader.Close();
  EXPECT_TRUE(reader.HasIndex());
}

// Serves the small blocks of a tree but not the block of an index.
class NoRoomForTheIndex : public TestAllocator {
public:
  void* AllocateAligned(size_t size, size_t alignment) override {
    return size >= 200 ? nullptr : TestAllocator::AllocateAligned(size, alignment);
  }
};

TEST(KSBinderFatTest, BuildFailuresAttachNothing) {
  NoRoomForTheIndex heap;
  Bytes image = Bnd3Of(kExample);
  KSBinder3Reader reader;
  EXPECT_FALSE(reader.AttachIndex(&heap, nullptr, 0)); // no image
  ASSERT_EQ(reader.Open(image.data(), image.size()), KSIO::KS_BINDER_OK);
  EXPECT_FALSE(reader.AttachIndex(&heap, nullptr, 0));
  EXPECT_FALSE(reader.HasIndex());
  EXPECT_EQ(reader.GetFlags() & 3u, 0u);
  // An entry whose name is a lone backslash cannot be indexed.
  Bytes unnamed = Bnd3Of({"\\a", "\\"});
  ASSERT_EQ(reader.Open(unnamed.data(), unnamed.size()), KSIO::KS_BINDER_OK);
  EXPECT_FALSE(reader.AttachIndex(nullptr, nullptr, 0));
  // Nor can an image without names.
  Bnd3Options options;
  options.nameKind = 0;
  Bytes nameless = Bnd3ImageBuilder(options).Add(std::string("a")).Build();
  ASSERT_EQ(reader.Open(nameless.data(), nameless.size()), KSIO::KS_BINDER_OK);
  EXPECT_FALSE(reader.AttachIndex(nullptr, nullptr, 0));
  EXPECT_EQ(heap.liveBlocks, 0u);
  // A block whose header does not fit it is refused.
  Bytes index = ExpectedExampleIndex();
  EXPECT_FALSE(reader.AttachIndex(nullptr, index.data(), 19));
  EXPECT_FALSE(reader.HasIndex());
}

TEST(KSBinderFatTest, InsertionRules) {
  KSIO::KSBinderFatNode root(nullptr);
  ASSERT_TRUE(root.Insert(u"\\A\\x", 0));
  ASSERT_TRUE(root.Insert(u"\\a\\y", 1));
  ASSERT_TRUE(root.Insert(u"\\a\\\\z", 2));
  ASSERT_TRUE(root.Insert(u"\\b\\", 3));
  ASSERT_TRUE(root.Insert(u"\\\\top", 4));
  ASSERT_TRUE(root.Insert(u"plain", 5));
  ASSERT_EQ(root.GetSubdirectories().size(), 1u);
  const KSIO::KSBinderFatNode& a = root.GetSubdirectories()[0];
  EXPECT_EQ(std::u16string(a.GetName().c_str()), u"A");
  EXPECT_EQ(std::u16string(a.GetPath().c_str()), u"\\A");
  ASSERT_EQ(a.GetFiles().size(), 3u);
  EXPECT_EQ(std::u16string(a.GetFiles()[2].name.c_str()), u"z");
  ASSERT_EQ(root.GetFiles().size(), 3u);
  EXPECT_EQ(std::u16string(root.GetFiles()[0].name.c_str()), u"b\\");
  EXPECT_EQ(std::u16string(root.GetFiles()[1].name.c_str()), u"\\top");
  EXPECT_EQ(std::u16string(root.GetFiles()[2].name.c_str()), u"plain");
  const char16_t* y = u"\\a\\Y";
  ASSERT_NE(root.FindFile(y, 4), nullptr);
  EXPECT_EQ(root.FindFile(y, 4)->entryIndex, 1u);
  EXPECT_EQ(root.FindDirectory(u"a", 1), &a);
  EXPECT_EQ(root.FindSubdirectoryPosition(u"b", 1), -1);

  // Paths deeper than the tree allows fail; shallower ones do not.
  std::u16string deep;
  for (uint32_t i = 0; i <= KSIO::KSBinderFatNode::kMaxDepth; ++i)
    deep += u"\\d";
  EXPECT_TRUE(root.Insert(deep.c_str(), 6));
  EXPECT_FALSE(root.Insert((deep + u"\\d").c_str(), 7));
}

// A reader with the example and its index, for lookups and listings.
class ExampleIndex : public ::testing::Test {
protected:
  void SetUp() override {
    image_ = Bnd3Of(kExample);
    ASSERT_EQ(reader_.Open(image_.data(), image_.size()), KSIO::KS_BINDER_OK);
    ASSERT_TRUE(reader_.AttachIndex(nullptr, nullptr, 0));
  }
  KSBinderFat Fat() const { return KSBinderFat(reader_.GetIndex(), reader_.GetIndexLength()); }

  std::vector<std::u16string> List(const char16_t* directory) {
    std::vector<std::u16string> names;
    int64_t handle = reader_.FindDirectoryHandle(directory);
    KSTX::KSWString name;
    while (reader_.FindNext(&handle, &name))
      names.emplace_back(name.c_str());
    EXPECT_TRUE(name.empty());
    reader_.FindClose(handle);
    return names;
  }

  Bytes image_;
  KSBinder3Reader reader_;
};

TEST_F(ExampleIndex, ResolvesFilesAndDirectories) {
  const KSBinderFat fat = Fat();
  const struct {
    std::u16string path;
    int32_t result;
    uint32_t entryIndex;
  } files[] = {{u"\\a\\b\\y.bin", Fat::kFound, 1}, {u"\\A\\B\\Y.BIN", Fat::kFound, 1},
               {u"a\\\\b\\y.bin", Fat::kFound, 1}, {u"z.bin", Fat::kFound, 2},
               {u"\\a\\y.bin", Fat::kNotFound, 0}, {u"\\a\\q\\y.bin", Fat::kNotFound, 0},
               {u"\\a\\b", Fat::kNotFound, 0},     {u"", Fat::kNotFound, 0}};
  for (const auto& c : files) {
    uint32_t file = 0;
    ASSERT_EQ(fat.FindFile(c.path.data(), c.path.size(), &file), c.result) << iotest::U8(c.path);
    if (c.result == Fat::kFound) {
      EXPECT_EQ(fat.GetEntryIndex(file), c.entryIndex);
    }
  }
  const struct {
    std::u16string path;
    int32_t result;
    uint32_t directory;
  } directories[] = {{u"", Fat::kFound, 0},       {u"\\", Fat::kFound, 0},      {u"\\\\", Fat::kFound, 0},
                     {u"\\a\\", Fat::kFound, 48}, {u"\\A\\b", Fat::kFound, 96}, {u"\\a\\x.bin", Fat::kNotFound, 0},
                     {u"\\b", Fat::kNotFound, 0}};
  for (const auto& c : directories) {
    uint32_t directory = 99;
    ASSERT_EQ(fat.FindDirectory(c.path.data(), c.path.size(), &directory), c.result) << iotest::U8(c.path);
    if (c.result == Fat::kFound) {
      EXPECT_EQ(directory, c.directory);
    }
  }
  uint32_t parent = 0;
  KSTX::KSWString parentPath;
  const std::u16string deep = u"\\a\\b\\y.bin";
  ASSERT_EQ(fat.FindParentDirectory(deep.data(), deep.size(), &parent, &parentPath), Fat::kFound);
  EXPECT_EQ(parent, 96u);
  EXPECT_EQ(std::u16string(parentPath.c_str()), u"a\\b\\");
  // Through the reader, the index names the entry.
  KSIO::KSBinder3EntryInfo entry;
  ASSERT_EQ(reader_.GetEntryInfoByNameW(u"\\A\\B\\Y.BIN", &entry), KSIO::KS_BINDER_OK);
  EXPECT_EQ(entry.GetIndex(), 1u);
}

TEST_F(ExampleIndex, ListsFilesThenSubdirectories) {
  EXPECT_EQ(List(u"\\"), (std::vector<std::u16string>{u"z.bin", u"a\\"}));
  EXPECT_EQ(List(u""), (std::vector<std::u16string>{u"z.bin", u"a\\"}));
  EXPECT_EQ(List(u"\\a"), (std::vector<std::u16string>{u"x.bin", u"b\\"}));
  EXPECT_EQ(List(u"a\\b\\"), (std::vector<std::u16string>{u"y.bin"}));
  EXPECT_EQ(reader_.FindDirectoryHandle(u"\\q"), 0);
  EXPECT_TRUE(List(u"\\q").empty());
  // The handle of a directory has every bit from 31 up set.
  EXPECT_EQ(reader_.FindDirectoryHandle(u"\\"), static_cast<int64_t>(static_cast<int32_t>(20u | 0x80000000u)));
  for (int64_t handle : {int64_t(0), int64_t(-1)}) {
    KSTX::KSWString name(u"stale");
    EXPECT_FALSE(reader_.FindNext(&handle, &name));
    EXPECT_TRUE(name.empty());
  }
}

TEST_F(ExampleIndex, BuildsThePathOfEveryRecord) {
  const KSBinderFat fat = Fat();
  const std::map<uint32_t, std::u16string> paths = {{0, u"\\"},          {32, u"\\z.bin"}, {48, u"\\a"},
                                                    {80, u"\\a\\x.bin"}, {96, u"\\a\\b"},  {128, u"\\a\\b\\y.bin"}};
  for (uint32_t offset = 0; offset < 160; offset += 4) {
    KSTX::KSWString path;
    const auto expected = paths.find(offset);
    EXPECT_EQ(fat.BuildPath(&path, offset), expected != paths.end()) << offset;
    if (expected != paths.end()) {
      EXPECT_EQ(std::u16string(path.c_str()), expected->second);
    }
  }
}

TEST(KSBinderFatTest, NextFileAndNextDirectory) {
  Bytes image = Bnd3Of({"\\a\\x", "\\b\\y", "\\c1", "\\c2"});
  const Bytes index = IndexOf(image);
  const KSBinderFat fat(index.data(), index.size());
  uint32_t record = 0;
  const std::u16string c1 = u"\\c1";
  ASSERT_EQ(fat.FindNextFile(c1.data(), c1.size(), &record), Fat::kFound);
  EXPECT_EQ(fat.GetEntryIndex(record), 3u);
  const std::u16string c2 = u"\\C2";
  EXPECT_EQ(fat.FindNextFile(c2.data(), c2.size(), &record), Fat::kNoMore); // next is directory a
  const std::u16string missing = u"\\c3";
  EXPECT_EQ(fat.FindNextFile(missing.data(), missing.size(), &record), Fat::kNotFound);
  const std::u16string a = u"\\a\\";
  ASSERT_EQ(fat.FindNextDirectory(a.data(), a.size(), &record), Fat::kFound);
  KSTX::KSWString name;
  ASSERT_TRUE(fat.GetName(record, &name));
  EXPECT_EQ(std::u16string(name.c_str()), u"b");
  const std::u16string b = u"b";
  EXPECT_EQ(fat.FindNextDirectory(b.data(), b.size(), &record), Fat::kNoMore);
  EXPECT_EQ(fat.FindNextDirectory(missing.data(), missing.size(), &record), Fat::kNotFound);
}

TEST(KSBinderFatTest, AnEmptyContainerListsNothing) {
  Bytes image = Bnd3Of({});
  KSBinder3Reader reader(image.data(), image.size());
  ASSERT_TRUE(reader.AttachIndex(nullptr, nullptr, 0));
  EXPECT_EQ(reader.GetIndexSize(), 20u + 32u + 2u);
  int64_t handle = reader.FindDirectoryHandle(u"\\");
  ASSERT_NE(handle, 0);
  KSTX::KSWString name;
  EXPECT_FALSE(reader.FindNext(&handle, &name));
  EXPECT_TRUE(name.empty());
  KSBinder3Reader unindexed(image.data(), image.size());
  EXPECT_EQ(unindexed.FindDirectoryHandle(u"\\"), -1);
  int64_t made = 0x80000014;
  EXPECT_FALSE(unindexed.FindNext(&made, &name));
}

TEST(KSBinderFatTest, IndexedAndLinearLookupsAgree) {
  std::mt19937 random(7);
  const char* parts[] = {"chr", "map", "m10", "Tex", "c0000", "sfx", "a"};
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::string name;
    const int depth = 1 + static_cast<int>(random() % 4);
    for (int d = 0; d < depth; ++d)
      name += std::string("\\") + parts[random() % 7];
    name += "\\f" + std::to_string(i) + ".bin";
    names.push_back(name);
  }
  Bytes image = Bnd3Of(names);
  KSBinder3Reader linear(image.data(), image.size());
  KSBinder3Reader indexed(image.data(), image.size());
  ASSERT_TRUE(indexed.AttachIndex(nullptr, nullptr, 0));
  for (int q = 0; q < 600; ++q) {
    std::string query = names[random() % names.size()];
    if (q % 3 == 1)
      for (char& c : query)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (q % 3 == 2) query += "x";
    KSIO::KSBinder3EntryInfo a;
    KSIO::KSBinder3EntryInfo b;
    const int32_t ra = linear.GetEntryInfoByName(query.c_str(), &a);
    ASSERT_EQ(indexed.GetEntryInfoByName(query.c_str(), &b), ra) << query;
    if (ra == KSIO::KS_BINDER_OK) {
      EXPECT_EQ(a.GetIndex(), b.GetIndex());
    }
    const std::string directory = query.substr(0, query.rfind('\\'));
    EXPECT_EQ(linear.Exists(directory.c_str()), indexed.Exists(directory.c_str())) << directory;
  }
}

TEST(KSBinderFatTest, Bnd4IndexesHaveNoTotalSize) {
  bnd4test::Bnd4ImageBuilder builder;
  for (const std::string& name : kExample)
    builder.Add(std::u16string(name.begin(), name.end()), "d");
  const Bytes image = builder.Build();
  uint32_t size = 0;
  ASSERT_TRUE(KSIO::GetBinder4FatSize(nullptr, &size, image.data(), image.size(), false));
  EXPECT_EQ(size, 210u);
  Bytes index(size);
  KSIO::KSMemoryOutputStream stream(index.data(), index.size());
  ASSERT_TRUE(KSIO::WriteBinder4Fat(nullptr, &stream, image.data(), image.size(), false, KSIO::KS_BYTE_ORDER_HOST));
  Bytes expected = ExpectedExampleIndex();
  expected[1] = 0;                         // the tag
  std::memset(expected.data() + 12, 0, 4); // no total size
  EXPECT_EQ(index, expected);

  // An image the BND4 reader refuses indexes as a root alone.
  Bytes refused = image;
  refused[0] = 'X';
  ASSERT_TRUE(KSIO::GetBinder4FatSize(nullptr, &size, refused.data(), refused.size(), false));
  EXPECT_EQ(size, 54u);
  // A narrow BND4 image converts its names.
  bnd4test::Bnd4Options narrow;
  narrow.unicode = false;
  bnd4test::Bnd4ImageBuilder narrowBuilder(narrow);
  for (const std::string& name : kExample)
    narrowBuilder.Add(std::u16string(name.begin(), name.end()), "d");
  const Bytes narrowImage = narrowBuilder.Build();
  Bytes narrowIndex(210);
  KSIO::KSMemoryOutputStream narrowStream(narrowIndex.data(), narrowIndex.size());
  ASSERT_TRUE(KSIO::WriteBinder4Fat(nullptr, &narrowStream, narrowImage.data(), narrowImage.size(), false,
                                    KSIO::KS_BYTE_ORDER_HOST));
  EXPECT_EQ(narrowIndex, expected);
}

TEST(KSBinderFatTest, AWriteThatDoesNotFitFails) {
  Bytes image = Bnd3Of(kExample);
  Bytes index(100);
  KSIO::KSMemoryOutputStream stream(index.data(), index.size());
  EXPECT_FALSE(
      KSIO::WriteBinder3Fat(nullptr, &stream, image.data(), image.size(), false, nullptr, KSIO::KS_BYTE_ORDER_HOST));
  Bytes refused = image;
  refused[0] = 'X';
  KSIO::KSMemoryOutputStream other(index.data(), index.size());
  EXPECT_FALSE(
      KSIO::WriteBinder3Fat(nullptr, &other, refused.data(), refused.size(), false, nullptr, KSIO::KS_BYTE_ORDER_HOST));
  EXPECT_FALSE(
      KSIO::WriteBinder3Fat(nullptr, nullptr, image.data(), image.size(), false, nullptr, KSIO::KS_BYTE_ORDER_HOST));
}

class IndexFileTest : public iotest::IoTest {
protected:
  std::u16string Path(const char* name) { return Folder16() + iotest::U16(name); }
  void Write(const char* name, const Bytes& bytes) { MakeFile(name, std::string(bytes.begin(), bytes.end())); }
};

TEST_F(IndexFileTest, MakesAndLoadsIndexFiles) {
  Write("c.bnd", Bnd3Of(kExample));
  ASSERT_TRUE(KSIO::CreateBinder3FatFile(nullptr, Path("c.bnd3fat").c_str(), Path("c.bnd").c_str()));
  const std::string written = iotest::ReadHostFile(Folder() + "c.bnd3fat");
  const Bytes expected = ExpectedExampleIndex();
  EXPECT_EQ(Bytes(written.begin(), written.end()), expected);

  const Bytes image = Bnd3Of(kExample);
  TestAllocator heap;
  {
    KSBinder3Reader reader(image.data(), image.size());
    ASSERT_TRUE(reader.LoadIndex(&heap, Path("c.bnd3fat").c_str()));
    EXPECT_EQ(reader.GetIndexSize(), 210u);
    EXPECT_EQ(reader.GetFlags() & 3u, 3u);
    KSIO::KSBinder3EntryInfo entry;
    ASSERT_EQ(reader.GetEntryInfoByName("\\a\\b\\y.bin", &entry), KSIO::KS_BINDER_OK);
    EXPECT_EQ(entry.GetIndex(), 1u);
  }
  EXPECT_EQ(heap.liveBlocks, 0u);

  bnd4test::Bnd4ImageBuilder builder;
  for (const std::string& name : kExample)
    builder.Add(std::u16string(name.begin(), name.end()), "d");
  Write("c.bnd4", builder.Build());
  ASSERT_TRUE(KSIO::CreateBinder4FatFile(nullptr, Path("c.bnd4fat").c_str(), Path("c.bnd4").c_str()));
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "c.bnd4fat").size(), 210u);
}

TEST_F(IndexFileTest, RefusesIndexFilesThatCannotBeRead) {
  const Bytes image = Bnd3Of(kExample);
  const Bytes index = ExpectedExampleIndex();
  Write("short.bnd3fat", Bytes(index.begin(), index.begin() + 19));
  Bytes badTree = index;
  badTree[4] = 0xF0;
  Write("bad.bnd3fat", badTree);
  TestAllocator heap;
  KSBinder3Reader reader(image.data(), image.size());
  EXPECT_FALSE(reader.LoadIndex(&heap, Path("short.bnd3fat").c_str()));
  EXPECT_FALSE(reader.LoadIndex(&heap, Path("bad.bnd3fat").c_str()));
  EXPECT_FALSE(reader.LoadIndex(&heap, Path("missing.bnd3fat").c_str()));
  EXPECT_FALSE(reader.LoadIndex(&heap, nullptr));
  EXPECT_FALSE(reader.HasIndex());
  EXPECT_EQ(heap.liveBlocks, 0u);
  // Without an index the reader still finds by name.
  KSIO::KSBinder3EntryInfo entry;
  EXPECT_EQ(reader.GetEntryInfoByName("\\z.bin", &entry), KSIO::KS_BINDER_OK);
  // Containers that cannot be read make no index file.
  EXPECT_FALSE(KSIO::CreateBinder3FatFile(nullptr, Path("x.bnd3fat").c_str(), Path("none.bnd").c_str()));
  Write("empty.bnd", Bnd3Of({}));
  EXPECT_FALSE(KSIO::CreateBinder3FatFile(nullptr, Path("e.bnd3fat").c_str(), Path("empty.bnd").c_str()));
}

} // namespace

} // namespace binder_fat_test
