#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/stream/KSBufferedInputStream.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

// A memory source that hands out at most `most` bytes per read and records
// every read it was asked for and what it answered.
class ShortReadSource : public KSIO::KSMemoryInputStream {
public:
  ShortReadSource(const std::string& data, uint64_t most)
      : KSMemoryInputStream(data.data(), data.size()), most_(most) {}
  struct Call {
    uint64_t asked;
    int32_t answered;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  int32_t Read(void* buffer, uint64_t size) override {
    const int32_t answered = KSMemoryInputStream::Read(buffer, std::min(size, most_));
    calls.push_back({size, answered});
    return answered;
  }

private:
  uint64_t most_;
};

std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + i % 23);
  return text;
}

TEST(KSBufferedInputStreamTest, SingleByteReadsCostOneSourceReadPerBuffer) {
  const std::string data = Pattern(1000);
  ShortReadSource source(data, UINT64_MAX);
  TestAllocator heap;
  KSIO::KSBufferedInputStream stream(&source, 256, false, &heap);
  EXPECT_EQ(heap.allocations, 0u);
  std::string got;
  char c;
  while (stream.Read(&c, 1) == 1)
    got += c;
  EXPECT_EQ(got, data);
  EXPECT_EQ(stream.Read(&c, 1), -1);
  const std::vector<ShortReadSource::Call> expected = {{256, 256}, {256, 256}, {256, 256}, {256, 232}, {256, -1}};
  EXPECT_EQ(source.calls, expected);
  EXPECT_EQ(heap.allocations, 1u);
  EXPECT_FALSE(stream.CanRead());
}

TEST(KSBufferedInputStreamTest, ALargeReadGathersFromSeveralFills) {
  const std::string data = Pattern(1000);
  struct Case {
    uint64_t most;
    uint64_t buffered;
  };
  // Whole reads leave the rest of the second fill; short reads leave the rest of the last short one.
  for (const Case& c : {Case{UINT64_MAX, 212}, Case{100, 0}, Case{70, 50}}) {
    ShortReadSource source(data, c.most);
    KSIO::KSBufferedInputStream stream;
    EXPECT_FALSE(stream.Setup(&source, nullptr, 256, false));
    EXPECT_TRUE(stream.Setup(&source, KSGetRuntimeHeapAllocator(), 256, false));
    std::string out(300, '\0');
    EXPECT_EQ(stream.Read(out.data(), out.size()), 300) << c.most;
    EXPECT_EQ(out, data.substr(0, 300)) << c.most;
    EXPECT_EQ(stream.GetBufferedSize(), c.buffered) << c.most;
    EXPECT_EQ(stream.GetRemaining(), 700u) << c.most;
  }
}

TEST(KSBufferedInputStreamTest, ReadsThatMeetTheEndGiveWhatTheyGathered) {
  const std::string data = Pattern(10);
  ShortReadSource source(data, 4);
  char memory[6];
  KSIO::KSBufferedInputStream stream(&source, memory, sizeof memory);
  std::string out(20, '\0');
  EXPECT_EQ(stream.Read(out.data(), 3), 3);
  EXPECT_EQ(stream.GetRemaining(), 7u);
  EXPECT_EQ(stream.Read(out.data(), 20), 7);
  EXPECT_EQ(out.substr(0, 7), data.substr(3));
  EXPECT_EQ(stream.Read(out.data(), 20), -1);
  EXPECT_EQ(stream.Read(out.data(), 0), -1);
  EXPECT_EQ(stream.GetStatus(), KSIO::KS_IO_OK);
}

TEST(KSBufferedInputStreamTest, SkipUsesTheBufferFirstAndForwardsTheRest) {
  const std::string data = Pattern(1000);
  ShortReadSource source(data, UINT64_MAX);
  KSIO::KSBufferedInputStream stream(&source, 256, false, KSGetRuntimeHeapAllocator());
  char out[8];
  EXPECT_EQ(stream.Read(out, 5), 5);
  EXPECT_EQ(stream.Skip(10), 10u);
  EXPECT_EQ(stream.GetBufferedSize(), 241u);
  EXPECT_EQ(source.calls.size(), 1u);
  EXPECT_EQ(stream.Skip(300), 300u); // 241 from the buffer, 59 from the source
  EXPECT_EQ(source.Tell(), 315u);
  EXPECT_EQ(stream.Read(out, 1), 1);
  EXPECT_EQ(out[0], data[315]);
  EXPECT_EQ(stream.Skip(5000), 684u);
}

TEST(KSBufferedInputStreamTest, SetupRefusesASecondBufferAndKeepsTheFirst) {
  const std::string data = Pattern(64);
  ShortReadSource source(data, UINT64_MAX);
  TestAllocator heap;
  {
    KSIO::KSBufferedInputStream stream;
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetStatus(), -1);
    EXPECT_TRUE(stream.Attach(&source, &heap, 16, false));
    char memory[32];
    EXPECT_FALSE(stream.Setup(&source, memory, sizeof memory));
    EXPECT_FALSE(stream.Setup(&source, 32, false, &heap));
    char out[20];
    EXPECT_EQ(stream.Read(out, 20), 20);
    EXPECT_EQ(source.calls.size(), 2u);
    EXPECT_EQ(source.calls[0].asked, 16u);
    EXPECT_EQ(heap.liveBlocks, 1u);
    stream.Close();
    EXPECT_EQ(stream.GetBufferedSize(), 0u);
    EXPECT_FALSE(source.IsOpen());
    EXPECT_TRUE(stream.Release());
    EXPECT_EQ(heap.liveBlocks, 0u);
    EXPECT_TRUE(stream.Setup(&source, memory, sizeof memory));
  }
  EXPECT_EQ(heap.liveBlocks, 0u);

  const std::string messages[] = {
      PanicMessageOf([&] { KSIO::KSBufferedInputStream s(&source, 16, false, nullptr); }),
      PanicMessageOf([&] { KSIO::KSBufferedInputStream s(&source, &heap, 0, false); }),
      PanicMessageOf([&] { KSIO::KSBufferedInputStream s(&source, nullptr, 8); }),
  };
  for (const std::string& message : messages)
    EXPECT_EQ(message, "KSBufferedInputStream construction failed.");
}

// Delivers nothing and never reports an end.
class StalledSource : public KSIO::KSMemoryInputStream {
public:
  StalledSource() : KSMemoryInputStream("x", 1) {}
  int32_t Read(void*, uint64_t) override { return 0; }
};

TEST(KSBufferedInputStreamTest, ASourceThatDeliversNothingDoesNotHangARead) {
  StalledSource source;
  KSIO::KSBufferedInputStream stream(&source, 16, false, KSGetRuntimeHeapAllocator());
  char out[4];
  EXPECT_EQ(stream.Read(out, 4), 0);
}

TEST(KSBufferedInputStreamTest, RemainingCountsBufferedBytesAfterTheSourceIsDrained) {
  const std::string data = Pattern(10);
  ShortReadSource source(data, UINT64_MAX);
  KSIO::KSBufferedInputStream stream(&source, 256, false, KSGetRuntimeHeapAllocator());
  char out[4];
  EXPECT_EQ(stream.Read(out, 1), 1);
  EXPECT_EQ(source.GetRemaining(), 0u);
  EXPECT_EQ(stream.GetRemaining(), 9u);
  EXPECT_TRUE(stream.CanRead());
  EXPECT_EQ(stream.Skip(5), 5u);
  EXPECT_EQ(stream.GetRemaining(), 4u);
  EXPECT_EQ(stream.Read(out, 4), 4);
  EXPECT_EQ(std::string(out, 4), data.substr(6));
  EXPECT_EQ(stream.GetRemaining(), 0u);
}

} // namespace
