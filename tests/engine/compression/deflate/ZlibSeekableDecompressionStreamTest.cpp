#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/deflate/ZlibSeekableDecompressionStream.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/engine/compression/support/ScriptedSource.h"

namespace zlib_seekable_decompression_stream_test {

namespace {

using namespace dcxtest;
using KSCM::KSProfileChunk;
using KSCM::Zlib::ZlibSeekableDecompressionStream;

const KSProfileChunk kLevel6 = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 6, 0, 0, 1);
constexpr char kTable[] = "algorithm=deflate;level=6;createSeekTable=true";
constexpr char kPlain[] = "algorithm=deflate;level=6";

// Text, an incompressible block, then text again: blocks 0, 2 and 3 are
// deflate, block 1 is stored.
Bytes Mixed() {
  Bytes plain = Text(65536);
  const Bytes noise = Random(65536, 77);
  plain.insert(plain.end(), noise.begin(), noise.end());
  const Bytes tail = Text(70000);
  plain.insert(plain.end(), tail.begin(), tail.end());
  return plain;
}

class Fixture {
public:
  Fixture(const Bytes& plain, const char* attribute) : c_(Compress(plain, attribute)), source_(c_.data) {}
  ZlibSeekableDecompressionStream& Open() {
    EXPECT_TRUE(stream_.Open(&source_, AttributeOf(c_)));
    return stream_;
  }
  const Compressed& compressed() const { return c_; }
  ScriptedSource& source() { return source_; }

private:
  Compressed c_;
  ScriptedSource source_;
  ZlibSeekableDecompressionStream stream_{&kLevel6, nullptr};
};

Bytes ReadN(KSIO::KSInputStream& stream, size_t n) {
  Bytes out(n);
  const int32_t got = stream.Read(out.data(), n);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

Bytes Slice(const Bytes& plain, size_t at, size_t n) {
  return Bytes(plain.begin() + std::min(at, plain.size()), plain.begin() + std::min(at + n, plain.size()));
}

TEST(ZlibSeekableDecompressionStreamTest, ASeekWithATableLandsInsideItsBlock) {
  const Bytes plain = Text(300000);
  Fixture f(plain, kTable);
  ZlibSeekableDecompressionStream& stream = f.Open();
  ASSERT_TRUE(stream.HasTable());
  ASSERT_TRUE(stream.Seek(100000, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(stream.Tell(), 100000u);
  EXPECT_TRUE(ReadN(stream, 10) == Slice(plain, 100000, 10));
  EXPECT_EQ(stream.Tell(), 100010u);
  // Only block 1's bytes were needed.
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  EXPECT_LT(size.GetCompressedSize(), f.compressed().data.size() / 2);
}

TEST(ZlibSeekableDecompressionStreamTest, RelativeSeeksAreClampedAtZeroAndTheEndOriginIsRefused) {
  for (const char* attribute : {kTable, kPlain}) {
    const Bytes plain = Text(200000);
    Fixture f(plain, attribute);
    ZlibSeekableDecompressionStream& stream = f.Open();
    ASSERT_TRUE(stream.Seek(3, KSIO::KS_SEEK_BEGIN));
    ASSERT_TRUE(stream.Seek(-5, KSIO::KS_SEEK_CURRENT));
    EXPECT_EQ(stream.Tell(), 0u);
    ASSERT_TRUE(stream.Seek(100, KSIO::KS_SEEK_BEGIN));
    ASSERT_TRUE(stream.Seek(10, KSIO::KS_SEEK_CURRENT));
    EXPECT_EQ(stream.Tell(), 110u);
    EXPECT_FALSE(stream.Seek(0, KSIO::KS_SEEK_END));
    EXPECT_FALSE(stream.Seek(0, 7));
    EXPECT_EQ(stream.Tell(), 110u);
    EXPECT_TRUE(ReadN(stream, 5) == Slice(plain, 110, 5)) << attribute;
  }
}

TEST(ZlibSeekableDecompressionStreamTest, StoredBlocksAreCopiedAndTheFollowingBlocksDecode) {
  const Bytes plain = Mixed();
  Fixture f(plain, kTable);
  ZlibSeekableDecompressionStream& stream = f.Open();
  EXPECT_TRUE(ReadAll(stream, 30000) == plain);
  EXPECT_TRUE(stream.IsEOF());
  // Across the boundaries of the stored block, in one read each.
  for (size_t at : {size_t{65530}, size_t{131066}}) {
    ASSERT_TRUE(stream.Seek(static_cast<int64_t>(at), KSIO::KS_SEEK_BEGIN));
    EXPECT_TRUE(ReadN(stream, 20) == Slice(plain, at, 20)) << at;
  }
}

TEST(ZlibSeekableDecompressionStreamTest, ASeekAfterTheEndReadsAgain) {
  const Bytes plain = Text(150000);
  for (const char* attribute : {kTable, kPlain}) {
    Fixture f(plain, attribute);
    ZlibSeekableDecompressionStream& stream = f.Open();
    EXPECT_TRUE(ReadAll(stream) == plain);
    uint8_t byte;
    EXPECT_EQ(stream.Read(&byte, 1), -1);
    ASSERT_TRUE(stream.Seek(0, KSIO::KS_SEEK_BEGIN));
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_TRUE(ReadN(stream, 100) == Slice(plain, 0, 100)) << attribute;
  }
}

TEST(ZlibSeekableDecompressionStreamTest, WithoutATableASeekDecodesFromTheStart) {
  const Bytes plain = Text(20000);
  Fixture f(plain, kPlain);
  ZlibSeekableDecompressionStream& stream = f.Open();
  EXPECT_FALSE(stream.HasTable());
  ASSERT_TRUE(stream.Seek(5000, KSIO::KS_SEEK_BEGIN));
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), 5000u);
  EXPECT_EQ(f.source().seeks, 1);
  EXPECT_TRUE(ReadN(stream, 50) == Slice(plain, 5000, 50));
  // A target beyond the data stops at its end.
  EXPECT_FALSE(stream.Seek(30000, KSIO::KS_SEEK_BEGIN));
  EXPECT_TRUE(stream.IsEOF());
}

TEST(ZlibSeekableDecompressionStreamTest, TargetsAtTheEndOfTheTableAreRefused) {
  const Bytes plain = Text(100000);
  Fixture f(plain, kTable);
  ZlibSeekableDecompressionStream& stream = f.Open();
  EXPECT_FALSE(stream.Seek(2 * 65536, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(stream.Seek(INT64_MAX, KSIO::KS_SEEK_BEGIN));
  ASSERT_TRUE(stream.Seek(100000, KSIO::KS_SEEK_BEGIN));
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  ASSERT_TRUE(stream.Seek(99999, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(stream.Read(&byte, 1), 1);
  EXPECT_EQ(byte, plain.back());
}

TEST(ZlibSeekableDecompressionStreamTest, RandomSeeksAndReadsMatchThePlainBytes) {
  struct Case {
    Bytes plain;
    const char* attribute;
    int operations;
  };
  const Case cases[] = {{Mixed(), kTable, 400}, {Text(400000), kTable, 400}, {Text(120000), kPlain, 60}};
  for (const Case& c : cases) {
    Fixture f(c.plain, c.attribute);
    ZlibSeekableDecompressionStream& stream = f.Open();
    std::mt19937 random(1234);
    int64_t position = 0;
    for (int i = 0; i < c.operations; ++i) {
      if (random() % 3 != 0) {
        const int64_t target = random() % (c.plain.size() + 1);
        const bool relative = random() % 2 == 0;
        ASSERT_TRUE(
            stream.Seek(relative ? target - position : target, relative ? KSIO::KS_SEEK_CURRENT : KSIO::KS_SEEK_BEGIN));
        position = target;
        ASSERT_EQ(stream.Tell(), static_cast<uint64_t>(position));
      }
      const size_t length = random() % 100000;
      const Bytes got = ReadN(stream, length);
      ASSERT_TRUE(got == Slice(c.plain, position, length)) << c.attribute << " op " << i << " at " << position;
      position += static_cast<int64_t>(got.size());
    }
  }
}

// The table's blocks checked against the data as they are read.
TEST(ZlibSeekableDecompressionStreamTest, BlocksThatDoNotMatchTheirTableEndTheDataWithAnError) {
  const Bytes plain = Text(200000);
  Compressed c = Compress(plain, kTable);
  uint8_t* entry1 = c.attribute.data() + 8 + 32 + 16;
  const uint32_t count = KSCM::LoadBE32(c.attribute.data() + 8 + 24);
  // 0: block 1 one byte short; 1: block 1 one byte long, with a byte more in
  // the data and the later blocks moved behind it.
  for (int field : {0, 1}) {
    Compressed mutated = c;
    uint8_t* e = mutated.attribute.data() + (entry1 - c.attribute.data());
    KSCM::StoreBE32(e + 8, KSCM::LoadBE32(e + 8) + (field == 0 ? -1u : 1u));
    if (field == 1) {
      mutated.data.insert(mutated.data.begin() + static_cast<ptrdiff_t>(KSCM::LoadBE64(e + 16)), 0);
      for (uint32_t i = 2; i < count; ++i) {
        uint8_t* later = e + 16 * (i - 1);
        KSCM::StoreBE64(later, KSCM::LoadBE64(later) + 1);
      }
    }
    KSIO::KSMemoryInputStream source(mutated.data.data(), mutated.data.size());
    ZlibSeekableDecompressionStream stream(&kLevel6, nullptr);
    ASSERT_TRUE(stream.Open(&source, AttributeOf(mutated)));
    ASSERT_TRUE(stream.HasTable());
    const Bytes got = ReadAll(stream, 7000);
    EXPECT_LT(got.size(), plain.size()) << field;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin())) << field;
    EXPECT_EQ(stream.GetStatus(), KSCM::KS_CM_STATUS_DECODE_ERROR) << field;
    EXPECT_FALSE(stream.Seek(0, KSIO::KS_SEEK_BEGIN));
  }
}

TEST(ZlibSeekableDecompressionStreamTest, TablesThatDoNotHoldTogetherAreNotUsed) {
  const Bytes plain = Text(200000);
  const Compressed c = Compress(plain, kTable);
  ASSERT_EQ(KSCM::LoadBE32(c.attribute.data() + 8 + 24), 4u);
  struct Mutation {
    const char* what;
    size_t at;      // offset in the attribute chunk
    uint32_t value; // written big-endian
  };
  const size_t t = 8;      // table
  const size_t e = t + 32; // entries
  const Mutation mutations[] = {
      {"no entries", t + 24, 0},
      {"block size 0", t + 16, 0},
      {"more entries than the chunk holds", t + 24, 5},
      {"entry count far beyond the chunk", t + 24, 0x10000000},
      {"table size disagrees", t + 20, 32 + 16 * 5},
      {"header size", t + 8, 36},
      {"entry size", t + 12, 8},
      {"second block before the first ends", e + 16 + 4, 1},
      {"third block at offset 0", e + 32 + 4, 0},
      {"stored size 0", e + 8, 0},
      {"unknown version", t + 4, 0x00010200},
      {"magic", t, 0x5A6C6458},
  };
  for (const Mutation& m : mutations) {
    Compressed mutated = c;
    KSCM::StoreBE32(mutated.attribute.data() + m.at, m.value);
    KSIO::KSMemoryInputStream source(mutated.data.data(), mutated.data.size());
    ZlibSeekableDecompressionStream stream(&kLevel6, nullptr);
    ASSERT_TRUE(stream.Open(&source, AttributeOf(mutated))) << m.what;
    EXPECT_FALSE(stream.HasTable()) << m.what;
  }
  // A chunk whose size says the entries end before they do.
  Compressed cut = c;
  KSCM::StoreBE32(cut.attribute.data() + 4, static_cast<uint32_t>(cut.attribute.size() - 1));
  KSIO::KSMemoryInputStream source(cut.data.data(), cut.data.size());
  ZlibSeekableDecompressionStream stream(&kLevel6, nullptr);
  ASSERT_TRUE(stream.Open(&source, AttributeOf(cut)));
  EXPECT_FALSE(stream.HasTable());
}

TEST(ZlibSeekableDecompressionStreamTest, ASourceErrorInsideABlockEndsTheData) {
  const Bytes plain = Text(200000);
  Fixture f(plain, kTable);
  f.source().failAt = f.compressed().data.size() / 2;
  ZlibSeekableDecompressionStream& stream = f.Open();
  const Bytes got = ReadAll(stream, 10000);
  EXPECT_LT(got.size(), plain.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_EQ(stream.GetStatus(), -21);
}

} // namespace

} // namespace zlib_seekable_decompression_stream_test
