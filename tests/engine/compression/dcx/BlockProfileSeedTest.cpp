// Seeds of the aligned-block profiles for the corpus of the fuzz target
// fuzz/dcx_stream.cpp, made here by the engine's DCX writer. The test checks
// that the checked-in seeds are what the writer makes and that each decodes;
// with the environment variable MORVATH_WRITE_DCX_SEEDS set to a folder it
// writes them there, for example from the repository root:
//   MORVATH_WRITE_DCX_SEEDS=fuzz/corpus/dcx_stream <test_compression> --gtest_filter=BlockProfileSeedTest.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "tests/engine/compression/edge/AlignedBlockTestSupport.h"
#include "tests/support/SourceTree.h"

namespace {

using namespace blocktest;

struct Seed {
  std::string name;
  Bytes plain;
  std::string attribute;
};

std::vector<Seed> MakeSeeds() {
  // Small blocks, so that a few kilobytes hold several blocks, a stored one
  // among them, and the padding between them.
  return {{"edge_blocks.dcx", Mixed(2600, 1024), Configured(kEdge, 1024, 16)},
          {"ps4d_blocks.dcx", Mixed(2600, 1024), Configured(kPs4, 1024, 32)},
          {"edge_one_block.dcx", dcxtest::Text(3000), Attribute(kEdge, 9)}};
}

std::filesystem::path CorpusFolder() { return morvath_test::CorpusFolder("dcx_stream"); }

TEST(BlockProfileSeedTest, SeedsDecodeAndMatchTheCheckedInCorpus) {
  const char* writeTo = std::getenv("MORVATH_WRITE_DCX_SEEDS");
  const std::filesystem::path folder = CorpusFolder();
  for (const Seed& seed : MakeSeeds()) {
    const Bytes bytes = WriteContainer(seed.plain, seed.attribute);
    ASSERT_FALSE(bytes.empty()) << seed.name;
    KSCM::KSSimpleDecompressionUtility utility;
    Bytes out(seed.plain.size());
    ASSERT_TRUE(utility.OpenMemoryToBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data(),
                                           static_cast<uint32_t>(out.size()), nullptr))
        << seed.name;
    EXPECT_EQ(utility.DecodeStep(0), 1) << seed.name;
    EXPECT_TRUE(out == seed.plain) << seed.name;
    if (writeTo) {
      std::ofstream file(std::filesystem::path(writeTo) / seed.name, std::ios::binary);
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      continue;
    }
    std::ifstream in(folder / seed.name, std::ios::binary);
    ASSERT_TRUE(in.good()) << seed.name << " is missing from " << folder;
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(stored == bytes) << seed.name << " differs from what the writer makes";
  }
}

} // namespace
