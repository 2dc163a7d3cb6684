// Archives written to a host folder and mounted the way the game mounts them:
// split BND3 pairs and split BND4 pairs through the file system's image
// providers, BHD5 pairs through their own mount call, all at the same time.
// Files are then read by engine path through KSFile and KSFileInputStream
// only, so the whole path from the file system to the bytes is covered: rule
// rewriting, device choice by mount name, operator creation, entry lookup,
// the data file and the decoding layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/archive/bnd4/device/KSBinder4FileDevice.h"
#include "engine/io/archive/bnd5/KSBinder5FileDevice.h"
#include "engine/io/file/KSFileInputStream.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/io/archive/support/Bhd5ImageBuilder.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/engine/io/archive/support/Bnd4EntryEncoder.h"
#include "tests/engine/io/archive/support/Bnd4ImageBuilder.h"

namespace archive_mount_end_to_end_test {

namespace {

using Bytes = std::vector<uint8_t>;

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 11 + static_cast<size_t>(seed) * 17 + i / 253) & 0xFF);
  return bytes;
}

std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file of an archive: the engine path under its mount and the bytes a
// reader must get.
struct ArchiveFile {
  std::u16string path;
  std::string bytes;
};

// The same path with every '/' after the mount turned into '\'.
std::u16string Backslashed(std::u16string path) {
  for (size_t i = path.find(u':') + 1; i < path.size(); ++i)
    if (path[i] == u'/') path[i] = u'\\';
  return path;
}

// Reads the whole file by engine path; false when the stream does not open.
bool ReadByPath(const std::u16string& path, std::string* out) {
  KSIO::KSFile file(path.c_str(), nullptr);
  KSIO::KSFileInputStream stream;
  if (!stream.Open(&file, false)) return false;
  out->clear();
  char chunk[1000];
  for (;;) {
    const int32_t count = stream.Read(chunk, sizeof chunk);
    if (count <= 0) break;
    out->append(chunk, static_cast<size_t>(count));
  }
  stream.Close();
  return true;
}

class ArchiveMountEndToEndTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    // A known list of providers, whatever the file system starts with.
    KSIO::KSFileSystem::ClearImageProviders();
    KSIO::KSFileSystem::AddImageProvider(&bnd3Provider_, -1);
    KSIO::KSFileSystem::AddImageProvider(&bnd4Provider_, -1);
    MakeFolder("data");
  }

  void TearDown() override {
    KSIO::KSFileSystem::ClearImageProviders();
    iotest::IoTest::TearDown();
  }

  std::u16string HostPath(const std::string& relative) { return Folder16() + iotest::U16(relative); }

  // data/<name>.bhd holds the header region, data/<name>.bdt the image, whose
  // offsets count from its start.
  std::u16string WriteBnd3Pair(const std::string& name) {
    bnd3test::Bnd3Options options;
    options.uncompressedSizes = true;
    bnd3test::Bnd3ImageBuilder builder(options);
    const std::string first = Pattern(5000, 1);
    const std::string packed = Pattern(20000, 2);
    builder.Add(std::string("chr\\c0000.chr"), first);
    builder.Add(std::string("menu\\title.txt"), "title");
    bnd3test::Bnd3Entry deflated;
    deflated.name = "chr\\packed.bin";
    deflated.data = bnd4test::DeflateBytes(ToBytes(packed));
    deflated.flags = 0xC0;
    deflated.uncompressedSize = static_cast<uint32_t>(packed.size());
    builder.Add(deflated);
    const std::string packed2 = Pattern(9000, 5);
    deflated.name = "chr\\packed2.bin";
    deflated.data = bnd4test::DeflateBytes(ToBytes(packed2));
    deflated.uncompressedSize = static_cast<uint32_t>(packed2.size());
    builder.Add(deflated);
    const Bytes image = builder.Build();
    MakeFile("data/" + name + ".bhd", ToString(Bytes(image.begin(), image.begin() + builder.GetLayout().headerRegion)));
    MakeFile("data/" + name + ".bdt", ToString(image));
    bnd3Files_ = {{u"/chr/c0000.chr", first},
                  {u"/menu/title.txt", "title"},
                  {u"/chr/packed.bin", packed},
                  {u"/chr/packed2.bin", packed2}};
    return HostPath("data/" + name + ".bhd");
  }

  // data/<name>.bhd holds a BHF4 header, data/<name>.bdt every entry's stored
  // bytes at the offsets the header gives: stored, compressed, encrypted
  // (always with compression, which ends the plaintext where the padding
  // begins) and digest entries, and all layers at once.
  std::u16string WriteBnd4Pair(const std::string& name) {
    bnd4test::Bnd4Options options;
    options.magic = "BHF4";
    options.uncompressedSize = true;
    options.hashTable = true;
    bnd4test::Bnd4ImageBuilder builder(options);
    struct Source {
      const char16_t* name;
      uint8_t flags;
      std::string plain;
    };
    const Source sources[] = {
        {u"map\\m10\\stored.msb", 0x00, Pattern(7000, 6)},   {u"map\\m10\\packed.msb", 0x80, Pattern(30000, 7)},
        {u"param\\secret.parambnd", 0xA0, Pattern(4100, 8)}, {u"param\\checked.bin", 0x10, Pattern(2500, 9)},
        {u"script\\all.lua", 0xB0, Pattern(12345, 10)},
    };
    bnd4Files_.clear();
    for (const Source& source : sources) {
      builder.Add(bnd4test::EncodeEntry(source.name, ToBytes(source.plain), source.flags, kKey));
      std::u16string path = u"/";
      for (const char16_t* c = source.name; *c; ++c)
        path += *c == u'\\' ? u'/' : *c;
      bnd4Files_.push_back({path, source.plain});
    }
    const Bytes header = builder.Build();
    const bnd4test::Bnd4Layout& layout = builder.GetLayout();
    std::string data;
    for (size_t i = 0; i < builder.Entries().size(); ++i) {
      const Bytes& stored = builder.Entries()[i].data;
      data.resize(layout.dataOffsets[i], '\0');
      data.append(stored.begin(), stored.end());
    }
    MakeFile("data/" + name + ".bhd", ToString(header));
    MakeFile("data/" + name + ".bdt", data);
    return HostPath("data/" + name + ".bhd");
  }

  // data/<name>.bhd5 and data/<name>.bdt.
  std::pair<std::u16string, std::u16string> WriteBhd5Pair(const std::string& name) {
    bhd5Files_ = {{u"/sound/fe.fsb", Pattern(3000, 3)}, {u"/event/m10.emevd", Pattern(17, 4)}, {u"/a", "a"}};
    bnd5test::Bhd5ImageBuilder builder(2);
    for (const ArchiveFile& file : bhd5Files_)
      builder.Add(file.path, file.bytes);
    const bnd5test::Bhd5Image image = builder.Build();
    MakeFile("data/" + name + ".bhd5", ToString(image.header));
    MakeFile("data/" + name + ".bdt", image.data);
    return {HostPath("data/" + name + ".bhd5"), HostPath("data/" + name + ".bdt")};
  }

  // Mounts every archive kind under its own name: "bnd3", "bnd4" and "dvd". The
  // game's mounts keep one data file per archive, shared by its files.
  void MountAll(uint32_t binderFlags = KSIO::KS_BINDER_DEVICE_NAME_TABLE | KSIO::KS_BINDER_DEVICE_SHARED_DATA) {
    KSIO::KSBinderDeviceOptions options;
    options.flags = binderFlags;
    ASSERT_TRUE(KSIO::KSFileSystem::MountImage(u"bnd3", WriteBnd3Pair("c0000").c_str(), true, &options));
    options.keyData = kKey.data();
    options.keyLength = kKey.size();
    ASSERT_TRUE(KSIO::KSFileSystem::MountImage(u"bnd4", WriteBnd4Pair("m10").c_str(), true, &options));
    const auto [header, data] = WriteBhd5Pair("dvdbnd0");
    ASSERT_TRUE(KSIO::MountBinder5Archive(u"dvd", header.c_str(), data.c_str(), nullptr));
  }

  // Every file of every mounted archive, by engine path.
  std::vector<ArchiveFile> AllFiles() const {
    std::vector<ArchiveFile> all;
    for (const ArchiveFile& file : bnd3Files_)
      all.push_back({u"bnd3:" + file.path, file.bytes});
    for (const ArchiveFile& file : bnd4Files_)
      all.push_back({u"bnd4:" + file.path, file.bytes});
    for (const ArchiveFile& file : bhd5Files_)
      all.push_back({u"dvd:" + file.path, file.bytes});
    return all;
  }

  static inline const std::string kKey = "archive key 0123";

  KSIO::KSBinder3FileDeviceImageSPI bnd3Provider_;
  KSIO::KSBinder4FileDeviceImageSPI bnd4Provider_;
  std::vector<ArchiveFile> bnd3Files_;
  std::vector<ArchiveFile> bnd4Files_;
  std::vector<ArchiveFile> bhd5Files_;
};

TEST_F(ArchiveMountEndToEndTest, EveryArchiveServesItsFilesByEnginePathInBothSlashKinds) {
  MountAll();
  for (const ArchiveFile& file : AllFiles()) {
    for (const std::u16string& path : {file.path, Backslashed(file.path)}) {
      SCOPED_TRACE(iotest::U8(path));
      std::string got;
      ASSERT_TRUE(ReadByPath(path, &got));
      EXPECT_TRUE(got == file.bytes) << got.size() << " bytes, wanted " << file.bytes.size();
      KSIO::KSFile sized(path.c_str(), nullptr);
      EXPECT_EQ(sized.GetSize(), file.bytes.size());
    }
  }
}

// Streams of all archives open at once, read in turns: no file may disturb
// another's position, also when the files of one archive share its data file
// and two of them are being inflated.
TEST_F(ArchiveMountEndToEndTest, FilesOfAllArchivesReadInTurns) {
  for (const uint32_t flags : {0u, KSIO::KS_BINDER_DEVICE_NAME_TABLE | KSIO::KS_BINDER_DEVICE_SHARED_DATA}) {
    SCOPED_TRACE(flags);
    MountAll(flags);
    const std::vector<ArchiveFile> files = AllFiles();
    std::vector<std::unique_ptr<KSIO::KSFile>> objects;
    std::vector<std::unique_ptr<KSIO::KSFileInputStream>> streams;
    for (const ArchiveFile& file : files) {
      objects.push_back(std::make_unique<KSIO::KSFile>(file.path.c_str(), nullptr));
      streams.push_back(std::make_unique<KSIO::KSFileInputStream>());
      ASSERT_TRUE(streams.back()->Open(objects.back().get(), false)) << iotest::U8(file.path);
    }
    std::vector<std::string> got(files.size());
    for (bool progress = true; progress;) {
      progress = false;
      for (size_t i = 0; i < files.size(); ++i) {
        char chunk[333];
        const int32_t count = streams[i]->Read(chunk, sizeof chunk);
        if (count <= 0) continue;
        got[i].append(chunk, static_cast<size_t>(count));
        progress = true;
      }
    }
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_TRUE(got[i] == files[i].bytes) << iotest::U8(files[i].path);
    streams.clear();
    objects.clear();
    KSIO::KSFileSystem::Unmount(u"bnd3");
    KSIO::KSFileSystem::Unmount(u"bnd4");
    KSIO::UnmountBinder5Archive(u"dvd");
  }
}

TEST_F(ArchiveMountEndToEndTest, MissingPathsFail) {
  MountAll();
  const char16_t* const missing[] = {
      u"bnd3:/chr/c9999.chr",    u"bnd3:/menu/",   u"bnd3:",
      u"bnd4:/map/m10/none.msb", u"bnd4:/map/m10", u"bnd4:/param/secret.parambnd.dcx",
      u"dvd:/sound/none.fsb",
      u"dvd:/chr/c0000.chr", // a file of the other archive
      u"nomount:/chr/c0000.chr",
  };
  for (const char16_t* path : missing) {
    SCOPED_TRACE(iotest::U8(path));
    KSIO::KSFile file(path, nullptr);
    EXPECT_FALSE(file.IsFile());
    std::string got;
    EXPECT_FALSE(ReadByPath(path, &got));
  }
}

// The game reaches archive files through rules: "chr:" stands for a folder
// of the BND3 archive.
TEST_F(ArchiveMountEndToEndTest, AliasRulesLeadIntoArchives) {
  MountAll();
  ASSERT_TRUE(KSIO::KSFileSystem::SetAliasRule(u"chr", u"bnd3:/chr/"));
  std::string got;
  ASSERT_TRUE(ReadByPath(u"chr:/packed.bin", &got));
  EXPECT_TRUE(got == bnd3Files_[2].bytes);
  EXPECT_FALSE(ReadByPath(u"chr:/title.txt", &got));
}

TEST_F(ArchiveMountEndToEndTest, UnmountingEndsLookupsButNotOpenFiles) {
  MountAll();
  const ArchiveFile big = {u"bnd3:/chr/packed.bin", bnd3Files_[2].bytes};
  KSIO::KSFile file(big.path.c_str(), nullptr);
  KSIO::KSFileInputStream stream;
  ASSERT_TRUE(stream.Open(&file, false));
  char chunk[4096];
  std::string got;
  const int32_t first = stream.Read(chunk, sizeof chunk);
  ASSERT_GT(first, 0);
  got.append(chunk, static_cast<size_t>(first));

  EXPECT_EQ(KSIO::KSFileSystem::Unmount(u"bnd3"), nullptr);
  EXPECT_EQ(KSIO::KSFileSystem::Unmount(u"bnd4"), nullptr);
  EXPECT_EQ(KSIO::UnmountBinder5Archive(u"dvd"), nullptr);
  for (const ArchiveFile& each : AllFiles()) {
    KSIO::KSFile gone(each.path.c_str(), nullptr);
    EXPECT_FALSE(gone.Exists()) << iotest::U8(each.path);
  }

  // The open file keeps its device alive until it is closed.
  for (int32_t count; (count = stream.Read(chunk, sizeof chunk)) > 0;)
    got.append(chunk, static_cast<size_t>(count));
  EXPECT_TRUE(got == big.bytes);
  stream.Close();

  // Mounting again serves the files again.
  MountAll();
  ASSERT_TRUE(ReadByPath(u"dvd:/a", &got));
  EXPECT_EQ(got, "a");
}

// A digest that disagrees with the data does not stop reading; the file
// reports it, so that callers that ask can skip it.
TEST_F(ArchiveMountEndToEndTest, ADamagedDigestIsReportedAndTheFileStillReads) {
  MountAll();
  const std::string bdtPath = Folder() + "data/m10.bdt";
  std::string bdt = iotest::ReadHostFile(bdtPath);
  std::string damaged = bnd4Files_[3].bytes;
  const size_t at = bdt.find(damaged);
  ASSERT_NE(at, std::string::npos);
  damaged[100] = static_cast<char>(damaged[100] ^ 0x55);
  bdt[at + 100] = damaged[100];
  iotest::WriteHostFile(bdtPath, bdt);

  const std::u16string checked = u"bnd4:" + bnd4Files_[3].path;
  KSIO::KSFile file(checked.c_str(), nullptr);
  EXPECT_TRUE(file.IsInaccessible());
  std::string got;
  ASSERT_TRUE(ReadByPath(checked, &got));
  EXPECT_TRUE(got == damaged);
  KSIO::KSFile intact(u"bnd4:/script/all.lua", nullptr);
  EXPECT_FALSE(intact.IsInaccessible());
}

TEST_F(ArchiveMountEndToEndTest, EncryptedFilesNeedTheMountKey) {
  KSIO::KSBinderDeviceOptions options;
  ASSERT_TRUE(KSIO::KSFileSystem::MountImage(u"nokey", WriteBnd4Pair("m11").c_str(), true, &options));
  for (const ArchiveFile& file : bnd4Files_) {
    const std::u16string path = u"nokey:" + file.path;
    SCOPED_TRACE(iotest::U8(path));
    const bool encrypted = file.path == u"/param/secret.parambnd" || file.path == u"/script/all.lua";
    std::string got;
    EXPECT_EQ(ReadByPath(path, &got), !encrypted);
    if (!encrypted) {
      EXPECT_TRUE(got == file.bytes);
    }
  }
}

} // namespace

} // namespace archive_mount_end_to_end_test
