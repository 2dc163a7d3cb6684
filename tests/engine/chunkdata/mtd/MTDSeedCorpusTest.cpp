// The seed corpus of the fuzz target mtd_file is made here by MTDFile::Save.
// The test checks that the checked-in seeds are what Save makes. With
// MORVATH_WRITE_MTD_SEEDS set to the corpus root it writes the seeds instead,
// for example from the repository root:
//   MORVATH_WRITE_MTD_SEEDS=fuzz/corpus <test_chunkdata>
//     --gtest_filter='MTDSeedCorpus.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/chunkdata/BWLibBinHostPath.h"
#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDFile.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"
#include "tests/support/SourceTree.h"

namespace {

using namespace MTD;

const char* const kKnownNames[] = {"g_BlendMode", "g_LightingType", "g_DiffuseMapColor", "g_SpecularPower",
                                   "g_WaterColor"};

// Every type once, the renderer's names first, and three texture maps.
void BuildRenderable(MTDFile& doc, bool bigEndian) {
  ASSERT_TRUE(doc.Create());
  ASSERT_TRUE(doc.SetPath(KSTX::KSString("N:\\mtd\\phn_base.mtd")));
  ASSERT_TRUE(doc.SetParamCount(kParamTypeCount));
  for (int32_t t = 0; t < kParamTypeCount; ++t) {
    MTDParamAccessor param = doc.GetParam(t);
    const std::string name = t < 5 ? kKnownNames[t] : "g_Param" + std::to_string(t);
    ASSERT_TRUE(param.SetName(KSTX::KSString(name.c_str())));
    ASSERT_TRUE(param.SetType(t));
    ASSERT_TRUE(param.SetValues({{1, 2, 3, 4}}));
  }
  ASSERT_TRUE(doc.SetTexmapCount(3));
  for (int32_t i = 0; i < 3; ++i) {
    MTDTexmapAccessor map = doc.GetTexmap(i);
    map.SetName(KSTX::KSString("g_Diffuse"));
    map.SetNumber1(i);
    map.SetNumber2(i * 10);
  }
  if (bigEndian) {
    doc.GetRoot()->SetByteOrder(true);
    doc.GetRoot()->GetHeader()->SetByteOrder(true);
  }
}

chunktest::Bytes Saved(MTDFile& doc) {
  chunktest::ScratchFolder folder;
  std::string narrow;
  EXPECT_TRUE(BWLibBin::FromHostPath(folder.File("seed.mtd"), narrow));
  EXPECT_TRUE(doc.Save(KSTX::KSString(narrow.c_str())));
  return chunktest::ReadFileBytes(folder.File("seed.mtd"));
}

TEST(MTDSeedCorpus, CheckedInSeedsAreWhatSaveMakes) {
  const std::filesystem::path folder = morvath_test::CorpusFolder("mtd_file");
  const char* writeTo = std::getenv("MORVATH_WRITE_MTD_SEEDS");
  for (const int kind : {0, 1, 2}) {
    MTDFile doc;
    if (kind == 0) {
      ASSERT_TRUE(doc.Create());
    } else {
      BuildRenderable(doc, kind == 2);
    }
    const std::string name = kind == 0 ? "empty.mtd" : kind == 1 ? "renderable.mtd" : "renderable_big_endian.mtd";
    const chunktest::Bytes bytes = Saved(doc);
    if (writeTo) {
      std::filesystem::create_directories(std::filesystem::path(writeTo) / "mtd_file");
      chunktest::WriteFileBytes((std::filesystem::path(writeTo) / "mtd_file" / name).string(), bytes);
      continue;
    }
    EXPECT_EQ(chunktest::ReadFileBytes((folder / name).string()), bytes) << name;
    MTDFile back;
    ASSERT_TRUE(back.LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()))) << name;
  }
}

} // namespace
