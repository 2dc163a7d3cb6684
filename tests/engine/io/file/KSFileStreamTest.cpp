#include <gtest/gtest.h>

#include <string>

#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using KSIO::KSFile;
using KSIO::KSFileInputStream;
using KSIO::KSFileOutputStream;

class KSFileStreamTest : public iotest::IoTest {
protected:
  std::u16string Path(const char* relative) { return Folder16() + iotest::U16(relative); }
};

TEST_F(KSFileStreamTest, ClosingTruncatesUnlessToldNotTo) {
  MakeFile("t", "0123456789");
  MakeFile("k", "0123456789");
  {
    KSFile file(Path("t").c_str(), nullptr);
    KSFileOutputStream out(&file, false, false, false, false);
    EXPECT_EQ(out.Write("abc", 3), 3u);
  }
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "t"), "abc");
  {
    KSFile file(Path("k").c_str(), nullptr);
    KSFileOutputStream out(&file, false, false, false, false);
    out.SetTruncateOnClose(false);
    EXPECT_EQ(out.Write("abc", 3), 3u);
    out.Close();
    EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_OK);
    EXPECT_FALSE(out.IsOpen());
  }
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "k"), "abc3456789");
}

TEST_F(KSFileStreamTest, PadsAFileToAnAlignment) {
  KSFile file(Path("pad").c_str(), nullptr);
  KSFileOutputStream out(&file, false, false, true, true);
  std::string expected(20, 'x');
  ASSERT_EQ(out.Write(expected.data(), expected.size()), 20u);
  EXPECT_EQ(out.PadToAlignment(16, 0), 12u);
  EXPECT_EQ(out.Tell(), 32u);
  EXPECT_EQ(out.PadToAlignment(16, 0), 0u);
  EXPECT_EQ(out.PadToAlignment(12, 0), 0u);
  ASSERT_EQ(out.Write("y", 1), 1u);
  EXPECT_EQ(out.PadToAlignment(4096, 0xEE), 4096u - 33u);
  out.Close();
  expected += std::string(12, '\0') + "y" + std::string(4096 - 33, '\xEE');
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "pad"), expected);
}

TEST_F(KSFileStreamTest, AWriterMaySeekPastTheEndAndAReaderMayNot) {
  KSFile file(Path("s").c_str(), nullptr);
  {
    KSFileOutputStream out(&file, false, false, false, false);
    ASSERT_TRUE(out.Seek(4, KSIO::KS_SEEK_BEGIN));
    ASSERT_EQ(out.Write("end", 3), 3u);
    EXPECT_EQ(out.GetWritableSize(), 0x7FFFFFFFu);
  }
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "s"), std::string("\0\0\0\0end", 7));
  KSFileInputStream in(&file, false);
  ASSERT_TRUE(in.Seek(100, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(in.Tell(), 7u);
  EXPECT_TRUE(in.IsEOF());
  ASSERT_TRUE(in.Seek(-3, KSIO::KS_SEEK_END));
  EXPECT_TRUE(in.CanRead());
  EXPECT_EQ(in.GetRemaining(), 3u);
  EXPECT_EQ(in.Skip(1), 1u);
  char bytes[2];
  EXPECT_EQ(in.Read(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "nd");
  EXPECT_FALSE(in.CanRead());
  EXPECT_EQ(in.Read(bytes, 2), -1);
  EXPECT_EQ(in.GetStatus(), KSIO::KS_IO_OK);
}

TEST_F(KSFileStreamTest, StreamsWithoutAFileReportNotOpen) {
  KSFileInputStream in;
  char byte;
  EXPECT_EQ(in.GetStatus(), KSIO::KS_IO_NOT_OPEN);
  EXPECT_EQ(in.Read(&byte, 1), -1);
  EXPECT_EQ(in.Skip(1), 0u);
  EXPECT_FALSE(in.Seek(0, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(in.ReadAsync(&byte, 1));
  EXPECT_EQ(in.GetStatus(), KSIO::KS_IO_NOT_OPEN);
  EXPECT_EQ(in.GetTransferAlignment(), 1u);
  KSFileOutputStream out;
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_NOT_OPEN);
  out.Flush();
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_BUSY);
  out.Truncate();
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_BUSY);
  EXPECT_FALSE(out.WriteAsync("x", 1));
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_NOT_OPEN);
}

TEST_F(KSFileStreamTest, ReadsOfTwoGigabytesOrMoreStop) {
  MakeFile("r", "abc");
  KSFile file(Path("r").c_str(), nullptr);
  KSFileInputStream in(&file, false);
  char bytes[4] = {};
  EXPECT_EQ(in.Read(bytes, sizeof bytes), 3);
  EXPECT_EQ(PanicMessageOf([&] { in.Read(bytes, 0x80000000u); }), "faild. 'size' over 2GB.");
  KSFileInputStream empty;
  EXPECT_EQ(PanicMessageOf([&] { empty.Read(bytes, uint64_t{1} << 40); }), "faild. 'size' over 2GB.");
  // The largest legal size is checked no further than that.
  EXPECT_EQ(PanicMessageOf([&] { EXPECT_EQ(empty.Read(bytes, 0x7FFFFFFF), -1); }), "");
  EXPECT_EQ(empty.GetStatus(), KSIO::KS_IO_NOT_OPEN);
}

TEST_F(KSFileStreamTest, ReadsAsynchronouslyThroughTheStream) {
  MakeFile("a", "async!");
  KSFile file(Path("a").c_str(), nullptr);
  KSFileInputStream in(&file, true);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(file.GetActiveOperator()->GetOpenFlags(), KSIO::KS_FILE_OPEN_READ | KSIO::KS_FILE_OPEN_SYSTEM_MESSAGE |
                                                          KSIO::KS_FILE_OPEN_ASYNC | KSIO::KS_FILE_OPEN_HINT);
  char bytes[6];
  ASSERT_TRUE(in.ReadAsync(bytes, 6));
  uint64_t pending = 1;
  uint64_t transferred = 0;
  ASSERT_TRUE(in.WaitAsync(&pending, &transferred));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(transferred, 6u);
  EXPECT_EQ(std::string(bytes, 6), "async!");
  EXPECT_GE(in.GetSectorSize(), 512u);
}

TEST_F(KSFileStreamTest, OpeningAnotherFileClosesTheFirst) {
  MakeFile("one", "1");
  MakeFile("two", "2");
  KSFile one(Path("one").c_str(), nullptr);
  KSFile two(Path("two").c_str(), nullptr);
  KSFileInputStream in(&one, false);
  ASSERT_TRUE(one.GetActiveOperator()->IsOpen());
  ASSERT_TRUE(in.Open(&two, false));
  EXPECT_FALSE(one.GetActiveOperator()->IsOpen());
  in.Close();
  EXPECT_FALSE(two.GetActiveOperator()->IsOpen());
  EXPECT_EQ(in.GetFile(), nullptr);
  KSFile raw(Path("one").c_str(), nullptr, true, false);
  KSFileInputStream rawIn(&raw, false);
  EXPECT_NE(raw.GetActiveOperator()->GetOpenFlags() & KSIO::KS_FILE_OPEN_RAW, 0);
}

} // namespace
