#include <gtest/gtest.h>

#include <cstring>

#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/resource/load/VirtualMemoryInputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

using KSRSD::VirtualMemoryInputStream;

namespace {

TEST(VirtualMemoryInputStreamTest, ReadsWindowByWindowAndSignalsTheGapWithZero) {
  const uint8_t first[] = {1, 2, 3, 4, 5};
  const uint8_t second[] = {6, 7, 8};
  VirtualMemoryInputStream stream;
  uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 1), -1) << "a closed stream reads -1";
  EXPECT_FALSE(stream.IsOpen());
  ASSERT_TRUE(stream.Open(first, sizeof first));
  EXPECT_FALSE(stream.Open(second, sizeof second)) << "already open";
  EXPECT_EQ(stream.Read(out, 0), 0);
  EXPECT_EQ(stream.Read(out, 3), 3);
  EXPECT_EQ(stream.GetRemaining(), 2u);
  EXPECT_EQ(stream.Read(out + 3, 8), 2) << "only the rest of the window";
  EXPECT_FALSE(stream.IsReadable());
  EXPECT_EQ(stream.Read(out, 8), 0) << "a used-up window reads 0, not -1";
  ASSERT_TRUE(stream.UpdateBuffer(second, sizeof second));
  EXPECT_EQ(stream.Read(out + 5, 8), 3);
  EXPECT_EQ(std::memcmp(out, "\1\2\3\4\5\6\7\10", 8), 0);
  EXPECT_EQ(stream.GetTotalRead(), 8u);
  EXPECT_EQ(stream.GetStatus(), 0);
}

TEST(VirtualMemoryInputStreamTest, UpdateStartsAtTheNewWindowAndCloseKeepsCountsUntilOpen) {
  const uint8_t first[] = {1, 2, 3, 4};
  const uint8_t second[] = {9, 8};
  VirtualMemoryInputStream stream;
  EXPECT_FALSE(stream.UpdateBuffer(second, 2)) << "closed";
  ASSERT_TRUE(stream.Open(first, sizeof first));
  uint8_t out[4];
  ASSERT_EQ(stream.Read(out, 1), 1);
  ASSERT_TRUE(stream.UpdateBuffer(second, sizeof second));
  ASSERT_EQ(stream.Read(out, 4), 2);
  EXPECT_EQ(out[0], 9) << "the unread rest of the old window is gone";
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetTotalRead(), 3u);
  EXPECT_EQ(stream.GetRemaining(), 0u);
  ASSERT_TRUE(stream.Open(first, sizeof first));
  EXPECT_EQ(stream.GetTotalRead(), 0u);
  EXPECT_EQ(stream.GetRemaining(), 4u);
}

TEST(VirtualMemoryInputStreamTest, EmptyWindowIsOpenButNotReadable) {
  const uint8_t byte = 0;
  VirtualMemoryInputStream stream(&byte, 0);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_FALSE(stream.IsReadable());
  uint8_t out;
  EXPECT_EQ(stream.Read(&out, 1), 0);
  EXPECT_FALSE(stream.Open(&byte, 1));
  VirtualMemoryInputStream closed;
  EXPECT_FALSE(closed.Open(nullptr, 4)) << "a null window would read as closed";
}

TEST(VirtualMemoryInputStreamTest, SkipStaysInsideTheWindow) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  VirtualMemoryInputStream stream;
  EXPECT_EQ(stream.Skip(2), 0u);
  ASSERT_TRUE(stream.Open(bytes, sizeof bytes));
  EXPECT_EQ(stream.Skip(2), 2u);
  uint8_t out = 0;
  ASSERT_EQ(stream.Read(&out, 1), 1);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(stream.Skip(10), 3u) << "a skip past the window reports the shortfall";
  EXPECT_EQ(stream.GetTotalRead(), 6u);
}

TEST(VirtualMemoryInputStreamTest, SeekPositionStops) {
  VirtualMemoryInputStream stream;
  EXPECT_EQ(PanicMessageOf([&] { stream.SeekPosition(0, 0); }),
            "VirtualMemoryInputStream::SeekPosition() is not implemented.");
}

// A raw profile container pads its head to the profile's alignment; the
// container reader skips that padding through the window.
TEST(VirtualMemoryInputStreamTest, ContainerReaderSkipsPaddingThroughTheWindow) {
  const dcxtest::Bytes plain = dcxtest::Text(3000);
  const dcxtest::Compressed c = dcxtest::Compress(plain, "algorithm=deflate;level=5");
  ASSERT_FALSE(c.data.empty());
  dcxtest::Compressed aligned = c;
  aligned.profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 5, 0, 0, 64);
  const dcxtest::Bytes raw = dcxtest::MakeRawProfile(aligned);
  VirtualMemoryInputStream window;
  ASSERT_TRUE(window.Open(raw.data(), raw.size()));
  KSCM::KSSimpleDecompressionUtility utility;
  std::vector<uint8_t> out(plain.size());
  ASSERT_TRUE(utility.OpenStreamToBuffer(&window, out.data(), static_cast<uint32_t>(out.size()), nullptr));
  EXPECT_EQ(utility.DecodeStep(0), 1);
  EXPECT_EQ(out, plain);
}

} // namespace
