// The seed corpora of the fuzz targets bnd3_device, bnd4_device and
// bnd4_chain are made
// here by the test-side builders. The tests check that the checked-in seeds
// are what the builders make and that each seed reads back what it was made
// from, so a seed never silently stops reaching the code it was made for.
// With MORVATH_WRITE_ARCHIVE_DEVICE_SEEDS set to the corpus root they write
// the seeds instead, for example from the repository root:
//   MORVATH_WRITE_ARCHIVE_DEVICE_SEEDS=fuzz/corpus <test_io>
//     --gtest_filter='ArchiveDeviceSeedCorpusTest.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "tests/engine/io/archive/bnd4/chain/Bnd4ChainSupport.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/support/SourceTree.h"

namespace archive_device_seed_corpus_test {

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd4test::Bytes;

struct Seed {
  std::string name;
  Bytes bytes;
  // What reading each named file gives (engine path, bytes).
  std::vector<std::pair<std::u16string, std::string>> files;
};

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void Append32(Bytes& to, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 13 + static_cast<size_t>(seed) * 7) % 251);
  return bytes;
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One of the engine's compressed containers holding the bytes.
Bytes Container(const std::string& plain) {
  KSCM::KSSimpleCompressionUtility writer;
  EXPECT_TRUE(writer.SetAttribute("algorithm=deflate;level=6", nullptr));
  Bytes out(plain.size() + 1024);
  EXPECT_TRUE(writer.OpenBufferToBuffer(plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                                        static_cast<uint32_t>(out.size())));
  int32_t result;
  while ((result = writer.EncodeStep(0)) == 0) {
  }
  EXPECT_EQ(result, 1);
  const auto be32 = [&](size_t at) {
    return (uint32_t{out[at]} << 24) | (uint32_t{out[at + 1]} << 16) | (uint32_t{out[at + 2]} << 8) | out[at + 3];
  };
  out.resize(be32(20) + be32(32));
  return out;
}

// bnd3_device: header length, options, the header region, then the data
// file, which is the whole image (its offsets count from the image's start).
Seed Bnd3Seed(std::string name, Bnd3ImageBuilder& builder, uint8_t options) {
  const Bytes image = builder.Build();
  const uint32_t headerLength = builder.GetLayout().headerRegion;
  Seed seed{std::move(name), {}, {}};
  Append32(seed.bytes, headerLength);
  seed.bytes.push_back(options);
  seed.bytes.insert(seed.bytes.end(), image.begin(), image.begin() + headerLength);
  Append(seed.bytes, image);
  return seed;
}

std::vector<Seed> MakeBnd3Seeds() {
  std::vector<Seed> seeds;
  {
    Bnd3Options options;
    options.uncompressedSizes = true;
    Bnd3ImageBuilder builder(options);
    const std::string first = Pattern(300, 1);
    const std::string packed = Pattern(2000, 2);
    builder.Add(std::string("chr\\c0000.chr"), first);
    builder.Add(std::string("menu\\title.txt"), "title");
    Bnd3Entry deflated;
    deflated.name = "chr\\packed.bin";
    deflated.data = bnd4test::DeflateBytes(ToBytes(packed));
    deflated.flags = 0xC0;
    deflated.uncompressedSize = static_cast<uint32_t>(packed.size());
    builder.Add(deflated);
    Seed seed = Bnd3Seed("narrow_stored_and_deflated", builder, 0x08);
    seed.files = {{u"m:/chr/c0000.chr", first}, {u"m:/menu/title.txt", "title"}, {u"m:/chr/packed.bin", packed}};
    seeds.push_back(std::move(seed));
  }
  {
    Bnd3Options options;
    options.nameKind = 3;
    options.wideNames = true;
    options.ids = true;
    Bnd3ImageBuilder builder(options);
    builder.Add(std::u16string(u"\\a\\x.bin"), "xx");
    builder.Add(std::u16string(u"\\a\\b\\y.bin"), Pattern(90, 3));
    builder.Add(std::u16string(u"\\\x30BD\\\x30A2.bin"), "kana");
    Seed seed = Bnd3Seed("wide_rooted_name_table", builder, 0x01 | 0x04);
    seed.files = {{u"m:\\a\\x.bin", "xx"}, {u"m:/a/b/y.bin", Pattern(90, 3)}, {u"m:/\x30BD/\x30A2.bin", "kana"}};
    seeds.push_back(std::move(seed));
  }
  {
    Bnd3Options options;
    options.longOffsets = true;
    options.uncompressedSizes = true;
    Bnd3ImageBuilder builder(options);
    const std::string inner = Pattern(1500, 4);
    Bnd3Entry container;
    container.name = "c.dcx";
    container.data = Container(inner);
    container.flags = 0xC0;
    container.uncompressedSize = static_cast<uint32_t>(inner.size());
    builder.Add(container);
    builder.Add(std::string("empty.bin"));
    Bnd3Entry absent;
    absent.name = "absent.bin";
    absent.flags = 0x00;
    absent.data = {1, 2, 3};
    builder.Add(absent);
    builder.Add(std::string("d\\last.bin"), Pattern(40, 5));
    // Opened raw, the container entry reads as its stored bytes.
    Seed seed = Bnd3Seed("container_empty_absent_raw", builder, 0x02 | 0x1C);
    const Bytes& stored = builder.Entries()[0].data;
    seed.files = {{u"m:/c.dcx", std::string(stored.begin(), stored.end())},
                  {u"m:/empty.bin", ""},
                  {u"m:/d/last.bin", Pattern(40, 5)}};
    seeds.push_back(std::move(seed));
  }
  {
    // Stored entries that whole read pieces end exactly, and an empty one:
    // each must report its end after its last byte.
    Bnd3Options options;
    Bnd3ImageBuilder builder(options);
    builder.Add(std::string("ten.bin"), Pattern(10, 6));
    builder.Add(std::string("none.bin"));
    builder.Add(std::string("hundred.bin"), Pattern(100, 7));
    Seed seed = Bnd3Seed("stored_ends_on_a_piece", builder, 0x04);
    seed.files = {{u"m:/ten.bin", Pattern(10, 6)}, {u"m:/none.bin", ""}, {u"m:/hundred.bin", Pattern(100, 7)}};
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// bnd4_device: header length, options, the header block, then the data,
// which for a "BHF4" header is the stored bytes at the offsets it gives and
// for a "BND4" image the whole image.
Seed Bnd4DeviceSeed(std::string name, bnd4test::Bnd4ImageBuilder& builder, uint8_t options) {
  const Bytes image = builder.Build();
  const bnd4test::Bnd4Layout& layout = builder.GetLayout();
  Bytes data;
  if (builder.Options().magic == "BND4") {
    data = image;
  } else {
    for (size_t i = 0; i < builder.Entries().size(); ++i) {
      data.resize(layout.dataOffsets[i]);
      Append(data, builder.Entries()[i].data);
    }
  }
  Seed seed{std::move(name), {}, {}};
  Append32(seed.bytes, static_cast<uint32_t>(layout.headerBlockSize));
  seed.bytes.push_back(options);
  seed.bytes.insert(seed.bytes.end(), image.begin(), image.begin() + static_cast<int64_t>(layout.headerBlockSize));
  Append(seed.bytes, data);
  return seed;
}

std::vector<Seed> MakeBnd4DeviceSeeds() {
  const std::string text = bnd4test::Text(2000);
  const std::string& key = bnd4test::kChainKey;
  std::vector<Seed> seeds;
  {
    bnd4test::Bnd4Options options;
    options.magic = "BHF4";
    options.uncompressedSize = true;
    options.hashTable = true;
    bnd4test::Bnd4ImageBuilder builder(options);
    builder.Add(bnd4test::EncodeEntry(u"chr\\stored.bin", ToBytes(text), 0x00));
    builder.Add(bnd4test::EncodeEntry(u"chr\\packed.bin", ToBytes(text), 0x80));
    builder.Add(bnd4test::EncodeEntry(u"chr\\secret.bin", ToBytes(text), 0xA0, key));
    builder.Add(bnd4test::EncodeEntry(u"map\\checked.bin", ToBytes(text), 0x10));
    builder.Add(bnd4test::EncodeEntry(u"map\\all.bin", ToBytes(text), 0xB0, key));
    Seed seed = Bnd4DeviceSeed("split_every_layer_hashed", builder, 0x02 | 0x10);
    for (const char16_t* path :
         {u"m:/chr/stored.bin", u"m:/chr/packed.bin", u"m:/chr/secret.bin", u"m:/map/checked.bin", u"m:/map/all.bin"})
      seed.files.push_back({path, text});
    seeds.push_back(std::move(seed));
  }
  {
    bnd4test::Bnd4Options options;
    options.ids = true;
    options.longOffsets = true;
    options.uncompressedSize = true;
    bnd4test::Bnd4ImageBuilder builder(options);
    builder.Add(bnd4test::EncodeEntry(u"a\\x.bin", ToBytes("xyz"), 0x00));
    builder.Add(bnd4test::EncodeEntry(u"a\\b\\packed.bin", ToBytes(text), 0x90));
    builder.Add(bnd4test::EncodeEntry(u"empty.bin", {}, 0x00));
    // Opened raw, every entry reads as its stored bytes.
    Seed seed = Bnd4DeviceSeed("image_name_index_raw", builder, 0x01 | 0x04 | 0x38);
    for (size_t i = 0; i < builder.Entries().size(); ++i) {
      const bnd4test::Bnd4Entry& entry = builder.Entries()[i];
      std::u16string path = u"m:/" + entry.name;
      seed.files.push_back({path, std::string(entry.data.begin(), entry.data.end())});
    }
    seeds.push_back(std::move(seed));
  }
  {
    bnd4test::Bnd4Options options;
    options.magic = "BHF4";
    options.unicode = false;
    options.namesKind = 3;
    options.uncompressedSize = true;
    bnd4test::Bnd4ImageBuilder builder(options);
    builder.Add(bnd4test::EncodeEntry(u"\\\x30BD\\plain.bin", ToBytes(text.substr(0, 300)), 0x00));
    builder.Add(bnd4test::EncodeEntry(u"\\\x30BD\\locked.bin", ToBytes(text), 0xA0, key));
    // Mounted without a key: the encrypted entry must not open.
    Seed seed = Bnd4DeviceSeed("narrow_rooted_without_key", builder, 0x40 | 0x08);
    seed.files = {{u"m:\\\x30BD\\plain.bin", text.substr(0, 300)}, {u"m:/\x30BD/locked.bin", "<refused>"}};
    seeds.push_back(std::move(seed));
  }
  {
    // UTF-16 names at odd offsets, found through the hash table and listed
    // through the name index.
    bnd4test::Bnd4Options options;
    options.oddNameOffsets = true;
    options.hashTable = true;
    options.uncompressedSize = true;
    bnd4test::Bnd4ImageBuilder builder(options);
    builder.Add(bnd4test::EncodeEntry(u"a\\odd.bin", ToBytes(text.substr(0, 99)), 0x00));
    builder.Add(bnd4test::EncodeEntry(u"a\\packed.bin", ToBytes(text), 0x80));
    Seed seed = Bnd4DeviceSeed("odd_names_hashed", builder, 0x01 | 0x02 | 0x40);
    seed.files = {{u"m:/a/odd.bin", text.substr(0, 99)}, {u"m:\\a\\packed.bin", text}};
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// bnd4_chain: entry flags, options, declared size, stored bytes.
Seed ChainSeed(std::string name, uint8_t flags, uint8_t options, const std::string& plain) {
  const bnd4test::Bnd4Entry entry = bnd4test::EncodeEntry(u"e", ToBytes(plain), flags, bnd4test::kChainKey);
  Seed seed{std::move(name), {flags, options}, {{u"e", plain}}};
  Append32(seed.bytes, static_cast<uint32_t>(entry.uncompressedSize));
  Append(seed.bytes, entry.data);
  return seed;
}

std::vector<Seed> MakeChainSeeds() {
  const std::string text = bnd4test::Text(3000);
  return {ChainSeed("stored", 0x00, 0x04, text),
          ChainSeed("digest", 0x10, 0x08, text),
          ChainSeed("encrypted", 0x20, 0x00, text.substr(0, 512)),
          ChainSeed("compressed", 0x80, 0x1C, text),
          ChainSeed("digest_encrypted_compressed", 0xB0, 0x0C, text),
          ChainSeed("encrypted_compressed_caller_stream", 0xA0, 0x02 | 0x10, text),
          ChainSeed("digest_compressed_raw", 0x90, 0x01, text)};
}

std::string ReadOperator(KSIO::KSFileOperator& op) {
  std::string out;
  char chunk[97];
  int32_t count;
  while ((count = op.Read(chunk, sizeof chunk)) > 0)
    out.append(chunk, static_cast<size_t>(count));
  return out;
}

const char* WriteRoot() { return std::getenv("MORVATH_WRITE_ARCHIVE_DEVICE_SEEDS"); }

Bytes CheckedIn(const char* target, const std::string& name) {
  std::ifstream in(morvath_test::CorpusFolder(target) / name, std::ios::binary);
  EXPECT_TRUE(in.good()) << (morvath_test::CorpusFolder(target) / name);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Encryption starts from a fresh IV each time, so a seed with encrypted
// entries matches in its leading fields and its length only; its bytes are
// checked by decoding it.
bool IsEncryptedSeed(const char* target, const Seed& seed) {
  if (std::string(target) == "bnd4_chain") return (seed.bytes[0] & 0x20) != 0;
  return std::string(target) == "bnd4_device";
}

// Checks the seeds against the checked-in copies, or writes them.
void CompareOrWrite(const char* target, const std::vector<Seed>& seeds) {
  const char* root = WriteRoot();
  const std::filesystem::path folder = root ? std::filesystem::path(root) / target : std::filesystem::path();
  if (root) std::filesystem::create_directories(folder);
  for (const Seed& seed : seeds) {
    if (root) {
      std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
      EXPECT_TRUE(out.good()) << seed.name;
      continue;
    }
    const Bytes checkedIn = CheckedIn(target, seed.name);
    if (IsEncryptedSeed(target, seed)) {
      ASSERT_EQ(checkedIn.size(), seed.bytes.size()) << seed.name;
      EXPECT_TRUE(std::equal(seed.bytes.begin(), seed.bytes.begin() + 6, checkedIn.begin())) << seed.name;
    } else {
      EXPECT_EQ(checkedIn, seed.bytes) << seed.name;
    }
  }
}

TEST(ArchiveDeviceSeedCorpusTest, Bnd3DeviceSeedsMatchTheCheckedInCorpus) {
  CompareOrWrite("bnd3_device", MakeBnd3Seeds());
}

TEST(ArchiveDeviceSeedCorpusTest, Bnd4DeviceSeedsMatchTheCheckedInCorpus) {
  CompareOrWrite("bnd4_device", MakeBnd4DeviceSeeds());
}

TEST(ArchiveDeviceSeedCorpusTest, Bnd4ChainSeedsMatchTheCheckedInCorpus) {
  CompareOrWrite("bnd4_chain", MakeChainSeeds());
}

// Each seed, split the way the fuzz target splits it, mounts and serves its
// files.
TEST(ArchiveDeviceSeedCorpusTest, Bnd3DeviceSeedsServeTheirFiles) {
  for (const Seed& seed : MakeBnd3Seeds()) {
    SCOPED_TRACE(seed.name);
    uint32_t headerLength;
    std::memcpy(&headerLength, seed.bytes.data(), 4);
    const uint8_t options = seed.bytes[4];
    const Bytes header(seed.bytes.begin() + 5, seed.bytes.begin() + 5 + headerLength);
    const Bytes data(seed.bytes.begin() + 5 + headerLength, seed.bytes.end());
    KSIO::KSBinderDeviceOptions deviceOptions;
    deviceOptions.flags = options & 1;
    KSIO::KSBinder3FileDevice device(header.data(), header.size(), data.data(), &deviceOptions);
    ASSERT_TRUE(device.GetReader().IsOpen());
    for (const auto& [path, bytes] : seed.files) {
      SCOPED_TRACE(std::string(path.begin(), path.end()));
      KSTX::KSWString enginePath(path.c_str(), KSGetRuntimeHeapAllocator());
      KSIO::KSFileOperator* op = device.CreateOperator(enginePath, nullptr, nullptr, nullptr, false);
      ASSERT_NE(op, nullptr);
      ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ | ((options & 2) ? KSIO::KS_FILE_OPEN_RAW : 0)));
      EXPECT_TRUE(ReadOperator(*op) == bytes);
      op->Close();
      KSDeleteObject(op);
    }
  }
}

// The checked-in seeds themselves (the made ones while writing) decode.
// The checked-in seeds (the made ones while writing), split the way the
// fuzz target splits them, mount and serve their files.
TEST(ArchiveDeviceSeedCorpusTest, Bnd4DeviceSeedsServeTheirFiles) {
  for (Seed seed : MakeBnd4DeviceSeeds()) {
    SCOPED_TRACE(seed.name);
    if (!WriteRoot()) seed.bytes = CheckedIn("bnd4_device", seed.name);
    ASSERT_GT(seed.bytes.size(), 5u);
    uint32_t headerLength;
    std::memcpy(&headerLength, seed.bytes.data(), 4);
    const uint8_t options = seed.bytes[4];
    ASSERT_LE(headerLength, seed.bytes.size() - 5);
    const Bytes header(seed.bytes.begin() + 5, seed.bytes.begin() + 5 + headerLength);
    const Bytes data(seed.bytes.begin() + 5 + headerLength, seed.bytes.end());
    KSIO::KSBinderDeviceOptions deviceOptions;
    deviceOptions.flags = KSIO::KS_BINDER_DEVICE_NO_ASYNC | (options & 1);
    deviceOptions.hashMode = (options & 2) ? 1 : 2;
    if (!(options & 0x40)) {
      deviceOptions.keyData = bnd4test::kChainKey.data();
      deviceOptions.keyLength = bnd4test::kChainKey.size();
    }
    KSIO::KSBinder4FileDevice device(header.data(), header.size(), data.data(), data.size(), &deviceOptions);
    ASSERT_TRUE(device.GetReader().IsOpen());
    for (const auto& [path, bytes] : seed.files) {
      SCOPED_TRACE(std::string(path.begin(), path.end()));
      KSTX::KSWString enginePath(path.c_str(), KSGetRuntimeHeapAllocator());
      KSIO::KSFileOperator* op = device.CreateOperator(enginePath, nullptr, nullptr, nullptr, false);
      ASSERT_NE(op, nullptr);
      const bool opened = op->Open(KSIO::KS_FILE_OPEN_READ | ((options & 4) ? KSIO::KS_FILE_OPEN_RAW : 0));
      EXPECT_EQ(opened, bytes != "<refused>");
      if (opened) {
        EXPECT_TRUE(ReadOperator(*op) == bytes);
      }
      EXPECT_FALSE(op->IsInaccessible());
      op->Close();
      KSDeleteObject(op);
    }
  }
}

TEST(ArchiveDeviceSeedCorpusTest, Bnd4ChainSeedsDecodeToTheirPlaintext) {
  for (Seed seed : MakeChainSeeds()) {
    SCOPED_TRACE(seed.name);
    if (!WriteRoot()) seed.bytes = CheckedIn("bnd4_chain", seed.name);
    ASSERT_GT(seed.bytes.size(), 6u);
    const uint8_t flags = seed.bytes[0];
    const bool raw = seed.bytes[1] & 1;
    bnd4test::Bnd4Options imageOptions;
    imageOptions.uncompressedSize = true;
    bnd4test::Bnd4ImageBuilder builder(imageOptions);
    bnd4test::Bnd4Entry entry;
    entry.name = u"e";
    entry.flags = static_cast<uint8_t>(flags | 0x40);
    entry.data.assign(seed.bytes.begin() + 6, seed.bytes.end());
    std::memcpy(&entry.uncompressedSize, seed.bytes.data() + 2, 4);
    builder.Add(entry);
    const Bytes image = builder.Build();
    bnd4test::Bnd4Chain chain;
    ASSERT_TRUE(chain.Build(
        std::make_unique<KSIO::KSBinder4MemoryDataReader>(image.data(), image.size(), KSGetRuntimeHeapAllocator()),
        KSIO::KSBinder4EntryInfo(image.data(), image.size(), 0)));
    EXPECT_FALSE(chain.head->VerifyDigest());
    ASSERT_TRUE(chain.Open(raw));
    const std::string got = chain.ReadAll(61);
    if (raw)
      EXPECT_TRUE(got == std::string(entry.data.begin(), entry.data.end()));
    else if ((flags & 0xA0) == 0x20)
      EXPECT_TRUE(got.substr(0, seed.files[0].second.size()) == seed.files[0].second);
    else
      EXPECT_TRUE(got == seed.files[0].second);
    chain.head->CloseRange();
  }
}

} // namespace

} // namespace archive_device_seed_corpus_test
