#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/archive/bnd5/KSBinder5NameHash.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/io/archive/bnd5/Bnd5TestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using namespace bnd5test;

TEST(KSBinder5NameHashTest, FoldsCaseAndSeparatorsOfTheTextAfterTheMount) {
  EXPECT_EQ(KSIO::KSBinder5HashText(u"/a"), 1836u);
  EXPECT_EQ(KSIO::KSBinder5HashText(u"/A"), 1836u);
  EXPECT_EQ(KSIO::KSBinder5HashText(u"\\a"), 1836u);
  // Long enough to wrap 32 bits many times; "[" and "@" sit next to the
  // folded range and must stay as they are.
  const std::u16string text = u"/Map/M10_00_00_00/@[Z]\\h10_00_00_00.hkxbhd";
  EXPECT_EQ(KSIO::KSBinder5HashText(text), Bhd5Hash(text));
  EXPECT_NE(KSIO::KSBinder5HashText(u"/@"), KSIO::KSBinder5HashText(u"/`"));

  uint32_t hash = 0;
  ASSERT_TRUE(KSIO::KSBinder5HashEnginePath(u"dvdbnd0:/a", &hash));
  EXPECT_EQ(hash, 1836u);
  // Only the first ":" ends the mount.
  ASSERT_TRUE(KSIO::KSBinder5HashEnginePath(u"m:/x:y", &hash));
  EXPECT_EQ(hash, Bhd5Hash(u"/x:y"));
  EXPECT_FALSE(KSIO::KSBinder5HashEnginePath(u"/a", &hash));
}

Bhd5Image SampleImage() {
  return Bhd5ImageBuilder(3)
      .Add(u"/chr/c0000.bin", "chr-zero")
      .Add(u"/ten.bin", "0123456789")
      .Add(u"/map/m10.msb", "map bytes")
      .Add(u"/empty", "")
      .Build();
}

using Bnd5DeviceTest = Bnd5Test;

TEST_F(Bnd5DeviceTest, MountedArchiveIsReadByEnginePathThroughFileStreams) {
  ASSERT_TRUE(Mount(u"arc", "sample", SampleImage()));
  struct Case {
    const char16_t* path;
    bool exists;
    std::string bytes;
  };
  const Case cases[] = {
      {u"arc:/chr/c0000.bin", true, "chr-zero"},
      {u"arc:/CHR\\C0000.BIN", true, "chr-zero"},
      {u"arc:/ten.bin", true, "0123456789"},
      {u"arc:/map/m10.msb", true, "map bytes"},
      {u"arc:/empty", true, ""},
      {u"arc:/missing.bin", false, ""},
      {u"arc:chr/c0000.bin", false, ""},
  };
  for (const Case& c : cases) {
    KSIO::KSFile file(c.path, nullptr);
    ASSERT_EQ(file.Exists(), c.exists) << iotest::U8(c.path);
    if (!c.exists) continue;
    EXPECT_EQ(file.GetSize(), c.bytes.size());
    EXPECT_EQ(iotest::ReadThroughStream(file), c.bytes) << iotest::U8(c.path);
  }
}

TEST_F(Bnd5DeviceTest, ReadsInChunksAndStopsAtTheEnd) {
  DevicePtr device = Create("sample", SampleImage());
  ASSERT_TRUE(device);
  OperatorPtr op = OpenEntry(*device, u"x:/ten.bin");
  ASSERT_TRUE(op);
  EXPECT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  char buffer[4];
  std::string got;
  std::vector<int32_t> counts;
  for (int i = 0; i < 4; ++i) {
    const int32_t count = op->Read(buffer, sizeof buffer);
    counts.push_back(count);
    if (count > 0) got.append(buffer, static_cast<size_t>(count));
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{4, 4, 2, -1}));
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_OK);
  EXPECT_TRUE(op->IsEOF());
  EXPECT_EQ(op->GetRemaining(), 0u);
  // Open starts over.
  EXPECT_TRUE(op->Open(0));
  EXPECT_EQ(op->Tell(), 0u);
  EXPECT_EQ(op->Read(buffer, 0), 0);
}

TEST_F(Bnd5DeviceTest, SeekIsHeldWithinTheFile) {
  DevicePtr device = Create("sample", SampleImage());
  ASSERT_TRUE(device);
  OperatorPtr op = OpenEntry(*device, u"x:/ten.bin");
  ASSERT_TRUE(op);
  struct Step {
    int64_t offset;
    int32_t origin;
    uint64_t position;
  };
  const Step steps[] = {
      {5, KSIO::KS_SEEK_END, 10},         {-3, KSIO::KS_SEEK_BEGIN, 0},      {4, 7, 4},
      {3, KSIO::KS_SEEK_CURRENT, 7},      {-4, KSIO::KS_SEEK_END, 6},        {-100, KSIO::KS_SEEK_CURRENT, 0},
      {INT64_MAX, KSIO::KS_SEEK_END, 10}, {INT64_MIN, KSIO::KS_SEEK_END, 0}, {INT64_MAX, KSIO::KS_SEEK_CURRENT, 10},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(op->Seek(true, s.offset, s.origin));
    EXPECT_EQ(op->Tell(), s.position) << s.offset << " from " << s.origin;
  }
  EXPECT_TRUE(op->IsEOF());
  EXPECT_TRUE(op->Seek(true, 7, KSIO::KS_SEEK_BEGIN));
  char buffer[8] = {};
  EXPECT_EQ(op->Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
}

TEST_F(Bnd5DeviceTest, CloneCarriesThePosition) {
  DevicePtr device = Create("sample", SampleImage());
  ASSERT_TRUE(device);
  OperatorPtr op = OpenEntry(*device, u"x:/ten.bin");
  ASSERT_TRUE(op);
  op->Seek(true, 6, KSIO::KS_SEEK_BEGIN);
  OperatorPtr copy(op->Clone());
  ASSERT_TRUE(copy);
  char buffer[8] = {};
  EXPECT_EQ(copy->Read(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(op->Tell(), 6u);
}

TEST_F(Bnd5DeviceTest, OperationsAnArchiveFileCannotDoStopTheProgram) {
  DevicePtr device = Create("sample", SampleImage());
  ASSERT_TRUE(device);
  OperatorPtr op = OpenEntry(*device, u"x:/ten.bin");
  ASSERT_TRUE(op);
  KSIO::KSFileOperator& o = *op;
  char byte = 0;
  uint64_t a = 0, b = 0;
  struct Case {
    const char* expected;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"error!!!(175)", [&] { o.GetSeekLimit(); }},      {"error!!!(182)", [&] { o.Truncate(); }},
      {"error!!!(219)", [&] { o.SetReadOnly(true); }},   {"error!!!(324)", [&] { o.Write(&byte, 1); }},
      {"error!!!(337)", [&] { o.GetSectorSize(); }},     {"error!!!(350)", [&] { o.GetTransferAlignment(); }},
      {"error!!!(366)", [&] { o.ReadAsync(&byte, 1); }}, {"error!!!(382)", [&] { o.WriteAsync(&byte, 1); }},
      {"error!!!(397)", [&] { o.WaitAsync(&a, &b); }},   {"error!!!(422)", [&] { o.Delete(); }},
      {"error!!!(447)", [&] { o.IsInaccessible(); }},    {"error!!!(461)", [&] { o.Rename("n"); }},
      {"error!!!(475)", [&] { o.Rename(u"n"); }},        {"error!!!(487)", [&] { o.CreateDirectory(); }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanicMessageOf(c.call), c.expected);
  // Nothing of that moved the file.
  EXPECT_EQ(o.Read(&byte, 1), 1);
  EXPECT_EQ(byte, '0');
  EXPECT_FALSE(o.Flush());
  EXPECT_EQ(o.GetStatus(), KSIO::KS_IO_UNSUPPORTED);
}

TEST_F(Bnd5DeviceTest, CollidingHashesOpenTheFirstRecordOfTheBucket) {
  const uint32_t hash = Bhd5Hash(u"/x");
  DevicePtr device = Create("collide", Bhd5ImageBuilder(2).AddHash(hash, "first").AddHash(hash, "second").Build());
  ASSERT_TRUE(device);
  OperatorPtr op = OpenEntry(*device, u"m:/X");
  ASSERT_TRUE(op);
  char buffer[16];
  ASSERT_EQ(op->Read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "first");
  EXPECT_FALSE(OpenEntry(*device, u"m:/y"));
  EXPECT_FALSE(device->Contains(u"no mount"));
}

TEST_F(Bnd5DeviceTest, AnOpenFileKeepsItsUnmountedArchiveAlive) {
  ASSERT_TRUE(Mount(u"arc", "sample", SampleImage()));
  KSIO::KSFile file(u"arc:/map/m10.msb", nullptr);
  KSIO::KSFileInputStream stream(&file, false);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_EQ(KSIO::UnmountBinder5Archive(u"arc"), nullptr);
  char buffer[16];
  ASSERT_EQ(stream.Read(buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer, 9), "map bytes");
  EXPECT_FALSE(KSIO::KSFile(u"arc:/map/m10.msb", nullptr).Exists());
}

TEST_F(Bnd5DeviceTest, MountingFailsWithNothingMountedWhenAPartIsMissingOrWrong) {
  const Paths good = Write("good", SampleImage());
  MakeFile("foreign.bhd5", "BND4 not a hashed header at all, but long enough");
  Bhd5Image shortData = SampleImage();
  shortData.data.resize(shortData.data.size() - 1);
  const Paths truncated = Write("short", shortData);
  const std::u16string foreign = Folder16() + u"foreign.bhd5";
  const std::u16string missing = Folder16() + u"missing.bhd5";
  struct Case {
    const char* what;
    std::u16string header;
    std::u16string data;
  };
  const Case cases[] = {
      {"no header file", missing, good.data},
      {"no data file", good.header, Folder16() + u"missing.bdt"},
      {"foreign header", foreign, good.data},
      {"data file shorter than its entries", truncated.header, truncated.data},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(KSIO::MountBinder5Archive(u"arc", c.header.c_str(), c.data.c_str(), nullptr)) << c.what;
    EXPECT_EQ(KSIO::KSFileSystem::GetMountedDeviceIndex(u"arc"), -1) << c.what;
    EXPECT_EQ(KSIO::CreateBinder5Device(c.header.c_str(), c.data.c_str(), nullptr), nullptr) << c.what;
  }
  EXPECT_TRUE(KSIO::MountBinder5Archive(u"arc", good.header.c_str(), good.data.c_str(), nullptr));
}

TEST_F(Bnd5DeviceTest, ADataFileThatShrankAfterLoadingGivesNoOtherFilesBytes) {
  const Bhd5Image image = SampleImage();
  DevicePtr device = Create("sample", image);
  ASSERT_TRUE(device);
  // Cut the data file inside "/map/m10.msb", after the other entries.
  MakeFile("sample.bdt", image.data.substr(0, image.data.size() - 4));
  OperatorPtr op = OpenEntry(*device, u"x:/map/m10.msb");
  ASSERT_TRUE(op);
  char buffer[16] = {};
  ASSERT_TRUE(op->Seek(true, 6, KSIO::KS_SEEK_BEGIN));
  // The first byte asked for lies past the new end: nothing, not bytes of
  // wherever the stream stopped.
  EXPECT_EQ(op->Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(op->Tell(), 6u);
  ASSERT_TRUE(op->Seek(true, 0, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(op->Read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "map b");
}

// Every read of the device goes through one stream; two threads seeking and
// reading it at once must each get their own file's bytes.
TEST_F(Bnd5DeviceTest, TwoThreadsReadTheirOwnFilesThroughTheSharedStream) {
  constexpr size_t kFileSize = 40000;
  std::string first(kFileSize, '\0');
  std::string second(kFileSize, '\0');
  for (size_t i = 0; i < kFileSize; ++i) {
    first[i] = static_cast<char>(i * 7 % 251);
    second[i] = static_cast<char>(255 - i * 13 % 241);
  }
  DevicePtr device = Create("big", Bhd5ImageBuilder(4).Add(u"/one", first).Add(u"/two", second).Build());
  ASSERT_TRUE(device);
  OperatorPtr ops[2] = {OpenEntry(*device, u"x:/one"), OpenEntry(*device, u"x:/two")};
  ASSERT_TRUE(ops[0] && ops[1]);
  const std::string* expected[2] = {&first, &second};
  std::atomic<int32_t> mismatches{0};
  auto reader = [&](int index) {
    KSIO::KSFileOperator& op = *ops[index];
    uint32_t state = 12345u + static_cast<uint32_t>(index);
    std::vector<char> buffer(1024);
    for (int round = 0; round < 400; ++round) {
      state = state * 1103515245u + 12345u;
      const uint64_t at = (state >> 8) % kFileSize;
      const uint64_t want = 1 + (state >> 20) % buffer.size();
      op.Seek(true, static_cast<int64_t>(at), KSIO::KS_SEEK_BEGIN);
      const int32_t count = op.Read(buffer.data(), want);
      const uint64_t left = kFileSize - at;
      if (count != static_cast<int32_t>(want < left ? want : left) ||
          expected[index]->compare(at, static_cast<size_t>(count), buffer.data(), static_cast<size_t>(count)) != 0)
        mismatches.fetch_add(1);
    }
  };
  std::thread a(reader, 0);
  std::thread b(reader, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Header corruption: each case changes one field of a valid two-bucket
// header; every one must be refused before any lookup can use it.
TEST(Bnd5HeaderTest, EachCorruptFieldIsRefused) {
  const Bhd5Image image = Bhd5ImageBuilder(2).Add(u"/a", "abc").Add(u"/b", "defg").Add(u"/c", "h").Build();
  const uint64_t dataSize = image.data.size();
  const uint64_t end = image.header.size();
  const uint64_t bucket1 = image.bucketTable + 16;
  const uint64_t record = image.entryRecords[0];
  struct Case {
    const char* what;
    uint64_t at;
    int width; // 1, 4 or 8
    uint64_t value;
  };
  const Case cases[] = {
      {"magic", 3, 1, '4'},
      {"byte 4 zero", 4, 1, 0x00},
      {"header size zero", 12, 4, 0},
      {"header size below the fixed part", 12, 4, 31},
      {"header size past the file", 12, 4, end + 1},
      {"header size huge", 12, 4, 0xFFFFFFFFu},
      {"bucket count zero", 16, 4, 0},
      {"bucket table past the header", 16, 4, 0x10000000u},
      {"bucket table inside the fixed part", 24, 8, 16},
      {"bucket table offset past the header", 24, 8, end},
      {"bucket table offset wraps", 24, 8, UINT64_MAX - 7},
      {"bucket records past the header", bucket1, 4, 0x7FFFFFFFu},
      {"bucket records offset past the header", bucket1 + 8, 8, end + 16},
      {"bucket records offset wraps", bucket1 + 8, 8, UINT64_MAX - 15},
      {"bucket records inside the fixed part", bucket1 + 8, 8, 8},
      {"entry past the data file", record + 8, 8, dataSize - 2},
      {"entry size past the data file", record + 4, 4, static_cast<uint32_t>(dataSize)},
      {"entry offset wraps with its size", record + 8, 8, UINT64_MAX - 1},
  };
  for (const Case& c : cases) {
    Bytes header = image.header;
    if (c.width == 1)
      header[c.at] = static_cast<uint8_t>(c.value);
    else if (c.width == 4)
      Put32(header, c.at, static_cast<uint32_t>(c.value));
    else
      Put64(header, c.at, c.value);
    KSIO::KSBinder5FileDevice device(nullptr);
    KSIO::KSMemoryInputStream stream(header.data(), header.size());
    EXPECT_FALSE(device.LoadHeader(stream, dataSize)) << c.what;
    EXPECT_FALSE(device.IsLoaded()) << c.what;
    EXPECT_FALSE(device.Contains(u"m:/a")) << c.what;
  }
  KSIO::KSBinder5FileDevice device(nullptr);
  KSIO::KSMemoryInputStream stream(image.header.data(), image.header.size());
  ASSERT_TRUE(device.LoadHeader(stream, dataSize));
  KSIO::KSBinder5Entry entry;
  ASSERT_TRUE(device.FindEntry(u"m:/b", &entry));
  EXPECT_EQ(entry.size, 4u);
  EXPECT_EQ(image.data.substr(entry.dataOffset, entry.size), "defg");
}

// Buckets that all point at the same records each fit in the header, yet
// together claim far more records than it holds: a writer never makes that,
// and checking them would cost buckets x records.
TEST(Bnd5HeaderTest, BucketsSharingRecordsBeyondTheHeadersRoomAreRefused) {
  Bhd5Image image = Bhd5ImageBuilder(64).Add(u"/a", "abc").Add(u"/b", "de").Build();
  const uint64_t records = image.bucketRecords.front();
  const uint32_t fitting = static_cast<uint32_t>((image.header.size() - records) / 16);
  for (uint64_t b = 0; b < 64; ++b) {
    Put32(image.header, image.bucketTable + b * 16, fitting);
    Put64(image.header, image.bucketTable + b * 16 + 8, records);
  }
  KSIO::KSBinder5FileDevice device(nullptr);
  KSIO::KSMemoryInputStream stream(image.header.data(), image.header.size());
  EXPECT_FALSE(device.LoadHeader(stream, image.data.size()));
}

TEST(Bnd5HeaderTest, EveryTruncationIsRefused) {
  const Bhd5Image image = Bhd5ImageBuilder(2).Add(u"/a", "abc").Add(u"/b", "de").Build();
  for (size_t length = 0; length < image.header.size(); ++length) {
    KSIO::KSBinder5FileDevice device(nullptr);
    KSIO::KSMemoryInputStream stream(image.header.data(), length);
    EXPECT_FALSE(device.LoadHeader(stream, image.data.size())) << length;
  }
  KSIO::KSBinder5FileDevice device(nullptr);
  KSIO::KSMemoryInputStream stream(image.header.data(), image.header.size());
  EXPECT_TRUE(device.LoadHeader(stream, image.data.size()));
  EXPECT_TRUE(device.Contains(u"m:/A"));
}

} // namespace
