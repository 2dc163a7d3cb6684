#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/compression/dcx/KSSimpleCompressionUtility.h"
#include "engine/io/archive/bnd3/KSBinder3FileDevice.h"
#include "engine/io/archive/bnd3/KSBinder3FileOperator.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"

namespace {

using bnd3test::Bnd3Entry;
using bnd3test::Bnd3ImageBuilder;
using bnd3test::Bnd3Options;
using bnd3test::Bytes;
using KSIO::KSBinder3FileDevice;
using KSIO::KSBinder3FileOperator;
using KSIO::KSBinderDeviceOptions;

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 31) & 0xFF);
  return bytes;
}

std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes Deflate(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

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
  out.resize(LoadBE32(out.data() + 20) + LoadBE32(out.data() + 32));
  return out;
}

const std::string kFirst = Pattern(1000, 1);
const std::string kSecond = Pattern(700, 2);
const std::string kPacked = Pattern(5000, 3);

class KSBinder3FileDeviceTest : public iotest::IoTest {
protected:
  // Entries: 0 chr\c0000.chr, 1 chr\c0001.chr, 2 menu\title.txt, 3 a deflated
  // entry, then whatever the test adds.
  Bnd3ImageBuilder Builder() {
    Bnd3Options options;
    options.uncompressedSizes = true;
    Bnd3ImageBuilder builder(options);
    builder.Add(std::string("chr\\c0000.chr"), kFirst);
    builder.Add(std::string("chr\\c0001.chr"), kSecond);
    builder.Add(std::string("menu\\title.txt"), "title");
    Bnd3Entry packed;
    packed.name = "chr\\packed.bin";
    packed.data = Deflate(kPacked);
    packed.flags = 0xC0;
    packed.uncompressedSize = static_cast<uint32_t>(kPacked.size());
    builder.Add(packed);
    return builder;
  }

  // Writes dir/<name>.bhd (the header region) and dir/<name>.bdt (the image,
  // whose entries' offsets are offsets of the data file).
  std::u16string WriteSplit(Bnd3ImageBuilder& builder, const std::string& name = "c0000") {
    image_ = builder.Build();
    header_ = Bytes(image_.begin(), image_.begin() + builder.GetLayout().headerRegion);
    if (!folderMade_) MakeFolder("dir");
    folderMade_ = true;
    MakeFile("dir/" + name + ".bhd", ToString(header_));
    MakeFile("dir/" + name + ".bdt", ToString(image_));
    return Folder16() + iotest::U16("dir/" + name + ".bhd");
  }

  // Mounts a device built from the path under "arc".
  KSBinder3FileDevice* Mount(const std::u16string& path, uint32_t flags) {
    KSBinderDeviceOptions options;
    options.flags = flags;
    auto* device =
        KSNewObject<KSBinder3FileDevice>(KSGetRuntimeHeapAllocator(), path.c_str(), &options, nullptr, 0, nullptr);
    EXPECT_TRUE(KSIO::KSFileSystem::Mount(u"arc", device, true));
    return device;
  }

  std::string ReadPath(const char16_t* path) {
    KSIO::KSFile file(path, nullptr);
    return iotest::ReadThroughStream(file);
  }

  Bytes image_;
  Bytes header_;
  bool folderMade_ = false;
};

TEST_F(KSBinder3FileDeviceTest, ReadsEntriesOfASplitPairByEnginePath) {
  Bnd3ImageBuilder builder = Builder();
  const std::u16string path = WriteSplit(builder);
  for (uint32_t flags : {0u, 1u, 3u}) {
    SCOPED_TRACE(flags);
    KSBinder3FileDevice* device = Mount(path, flags);
    EXPECT_EQ(device->GetKind(), KSBinder3FileDevice::kSplitFiles);
    EXPECT_TRUE(ReadPath(u"arc:/chr/c0000.chr") == kFirst);
    EXPECT_TRUE(ReadPath(u"arc:/chr/c0001.chr") == kSecond);
    EXPECT_TRUE(ReadPath(u"arc:/menu/title.txt") == "title");
    EXPECT_TRUE(ReadPath(u"arc:/chr/packed.bin") == kPacked);
    KSIO::KSFile missing(u"arc:/chr/c9999.chr", nullptr);
    EXPECT_FALSE(missing.Exists());
    KSIO::KSFileSystem::Unmount(u"arc");
  }
}

TEST_F(KSBinder3FileDeviceTest, ASingleFileArchiveServesItsOwnEntries) {
  Bnd3ImageBuilder builder = Builder();
  const Bytes image = builder.Build();
  MakeFile("whole.bnd", ToString(image));
  KSBinder3FileDevice* device = Mount(Folder16() + u"whole.bnd", 3);
  EXPECT_EQ(device->GetKind(), KSBinder3FileDevice::kSingleFile);
  EXPECT_TRUE(ReadPath(u"arc:/chr/c0001.chr") == kSecond);
  EXPECT_TRUE(ReadPath(u"arc:/chr/packed.bin") == kPacked);
}

TEST_F(KSBinder3FileDeviceTest, OpenRefusesWritesMissingNamesAndFolders) {
  Bnd3ImageBuilder builder = Builder();
  Mount(WriteSplit(builder), 0);
  KSIO::KSFile file(u"arc:/chr/c0000.chr", nullptr);
  KSIO::KSFileOperator* op = file.GetActiveOperator();
  ASSERT_NE(op, nullptr);
  for (int32_t flags : {KSIO::KS_FILE_OPEN_WRITE, KSIO::KS_FILE_OPEN_APPEND}) {
    EXPECT_FALSE(op->Open(flags));
    EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_ARCHIVE_READ_ONLY);
  }
  KSIO::KSFile folder(u"arc:/chr", nullptr);
  ASSERT_NE(folder.GetActiveOperator(), nullptr);
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_FALSE(folder.GetActiveOperator()->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_EQ(folder.GetActiveOperator()->GetStatus(), KSIO::KS_IO_ERROR);
  auto* typed = static_cast<KSBinder3FileOperator*>(op);
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_EQ(typed->GetMountName(), u"arc");
  EXPECT_EQ(typed->GetArchiveName(), u"chr\\c0000.chr");
  EXPECT_TRUE(op->Close());
}

TEST_F(KSBinder3FileDeviceTest, ReadsInChunksAndClampsSeeks) {
  Bnd3ImageBuilder builder = Builder();
  Mount(WriteSplit(builder), 0);
  const std::pair<const char16_t*, const std::string*> entries[] = {{u"arc:/chr/c0000.chr", &kFirst},
                                                                    {u"arc:/chr/packed.bin", &kPacked}};
  for (const auto& [name, wanted] : entries) {
    const std::string& expected = *wanted;
    KSIO::KSFile file(name, nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
    EXPECT_EQ(op->GetSize(), expected.size());
    std::string got;
    char chunk[300];
    int32_t count;
    while ((count = op->Read(chunk, sizeof chunk)) > 0)
      got.append(chunk, static_cast<size_t>(count));
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(op->IsEOF());

    struct Case {
      int64_t offset;
      int32_t origin;
      uint64_t position;
    };
    const uint64_t size = expected.size();
    for (const Case& c : {Case{10, 0, 10}, Case{5000000, 0, size}, Case{-20, 0, 0}, Case{-10, 2, size - 10},
                          Case{7, 1, size - 3}, Case{-100000, 1, 0}}) {
      ASSERT_TRUE(op->Seek(true, c.offset, c.origin));
      EXPECT_EQ(op->Tell(), c.position);
    }
    EXPECT_FALSE(op->Seek(true, 0, 3));
    ASSERT_TRUE(op->Seek(true, 123, 0));
    ASSERT_EQ(op->Read(chunk, 50), 50);
    EXPECT_EQ(std::string(chunk, 50), expected.substr(123, 50));
    EXPECT_TRUE(op->Close());
  }
}

// A caller that reads until -1 must come to an end: the read that reaches an
// entry's size ends the entry, stored, deflated or empty, whichever source
// the device reads.
TEST_F(KSBinder3FileDeviceTest, ReadingToTheEndOfAnEntryReportsTheEnd) {
  Bnd3ImageBuilder builder = Builder();
  builder.Add(std::string("empty.bin"));
  Mount(WriteSplit(builder), 0);
  MakeFile("whole.bnd", ToString(image_));
  KSBinderDeviceOptions options;
  ASSERT_TRUE(KSIO::KSFileSystem::Mount(u"one",
                                        KSNewObject<KSBinder3FileDevice>(KSGetRuntimeHeapAllocator(),
                                                                         (Folder16() + u"whole.bnd").c_str(), &options,
                                                                         nullptr, 0, nullptr),
                                        true));
  ASSERT_TRUE(KSIO::KSFileSystem::Mount(
      u"mem",
      KSNewObject<KSBinder3FileDevice>(KSGetRuntimeHeapAllocator(), static_cast<const void*>(image_.data()),
                                       static_cast<uint64_t>(image_.size()), &options),
      true));
  const std::pair<const char*, const std::string*> entries[] = {
      {"chr/c0000.chr", &kFirst}, {"chr/packed.bin", &kPacked}, {"empty.bin", nullptr}};
  for (const char* mount : {"arc", "one", "mem"}) {
    for (const auto& [name, wanted] : entries) {
      const std::string path = std::string(mount) + ":/" + name;
      SCOPED_TRACE(path);
      KSIO::KSFile file(iotest::U16(path).c_str(), nullptr);
      KSIO::KSFileInputStream stream(&file, false);
      ASSERT_TRUE(stream.IsOpen());
      std::string got;
      char chunk[333];
      int32_t count = 0;
      for (int step = 0; step < 1000 && (count = stream.Read(chunk, sizeof chunk)) >= 0; ++step)
        got.append(chunk, static_cast<size_t>(count));
      EXPECT_EQ(count, -1);
      EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_OK);
      EXPECT_TRUE(got == (wanted ? *wanted : std::string()));
      EXPECT_TRUE(file.GetActiveOperator()->IsEOF());
      EXPECT_EQ(stream.Read(chunk, 1), -1);
      // A seek back opens the entry to reading again.
      if (wanted) {
        ASSERT_TRUE(file.GetActiveOperator()->Seek(true, 0, KSIO::KS_SEEK_BEGIN));
        EXPECT_FALSE(file.GetActiveOperator()->IsEOF());
        EXPECT_EQ(stream.Read(chunk, 1), 1);
        EXPECT_EQ(chunk[0], (*wanted)[0]);
      }
    }
  }
}

TEST_F(KSBinder3FileDeviceTest, RawOpenReportsTheStoredBytes) {
  Bnd3ImageBuilder builder = Builder();
  Mount(WriteSplit(builder), 0);
  KSIO::KSFile file(u"arc:/chr/packed.bin", nullptr);
  KSIO::KSFileOperator* op = file.GetActiveOperator();
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ | KSIO::KS_FILE_OPEN_RAW));
  const Bytes stored = Deflate(kPacked);
  EXPECT_EQ(op->GetSize(), stored.size());
  Bytes got(stored.size() + 10);
  EXPECT_EQ(op->Read(got.data(), got.size()), static_cast<int32_t>(stored.size()));
  got.resize(stored.size());
  EXPECT_EQ(got, stored);
}

// Header fields that point outside the data file, or into a neighbour, must
// never be read.
TEST_F(KSBinder3FileDeviceTest, EntriesOutsideTheDataFileAreRefused) {
  struct Case {
    const char* what;
    uint32_t size;
    uint32_t offset; // 0: keep
  };
  const Case cases[] = {
      {"past the end", 0x100000, 0}, {"wrapping", 0x200, 0xFFFFFF00u}, {"offset past the end", 1, 0x7FFFFFF0u}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bnd3ImageBuilder builder = Builder();
    const std::string name = "bad" + std::to_string(round++);
    const std::u16string path = WriteSplit(builder, name);
    Bytes header = header_;
    bnd3test::Put32(header, 32 + 4, c.size);
    if (c.offset) bnd3test::Put32(header, 32 + 8, c.offset);
    MakeFile("dir/" + name + ".bhd", ToString(header));
    Mount(path, 3);
    KSIO::KSFile file(u"arc:/chr/c0000.chr", nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    ASSERT_NE(op, nullptr);
    EXPECT_FALSE(op->Open(KSIO::KS_FILE_OPEN_READ));
    EXPECT_TRUE(ReadPath(u"arc:/chr/c0001.chr") == kSecond);
    KSIO::KSFileSystem::Unmount(u"arc");
  }
}

TEST_F(KSBinder3FileDeviceTest, TruncatedOrForeignHeadersGiveAnEmptyDevice) {
  Bnd3ImageBuilder builder = Builder();
  WriteSplit(builder);
  const std::string good = ToString(header_);
  const std::vector<std::string> headers = {good.substr(0, 20),
                                            good.substr(0, 40),
                                            good.substr(0, builder.GetLayout().nameOffsets.back() + 5),
                                            "BND4" + good.substr(4),
                                            std::string(good.size(), 'x'),
                                            ""};
  for (size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "t" + std::to_string(i);
    MakeFile("dir/" + name + ".bhd", headers[i]);
    MakeFile("dir/" + name + ".bdt", ToString(image_));
    KSBinder3FileDevice* device = Mount(Folder16() + iotest::U16("dir/" + name + ".bhd"), 3);
    // The last name lies at the end of the header file.
    KSTX::KSWString probe(u"arc:/chr/packed.bin", KSGetRuntimeHeapAllocator());
    EXPECT_EQ(device->CreateOperator(probe, nullptr, nullptr, nullptr, false), nullptr);
    KSIO::KSFileSystem::Unmount(u"arc");
  }
}

TEST_F(KSBinder3FileDeviceTest, DamagedDeflateDataFailsTheRead) {
  struct Case {
    const char* what;
    Bytes stored;
    uint32_t declared;
  };
  Bytes corrupt = Deflate(kPacked);
  for (size_t i = 10; i < corrupt.size(); i += 3)
    corrupt[i] ^= 0x5A;
  const Case cases[] = {{"corrupt", corrupt, static_cast<uint32_t>(kPacked.size())},
                        {"declared larger", Deflate(kPacked), static_cast<uint32_t>(kPacked.size() + 10)},
                        {"declared smaller", Deflate(kPacked), static_cast<uint32_t>(kPacked.size() - 10)}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bnd3ImageBuilder builder = Builder();
    Bnd3Entry entry;
    entry.name = "bad.bin";
    entry.data = c.stored;
    entry.flags = 0xC0;
    entry.uncompressedSize = c.declared;
    builder.Add(entry);
    Mount(WriteSplit(builder, "d" + std::to_string(round++)), 0);
    KSIO::KSFile file(u"arc:/bad.bin", nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    ASSERT_NE(op, nullptr);
    if (op->Open(KSIO::KS_FILE_OPEN_READ)) {
      std::vector<char> buffer(c.declared + 100);
      int32_t count;
      bool failed = false;
      uint64_t total = 0;
      while ((count = op->Read(buffer.data(), 1000)) > 0)
        total += static_cast<uint64_t>(count);
      failed = count < 0;
      EXPECT_TRUE(failed) << "read " << total << " bytes and ended cleanly";
    }
    KSIO::KSFileSystem::Unmount(u"arc");
  }
}

TEST_F(KSBinder3FileDeviceTest, AContainerEntryFillsTheCallersBuffer) {
  Bnd3ImageBuilder builder = Builder();
  Bnd3Entry entry;
  entry.name = "boxed.dcx";
  entry.data = Container(kPacked);
  entry.flags = 0xC0;
  entry.uncompressedSize = static_cast<uint32_t>(kPacked.size());
  builder.Add(entry);
  Mount(WriteSplit(builder), 0);
  EXPECT_TRUE(ReadPath(u"arc:/boxed.dcx") == kPacked);
  KSIO::KSFile file(u"arc:/boxed.dcx", nullptr);
  KSIO::KSFileOperator* op = file.GetActiveOperator();
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  char chunk[100];
  ASSERT_TRUE(op->Seek(true, 4000, 0));
  ASSERT_EQ(op->Read(chunk, sizeof chunk), 100);
  EXPECT_EQ(std::string(chunk, 100), kPacked.substr(4000, 100));
  ASSERT_TRUE(op->Seek(true, 10, 0));
  ASSERT_EQ(op->Read(chunk, sizeof chunk), 100);
  EXPECT_EQ(std::string(chunk, 100), kPacked.substr(10, 100));
}

// Polls an asynchronous read to its end, with a generous limit.
bool WaitFor(KSIO::KSFileOperator* op, uint64_t* transferred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    uint64_t pending = 0;
    if (!op->WaitAsync(&pending, transferred)) return false;
    if (pending == 0) return true;
    std::this_thread::yield();
  }
  ADD_FAILURE() << "the read did not end";
  return false;
}

class KSBinder3MemoryDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    KSIO::KSFileSystem::Shutdown();
    Bnd3Options options;
    options.uncompressedSizes = true;
    Bnd3ImageBuilder builder(options);
    builder.Add(std::string("a.bin"), kFirst);
    builder.Add(std::string("b.bin"), kSecond);
    Bnd3Entry packed;
    packed.name = "p.bin";
    packed.data = Deflate(kPacked);
    packed.flags = 0xC0;
    packed.uncompressedSize = static_cast<uint32_t>(kPacked.size());
    builder.Add(packed);
    Bytes corrupt = Deflate(kPacked);
    for (size_t i = 6; i < corrupt.size(); i += 2)
      corrupt[i] ^= 0xA5;
    packed.name = "bad.bin";
    packed.data = corrupt;
    builder.Add(packed);
    image_ = builder.Build();
  }
  void TearDown() override { KSIO::KSFileSystem::Shutdown(); }

  KSBinder3FileDevice* MountImage(uint32_t flags) {
    KSBinderDeviceOptions options;
    options.flags = flags;
    auto* device = KSNewObject<KSBinder3FileDevice>(KSGetRuntimeHeapAllocator(), image_.data(),
                                                    static_cast<uint64_t>(image_.size()), &options,
                                                    static_cast<const void*>(nullptr), 0);
    EXPECT_TRUE(KSIO::KSFileSystem::Mount(u"mem", device, true));
    return device;
  }
  Bytes image_;
};

TEST_F(KSBinder3MemoryDeviceTest, AsynchronousReadsEndWithTheEntrysBytesOrAnError) {
  KSBinder3FileDevice* device = MountImage(0);
  EXPECT_EQ(device->GetMediaType(u"mem:/a.bin", false), KSIO::KS_MEDIA_FIXED_DISK);
  {
    // A stored entry: the read asks past its end and gets only its bytes.
    KSIO::KSFile file(u"mem:/a.bin", nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
    ASSERT_TRUE(op->Seek(true, 900, 0));
    std::string buffer(400, '\0');
    ASSERT_TRUE(op->ReadAsync(buffer.data(), buffer.size()));
    uint64_t transferred = 0;
    ASSERT_TRUE(WaitFor(op, &transferred));
    EXPECT_EQ(transferred, 100u);
    EXPECT_EQ(buffer.substr(0, 100), kFirst.substr(900));
    EXPECT_EQ(buffer.substr(100), std::string(300, '\0'));
    EXPECT_EQ(op->Tell(), 1000u);
  }
  {
    KSIO::KSFile file(u"mem:/p.bin", nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
    for (uint64_t at : {uint64_t{2000}, uint64_t{0}}) {
      ASSERT_TRUE(op->Seek(true, static_cast<int64_t>(at), 0));
      std::string buffer(1500, '\0');
      ASSERT_TRUE(op->ReadAsync(buffer.data(), buffer.size()));
      uint64_t transferred = 0;
      ASSERT_TRUE(WaitFor(op, &transferred));
      EXPECT_EQ(transferred, 1500u);
      EXPECT_TRUE(buffer == kPacked.substr(at, 1500));
      EXPECT_EQ(op->Tell(), at + 1500);
    }
  }
  {
    KSIO::KSFile file(u"mem:/bad.bin", nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    if (op->Open(KSIO::KS_FILE_OPEN_READ)) {
      std::string buffer(kPacked.size(), '\0');
      ASSERT_TRUE(op->ReadAsync(buffer.data(), buffer.size()));
      uint64_t transferred = 0;
      EXPECT_FALSE(WaitFor(op, &transferred));
      EXPECT_EQ(transferred, 0u);
      // The finished request is not reported again.
      uint64_t pending = 0;
      EXPECT_FALSE(op->WaitAsync(&pending, &transferred));
    }
  }
}

TEST_F(KSBinder3MemoryDeviceTest, WithoutPermissionNoAsynchronousRead) {
  MountImage(KSIO::KS_BINDER_DEVICE_NO_ASYNC);
  KSIO::KSFile file(u"mem:/a.bin", nullptr);
  KSIO::KSFileOperator* op = file.GetActiveOperator();
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  char buffer[16];
  EXPECT_FALSE(op->ReadAsync(buffer, sizeof buffer));
}

TEST_F(KSBinder3FileDeviceTest, AsynchronousFileReadsNeedAlignedPositions) {
  Bnd3ImageBuilder builder = Builder();
  Mount(WriteSplit(builder), 0);
  KSIO::KSFile file(u"arc:/chr/c0000.chr", nullptr);
  KSIO::KSFileOperator* op = file.GetActiveOperator();
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ | KSIO::KS_FILE_OPEN_ASYNC));
  const uint64_t offset = builder.GetLayout().dataOffsets[0];
  char buffer[16];
  ASSERT_TRUE(op->Seek(true, offset % 512 == 1 ? 0 : 1, 0));
  EXPECT_FALSE(op->ReadAsync(buffer, sizeof buffer));
}

TEST_F(KSBinder3FileDeviceTest, TwoThreadsShareOneDataFile) {
  Bnd3ImageBuilder builder = Builder();
  Mount(WriteSplit(builder), KSIO::KS_BINDER_DEVICE_NAME_TABLE | KSIO::KS_BINDER_DEVICE_SHARED_DATA);
  std::atomic<int> wrong{0};
  auto reader = [&](const char16_t* path, const std::string& expected) {
    for (int round = 0; round < 40; ++round) {
      KSIO::KSFile file(path, nullptr);
      KSIO::KSFileOperator* op = file.GetActiveOperator();
      if (!op || !op->Open(KSIO::KS_FILE_OPEN_READ)) {
        ++wrong;
        continue;
      }
      std::string got;
      char chunk[37];
      int32_t count;
      while ((count = op->Read(chunk, sizeof chunk)) > 0)
        got.append(chunk, static_cast<size_t>(count));
      if (got != expected) ++wrong;
      op->Close();
    }
  };
  std::thread first(reader, u"arc:/chr/c0000.chr", kFirst);
  std::thread second(reader, u"arc:/chr/c0001.chr", kSecond);
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(KSBinder3FileDeviceTest, EnumeratesFoldersWithANameTable) {
  Bnd3ImageBuilder builder = Builder();
  const std::u16string path = WriteSplit(builder);
  for (uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    Mount(path, flags);
    KSIO::KSFile folder(u"arc:/chr/", nullptr);
    KSIO::KSFileEnumerator enumerator;
    folder.CreateEnumerator(enumerator);
    std::vector<std::u16string> names;
    KSTX::KSWString name(KSGetRuntimeHeapAllocator());
    while (enumerator.Next(name))
      names.emplace_back(name.data(), name.size());
    if (flags == 0) {
      EXPECT_TRUE(names.empty());
    } else {
      EXPECT_EQ(names.size(), 3u);
    }
    KSIO::KSFileSystem::Unmount(u"arc");
  }
}

} // namespace

namespace {

TEST_F(KSBinder3MemoryDeviceTest, ACloneReportsTheStateButCannotRead) {
  KSBinder3FileDevice* device = MountImage(0);
  const int32_t references = device->GetReferenceCount();
  {
    KSIO::KSFile file(u"mem:/b.bin", nullptr);
    KSIO::KSFileOperator* op = file.GetActiveOperator();
    ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
    ASSERT_TRUE(op->Seek(true, 40, 0));
    KSIO::KSFileOperator* copy = op->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsOpen());
    EXPECT_EQ(copy->Tell(), 40u);
    char byte;
    EXPECT_EQ(copy->Read(&byte, 1), -1);
    KSIO::KSDestroyFileOperator(copy);
    EXPECT_EQ(op->Read(&byte, 1), 1);
    EXPECT_EQ(byte, kSecond[40]);
  }
  EXPECT_EQ(device->GetReferenceCount(), references);
}

} // namespace
