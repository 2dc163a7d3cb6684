// The seed corpus of the fuzz target fuzz/bhd5_header.cpp is made here by the
// test-side BHD5 builder. The test checks that the checked-in seeds are what
// it makes and that each loads; with the environment variable
// MORVATH_WRITE_BHD5_SEEDS set to a folder it writes them there, for example
// from the repository root:
//   MORVATH_WRITE_BHD5_SEEDS=fuzz/corpus/bhd5_header <test_io> --gtest_filter=Bhd5SeedCorpusTest.*
// A seed is a header file as it is; the fuzz target checks it against a data
// file of kBhd5FuzzDataSize bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/io/archive/bnd5/Bnd5TestSupport.h"
#include "tests/support/SourceTree.h"

namespace bhd5_seed_corpus_test {

namespace {

using namespace bnd5test;

// Must match the fuzz target.
constexpr uint64_t kBhd5FuzzDataSize = 4096;

struct Seed {
  std::string name;
  Bhd5Image image;
};

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"three_buckets", Bhd5ImageBuilder(3)
                                        .Add(u"/chr/c0000.bin", "chr")
                                        .Add(u"/map/m10.msb", "map")
                                        .Add(u"/sfx/frpg.ffx", "sfx")
                                        .Add(u"/empty", "")
                                        .Build()});
  seeds.push_back({"one_bucket_collision", Bhd5ImageBuilder(1).AddHash(7, "first").AddHash(7, "second").Build()});
  seeds.push_back({"no_entries", Bhd5ImageBuilder(4).Build()});
  return seeds;
}

std::filesystem::path CorpusFolder() { return morvath_test::CorpusFolder("bhd5_header"); }

TEST(Bhd5SeedCorpusTest, SeedsLoadAndMatchTheCheckedInCorpus) {
  const char* writeTo = std::getenv("MORVATH_WRITE_BHD5_SEEDS");
  for (const Seed& seed : MakeSeeds()) {
    const Bytes& file = seed.image.header;
    ASSERT_LE(seed.image.data.size(), kBhd5FuzzDataSize);
    KSIO::KSBinder5FileDevice device(nullptr);
    KSIO::KSMemoryInputStream stream(file.data(), file.size());
    EXPECT_TRUE(device.LoadHeader(stream, kBhd5FuzzDataSize)) << seed.name;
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

} // namespace bhd5_seed_corpus_test
