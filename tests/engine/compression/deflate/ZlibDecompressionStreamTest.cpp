#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/deflate/ZlibDecompressionStream.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/engine/compression/support/ScriptedSource.h"
#include "tests/support/TestAllocator.h"

namespace {

using namespace dcxtest;
using KSCM::KSProfileChunk;
using KSCM::Zlib::ZlibDecompressionStream;

const KSProfileChunk kLevel9 = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);

TEST(ZlibDecompressionStreamTest, ReadsEndWithTheDataAndIgnoreEmptyRequests) {
  const Bytes plain = Text(1000);
  const Compressed c = Compress(plain, "algorithm=deflate;level=9");
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), -1); // not open
  ASSERT_TRUE(stream.Open(&source, nullptr));
  EXPECT_EQ(stream.Read(nullptr, 10), 0);
  EXPECT_EQ(stream.Read(&byte, 0), 0);
  EXPECT_EQ(source.Tell(), 0u);
  Bytes out(5000);
  EXPECT_EQ(stream.Read(out.data(), 5000), 1000);
  out.resize(1000);
  EXPECT_TRUE(out == plain);
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), 1000u);
  EXPECT_EQ(size.GetCompressedSize(), c.data.size());
  stream.Close();
  EXPECT_EQ(stream.Read(&byte, 1), -1);
}

TEST(ZlibDecompressionStreamTest, ASourceThatRunsDryGivesShortReadsThenZeros) {
  const Bytes plain = Text(50000);
  const Compressed c = Compress(plain, "algorithm=deflate;level=9");
  ScriptedSource source(Bytes(c.data.begin(), c.data.begin() + c.data.size() / 2));
  source.zeroAtEnd = true;
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  ASSERT_TRUE(stream.Open(&source, nullptr));
  const Bytes got = ReadAll(stream, 4096);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), plain.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
  uint8_t byte;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.GetStatus(), 0);
}

TEST(ZlibDecompressionStreamTest, ASourceErrorEndsTheDataWithTheSourcesStatus) {
  const Bytes plain = Random(100000);
  const Compressed c = Compress(plain, "algorithm=deflate;level=1");
  ScriptedSource source(c.data);
  source.failAt = 40000;
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  ASSERT_TRUE(stream.Open(&source, nullptr));
  const Bytes got = ReadAll(stream, 8192);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
  EXPECT_LT(got.size(), plain.size());
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  EXPECT_EQ(stream.GetStatus(), -21);
}

TEST(ZlibDecompressionStreamTest, DamagedDataEndsTheDataWithADecodeError) {
  const Bytes plain = Text(20000);
  Compressed c = Compress(plain, "algorithm=deflate;level=9");
  c.data[c.data.size() / 2] ^= 0x55;
  ScriptedSource source(c.data);
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  ASSERT_TRUE(stream.Open(&source, nullptr));
  ReadAll(stream, 1000);
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  EXPECT_EQ(stream.GetStatus(), KSCM::KS_CM_STATUS_DECODE_ERROR);
  // The source's own failure comes first.
  source.SetStatus(-7);
  EXPECT_EQ(stream.GetStatus(), -7);
  stream.Close();
  EXPECT_EQ(stream.GetStatus(), -1);
}

TEST(ZlibDecompressionStreamTest, OpenRefusesASecondSourceAndAClosedOne) {
  const Compressed c = Compress(Text(10), "algorithm=deflate;level=9");
  KSIO::KSMemoryInputStream first(c.data.data(), c.data.size());
  KSIO::KSMemoryInputStream second(c.data.data(), c.data.size());
  KSIO::KSMemoryInputStream closed(c.data.data(), c.data.size());
  closed.Close();
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  EXPECT_EQ(stream.GetStatus(), -1);
  EXPECT_FALSE(stream.Open(&closed, nullptr));
  EXPECT_FALSE(stream.Open(nullptr, nullptr));
  EXPECT_FALSE(stream.IsOpen());
  ASSERT_TRUE(stream.Open(&first, nullptr));
  EXPECT_FALSE(stream.Open(&second, nullptr));
  EXPECT_TRUE(ReadAll(stream) == Text(10));
  EXPECT_EQ(second.Tell(), 0u);
}

TEST(ZlibDecompressionStreamTest, ProfilesMatchOnlyTheirOwnAlgorithmAndLevel) {
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  const KSProfileChunk level8 = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 8, 0, 0, 1);
  const KSProfileChunk edge = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_EDGE, 9, 0, 65536, 16);
  EXPECT_TRUE(stream.IsSupportedProfile(&kLevel9, 0));
  EXPECT_FALSE(stream.IsSupportedProfile(&kLevel9, 1));
  EXPECT_FALSE(stream.IsSupportedProfile(&level8, 0));
  EXPECT_FALSE(stream.IsSupportedProfile(&edge, 0));
  EXPECT_FALSE(stream.IsSupportedProfile(nullptr, 0));
  EXPECT_FALSE(stream.SetProfile(&level8));
  EXPECT_TRUE(stream.SetProfile(&kLevel9));
  const Compressed c = Compress(Text(10), "algorithm=deflate;level=9");
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  ASSERT_TRUE(stream.Open(&source, nullptr));
  EXPECT_FALSE(stream.SetProfile(&kLevel9));

  KSProfileChunk out;
  std::memset(&out, 0xCC, sizeof out);
  ASSERT_TRUE(stream.GetProfileChunk(&out));
  const uint8_t expected[32] = {0x44, 0x43, 0x50, 0x00, 0x44, 0x46, 0x4C, 0x54, 0, 0, 0, 0x20, 9, 0, 0, 0,
                                0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,    0, 1, 1, 0};
  EXPECT_EQ(std::memcmp(&out, expected, 32), 0);
  EXPECT_FALSE(stream.GetProfileChunk(nullptr));
}

TEST(ZlibDecompressionStreamTest, SkipDropsExactlyTheCountAndReadingGoesOn) {
  const Bytes plain = Text(70000);
  const Compressed c = Compress(plain, "algorithm=deflate;level=6");
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  ASSERT_TRUE(stream.Open(&source, nullptr));
  EXPECT_EQ(stream.Skip(12345), 12345u);
  uint8_t bytes[100];
  ASSERT_EQ(stream.Read(bytes, 100), 100);
  EXPECT_EQ(std::memcmp(bytes, plain.data() + 12345, 100), 0);
  EXPECT_EQ(stream.Skip(1000000), 70000u - 12445u);
}

TEST(ZlibDecompressionStreamTest, ReopeningKeepsBuffersAndDecoderAndEverythingGoesBackToTheAllocator) {
  TestAllocator heap;
  const Compressed c = Compress(Text(3000), "algorithm=deflate;level=9");
  {
    ZlibDecompressionStream stream(&kLevel9, &heap);
    for (int round = 0; round < 3; ++round) {
      KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
      const size_t before = heap.allocations;
      ASSERT_TRUE(stream.Open(&source, nullptr));
      EXPECT_TRUE(ReadAll(stream) == Text(3000));
      stream.Close();
      if (round > 0) {
        EXPECT_EQ(heap.allocations, before);
      }
    }
    EXPECT_GT(heap.liveBlocks, 0u);
  }
  EXPECT_EQ(heap.liveBlocks, 0u);
}

TEST(ZlibDecompressionStreamTest, ARefusedAllocationFailsTheOpen) {
  const Compressed c = Compress(Text(3000), "algorithm=deflate;level=9");
  for (size_t budget : {size_t{0}, size_t{16384}, size_t{20000}}) {
    TestAllocator heap;
    heap.budget = budget;
    KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
    ZlibDecompressionStream stream(&kLevel9, &heap);
    EXPECT_FALSE(stream.Open(&source, nullptr)) << budget;
    EXPECT_FALSE(stream.IsOpen());
    uint8_t byte;
    EXPECT_EQ(stream.Read(&byte, 1), -1);
  }
}

TEST(ZlibDecompressionStreamTest, ATableThatDisagreesWithTheBlocksIsADecodeError) {
  const Bytes plain = Text(200000);
  Compressed c = Compress(plain, "algorithm=deflate;level=6;createSeekTable=true");
  ASSERT_FALSE(c.attribute.empty());
  // Block 1's stored size one short: its deflate stream cannot end in time.
  uint8_t* entry1 = c.attribute.data() + 8 + 32 + 16;
  KSCM::StoreBE32(entry1 + 8, KSCM::LoadBE32(entry1 + 8) - 1);
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  ASSERT_TRUE(stream.Open(&source, AttributeOf(c)));
  const Bytes got = ReadAll(stream, 10000);
  EXPECT_LE(got.size(), 2 * 65536u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::min<size_t>(got.size(), 65536), plain.begin()));
  EXPECT_EQ(stream.GetStatus(), KSCM::KS_CM_STATUS_DECODE_ERROR);
}

// What a reader sees: every read's answer and status, the bytes produced,
// the size chunk and what the decoder says remains.
struct Trace {
  std::vector<int32_t> results;
  std::vector<int32_t> statuses;
  Bytes out;
  uint32_t plainSize = 0;
  uint32_t compressedSize = 0;
  uint64_t remaining = 0;
  bool operator==(const Trace&) const = default;
};

Trace Decode(KSIO::KSInputStream& source, size_t buffer) {
  ZlibDecompressionStream stream(&kLevel9, nullptr);
  Trace t;
  if (!stream.Open(&source, nullptr)) return t;
  Bytes out(buffer);
  for (int i = 0; i < 4; ++i) {
    const int32_t got = stream.Read(out.data(), out.size());
    t.results.push_back(got);
    t.statuses.push_back(stream.GetStatus());
    if (got > 0) t.out.insert(t.out.end(), out.begin(), out.begin() + got);
  }
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  t.plainSize = size.GetPlainSize();
  t.compressedSize = size.GetCompressedSize();
  t.remaining = stream.GetRemaining();
  return t;
}

// A stream held whole in memory and read into a buffer that takes all of it
// is decoded in one pass; a source that cannot show its bytes is decoded
// piece by piece. Both must answer alike for sound, cut, padded and damaged
// data and for buffers one byte short.
TEST(ZlibDecompressionStreamTest, WholeBufferAndPiecewiseDecodesAgreeOnEveryInput) {
  const Bytes plain = Text(40000);
  const Bytes valid = Compress(plain, "algorithm=deflate;level=9").data;
  const size_t n = valid.size();
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"sound", valid},
      {"empty", {}},
      {"trailing bytes",
       [&] {
         Bytes b = valid;
         b.insert(b.end(), {'t', 'a', 'i', 'l'});
         return b;
       }()},
      {"check missing", Bytes(valid.begin(), valid.end() - 4)},
      {"check one byte short", Bytes(valid.begin(), valid.end() - 1)},
      {"cut in half", Bytes(valid.begin(), valid.begin() + n / 2)},
      {"check wrong",
       [&] {
         Bytes b = valid;
         b[n - 1] ^= 0x01;
         return b;
       }()},
      {"preset dictionary flag",
       [&] {
         Bytes b = valid;
         b[1] = 0xBB; // 0x78BB: FDICT set, header check still sound
         return b;
       }()},
      {"smaller window",
       [&] {
         Bytes b = valid;
         b[0] = 0x48; // a 4 KiB window; 0x484B keeps the header check sound
         b[1] = 0x4B;
         return b;
       }()},
      {"bad method",
       [&] {
         Bytes b = valid;
         b[0] = 0x79;
         return b;
       }()},
  };
  for (size_t bit = 16; bit < n * 8; bit += 61) {
    Bytes b = valid;
    b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    cases.emplace_back("bit " + std::to_string(bit), std::move(b));
  }
  for (const auto& [name, data] : cases) {
    for (const size_t buffer : {plain.size() + 100, plain.size(), plain.size() - 1}) {
      SCOPED_TRACE(name + " into " + std::to_string(buffer));
      KSIO::KSMemoryInputStream memory(data.data(), data.size());
      ScriptedSource pieces(data);
      const Trace whole = Decode(memory, buffer);
      const Trace piecewise = Decode(pieces, buffer);
      EXPECT_EQ(whole.results, piecewise.results);
      EXPECT_EQ(whole.statuses, piecewise.statuses);
      EXPECT_TRUE(whole.out == piecewise.out);
      EXPECT_EQ(whole.plainSize, piecewise.plainSize);
      EXPECT_EQ(whole.compressedSize, piecewise.compressedSize);
      EXPECT_EQ(whole.remaining, piecewise.remaining);
    }
  }
  // The one-pass decode reads the memory only up to the stream's end, where
  // the piecewise one takes input by the buffer-full.
  Bytes padded = valid;
  padded.insert(padded.end(), 5, 0);
  KSIO::KSMemoryInputStream memory(padded.data(), padded.size());
  const Trace whole = Decode(memory, plain.size());
  EXPECT_TRUE(whole.out == plain);
  EXPECT_EQ(memory.GetRemaining(), 5u);
}

} // namespace
