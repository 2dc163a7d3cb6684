// The seed corpus of the fuzz target fuzz/dcx_stream.cpp is made here by the
// engine's own compression streams and head writer. The test checks that the
// checked-in seeds are what it makes and that each decodes; with the
// environment variable MORVATH_WRITE_DCX_SEEDS set to a folder it writes them
// there, for example from the repository root:
//   MORVATH_WRITE_DCX_SEEDS=fuzz/corpus/dcx_stream <test_compression> --gtest_filter=DcxSeedCorpusTest.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/SourceTree.h"

namespace dcx_seed_corpus_test {

namespace {

using namespace dcxtest;

struct Seed {
  std::string name;
  Bytes bytes;
  Bytes plain;
};

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  Bytes text = Text(3000);
  seeds.push_back({"deflate_level9.dcx", Compose(text, "algorithm=deflate;level=9"), text});

  Bytes mixed = Text(2500);
  const Bytes noise = Random(1100, 5);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  seeds.push_back(
      {"deflate_table.dcx", Compose(mixed, "algorithm=deflate;level=5;createSeekTable=true;blocksize=1024"), mixed});

  Compressed raw = Compress(Text(700), "algorithm=deflate;level=1");
  raw.profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 1, 0, 0, 16);
  seeds.push_back({"raw_profile_aligned.dcp", MakeRawProfile(raw), Text(700)});

  Compressed empty = Compress(Bytes(), "algorithm=deflate;level=9");
  seeds.push_back({"deflate_empty.dcx", MakeDcx(empty), Bytes()});
  return seeds;
}

std::filesystem::path CorpusFolder() { return morvath_test::CorpusFolder("dcx_stream"); }

TEST(DcxSeedCorpusTest, SeedsDecodeAndMatchTheCheckedInCorpus) {
  const char* writeTo = std::getenv("MORVATH_WRITE_DCX_SEEDS");
  const std::filesystem::path folder = CorpusFolder();
  for (const Seed& seed : MakeSeeds()) {
    KSCM::KSSimpleDecompressionUtility utility;
    KSIO::KSMemoryOutputStream output(nullptr, 1024, true);
    ASSERT_TRUE(
        utility.OpenMemoryToStream(seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()), &output, 0, nullptr))
        << seed.name;
    EXPECT_EQ(utility.DecodeStep(0), 1) << seed.name;
    EXPECT_EQ(output.Tell(), seed.plain.size()) << seed.name;
    if (writeTo) {
      std::ofstream out(std::filesystem::path(writeTo) / seed.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
      continue;
    }
    std::ifstream in(folder / seed.name, std::ios::binary);
    ASSERT_TRUE(in.good()) << seed.name << " is missing from " << folder;
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(stored == seed.bytes) << seed.name << " differs from what the writer makes";
  }
}

} // namespace

} // namespace dcx_seed_corpus_test
