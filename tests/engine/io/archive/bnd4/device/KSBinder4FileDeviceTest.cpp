#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "tests/engine/io/archive/bnd4/device/Bnd4DeviceSupport.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace binder4_file_device_test {

namespace {

using bnd4device::Archive;
using bnd4device::ArchiveFile;
using bnd4device::Bytes;
using bnd4device::DevicePtr;
using bnd4device::MakeDevice;
using bnd4device::OperatorHolder;
using bnd4device::ReadEntry;
using KSIO::KSBinder4FileDevice;
using KSIO::KSBinder4FileOperator;
using KSIO::KSBinderDeviceOptions;

// The enciphered-only entry is whole blocks long, so what a reader gets is
// the plaintext itself.
const std::string& Expected(const ArchiveFile& file) { return file.plain; }

std::u16string Slashed(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return name;
}

enum class Source { Split, SplitUpperCase, Single, MemoryImage, HeaderAndBuffer, HeaderAndPath, HeaderAndFile };

const char* NameOf(Source source) {
  switch (source) {
  case Source::Split:
    return "split";
  case Source::SplitUpperCase:
    return "split, upper-case extension";
  case Source::Single:
    return "single file";
  case Source::MemoryImage:
    return "memory image";
  case Source::HeaderAndBuffer:
    return "header and buffer";
  case Source::HeaderAndPath:
    return "header and data path";
  case Source::HeaderAndFile:
    return "header and data file";
  }
  return "?";
}

class KSBinder4FileDeviceTest : public iotest::IoTest {
protected:
  void SetUp() override {
    iotest::IoTest::SetUp();
    MakeFolder("data");
    UseArchive(bnd4device::BuildArchive(bnd4device::StandardFiles()));
  }

  void TearDown() override {
    dataFile_.reset();
    iotest::IoTest::TearDown();
  }

  // Writes the archive as data/arc.bhd (header block, "BHF4") beside
  // data/arc.bdt (the whole image, so offsets count from its start), as
  // data/ARC2.BHD beside data/ARC2.bdt, and as data/single.bnd.
  void UseArchive(Archive archive) {
    archive_ = std::move(archive);
    header_ = archive_.Header();
    Bytes bhf = header_;
    std::memcpy(bhf.data(), "BHF4", 4);
    MakeFile("data/arc.bhd", bnd4device::ToString(bhf));
    MakeFile("data/arc.bdt", bnd4device::ToString(archive_.image));
    MakeFile("data/ARC2.BHD", bnd4device::ToString(bhf));
    MakeFile("data/ARC2.bdt", bnd4device::ToString(archive_.image));
    MakeFile("data/single.bnd", bnd4device::ToString(archive_.image));
  }

  std::u16string Host(const std::string& relative) const { return Folder16() + iotest::U16(relative); }

  DevicePtr Make(Source source, const KSBinderDeviceOptions& options) {
    switch (source) {
    case Source::Split:
      return MakeDevice(Host("data/arc.bhd").c_str(), &options);
    case Source::SplitUpperCase:
      return MakeDevice(Host("data/ARC2.BHD").c_str(), &options);
    case Source::Single:
      return MakeDevice(Host("data/single.bnd").c_str(), &options);
    case Source::MemoryImage:
      return MakeDevice(static_cast<const void*>(archive_.image.data()), static_cast<uint64_t>(archive_.image.size()),
                        &options);
    case Source::HeaderAndBuffer:
      return MakeDevice(static_cast<const void*>(header_.data()), static_cast<uint64_t>(header_.size()),
                        static_cast<const void*>(archive_.image.data()), static_cast<uint64_t>(archive_.image.size()),
                        &options);
    case Source::HeaderAndPath:
      return MakeDevice(static_cast<const void*>(header_.data()), static_cast<uint64_t>(header_.size()),
                        Host("data/arc.bdt").c_str(), &options);
    case Source::HeaderAndFile:
      dataFile_ = std::make_unique<KSIO::KSFile>(Host("data/arc.bdt").c_str(), nullptr);
      return MakeDevice(static_cast<const void*>(header_.data()), static_cast<uint64_t>(header_.size()),
                        Host("data/arc.bdt").c_str(), dataFile_.get(), &options);
    }
    return nullptr;
  }

  Archive archive_;
  Bytes header_;
  std::unique_ptr<KSIO::KSFile> dataFile_;
};

TEST_F(KSBinder4FileDeviceTest, EverySourceServesEveryEntryInBothSlashKinds) {
  const Source sources[] = {Source::Split,           Source::SplitUpperCase, Source::Single,       Source::MemoryImage,
                            Source::HeaderAndBuffer, Source::HeaderAndPath,  Source::HeaderAndFile};
  for (Source source : sources) {
    for (uint32_t flags : {0u, KSIO::KS_BINDER_DEVICE_SHARED_DATA}) {
      SCOPED_TRACE(std::string(NameOf(source)) + (flags ? ", shared data" : ""));
      const KSBinderDeviceOptions options = bnd4device::Options(flags);
      DevicePtr device = Make(source, options);
      ASSERT_TRUE(device->GetReader().IsOpen());
      for (const ArchiveFile& file : archive_.files) {
        for (const std::u16string& path : {u"bnd:/" + Slashed(file.name), u"bnd:\\" + file.name}) {
          SCOPED_TRACE(iotest::U8(path));
          const std::string got = ReadEntry(*device, path);
          EXPECT_EQ(got.size(), Expected(file).size());
          EXPECT_TRUE(got == Expected(file));
          OperatorHolder op(*device, path);
          ASSERT_NE(op.op, nullptr);
          EXPECT_EQ(op->GetSize(), Expected(file).size());
          EXPECT_FALSE(op->IsInaccessible());
        }
      }
    }
  }
}

TEST_F(KSBinder4FileDeviceTest, ModesAndMediaFollowTheSource) {
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  struct Case {
    Source source;
    KSBinder4FileDevice::Mode mode;
  };
  const Case cases[] = {{Source::Split, KSBinder4FileDevice::kSplitFiles},
                        {Source::Single, KSBinder4FileDevice::kSingleFile},
                        {Source::MemoryImage, KSBinder4FileDevice::kMemoryImage},
                        {Source::HeaderAndBuffer, KSBinder4FileDevice::kMemoryImage},
                        {Source::HeaderAndPath, KSBinder4FileDevice::kMemoryHeaderDataFile},
                        {Source::HeaderAndFile, KSBinder4FileDevice::kMemoryHeaderDataFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.source));
    DevicePtr device = Make(c.source, options);
    EXPECT_EQ(device->GetMode(), c.mode);
    EXPECT_EQ(device->GetMediaType(u"bnd:/chr/c0000.chr", false), KSIO::KS_MEDIA_FIXED_DISK);
  }
}

// The header file alone holds no entry data: a split device that read from
// the ".bhd" would get header bytes instead.
TEST_F(KSBinder4FileDeviceTest, SplitPairReadsTheDataFileBesideTheHeader) {
  MakeFile("data/arc.bdt", std::string(archive_.image.size(), 'x'));
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = Make(Source::Split, options);
  EXPECT_EQ(ReadEntry(*device, u"bnd:/menu/title.txt"), "xxxxx");
}

TEST_F(KSBinder4FileDeviceTest, RefusesWritingFoldersAndMissingNames) {
  KSBinderDeviceOptions options = bnd4device::Options(KSIO::KS_BINDER_DEVICE_NAME_TABLE);
  DevicePtr device = Make(Source::Split, options);
  {
    OperatorHolder op(*device, u"bnd:/chr/c0000.chr");
    ASSERT_NE(op.op, nullptr);
    for (int32_t flags : {KSIO::KS_FILE_OPEN_WRITE | 1, KSIO::KS_FILE_OPEN_APPEND | 1}) {
      EXPECT_FALSE(op->Open(flags));
      EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_ARCHIVE_READ_ONLY);
      EXPECT_FALSE(op->IsOpen());
    }
    EXPECT_FALSE(op->IsWritable());
    EXPECT_EQ(op->Write("x", 1), 0);
    EXPECT_FALSE(op->Delete());
    EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_UNSUPPORTED);
    char byte;
    EXPECT_EQ(op->Read(&byte, 1), -1);
    EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_BUSY);
  }
  {
    OperatorHolder folder(*device, u"bnd:/chr");
    ASSERT_NE(folder.op, nullptr);
    EXPECT_TRUE(folder->IsDirectory());
    EXPECT_FALSE(folder->IsFile());
    EXPECT_FALSE(folder->Open(1));
    EXPECT_EQ(folder->GetStatus(), KSIO::KS_IO_ERROR);
  }
  for (const char16_t* missing : {u"bnd:/chr/c9999.chr", u"bnd:/nothing", u"bnd:", u"bnd"}) {
    OperatorHolder op(*device, missing);
    EXPECT_EQ(op.op, nullptr) << iotest::U8(missing);
  }
}

TEST_F(KSBinder4FileDeviceTest, RawOpenGivesTheStoredBytesDigestIncluded) {
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = Make(Source::Single, options);
  for (size_t i = 0; i < archive_.files.size(); ++i) {
    const std::u16string path = u"bnd:/" + Slashed(archive_.files[i].name);
    SCOPED_TRACE(iotest::U8(path));
    const std::string stored = bnd4device::ToString(archive_.entries[i].data);
    EXPECT_TRUE(ReadEntry(*device, path, 1 | KSIO::KS_FILE_OPEN_RAW) == stored);
    OperatorHolder op(*device, path);
    ASSERT_TRUE(op->Open(1 | KSIO::KS_FILE_OPEN_RAW));
    EXPECT_EQ(op->GetSize(), stored.size());
    EXPECT_EQ(op->GetOpenFlags(), 1 | KSIO::KS_FILE_OPEN_RAW);
  }
}

TEST_F(KSBinder4FileDeviceTest, SeeksWithinTheEntryAndReportsItsEnd) {
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = Make(Source::Split, options);
  for (const ArchiveFile& file : {archive_.files[0], archive_.files[2]}) {
    SCOPED_TRACE(iotest::U8(file.name));
    OperatorHolder op(*device, u"bnd:/" + Slashed(file.name));
    ASSERT_TRUE(op->Open(1));
    const auto size = static_cast<int64_t>(file.plain.size());
    ASSERT_TRUE(op->Seek(true, size - 10, KSIO::KS_SEEK_BEGIN));
    EXPECT_EQ(op->Tell(), static_cast<uint64_t>(size - 10));
    EXPECT_EQ(op->GetRemaining(), 10u);
    char tail[64];
    EXPECT_EQ(op->Read(tail, sizeof tail), 10);
    EXPECT_EQ(std::string(tail, 10), file.plain.substr(file.plain.size() - 10));
    EXPECT_TRUE(op->IsEOF());
    EXPECT_EQ(op->Read(tail, sizeof tail), -1);
    EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_OK);
    EXPECT_EQ(op->GetRemaining(), 0u);
    ASSERT_TRUE(op->Seek(true, 3, KSIO::KS_SEEK_BEGIN));
    EXPECT_FALSE(op->IsEOF());
    EXPECT_EQ(op->Read(tail, 5), 5);
    EXPECT_EQ(std::string(tail, 5), file.plain.substr(3, 5));
    ASSERT_TRUE(op->Seek(true, -100, KSIO::KS_SEEK_CURRENT));
    EXPECT_EQ(op->Tell(), 0u);
    ASSERT_TRUE(op->Seek(true, 0, KSIO::KS_SEEK_END));
    EXPECT_TRUE(op->IsEOF());
    EXPECT_FALSE(op->Seek(true, 0, 7));
  }
}

TEST_F(KSBinder4FileDeviceTest, ADigestThatDisagreesIsReportedButDoesNotStopReading) {
  std::vector<ArchiveFile> files = bnd4device::StandardFiles();
  Archive archive = bnd4device::BuildArchive(files);
  // Entry 5 carries a digest over stored bytes; change one data byte after it.
  const uint64_t at = archive.layout.dataOffsets[5] + 16 + 7;
  archive.image[at] ^= 0x01;
  std::string changed = files[5].plain;
  changed[7] ^= 0x01;
  UseArchive(std::move(archive));
  for (Source source : {Source::Split, Source::MemoryImage}) {
    SCOPED_TRACE(NameOf(source));
    const KSBinderDeviceOptions options = bnd4device::Options(0);
    DevicePtr device = Make(source, options);
    OperatorHolder bad(*device, u"bnd:/sum/checked.bin");
    EXPECT_TRUE(bad->IsInaccessible());
    EXPECT_EQ(bad->GetStatus(), KSIO::KS_IO_OK);
    EXPECT_TRUE(bad->Exists());
    EXPECT_TRUE(ReadEntry(*device, u"bnd:/sum/checked.bin") == changed);
    OperatorHolder good(*device, u"bnd:/chr/packed.bin");
    EXPECT_FALSE(good->IsInaccessible());
  }
}

TEST_F(KSBinder4FileDeviceTest, EncipheredEntriesNeedTheMountsKey) {
  for (Source source : {Source::Split, Source::HeaderAndBuffer}) {
    SCOPED_TRACE(NameOf(source));
    const KSBinderDeviceOptions keyless = bnd4device::Options(0, false);
    DevicePtr device = Make(source, keyless);
    EXPECT_EQ(ReadEntry(*device, u"bnd:/sec/secret.bin"), "<open failed>");
    EXPECT_EQ(ReadEntry(*device, u"bnd:/sec/cipher.bin"), "<open failed>");
    EXPECT_TRUE(ReadEntry(*device, u"bnd:/chr/packed.bin") == archive_.files[1].plain);

    KSBinderDeviceOptions wrong = bnd4device::Options(0, false);
    const std::string other = "fedcba9876543210";
    wrong.keyData = other.data();
    wrong.keyLength = other.size();
    DevicePtr wrongDevice = Make(source, wrong);
    const std::string got = ReadEntry(*wrongDevice, u"bnd:/sec/secret.bin");
    EXPECT_NE(got, archive_.files[2].plain);
  }
}

TEST_F(KSBinder4FileDeviceTest, TheDeviceKeepsItsOwnCopyOfTheKey) {
  std::string key = bnd4device::kKey;
  KSBinderDeviceOptions options = bnd4device::Options(0, false);
  options.keyData = key.data();
  options.keyLength = key.size();
  DevicePtr device = Make(Source::Split, options);
  key.assign(key.size(), 'z');
  EXPECT_TRUE(ReadEntry(*device, u"bnd:/sec/secret.bin") == archive_.files[2].plain);
}

TEST_F(KSBinder4FileDeviceTest, ListsFoldersThroughTheNameIndex) {
  for (uint32_t flags : {KSIO::KS_BINDER_DEVICE_NAME_TABLE, 0u}) {
    SCOPED_TRACE(flags);
    const KSBinderDeviceOptions options = bnd4device::Options(flags);
    DevicePtr device = Make(Source::Split, options);
    KSIO::KSFileEnumeratorSPI* spi = device->GetEnumeratorSPI();
    ASSERT_NE(spi, nullptr);
    KSTX::KSWString folder(u"bnd:/chr/", KSGetRuntimeHeapAllocator());
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    uintptr_t handle = 0;
    std::vector<std::u16string> names;
    for (bool more = spi->FindFirst(folder, &handle, &name); more; more = spi->FindNext(handle, &name))
      names.emplace_back(name.data(), name.size());
    spi->FindClose(handle);
    if (flags) {
      ASSERT_EQ(names.size(), 2u);
      for (const std::u16string& listed : names)
        EXPECT_TRUE(listed.find(u"c0000.chr") != std::u16string::npos ||
                    listed.find(u"packed.bin") != std::u16string::npos)
            << iotest::U8(listed);
    } else {
      EXPECT_TRUE(names.empty());
    }
  }
}

TEST_F(KSBinder4FileDeviceTest, AsynchronousReadsRunOnTheDevicesWorker) {
  for (Source source : {Source::Split, Source::MemoryImage}) {
    for (uint32_t flags : {0u, KSIO::KS_BINDER_DEVICE_SHARED_DATA}) {
      SCOPED_TRACE(std::string(NameOf(source)) + (flags ? ", shared data" : ""));
      const KSBinderDeviceOptions options = bnd4device::Options(flags);
      DevicePtr device = Make(source, options);
      ASSERT_TRUE(device->IsAsyncAvailable());
      ASSERT_NE(device->GetTaskManager(), nullptr);
      ASSERT_NE(device->GetWorkerThread(), nullptr);
      EXPECT_STREQ(device->GetWorkerThread()->GetName(), "Bnd4FSAsync");
      for (const ArchiveFile& file : archive_.files) {
        SCOPED_TRACE(iotest::U8(file.name));
        OperatorHolder op(*device, u"bnd:/" + Slashed(file.name));
        ASSERT_TRUE(op->Open(1 | KSIO::KS_FILE_OPEN_ASYNC));
        const std::string expected = Expected(file);
        // Asked for more than the entry holds: the read stops at its end.
        std::string buffer(expected.size() + 100, '\0');
        ASSERT_TRUE(op->ReadAsync(buffer.data(), buffer.size()));
        uint64_t transferred = 0;
        ASSERT_TRUE(bnd4device::WaitForAsync(*op.op, &transferred));
        EXPECT_EQ(transferred, expected.size());
        EXPECT_TRUE(buffer.substr(0, expected.size()) == expected);
        EXPECT_EQ(buffer.substr(expected.size()), std::string(100, '\0'));
        EXPECT_TRUE(op->IsEOF());
      }
    }
  }
}

TEST_F(KSBinder4FileDeviceTest, WithoutTheWorkerAsynchronousReadsAreRefused) {
  const KSBinderDeviceOptions options = bnd4device::Options(KSIO::KS_BINDER_DEVICE_NO_ASYNC);
  DevicePtr device = Make(Source::Split, options);
  EXPECT_FALSE(device->IsAsyncAvailable());
  EXPECT_EQ(device->GetTaskManager(), nullptr);
  OperatorHolder op(*device, u"bnd:/chr/c0000.chr");
  ASSERT_TRUE(op->Open(1 | KSIO::KS_FILE_OPEN_ASYNC));
  char buffer[16];
  EXPECT_FALSE(op->ReadAsync(buffer, sizeof buffer));
  uint64_t pending = 99;
  EXPECT_FALSE(op->WaitAsync(&pending, nullptr));
  EXPECT_EQ(op->Read(buffer, sizeof buffer), 16);
}

// A request seen finished gives its slot back; the next request may take
// that slot, and the first operator must still report its own read.
TEST_F(KSBinder4FileDeviceTest, AReusedSlotNeverReportsAnotherRequest) {
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = Make(Source::MemoryImage, options);
  OperatorHolder first(*device, u"bnd:/menu/title.txt");
  OperatorHolder second(*device, u"bnd:/chr/c0000.chr");
  ASSERT_TRUE(first->Open(1));
  ASSERT_TRUE(second->Open(1));
  char small[5];
  ASSERT_TRUE(first->ReadAsync(small, sizeof small));
  uint64_t done = 0;
  ASSERT_TRUE(bnd4device::WaitForAsync(*first.op, &done));
  ASSERT_EQ(done, 5u);
  std::string big(70000, '\0');
  ASSERT_TRUE(second->ReadAsync(big.data(), big.size()));
  uint64_t pending = 1;
  done = 0;
  EXPECT_TRUE(first->WaitAsync(&pending, &done));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(first->Tell(), 5u);
  ASSERT_TRUE(bnd4device::WaitForAsync(*second.op, &done));
  EXPECT_EQ(done, 70000u);
  EXPECT_TRUE(big == archive_.files[0].plain);
}

// Operators abandon their reads when they go; the device then stops and
// joins a worker that may still be between steps.
TEST_F(KSBinder4FileDeviceTest, AbandonedReadsAndTheWorkerEndWithTheDevice) {
  for (uint32_t flags : {0u, KSIO::KS_BINDER_DEVICE_SHARED_DATA}) {
    const KSBinderDeviceOptions options = bnd4device::Options(flags);
    DevicePtr device = Make(Source::Split, options);
    std::string buffer(70000, '\0');
    for (const char16_t* path : {u"bnd:/chr/c0000.chr", u"bnd:/chr/packed.bin", u"bnd:/sec/secret.bin"}) {
      OperatorHolder op(*device, path);
      ASSERT_TRUE(op->Open(1));
      ASSERT_TRUE(op->ReadAsync(buffer.data(), 40000));
    }
    EXPECT_EQ(device->GetTaskManager()->GetHeldCount(), 0u);
    device.reset();
  }
}

// Both threads read through the one data file the device keeps open: each
// read must place the shared file at its own operator's position.
TEST_F(KSBinder4FileDeviceTest, TwoThreadsShareOneDataFileAndGetTheirOwnBytes) {
  for (Source source : {Source::Split, Source::HeaderAndFile}) {
    SCOPED_TRACE(NameOf(source));
    const KSBinderDeviceOptions options = bnd4device::Options(KSIO::KS_BINDER_DEVICE_SHARED_DATA);
    DevicePtr device = Make(source, options);
    std::atomic<int> failures{0};
    auto reader = [&](const ArchiveFile& file, uint64_t piece) {
      for (int round = 0; round < 4; ++round)
        if (ReadEntry(*device, u"bnd:/" + Slashed(file.name), 1, piece) != Expected(file)) ++failures;
    };
    std::thread a(reader, std::cref(archive_.files[0]), 97);
    std::thread b(reader, std::cref(archive_.files[2]), 89);
    std::thread c(reader, std::cref(archive_.files[1]), 131);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
  }
}

TEST_F(KSBinder4FileDeviceTest, OperatorsHoldTheDeviceUntilTheyGo) {
  KSIO::KSFileSystem::ClearImageProviders();
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  KSBinder4FileDevice* device = Make(Source::Split, options).release();
  ASSERT_TRUE(KSIO::KSFileSystem::Mount(u"bnd", device, true));
  auto file = std::make_unique<KSIO::KSFile>(u"bnd:/chr/packed.bin", nullptr);
  EXPECT_EQ(KSIO::KSFileSystem::Unmount(u"bnd"), nullptr);
  EXPECT_EQ(iotest::ReadThroughStream(*file), archive_.files[1].plain);
  file.reset();
}

TEST_F(KSBinder4FileDeviceTest, TheFileSystemMountsBnd4ImagesAfterBnd3) {
  ASSERT_EQ(KSIO::KSFileSystem::GetImageProviderCount(), 2);
  EXPECT_NE(dynamic_cast<KSIO::KSBinder3FileDeviceImageSPI*>(KSIO::KSFileSystem::GetImageProvider(0)), nullptr);
  EXPECT_NE(dynamic_cast<KSIO::KSBinder4FileDeviceImageSPI*>(KSIO::KSFileSystem::GetImageProvider(1)), nullptr);

  KSBinderDeviceOptions options = bnd4device::Options(KSIO::KS_BINDER_DEVICE_NAME_TABLE);
  ASSERT_TRUE(KSIO::KSFileSystem::MountImage(u"split", Host("data/arc.bhd").c_str(), true, &options));
  ASSERT_TRUE(KSIO::KSFileSystem::MountImage(u"single", Host("data/single.bnd").c_str(), true, &options));
  for (const char16_t* mount : {u"split", u"single"}) {
    for (const ArchiveFile& file : archive_.files) {
      const std::u16string path = std::u16string(mount) + u":/" + Slashed(file.name);
      SCOPED_TRACE(iotest::U8(path));
      KSIO::KSFile opened(path.c_str(), nullptr);
      EXPECT_EQ(opened.GetSize(), Expected(file).size());
      EXPECT_TRUE(iotest::ReadThroughStream(opened) == Expected(file));
    }
  }

  bnd3test::Bnd3ImageBuilder bnd3;
  bnd3.Add(std::string("a.txt"), "three");
  MakeFile("data/three.bnd", bnd4device::ToString(bnd3.Build()));
  ASSERT_TRUE(KSIO::KSFileSystem::MountImage(u"three", Host("data/three.bnd").c_str(), true, &options));
  KSIO::KSFile three(u"three:/a.txt", nullptr);
  EXPECT_EQ(iotest::ReadThroughStream(three), "three");

  MakeFile("data/short.bnd", "BND4");
  EXPECT_FALSE(KSIO::KSFileSystem::MountImage(u"short", Host("data/short.bnd").c_str(), true, &options));
  EXPECT_FALSE(KSIO::KSFileSystem::MountImage(u"none", Host("data/none.bhd").c_str(), true, &options));
}

// Each image provider answers for the files of its own kind, by the path it
// is given.
TEST_F(KSBinder4FileDeviceTest, ProvidersProbeTheFileAtThePathGiven) {
  bnd3test::Bnd3ImageBuilder bnd3;
  bnd3.Add(std::string("a.txt"), "three");
  const Bytes three = bnd3.Build();
  MakeFile("data/three.bnd", bnd4device::ToString(three));
  bnd3test::Bnd3Options split3;
  split3.magic = "BHF3";
  split3.headerOnly = true;
  bnd3test::Bnd3ImageBuilder bhf3(split3);
  bhf3.Add(std::string("a.txt"), "three");
  MakeFile("data/three.bhd", bnd4device::ToString(bhf3.Build()));
  MakeFile("data/short.bnd", bnd4device::ToString(header_).substr(0, 63));
  Bytes big = archive_.image;
  big[4] = 1;
  MakeFile("data/big.bnd", bnd4device::ToString(big));
  Bytes big3 = three;
  big3[0x0D] = 1;
  MakeFile("data/big3.bnd", bnd4device::ToString(big3));
  KSIO::KSBinder3FileDeviceImageSPI bnd3Provider;
  KSIO::KSBinder4FileDeviceImageSPI bnd4Provider;
  const struct {
    const char* file;
    bool bnd3;
    bool bnd4;
  } cases[] = {{"data/single.bnd", false, true}, {"data/arc.bhd", false, true},    {"data/three.bnd", true, false},
               {"data/three.bhd", true, false},  {"data/short.bnd", false, false}, {"data/big.bnd", false, false},
               {"data/big3.bnd", false, false},  {"data/none.bnd", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(bnd3Provider.Probe(Host(c.file).c_str()), c.bnd3);
    EXPECT_EQ(bnd4Provider.Probe(Host(c.file).c_str()), c.bnd4);
  }
  EXPECT_FALSE(bnd3Provider.Probe(nullptr));
  EXPECT_FALSE(bnd4Provider.Probe(nullptr));
}

// Names stored with a leading separator keep it in lookups; names stored
// without one match paths that have it.
TEST_F(KSBinder4FileDeviceTest, RootedNamesMatchPathsWithOrWithoutTheirSeparator) {
  bnd4test::Bnd4Options rooted;
  rooted.namesKind = 3;
  UseArchive(bnd4device::BuildArchive({{u"\\chr\\c0000.chr", "rooted", 0x00}, {u"\\x.txt", "x", 0x00}}, rooted));
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = Make(Source::Split, options);
  ASSERT_TRUE(device->GetReader().AreNamesRooted());
  EXPECT_EQ(ReadEntry(*device, u"bnd:/chr/c0000.chr"), "rooted");
  EXPECT_EQ(ReadEntry(*device, u"bnd:\\x.txt"), "x");
  OperatorHolder op(*device, u"bnd:/chr/c0000.chr");
  ASSERT_NE(op.op, nullptr);
  EXPECT_TRUE(op->Exists());
  EXPECT_EQ(op->GetInnerPath(), u"\\chr\\c0000.chr");
  EXPECT_EQ(op->GetMountName(), u"bnd");
}

TEST_F(KSBinder4FileDeviceTest, CloneIsAViewThatSharesThePosition) {
  const KSBinderDeviceOptions options = bnd4device::Options(0);
  DevicePtr device = Make(Source::MemoryImage, options);
  OperatorHolder op(*device, u"bnd:/chr/c0000.chr");
  ASSERT_TRUE(op->Open(1));
  KSIO::KSFileOperator* view = op->Clone();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsOpen());
  char bytes[4];
  EXPECT_EQ(view->Read(bytes, 4), 4);
  EXPECT_EQ(op->Tell(), 4u);
  KSIO::KSDestroyFileOperator(view);
  EXPECT_TRUE(op->IsOpen());
}

} // namespace

namespace {

// UTF-16 names may start at any byte: the device finds, opens and lists
// entries whose names lie at odd offsets, from a file and from memory.
TEST_F(KSBinder4FileDeviceTest, Utf16NamesAtOddOffsetsServeTheirFilesAndListings) {
  bnd4test::Bnd4Options odd;
  odd.oddNameOffsets = true;
  odd.hashTable = true;
  UseArchive(bnd4device::BuildArchive({{u"chr\\odd.bin", "odd bytes", 0x00}, {u"chr\\two.bin", "two", 0x80}}, odd));
  ASSERT_EQ(archive_.layout.nameOffsets[0] % 2, 1u);
  for (Source source : {Source::Split, Source::MemoryImage}) {
    SCOPED_TRACE(NameOf(source));
    const KSBinderDeviceOptions options = bnd4device::Options(KSIO::KS_BINDER_DEVICE_NAME_TABLE);
    DevicePtr device = Make(source, options);
    ASSERT_TRUE(device->GetReader().IsOpen());
    EXPECT_EQ(ReadEntry(*device, u"bnd:/chr/odd.bin"), "odd bytes");
    EXPECT_EQ(ReadEntry(*device, u"bnd:\\chr\\two.bin"), "two");
    KSIO::KSFileEnumeratorSPI* spi = device->GetEnumeratorSPI();
    KSTX::KSWString folder(u"bnd:/chr/", KSGetRuntimeHeapAllocator());
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    uintptr_t handle = 0;
    size_t listed = 0;
    for (bool more = spi->FindFirst(folder, &handle, &name); more; more = spi->FindNext(handle, &name))
      ++listed;
    spi->FindClose(handle);
    EXPECT_EQ(listed, 2u);
  }
}

} // namespace

} // namespace binder4_file_device_test
