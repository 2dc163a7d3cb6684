// The seed corpus of the fuzz target fuzz/bnd4_image.cpp is made here by the
// test-side image builder. The test checks that the checked-in seeds are what
// it makes and that each opens; with the environment variable
// MORVATH_WRITE_BND4_SEEDS set to a folder it writes them there, for example
// from the repository root:
//   MORVATH_WRITE_BND4_SEEDS=fuzz/corpus/bnd4_image <test_io> --gtest_filter=Bnd4SeedCorpusTest.*
// Each seed is one byte of reader options (see the fuzz target) and an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/engine/io/archive/bnd4/image/Bnd4TestSupport.h"
#include "tests/support/SourceTree.h"

namespace bnd4_seed_corpus_test {

namespace {

using namespace bnd4test;

struct Seed {
  std::string name;
  uint8_t options;
  Bytes image;
  // What Open answers: the refused seeds are there for the fuzzer to bend.
  int32_t opens = KSIO::KS_BINDER4_OK;
};

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  {
    Bnd4Options o;
    o.hashTable = true;
    o.ids = true;
    o.bucketCount = 2;
    Bnd4ImageBuilder b(o);
    b.Add(u"\\chr\\c0000.bin", "abc").Add(u"\\chr\\c1000.bin", "de").Add(u"\\map\\m10\\x.tpf", "f");
    seeds.push_back({"wide_hash_ids", 0x04 | 0x02, b.Build()});
  }
  {
    Bnd4Options o;
    o.unicode = false;
    o.namesKind = 3;
    o.longOffsets = true;
    o.uncompressedSize = true;
    Bnd4ImageBuilder b(o);
    b.Add(u"\\\u30bd\\\u8868.bin", "xy").Add(u"\\a\\\u30a2", "z");
    Bnd4Entry packed;
    packed.name = u"\\a\\packed";
    packed.data = {9, 9};
    packed.flags = 0xC0;
    packed.uncompressedSize = 40;
    b.Add(packed);
    seeds.push_back({"narrow_rooted_long", 0x08 | 0x10, b.Build()});
  }
  {
    Bnd4Options o;
    o.magic = "BHF4";
    o.namesKind = 0;
    o.ids = true;
    o.strideExtra = 4;
    Bnd4ImageBuilder b(o);
    b.Add(u"", "1234").Add(u"", "5678");
    seeds.push_back({"split_no_names", 0x08, b.Build()});
  }
  {
    Bnd4Options o;
    o.hashTable = true;
    o.bigEndian = true;
    seeds.push_back({"big_endian", 0x01, Bnd4ImageBuilder(o).Add(u"\\a", "q").Build(), KSIO::KS_BINDER4_CORRUPT});
  }
  {
    // UTF-16 names at odd offsets, reached through the hash table and the
    // name index.
    Bnd4Options o;
    o.hashTable = true;
    o.oddNameOffsets = true;
    Bnd4ImageBuilder b(o);
    b.Add(u"\\odd\\one.bin", "1").Add(u"\\odd\\two.bin", "22").Add(u"\\three.bin", "333");
    seeds.push_back({"wide_odd_names", 0x04 | 0x10, b.Build()});
  }
  {
    // A name with and one without its leading separator: they hash alike and
    // must not be taken for each other.
    Bnd4Options o;
    o.namesKind = 3;
    o.hashTable = true;
    o.bucketCount = 1;
    Bnd4ImageBuilder b(o);
    b.Add(u"a.bin", "a").Add(u"\\b.bin", "b").Add(u"\\a.bin", "c");
    seeds.push_back({"leading_separator_names", 0x04, b.Build()});
  }
  {
    // A hash entry that names an entry past the table.
    Bnd4Options o;
    o.hashTable = true;
    o.bucketCount = 1;
    Bnd4ImageBuilder b(o);
    b.Add(u"\\x.bin", "x").Add(u"\\y.bin", "y");
    Bytes image = b.Build();
    image[b.GetLayout().hashEntries + 4] = 2;
    seeds.push_back({"hash_entry_past_table", 0x04, image, KSIO::KS_BINDER4_CORRUPT});
  }
  seeds.push_back({"empty", 0x00, Bnd4ImageBuilder().Build()});
  return seeds;
}

std::filesystem::path CorpusFolder() { return morvath_test::CorpusFolder("bnd4_image"); }

TEST(Bnd4SeedCorpusTest, SeedsOpenAndMatchTheCheckedInCorpus) {
  const char* writeTo = std::getenv("MORVATH_WRITE_BND4_SEEDS");
  for (const Seed& seed : MakeSeeds()) {
    Bytes file(seed.image.size() + 1);
    file[0] = seed.options;
    std::copy(seed.image.begin(), seed.image.end(), file.begin() + 1);
    const ExactImage image(seed.image);
    KSIO::KSBinder4Reader reader;
    const int32_t result = reader.Open(image.data(), image.size(), seed.options & 1, nullptr, (seed.options >> 2) & 3);
    EXPECT_EQ(result, seed.opens) << seed.name;
    if (writeTo) {
      std::ofstream out(std::filesystem::path(writeTo) / seed.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      continue;
    }
    std::ifstream in(CorpusFolder() / seed.name, std::ios::binary);
    ASSERT_TRUE(in.good()) << seed.name;
    const Bytes checkedIn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(checkedIn, file) << seed.name;
  }
}

} // namespace

} // namespace bnd4_seed_corpus_test
