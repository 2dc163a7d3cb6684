#include <gtest/gtest.h>

#include <string>

#include "engine/io/archive/KSStreamDomainDecorator.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using KSIO::KSStreamDomainDecorator;

// A memory stream that records what it is asked to read and can be told to
// fail.
class RecordingSource : public KSIO::KSMemoryInputStream {
public:
  using KSIO::KSMemoryInputStream::KSMemoryInputStream;
  int32_t Read(void* buffer, uint64_t size) override {
    lastAsked = size;
    if (failReads) return -1;
    return KSIO::KSMemoryInputStream::Read(buffer, size);
  }
  bool ReadAsync(void* buffer, uint64_t size) override {
    lastAsked = size;
    return KSIO::KSMemoryInputStream::ReadAsync(buffer, size);
  }
  void Close() override {
    ++closes;
    KSIO::KSMemoryInputStream::Close();
  }
  uint64_t lastAsked = UINT64_MAX;
  bool failReads = false;
  int32_t closes = 0;
};

std::string Bytes100() {
  std::string bytes;
  for (int i = 0; i < 100; ++i)
    bytes += static_cast<char>(i);
  return bytes;
}

class KSStreamDomainDecoratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Open(data_.data(), data_.size()));
    range_.Attach(&source_, 10, 30);
    ASSERT_TRUE(range_.Seek(0, KSIO::KS_SEEK_BEGIN));
  }
  std::string data_ = Bytes100();
  RecordingSource source_;
  KSStreamDomainDecorator range_;
};

TEST_F(KSStreamDomainDecoratorTest, ReadsStopAtTheEndOfTheRange) {
  EXPECT_EQ(range_.GetRemaining(), 20u);
  char buffer[50] = {};
  EXPECT_EQ(range_.Read(buffer, sizeof buffer), 20);
  EXPECT_EQ(source_.lastAsked, 20u);
  EXPECT_EQ(std::string(buffer, 20), data_.substr(10, 20));
  EXPECT_EQ(range_.Tell(), 20u);
  EXPECT_TRUE(range_.IsEOF());
  EXPECT_EQ(range_.GetRemaining(), 0u);
  EXPECT_EQ(range_.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(source_.lastAsked, 0u);
}

TEST_F(KSStreamDomainDecoratorTest, SeeksAreRelativeToTheHeadAndClamped) {
  struct Case {
    int64_t offset;
    int32_t origin;
    uint64_t position;
  };
  const Case cases[] = {{5, KSIO::KS_SEEK_BEGIN, 5},     {-3, KSIO::KS_SEEK_END, 17},  {100, KSIO::KS_SEEK_BEGIN, 20},
                        {-50, KSIO::KS_SEEK_END, 0},     {-7, KSIO::KS_SEEK_BEGIN, 0}, {4, KSIO::KS_SEEK_CURRENT, 4},
                        {40, KSIO::KS_SEEK_CURRENT, 20}, {3, KSIO::KS_SEEK_END, 20}};
  for (const Case& c : cases) {
    ASSERT_TRUE(range_.Seek(c.offset, c.origin)) << c.offset << "/" << c.origin;
    EXPECT_EQ(range_.Tell(), c.position) << c.offset << "/" << c.origin;
    EXPECT_EQ(source_.Tell(), 10 + c.position) << c.offset << "/" << c.origin;
  }
  EXPECT_FALSE(range_.Seek(1, 3));
  EXPECT_EQ(range_.Tell(), 20u);

  ASSERT_TRUE(range_.Seek(5, KSIO::KS_SEEK_BEGIN));
  char byte = 0;
  ASSERT_EQ(range_.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 15);
}

TEST_F(KSStreamDomainDecoratorTest, AFailedReadLeavesThePosition) {
  ASSERT_TRUE(range_.Seek(4, KSIO::KS_SEEK_BEGIN));
  source_.failReads = true;
  char buffer[8];
  EXPECT_EQ(range_.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(range_.Tell(), 4u);
}

TEST_F(KSStreamDomainDecoratorTest, SkipStaysInsideTheRange) {
  EXPECT_EQ(range_.Skip(5), 5u);
  EXPECT_EQ(range_.Tell(), 5u);
  EXPECT_EQ(source_.Tell(), 15u);
  EXPECT_EQ(range_.Skip(1000), 15u);
  EXPECT_EQ(range_.Tell(), 20u);
  EXPECT_EQ(source_.Tell(), 30u);
  char byte;
  EXPECT_EQ(range_.Read(&byte, 1), 0);
}

TEST_F(KSStreamDomainDecoratorTest, AsynchronousReadsAreClampedAndMoveThePosition) {
  ASSERT_TRUE(range_.Seek(15, KSIO::KS_SEEK_BEGIN));
  char buffer[32] = {};
  ASSERT_TRUE(range_.ReadAsync(buffer, sizeof buffer));
  EXPECT_EQ(source_.lastAsked, 5u);
  uint64_t pending = 1;
  uint64_t transferred = 0;
  ASSERT_TRUE(range_.WaitAsync(&pending, &transferred));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(transferred, 5u);
  EXPECT_EQ(std::string(buffer, 5), data_.substr(25, 5));
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(range_.Tell(), 20u);
}

TEST_F(KSStreamDomainDecoratorTest, CloseClosesTheSourceAndDetaches) {
  range_.Close();
  EXPECT_EQ(source_.closes, 1);
  EXPECT_EQ(range_.GetStatus(), -1);
  char byte;
  EXPECT_EQ(range_.Read(&byte, 1), -1);
  EXPECT_FALSE(range_.Seek(0, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(range_.IsOpen());
  EXPECT_EQ(range_.GetRemaining(), 0u);
  EXPECT_EQ(range_.Skip(3), 0u);
  EXPECT_FALSE(range_.ReadAsync(&byte, 1));
}

TEST(KSStreamDomainDecoratorPanicTest, AnEmptyRangeStopsTheProgram) {
  KSIO::KSMemoryInputStream source("abc", 3);
  KSStreamDomainDecorator range;
  const std::string message = PanicMessageOf([&] { range.Attach(&source, 2, 2); });
  EXPECT_NE(message.find("Seek Head[2] Seek End[2]..."), std::string::npos) << message;
}

} // namespace
