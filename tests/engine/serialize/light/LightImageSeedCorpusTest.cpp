// The seed corpus of the fuzz target fuzz/light_image.cpp is made here by the
// test image writer. The test checks that the checked-in seeds are what it
// makes; with the environment variable MORVATH_WRITE_LIGHT_IMAGE_SEEDS set to
// a folder it writes them there, for example from the repository root:
//   MORVATH_WRITE_LIGHT_IMAGE_SEEDS=fuzz/corpus/light_image <test_serialize> --gtest_filter=LightImageSeed*
// Each seed is one byte of options (see the fuzz target) and a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/SourceTree.h"
#include "tests/support/serialize/LightTestSchema.h"

namespace light_image_seed_corpus_test {

namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
  std::string name;
  uint8_t options;
  Bytes stream;
};

std::vector<Seed> MakeSeeds() {
  sztest::LightImageWriter::Options newer;
  newer.dataVersion = 2;
  return {
      {"little_same", 0, sztest::BuildLightImage(false)},
      {"big_same", 0, sztest::BuildLightImage(true)},
      {"little_convert", 1, sztest::BuildLightImage(false)},
      {"big_convert", 1, sztest::BuildLightImage(true)},
      {"newer_image", 0, sztest::BuildLightImage(false, nullptr, newer)},
  };
}

TEST(LightImageSeedCorpusTest, CheckedInSeedsAreWhatTheWriterMakes) {
  const char* out = std::getenv("MORVATH_WRITE_LIGHT_IMAGE_SEEDS");
  if (out) std::filesystem::create_directories(out);
  const std::filesystem::path folder = morvath_test::CorpusFolder("light_image");
  for (const Seed& seed : MakeSeeds()) {
    Bytes bytes(seed.stream.size() + 1);
    bytes[0] = seed.options;
    std::copy(seed.stream.begin(), seed.stream.end(), bytes.begin() + 1);
    if (out)
      std::ofstream(std::filesystem::path(out) / seed.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ifstream in(folder / seed.name, std::ios::binary);
    ASSERT_TRUE(in) << seed.name;
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << seed.name;
  }
}

} // namespace

} // namespace light_image_seed_corpus_test
