#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/runtime/stream/KSSharedMemoryStream.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

using KSIO::KSMemoryInputStream;
using KSIO::KSMemoryOutputStream;

std::string Written(KSMemoryOutputStream& stream) {
  return std::string(static_cast<const char*>(stream.GetData()), stream.Tell());
}

TEST(KSMemoryOutputStreamTest, AFixedBufferKeepsWhatFitsAndReportsAShortWrite) {
  char buffer[8] = {};
  KSMemoryOutputStream stream(buffer, sizeof buffer);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Write("0123456789ab", 12), 8u);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
  EXPECT_EQ(stream.Tell(), 8u);
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_EQ(stream.GetWritableSize(), 0u);
  EXPECT_EQ(stream.Write("x", 1), 0u);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
  EXPECT_TRUE(stream.Seek(2, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(stream.Write("AB", 2), 2u);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_OK);
  EXPECT_EQ(std::string(buffer, 8), "01AB4567");
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetData(), nullptr);
  char other[4];
  EXPECT_FALSE(stream.OpenFixed(nullptr, 4));
  EXPECT_TRUE(stream.OpenFixed(other, sizeof other));
  EXPECT_FALSE(stream.OpenFixed(other, sizeof other));
  TestAllocator heap;
  EXPECT_FALSE(stream.OpenGrowable(&heap, 16, true, 0));
}

TEST(KSMemoryOutputStreamTest, AGrowingStreamGrowsByItsStepOrDoubles) {
  struct Case {
    uint64_t capacity;
    uint64_t step;
    uint64_t first;
    uint64_t second;
    uint64_t expected;
  };
  const Case cases[] = {
      {16, 0, 10, 20, 32},                                             // twice 16, more than the 30 needed
      {16, 4, 10, 20, 30},                                             // 16 + 4 is short of the 30 needed
      {16, 100, 10, 20, 116}, {16, 0, 10, 40, 50}, {16, 0, 20, 1, 40}, // the first block is as large as the first write
  };
  for (const Case& c : cases) {
    TestAllocator heap;
    KSMemoryOutputStream stream(&heap, c.capacity, true, c.step);
    EXPECT_EQ(heap.allocations, 0u);
    const std::string first(c.first, 'a');
    const std::string second(c.second, 'b');
    EXPECT_EQ(stream.Write(first.data(), first.size()), c.first);
    EXPECT_EQ(stream.Write(second.data(), second.size()), c.second);
    EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_OK);
    EXPECT_EQ(stream.GetCapacity(), c.expected) << c.capacity << "+" << c.step << " " << c.first << "," << c.second;
    EXPECT_EQ(Written(stream), first + second);
    EXPECT_EQ(heap.liveBlocks, 1u);
    stream.Close();
    EXPECT_EQ(heap.liveBlocks, 0u);
  }
}

TEST(KSMemoryOutputStreamTest, RunningOutOfMemoryStoresWhatFitsAndStopsGrowing) {
  TestAllocator heap;
  KSMemoryOutputStream stream(&heap, 16, true, 0);
  heap.budget = 10; // the first block asked for (16) fails, the write's own size (4) does not
  EXPECT_EQ(stream.Write("abcd", 4), 4u);
  EXPECT_EQ(stream.GetCapacity(), 4u);
  heap.budget = SIZE_MAX;
  EXPECT_EQ(stream.Write("ef", 2), 0u);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
  EXPECT_EQ(heap.allocations, 1u);

  KSMemoryOutputStream growing(&heap, 8, true, 0);
  EXPECT_EQ(growing.Write("01234567", 8), 8u);
  heap.budget = 0;
  EXPECT_EQ(growing.Write("89ab", 4), 0u);
  EXPECT_EQ(growing.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
  EXPECT_EQ(Written(growing), "01234567");

  KSMemoryOutputStream starved(&heap, 8, true, 0);
  EXPECT_EQ(PanicMessageOf([&] { starved.Write("x", 1); }), "Out of memory.");
  KSMemoryOutputStream empty;
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_EQ(PanicMessageOf([&] { empty.Write("x", 1); }), "Logical error. Neigther buffer or allocator is set.");
}

TEST(KSMemoryOutputStreamTest, SeekStaysBetweenTheStartAndTheHighestOffsetWritten) {
  KSMemoryOutputStream stream(nullptr, 16, true, 0);
  stream.Write("0123456789", 10);
  struct Step {
    int64_t offset;
    int32_t origin;
    bool result;
    uint64_t position;
  };
  const Step steps[] = {
      {-5, KSIO::KS_SEEK_END, true, 5},
      {100, KSIO::KS_SEEK_BEGIN, true, 10},
      {-100, KSIO::KS_SEEK_CURRENT, true, 0},
      {3, KSIO::KS_SEEK_CURRENT, true, 3},
      {4, 3, false, 3},
      {INT64_MIN, KSIO::KS_SEEK_END, true, 0},
      {INT64_MAX, KSIO::KS_SEEK_END, true, 10},
      {-5, KSIO::KS_SEEK_END, true, 5},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(stream.Seek(s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
    EXPECT_EQ(stream.Tell(), s.position) << s.offset << "/" << s.origin;
  }
  stream.Write("xy", 2);
  EXPECT_EQ(stream.Tell(), 7u);
  EXPECT_TRUE(stream.Seek(0, KSIO::KS_SEEK_END));
  EXPECT_EQ(stream.Tell(), 10u);
  EXPECT_EQ(Written(stream), "01234xy789");

  char buffer[8];
  KSMemoryOutputStream fixed(buffer, sizeof buffer);
  EXPECT_TRUE(fixed.Seek(6, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(fixed.Tell(), 6u);
}

TEST(KSMemoryOutputStreamTest, AsynchronousWritesCompleteAtOnce) {
  char buffer[4];
  KSMemoryOutputStream stream(buffer, sizeof buffer);
  uint64_t pending = 99, transferred = 99;
  EXPECT_FALSE(stream.WaitAsync(&pending, &transferred));
  EXPECT_TRUE(stream.WriteAsync("ab", 2));
  EXPECT_TRUE(stream.WaitAsync(&pending, &transferred));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(transferred, 2u);
  EXPECT_FALSE(stream.WaitAsync(nullptr, &transferred));
  EXPECT_FALSE(stream.WriteAsync("cdef", 4));
  EXPECT_TRUE(stream.WaitAsync(&pending, &transferred));
  EXPECT_EQ(transferred, 2u);
}

// Records the size of every write to check how padding is cut up.
class RecordingStream : public KSIO::KSSeekableOutputStream {
public:
  explicit RecordingStream(uint64_t limit = UINT64_MAX) : limit_(limit) {}
  std::string bytes;
  std::vector<uint64_t> writes;

  void SetStatus(int32_t status) override { status_ = status; }
  int32_t GetStatus() override { return status_; }
  uint64_t Write(const void* data, uint64_t size) override {
    writes.push_back(size);
    const uint64_t stored = std::min<uint64_t>(size, limit_ - bytes.size());
    bytes.append(static_cast<const char*>(data), stored);
    status_ = stored < size ? KSIO::KS_IO_SHORT_WRITE : KSIO::KS_IO_OK;
    return stored;
  }
  uint64_t GetWritableSize() override { return limit_ - bytes.size(); }
  void Close() override {}
  void Flush() override {}
  bool IsOpen() override { return true; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool WriteAsync(const void*, uint64_t) override { return false; }
  bool Seek(int64_t, int32_t) override { return false; }
  uint64_t Tell() override { return bytes.size(); }
  void SetTruncateOnClose(bool) override {}

private:
  uint64_t limit_;
  int32_t status_ = KSIO::KS_IO_OK;
};

TEST(KSSeekableOutputStreamTest, PadToAlignmentFillsUpToTheNextMultiple) {
  struct Case {
    uint64_t position;
    uint64_t alignment;
    uint64_t limit;
    uint64_t padded;
    std::vector<uint64_t> writes;
  };
  const Case cases[] = {
      {20, 16, UINT64_MAX, 12, {12}},
      {32, 16, UINT64_MAX, 0, {}},
      {20, 12, UINT64_MAX, 0, {}}, // not a power of two
      {20, 0, UINT64_MAX, 0, {}},
      {20, 1, UINT64_MAX, 0, {}},
      {1, 512, UINT64_MAX, 511, {128, 128, 128, 127}},
      {1, 1024, UINT64_MAX, 1023, {128, 128, 128, 128, 128, 128, 128, 127}},
      {1, 8192, UINT64_MAX, 8191, {4096, 4095}},
      {20, 64, 40, 20, {44}}, // the stream fills up: padding stops at the failure
  };
  for (const Case& c : cases) {
    RecordingStream stream(c.limit);
    stream.bytes.assign(c.position, 'd');
    EXPECT_EQ(stream.PadToAlignment(c.alignment, 0xAB), c.padded) << c.position << "/" << c.alignment;
    EXPECT_EQ(stream.writes, c.writes) << c.position << "/" << c.alignment;
    EXPECT_EQ(stream.bytes.size(), c.position + c.padded);
    EXPECT_EQ(stream.bytes.find_first_not_of('\xAB', c.position), std::string::npos);
  }
  KSMemoryOutputStream memory(nullptr, 4, true, 0);
  memory.Write("abc", 3);
  EXPECT_EQ(memory.PadToAlignment(8, 0), 5u);
  EXPECT_EQ(Written(memory), std::string("abc\0\0\0\0\0", 8));
}

TEST(KSMemoryInputStreamTest, ReadsSeeksAndSkipsWithinItsBytes) {
  const char data[] = "0123456789";
  KSMemoryInputStream stream(data, 10);
  char out[16] = {};
  EXPECT_TRUE(stream.Seek(100, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(stream.Tell(), 10u);
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_FALSE(stream.CanRead());
  EXPECT_EQ(stream.Read(out, 4), -1);
  EXPECT_EQ(stream.Read(out, 0), 0);
  EXPECT_TRUE(stream.Seek(-3, KSIO::KS_SEEK_END));
  EXPECT_EQ(stream.Tell(), 7u);
  EXPECT_EQ(stream.Read(out, 16), 3);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_TRUE(stream.Seek(2, KSIO::KS_SEEK_END));
  EXPECT_EQ(stream.Tell(), 10u);
  EXPECT_TRUE(stream.Seek(-20, KSIO::KS_SEEK_END));
  EXPECT_EQ(stream.Tell(), 0u);
  EXPECT_TRUE(stream.Seek(4, KSIO::KS_SEEK_CURRENT));
  EXPECT_TRUE(stream.Seek(-6, KSIO::KS_SEEK_CURRENT));
  EXPECT_EQ(stream.Tell(), 0u);
  EXPECT_FALSE(stream.Seek(1, 7));
  EXPECT_EQ(stream.Skip(4), 4u);
  EXPECT_EQ(stream.GetRemaining(), 6u);
  EXPECT_EQ(stream.Skip(100), 6u);
  EXPECT_EQ(stream.Skip(1), 0u);

  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.Read(out, 1), -1);
  EXPECT_EQ(stream.Read(out, 0), -1);
  EXPECT_EQ(stream.Skip(1), 0u);
  EXPECT_EQ(stream.GetRemaining(), 0u);
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_TRUE(stream.Seek(1, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(stream.Tell(), 1u);
  EXPECT_TRUE(stream.Open(data, 5));
  EXPECT_FALSE(stream.Open(data, 5));
  EXPECT_EQ(stream.Read(out, 16), 5);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_OK);

  KSMemoryInputStream closed;
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_EQ(PanicMessageOf([&] { closed.Open(data, 0x80000000u); }), "faild! szBuffer over 2GB.");
  EXPECT_TRUE(closed.Open(data, 10));
  EXPECT_EQ(PanicMessageOf([&] { closed.Skip(0x80000000u); }), "faild! length over 2GB.");
}

TEST(KSMemoryInputStreamTest, AsynchronousReadsCompleteAtOnce) {
  const char data[] = "abcdef";
  KSMemoryInputStream stream(data, 6);
  char out[8];
  uint64_t pending = 9, transferred = 9;
  EXPECT_FALSE(stream.WaitAsync(&pending, &transferred));
  EXPECT_TRUE(stream.ReadAsync(out, 4));
  EXPECT_TRUE(stream.WaitAsync(&pending, &transferred));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(transferred, 4u);
  EXPECT_FALSE(stream.ReadAsync(out, 4));
  EXPECT_TRUE(stream.WaitAsync(&pending, &transferred));
  EXPECT_EQ(transferred, 2u);
  EXPECT_FALSE(stream.ReadAsync(out, 4));
  EXPECT_FALSE(stream.WaitAsync(&pending, &transferred));
}

TEST(KSSharedMemoryStreamTest, ThePipeRewindsWhenTheReaderCatchesUpAndCompactsBeforeGrowing) {
  char block[8];
  KSIO::KSSharedMemoryStream pipe(block, sizeof block);
  auto& in = pipe.GetInputStream();
  auto& out = pipe.GetOutputStream();
  char read[16] = {};
  EXPECT_EQ(out.Write("abcd", 4), 4u);
  EXPECT_EQ(in.Read(read, 4), 4);
  EXPECT_EQ(out.GetWritableSize(), 8u);
  EXPECT_EQ(in.Read(read, 4), -1);
  EXPECT_EQ(in.Read(read, 0), 0);

  EXPECT_EQ(out.Write("012345", 6), 6u);
  EXPECT_EQ(in.Read(read, 4), 4);
  EXPECT_EQ(out.Write("67890", 5), 5u); // fits only once the consumed head is reused
  EXPECT_EQ(in.GetRemaining(), 7u);
  EXPECT_EQ(in.Read(read, 16), 7);
  EXPECT_EQ(std::string(read, 7), "4567890");
  EXPECT_EQ(out.Write("0123456789", 10), 8u);

  TestAllocator heap;
  KSIO::KSSharedMemoryStream growing(&heap, 4, true);
  const std::string text = "a text longer than the first block";
  EXPECT_EQ(growing.GetOutputStream().Write(text.data(), text.size()), text.size());
  EXPECT_EQ(growing.GetInputStream().Skip(2), 2u);
  std::string back(text.size(), '\0');
  EXPECT_EQ(growing.GetInputStream().Read(back.data(), back.size()), static_cast<int32_t>(text.size() - 2));
  EXPECT_EQ(back.substr(0, text.size() - 2), text.substr(2));
  growing.GetInputStream().Close();
  EXPECT_EQ(growing.GetInputStream().Read(read, 1), -1);
  growing.GetOutputStream().Close();
  EXPECT_EQ(growing.GetOutputStream().Write("x", 1), 0u);
}

TEST(KSStreamBufferTest, AStartOffsetBeyondTheCapacityStops) {
  KSIO::KSStreamBuffer buffer;
  EXPECT_EQ(PanicMessageOf([&] { buffer.Init(nullptr, 4, 5, false, 0); }),
            "caretの値が、指定したバッファサイズ(size)を上回っています。");
  buffer.Init(nullptr, 8, 4, false, 0);
  EXPECT_EQ(buffer.Append("abcdef", 6), 4u);
  EXPECT_EQ(buffer.GetWriteOffset(), 8u);
}

} // namespace
