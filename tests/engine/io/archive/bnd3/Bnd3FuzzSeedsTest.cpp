// Writes the seed corpora of the fuzz targets bnd3_image and binder_index:
//   MORVATH_BND3_SEED_DIR=<repo>/fuzz/corpus test_io
//     --gtest_also_run_disabled_tests --gtest_filter='Bnd3FuzzSeeds.*'
// The seeds come from the image builder and the index writer, so they change
// only when those do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/io/archive/index/KSBinderFatWriter.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;

void WriteSeed(const std::filesystem::path& folder, const char* name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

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

TEST(Bnd3FuzzSeeds, DISABLED_WriteCorpora) {
  const char* root = std::getenv("MORVATH_BND3_SEED_DIR");
  ASSERT_NE(root, nullptr) << "MORVATH_BND3_SEED_DIR names the corpus folder (fuzz/corpus)";
  const std::filesystem::path images = std::filesystem::path(root) / "bnd3_image";
  const std::filesystem::path indexes = std::filesystem::path(root) / "binder_index";

  Bnd3Options narrow;
  narrow.nameKind = 3;
  WriteSeed(images, "narrow_rooted.bnd", Sample(narrow).Build());
  WriteSeed(indexes, "narrow_rooted.bnd3fat", IndexOf(Sample(narrow).Build()));

  Bnd3Options wide;
  wide.nameKind = 3;
  wide.wideNames = true;
  wide.ids = true;
  WriteSeed(images, "wide_ids.bnd", Sample(wide).Build());

  Bnd3Options every;
  every.nameKind = 1;
  every.ids = true;
  every.longOffsets = true;
  every.uncompressedSizes = true;
  every.unusedFormatBits = 0x83;
  WriteSeed(images, "every_field.bnd", Sample(every).Build());
  WriteSeed(images, "raw_layout.bnd", Sample(every).BuildRaw(false));

  Bnd3Options split;
  split.magic = "BHF3";
  split.headerOnly = true;
  split.ids = true;
  split.bigEndianByte = 1;
  WriteSeed(images, "split_header_big_endian_mark.bhd", Sample(split).Build());

  Bnd3Options unnamed;
  unnamed.nameKind = 0;
  unnamed.ids = true;
  WriteSeed(images, "no_names.bnd", Sample(unnamed).Build());
  WriteSeed(indexes, "empty.bnd3fat", IndexOf(Bnd3ImageBuilder(narrow).Build()));

  Bnd3ImageBuilder deep(narrow);
  deep.Add(std::string("\\d\\e\\f\\g\\h.bin")).Add(std::string("\\d\\e\\i.bin")).Add(std::string("\\D\\j\\"));
  WriteSeed(indexes, "nested.bnd3fat", IndexOf(deep.Build()));
}

} // namespace
