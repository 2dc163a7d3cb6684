// The seed corpus of the fuzz target chunk_tree is made here from the test
// trees. The test checks that the checked-in seeds are what the builders make
// and that each reads back as the tree it was made from. With
// MORVATH_WRITE_CHUNK_SEEDS set to the corpus root it writes the seeds
// instead, for example from the repository root:
//   MORVATH_WRITE_CHUNK_SEEDS=fuzz/corpus <test_chunkdata>
//     --gtest_filter='ChunkSeedCorpus.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/chunkdata/ItemTypes.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"
#include "tests/support/SourceTree.h"

namespace {

using namespace BWLibBin;
using chunktest::Bytes;
using ChunkPtr = std::unique_ptr<CChunk, chunktest::ChunkDeleter>;

ChunkPtr TypedShape() {
  ChunkPtr chunk(New<CChunk>(0x4D544420u, true));
  auto* number = static_cast<CL_ITEM_U32*>(CreateItem(CL_ITEM_U32::kType));
  number->SetValue(77);
  chunk->AppendItem(number);
  auto* name = static_cast<CL_ITEM_TEXT_FIXED*>(CreateItem(CL_ITEM_TEXT_FIXED::kType));
  name->Assign("\x83\x5C\x83\x74\x83\x67", 6);
  chunk->AppendItem(name);
  auto* rows = static_cast<CL_ITEM_F32x3_ARRAY_FIXED*>(CreateItem(CL_ITEM_F32x3_ARRAY_FIXED::kType));
  rows->SetRowCount(1);
  const float row[3] = {1, 2, 3};
  rows->GetRows().SetRow(0, row, 3);
  chunk->AppendItem(rows);
  chunk->AppendItem(CreateItem(CL_ITEM_U8x4::kType));
  return chunk;
}

std::vector<std::pair<std::string, ChunkPtr>> Seeds() {
  std::vector<std::pair<std::string, ChunkPtr>> seeds;
  seeds.emplace_back("reference_tree.bin", ChunkPtr(chunktest::BuildReferenceTree()));
  seeds.emplace_back("typed_shape_big_endian.bin", TypedShape());
  ChunkPtr nested(New<CChunk>());
  EXPECT_TRUE(chunktest::ReadChunk(*nested, chunktest::NestedChunkBytes(6)));
  seeds.emplace_back("nested_six.bin", std::move(nested));
  return seeds;
}

TEST(ChunkSeedCorpus, CheckedInSeedsAreWhatTheBuildersMake) {
  const std::filesystem::path folder = morvath_test::CorpusFolder("chunk_tree");
  const char* writeTo = std::getenv("MORVATH_WRITE_CHUNK_SEEDS");
  for (auto& [name, chunk] : Seeds()) {
    const Bytes bytes = chunktest::WriteChunk(*chunk);
    if (writeTo) {
      std::filesystem::create_directories(std::filesystem::path(writeTo) / "chunk_tree");
      chunktest::WriteFileBytes((std::filesystem::path(writeTo) / "chunk_tree" / name).string(), bytes);
      continue;
    }
    EXPECT_EQ(chunktest::ReadFileBytes((folder / name).string()), bytes) << name;
    CChunk back;
    ASSERT_TRUE(chunktest::ReadChunk(back, bytes)) << name;
    EXPECT_TRUE(back == *chunk) << name;
  }
}

} // namespace
