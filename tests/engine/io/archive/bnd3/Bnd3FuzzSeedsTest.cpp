// The seed corpora of the fuzz targets bnd3_image and binder_index are made
// here by the image builder and the index writer. The test checks that the
// checked-in seeds are what they make and that each image opens as it
// should; with MORVATH_WRITE_BND3_SEEDS set to the corpus root it writes
// them there instead, for example from the repository root:
//   MORVATH_WRITE_BND3_SEEDS=fuzz/corpus <test_io> --gtest_filter='Bnd3FuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/support/SourceTree.h"

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;

constexpr int32_t kAnyAnswer = 1;

struct Seed {
  const char* target;
  std::string name;
  Bytes bytes;
  // What the reader answers for an image seed; refused seeds are there for
  // the fuzzer to bend.
  int32_t opens = KSIO::KS_BINDER_OK;
};

Bnd3ImageBuilder Sample(Bnd3Options options) {
  Bnd3ImageBuilder builder(options);
  builder.Add(std::string("\\a\\x.bin"), "xx");
  builder.Add(std::string("\\a\\b\\y.bin"), "yyy");
  Bnd3Entry packed;
  packed.name = "\\z.bin";
  packed.wideName = u"\\z.bin";
  packed.flags = 0xC0;
  packed.data = {1, 2, 3, 4};
  builder.Add(packed);
  Bnd3Entry kana;
  kana.name = "\\\x83\x5C\\\x83\x41.bin";
  kana.wideName = u"\\\x30BD\\\x30A2.bin";
  builder.Add(kana);
  return builder;
}

Bytes IndexOf(const Bytes& image) {
  uint32_t size = 0;
  if (!KSIO::GetBinder3FatSize(nullptr, &size, image.data(), image.size(), false, nullptr)) return {};
  Bytes index(size);
  KSIO::KSMemoryOutputStream stream(index.data(), index.size());
  KSIO::WriteBinder3Fat(nullptr, &stream, image.data(), image.size(), false, nullptr, KSIO::KS_BYTE_ORDER_HOST);
  return index;
}

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  Bnd3Options narrow;
  narrow.nameKind = 3;
  seeds.push_back({"bnd3_image", "narrow_rooted.bnd", Sample(narrow).Build()});
  seeds.push_back({"binder_index", "narrow_rooted.bnd3fat", IndexOf(Sample(narrow).Build())});

  Bnd3Options wide;
  wide.nameKind = 3;
  wide.wideNames = true;
  wide.ids = true;
  seeds.push_back({"bnd3_image", "wide_ids.bnd", Sample(wide).Build()});

  Bnd3Options every;
  every.nameKind = 1;
  every.ids = true;
  every.longOffsets = true;
  every.uncompressedSizes = true;
  every.unusedFormatBits = 0x83;
  seeds.push_back({"bnd3_image", "every_field.bnd", Sample(every).Build()});
  // Native fields are read as they are: the raw layout's record fields
  // make no sense until converted.
  seeds.push_back({"bnd3_image", "raw_layout.bnd", Sample(every).BuildRaw(false), kAnyAnswer});

  Bnd3Options split;
  split.magic = "BHF3";
  split.headerOnly = true;
  split.ids = true;
  split.bigEndianByte = 1;
  seeds.push_back(
      {"bnd3_image", "split_header_big_endian_mark.bhd", Sample(split).Build(), KSIO::KS_BINDER_ERROR_BYTE_ORDER});

  Bnd3Options unnamed;
  unnamed.nameKind = 0;
  unnamed.ids = true;
  seeds.push_back({"bnd3_image", "no_names.bnd", Sample(unnamed).Build()});
  seeds.push_back({"binder_index", "empty.bnd3fat", IndexOf(Bnd3ImageBuilder(narrow).Build())});

  Bnd3ImageBuilder deep(narrow);
  deep.Add(std::string("\\d\\e\\f\\g\\h.bin")).Add(std::string("\\d\\e\\i.bin")).Add(std::string("\\D\\j\\"));
  seeds.push_back({"binder_index", "nested.bnd3fat", IndexOf(deep.Build())});

  // A header file cut inside its last name: refused, not read without names.
  Bnd3Options cut = split;
  cut.bigEndianByte = 0;
  cut.wideNames = true;
  Bnd3ImageBuilder cutBuilder = Sample(cut);
  Bytes cutImage = cutBuilder.Build();
  cutImage.resize(cutBuilder.GetLayout().nameOffsets.back() + 3);
  seeds.push_back({"bnd3_image", "cut_inside_names.bhd", cutImage, KSIO::KS_BINDER_ERROR_CORRUPT});
  return seeds;
}

TEST(Bnd3FuzzSeeds, SeedsOpenAsMadeAndMatchTheCheckedInCorpus) {
  const char* root = std::getenv("MORVATH_WRITE_BND3_SEEDS");
  for (const Seed& seed : MakeSeeds()) {
    SCOPED_TRACE(std::string(seed.target) + "/" + seed.name);
    ASSERT_FALSE(seed.bytes.empty());
    if (std::string(seed.target) == "bnd3_image" && seed.opens != kAnyAnswer) {
      KSIO::KSBinder3Reader reader;
      EXPECT_EQ(reader.Open(seed.bytes.data(), seed.bytes.size()), seed.opens);
    }
    if (root) {
      const std::filesystem::path folder = std::filesystem::path(root) / seed.target;
      std::filesystem::create_directories(folder);
      std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
      EXPECT_TRUE(out.good());
      continue;
    }
    std::ifstream in(morvath_test::CorpusFolder(seed.target) / seed.name, std::ios::binary);
    ASSERT_TRUE(in.good());
    const Bytes checkedIn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(checkedIn == seed.bytes) << "the builders no longer make the checked-in seed";
  }
}

} // namespace
