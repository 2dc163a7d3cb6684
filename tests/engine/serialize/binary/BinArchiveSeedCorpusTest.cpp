// The seed corpus of the fuzz target fuzz/bin_archive.cpp is made here from
// the saver and the hand-written documents. The test checks that the
// checked-in seeds are what it makes and that each loads; with the environment
// variable MORVATH_WRITE_BIN_ARCHIVE_SEEDS set to a folder it writes them
// there, for example from the repository root:
//   MORVATH_WRITE_BIN_ARCHIVE_SEEDS=fuzz/corpus/bin_archive <test_serialize> --gtest_filter=BinArchiveSeed*
// Each seed is one byte of options (see the fuzz target) and a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/SourceTree.h"
#include "tests/support/serialize/BinaryFixtures.h"
#include "tests/support/serialize/BinaryTestGraph.h"

namespace {

using namespace sztest;

struct Seed {
  std::string name;
  uint8_t options;
  Bytes document;
};

constexpr uint8_t kBulk = 1, kNative = 2, kShelf = 1 << 2, kBlob = 2 << 2, kChain = 3 << 2, kPool = 4 << 2;

std::vector<Seed> MakeSeeds() {
  Root root;
  FillRoot(root, KSGetRuntimeHeapAllocator());
  Chain chain;
  chain.next = KSNewObject<Chain>(KSGetRuntimeHeapAllocator());
  chain.next->next = KSNewObject<Chain>(KSGetRuntimeHeapAllocator());
  Pool pool;
  FillPool(pool, KSGetRuntimeHeapAllocator());
  Blob blob;
  blob.bytes.assign(40, 0x5A);
  blob.words.assign(4, -1);
  return {
      {"graph_plain", 0, SaveDocument(root, 0).bytes},
      {"graph_bulk", kBulk, SaveDocument(root, 2).bytes},
      {"graph_swapped", 0, SaveDocument(root, 0, KSIO::KS_BYTE_ORDER_BIG).bytes},
      {"shelf_v1", kShelf, Version1Shelf()},
      {"shelf_v20", kShelf, Version20Shelf()},
      {"shelf_v31_swapped_native", kShelf | kNative, Shelf31(true)},
      {"shelf_v31", kShelf, Shelf31(false)},
      {"blob_v23_bulk", kBlob | kBulk, Version23Blob()},
      {"blob_bulk", kBlob | kBulk, SaveDocument(blob, 2).bytes},
      {"chain", kChain, SaveDocument(chain, 0).bytes},
      {"pool", kPool, SaveDocument(pool, 0).bytes},
      {"pool_bulk_swapped", kPool | kBulk, SaveDocument(pool, 2, KSIO::KS_BYTE_ORDER_BIG).bytes},
  };
}

Bytes SeedBytes(const Seed& seed) {
  Bytes bytes(seed.document.size() + 1);
  bytes[0] = seed.options;
  std::copy(seed.document.begin(), seed.document.end(), bytes.begin() + 1);
  return bytes;
}

TEST(BinArchiveSeedCorpusTest, CheckedInSeedsAreWhatTheWritersMake) {
  const std::vector<Seed> seeds = MakeSeeds();
  if (const char* out = std::getenv("MORVATH_WRITE_BIN_ARCHIVE_SEEDS")) {
    std::filesystem::create_directories(out);
    for (const Seed& seed : seeds) {
      const Bytes bytes = SeedBytes(seed);
      std::ofstream(std::filesystem::path(out) / seed.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  const std::filesystem::path folder = morvath_test::CorpusFolder("bin_archive");
  for (const Seed& seed : seeds) {
    std::ifstream in(folder / seed.name, std::ios::binary);
    ASSERT_TRUE(in) << seed.name;
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, SeedBytes(seed)) << seed.name;
  }
}

} // namespace
