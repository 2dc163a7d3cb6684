// Tests of the library's memory and file streams, the copy between streams
// and the aligned value transfers.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "engine/chunkdata/CFileStream.h"
#include "engine/chunkdata/CMemoryStream.h"
#include "tests/engine/chunkdata/support/ChunkTestSupport.h"

namespace {

using BWLibBin::CFileStream;
using BWLibBin::CMemoryStream;
using BWLibBin::kSeekBegin;
using BWLibBin::kSeekCurrent;
using BWLibBin::kSeekEnd;
using chunktest::Bytes;

Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

TEST(CMemoryStream, FixedBlockCutsWritesAndReadsAtItsEnd) {
  uint8_t block[4] = {};
  CMemoryStream stream;
  ASSERT_TRUE(stream.Attach(block, 4));
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(stream.Write(six, 6), 4);
  EXPECT_EQ(block[3], 4);
  uint8_t out[4];
  EXPECT_EQ(stream.Read(out, 4), 0);
  EXPECT_EQ(stream.GetSize(), 4);
  // Past the end nothing is written and a read brings the position back.
  ASSERT_TRUE(stream.Seek(10, kSeekBegin));
  EXPECT_EQ(stream.Write(six, 2), 0);
  EXPECT_EQ(stream.Read(out, 2), 0);
  EXPECT_EQ(stream.Tell(), 4);
}

TEST(CMemoryStream, GrowableBlockGrowsInWholeStepsAndZeroesTheGap) {
  CMemoryStream stream;
  ASSERT_TRUE(stream.Create(16, 16));
  ASSERT_TRUE(stream.Seek(10, kSeekBegin));
  const Bytes twenty = Pattern(20);
  EXPECT_EQ(stream.Write(twenty.data(), 20), 20);
  EXPECT_EQ(stream.GetSize(), 32);
  EXPECT_EQ(stream.Tell(), 30);
  // A write far past the end leaves zeros between.
  ASSERT_TRUE(stream.Seek(40, kSeekBegin));
  EXPECT_EQ(stream.Write(twenty.data(), 1), 1);
  EXPECT_EQ(stream.GetSize(), 48);
  const Bytes all = chunktest::StreamBytes(stream);
  for (int i = 32; i < 40; ++i)
    EXPECT_EQ(all[i], 0) << i;
  EXPECT_EQ(all[40], twenty[0]);
}

TEST(CMemoryStream, RefusesBadBlocksAndPositionsBeforeTheBlock) {
  uint8_t block[8] = {};
  CMemoryStream stream;
  EXPECT_FALSE(stream.Attach(nullptr, 8));
  EXPECT_FALSE(stream.Attach(block, -1));
  EXPECT_FALSE(stream.IsOpen());
  ASSERT_TRUE(stream.Attach(block, 8));
  ASSERT_TRUE(stream.Seek(3, kSeekBegin));
  EXPECT_FALSE(stream.Seek(-1, kSeekBegin));
  EXPECT_FALSE(stream.Seek(-4, kSeekCurrent));
  EXPECT_FALSE(stream.Seek(-9, kSeekEnd));
  EXPECT_EQ(stream.Tell(), 3);
  // An unknown origin changes nothing and answers true.
  EXPECT_TRUE(stream.Seek(5, 3));
  EXPECT_EQ(stream.Tell(), 3);
  EXPECT_FALSE(stream.Create(-1, 0));
}

TEST(CMemoryStream, SetSizeShrinksThePositionWithTheBlockAndGrowsOnlyGrowableStreams) {
  CMemoryStream stream;
  ASSERT_TRUE(stream.Create(8, 4));
  ASSERT_TRUE(stream.Seek(6, kSeekBegin));
  stream.SetSize(5);
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(stream.Tell(), 5);
  stream.SetSize(7);
  EXPECT_EQ(stream.GetSize(), 9);
  uint8_t block[4];
  CMemoryStream fixed;
  ASSERT_TRUE(fixed.Attach(block, 4));
  fixed.SetSize(10);
  EXPECT_EQ(fixed.GetSize(), 4);
}

TEST(CStreamCopy, CopiesInPassesOf1024AndRestoresBothPositions) {
  const Bytes source = Pattern(2500);
  CMemoryStream from;
  ASSERT_TRUE(from.Attach(const_cast<uint8_t*>(source.data()), 2500));
  ASSERT_TRUE(from.Seek(77, kSeekBegin));
  chunktest::CountingMemoryStream to;
  ASSERT_TRUE(to.Create(0, 1));
  EXPECT_TRUE(to.CopyFrom(from));
  EXPECT_EQ(to.writeSizes, (std::vector<int32_t>{1024, 1024, 452}));
  EXPECT_EQ(from.Tell(), 77);
  EXPECT_EQ(to.Tell(), 0);
  EXPECT_EQ(chunktest::StreamBytes(to), source);
}

TEST(CStreamCopy, WritesOnlyTheBytesAShortReadDelivered) {
  const Bytes source = Pattern(100);
  chunktest::CountingMemoryStream from;
  ASSERT_TRUE(from.Attach(const_cast<uint8_t*>(source.data()), 100));
  from.shortAfter = 0;
  chunktest::CountingMemoryStream to;
  ASSERT_TRUE(to.Create(0, 64));
  EXPECT_FALSE(to.CopyFrom(from));
  EXPECT_EQ(to.writeSizes, (std::vector<int32_t>{99}));
  const Bytes copied = chunktest::StreamBytes(to);
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + 99, copied.begin()));
  EXPECT_EQ(copied[99], 0);
}

TEST(CStreamValues, AlignAndSwapEveryWidth) {
  CMemoryStream stream;
  ASSERT_TRUE(stream.Create(0, 16));
  const uint8_t one = 0xEE;
  ASSERT_EQ(stream.Write(&one, 1), 1);
  const uint16_t u16 = 0x0102;
  const uint32_t u32 = 0x03040506;
  const uint64_t u64 = 0x0708090A0B0C0D0Eull;
  ASSERT_TRUE(stream.WriteValues(&u16, 1, 2, true));
  ASSERT_TRUE(stream.WriteValues(&u32, 1, 4, true));
  ASSERT_TRUE(stream.WriteValues(&u64, 1, 8, false));
  EXPECT_EQ(chunktest::StreamBytes(stream),
            (Bytes{0xEE, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07}));
  ASSERT_TRUE(stream.Seek(1, kSeekBegin));
  uint16_t r16 = 0;
  uint32_t r32 = 0;
  uint64_t r64 = 0;
  EXPECT_TRUE(stream.ReadValues(&r16, 1, 2, true));
  EXPECT_TRUE(stream.ReadValues(&r32, 1, 4, true));
  EXPECT_TRUE(stream.ReadValues(&r64, 1, 8, false));
  EXPECT_EQ(r16, u16);
  EXPECT_EQ(r32, u32);
  EXPECT_EQ(r64, u64);
  // A run that runs past the end is a failed transfer.
  EXPECT_FALSE(stream.ReadValues(&r32, 1, 4, false));
  EXPECT_FALSE(stream.ReadValues(&r32, -1, 4, false));
}

class CFileStreamTest : public ::testing::Test {
protected:
  chunktest::ScratchFolder folder;
};

TEST_F(CFileStreamTest, ReadAtTheEndReturnsWhatIsLeft) {
  const std::string path = folder.File("twelve.bin");
  chunktest::WriteFileBytes(path, Pattern(12));
  CFileStream stream(8192);
  ASSERT_TRUE(stream.OpenRead(path.c_str()));
  EXPECT_EQ(stream.GetSize(), 12);
  ASSERT_TRUE(stream.Seek(5, kSeekBegin));
  uint8_t out[10];
  EXPECT_EQ(stream.Read(out, 10), 7);
  EXPECT_EQ(stream.Tell(), 12);
  EXPECT_EQ(stream.Read(out, 10), 0);
  EXPECT_EQ(out[0], Pattern(12)[5]);
  stream.Close();
}

TEST_F(CFileStreamTest, NegativePositionsAreRefusedAndReadAndWriteStayPut) {
  const std::string path = folder.File("neg.bin");
  CFileStream stream(64);
  ASSERT_TRUE(stream.Create(path.c_str()));
  ASSERT_TRUE(stream.Seek(3, kSeekBegin));
  EXPECT_FALSE(stream.Seek(-1, kSeekBegin));
  EXPECT_FALSE(stream.Seek(-4, kSeekCurrent));
  EXPECT_EQ(stream.Tell(), 3);
  EXPECT_TRUE(stream.Seek(7, 3));
  EXPECT_EQ(stream.Tell(), 3);
  const uint8_t b = 9;
  EXPECT_EQ(stream.Write(&b, 1), 1);
  EXPECT_EQ(stream.Tell(), 4);
  stream.Close();
  EXPECT_EQ(chunktest::ReadFileBytes(path), (Bytes{0, 0, 0, 9}));
}

TEST_F(CFileStreamTest, DirtyWindowReachesTheFileOnlyWhenItMovesOrCloses) {
  const std::string path = folder.File("dirty.bin");
  CFileStream stream(16);
  ASSERT_TRUE(stream.Create(path.c_str()));
  const Bytes data = Pattern(40);
  EXPECT_EQ(stream.Write(data.data(), 10), 10);
  EXPECT_EQ(stream.GetSize(), 10);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(stream.Write(data.data() + 10, 30), 30);
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_LT(std::filesystem::file_size(path), 40u);
  stream.Close();
  EXPECT_EQ(chunktest::ReadFileBytes(path), data);
}

TEST_F(CFileStreamTest, LargeReadsPastTheWindowSeeItsUnwrittenBytes) {
  const std::string path = folder.File("direct.bin");
  CFileStream stream(8192);
  ASSERT_TRUE(stream.Create(path.c_str()));
  const Bytes data = Pattern(20000);
  ASSERT_EQ(stream.Write(data.data(), 20000), 20000);
  // The tail is still only in the window when the whole file is read back.
  ASSERT_TRUE(stream.Seek(0, kSeekBegin));
  Bytes back(20000);
  EXPECT_EQ(stream.Read(back.data(), 20000), 20000);
  EXPECT_EQ(back, data);
  // Small reads and writes around it go on through the window.
  ASSERT_TRUE(stream.Seek(19990, kSeekBegin));
  stream.Write("zz", 2);
  ASSERT_TRUE(stream.Seek(19989, kSeekBegin));
  uint8_t three[3];
  EXPECT_EQ(stream.Read(three, 3), 3);
  EXPECT_EQ(three[1], 'z');
  stream.Close();
  EXPECT_EQ(chunktest::ReadFileBytes(path)[19991], 'z');
}

TEST_F(CFileStreamTest, SetSizeLeavesTheFileExactlyThatLong) {
  const std::string path = folder.File("size.bin");
  CFileStream stream(64);
  ASSERT_TRUE(stream.Create(path.c_str()));
  const Bytes data = Pattern(100);
  stream.Write(data.data(), 100);
  stream.SetSize(30);
  EXPECT_EQ(stream.GetSize(), 30);
  EXPECT_EQ(stream.Tell(), 30);
  stream.SetSize(50);
  stream.Close();
  const Bytes written = chunktest::ReadFileBytes(path);
  ASSERT_EQ(written.size(), 50u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 30, written.begin()));
  for (size_t i = 30; i < 50; ++i)
    EXPECT_EQ(written[i], 0) << i;
}

TEST_F(CFileStreamTest, WritePastTheEndFillsTheGapWithZerosNotOldWindowBytes) {
  const std::string path = folder.File("gap.bin");
  CFileStream stream(64);
  ASSERT_TRUE(stream.Create(path.c_str()));
  const Bytes fill(70, 0xAA);
  stream.Write(fill.data(), 70);
  stream.SetSize(10);
  ASSERT_TRUE(stream.Seek(30, kSeekBegin));
  const uint8_t b = 0x55;
  stream.Write(&b, 1);
  stream.Close();
  Bytes expected(10, 0xAA);
  expected.resize(30, 0);
  expected.push_back(0x55);
  EXPECT_EQ(chunktest::ReadFileBytes(path), expected);
}

TEST_F(CFileStreamTest, FailedWriteBackIsReported) {
  const std::string path = folder.File("readonly.bin");
  chunktest::WriteFileBytes(path, Pattern(8));
  CFileStream stream(64);
  ASSERT_TRUE(stream.OpenRead(path.c_str()));
  EXPECT_EQ(stream.GetLastError(), 0);
  const uint8_t b = 1;
  stream.Write(&b, 1);
  stream.Close();
  EXPECT_NE(stream.GetLastError(), 0);
  EXPECT_EQ(chunktest::ReadFileBytes(path), Pattern(8));
}

TEST_F(CFileStreamTest, FailedOpenKeepsTheErrorNumber) {
  CFileStream stream(64);
  EXPECT_FALSE(stream.OpenRead(folder.File("missing.bin").c_str()));
  EXPECT_EQ(stream.GetLastError(), ENOENT);
  EXPECT_FALSE(stream.IsOpen());
}

TEST_F(CFileStreamTest, FilesBeyondThirtyTwoBitPositionsDoNotOpen) {
  const std::string path = folder.File("huge.bin");
  chunktest::WriteFileBytes(path, {});
  std::filesystem::resize_file(path, uint64_t{1} << 31);
  CFileStream stream(64);
  EXPECT_FALSE(stream.OpenRead(path.c_str()));
  EXPECT_EQ(stream.GetLastError(), EFBIG);
  std::filesystem::resize_file(path, (uint64_t{1} << 31) - 1);
  ASSERT_TRUE(stream.OpenRead(path.c_str()));
  EXPECT_EQ(stream.GetSize(), INT32_MAX);
  stream.Close();
}

TEST_F(CFileStreamTest, AppendStartsAtTheEnd) {
  const std::string path = folder.File("append.bin");
  chunktest::WriteFileBytes(path, {1, 2, 3});
  CFileStream stream(64);
  ASSERT_TRUE(stream.OpenAppend(path.c_str()));
  EXPECT_EQ(stream.Tell(), 3);
  const uint8_t b = 4;
  stream.Write(&b, 1);
  stream.Close();
  EXPECT_EQ(chunktest::ReadFileBytes(path), (Bytes{1, 2, 3, 4}));
}

TEST_F(CFileStreamTest, NarrowPathsCrossAsCodePage932WithBackslashes) {
  std::filesystem::create_directories(folder.Path() / "sub");
  // The second byte of this character is a backslash; it must not split.
  const std::string narrow = folder.Path().string() + "\\sub\\\x83\x5C.bin";
  CFileStream stream(64);
  ASSERT_TRUE(stream.Create(narrow.c_str()));
  EXPECT_STREQ(stream.GetPath().GetData(), narrow.c_str());
  stream.Write("x", 1);
  stream.Close();
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "sub" / std::filesystem::path(u8"\u30BD.bin")));
  // A lead byte without its trail byte names nothing.
  EXPECT_FALSE(stream.Create((folder.Path().string() + "/\x83").c_str()));
}

TEST_F(CFileStreamTest, AttachedFileIsLeftOpenAtTheLogicalPosition) {
  const std::string path = folder.File("attached.bin");
  chunktest::WriteFileBytes(path, Pattern(50));
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 20, SEEK_SET);
  {
    CFileStream stream(16);
    ASSERT_TRUE(stream.Attach(file));
    EXPECT_EQ(stream.Tell(), 20);
    EXPECT_EQ(stream.GetSize(), 50);
    uint8_t out[5];
    EXPECT_EQ(stream.Read(out, 5), 5);
    EXPECT_EQ(out[0], Pattern(50)[20]);
    EXPECT_TRUE(stream.GetPath().GetLength() == 0);
    stream.Close();
  }
  EXPECT_EQ(std::ftell(file), 25);
  EXPECT_EQ(std::fgetc(file), Pattern(50)[25]);
  std::fclose(file);
}

TEST(CFileStreamWindow, ReadsFromStdioAreWholeWindowsExceptAtTheEnd) {
  chunktest::CountingFile file;
  file.bytes = Pattern(100000);
  CFileStream stream(8192);
  ASSERT_TRUE(stream.Attach(file.Get()));
  Bytes out(100000);
  // 20000 bytes in one request come in pieces of at most W.
  EXPECT_EQ(stream.Read(out.data(), 20000), 20000);
  for (size_t at = 20000; at < out.size(); at += 7)
    stream.Read(out.data() + at, 7);
  EXPECT_EQ(out, file.bytes);
  ASSERT_FALSE(file.reads.empty());
  for (size_t i = 0; i < file.served.size(); ++i) {
    const bool atEnd = file.position >= static_cast<int64_t>(file.bytes.size()) && i + 2 >= file.served.size();
    if (!atEnd) {
      EXPECT_GE(file.served[i], 8192u) << i;
    }
  }
  // Each refill reads W new bytes: about one stdio read per W.
  EXPECT_LE(file.reads.size(), 100000u / 8192 + 3);
  stream.Close();
}

TEST(CFileStreamWindow, ShortBackwardSeeksStayInTheWindow) {
  chunktest::CountingFile file;
  file.bytes = Pattern(30000);
  CFileStream stream(8192);
  ASSERT_TRUE(stream.Attach(file.Get()));
  ASSERT_TRUE(stream.Seek(10000, kSeekBegin));
  uint8_t out[16];
  stream.Read(out, 16);
  const size_t reads = file.reads.size();
  // One fifth of W behind the position that filled the window.
  ASSERT_TRUE(stream.Seek(10000 - 8192 / 5, kSeekBegin));
  stream.Read(out, 16);
  EXPECT_EQ(out[0], file.bytes[10000 - 8192 / 5]);
  EXPECT_EQ(file.reads.size(), reads);
  stream.Close();
}

} // namespace
