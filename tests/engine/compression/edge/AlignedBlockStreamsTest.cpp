// The streams of the two aligned-block profiles, "EDGE" (raw deflate blocks,
// "EgdT" table) and "PS4D" (zlib-wrapped blocks, "ZldT" table), run through
// the same cases.
#include <gtest/gtest.h>

#include <memory>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/edge/EdgeDecompressionStream.h"
#include "engine/compression/edge/EdgeSeekableDecompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibDecompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibSeekableDecompressionStream.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/edge/AlignedBlockTestSupport.h"
#include "tests/engine/compression/support/ScriptedSource.h"

namespace {

using namespace blocktest;
using dcxtest::AttributeOf;
using dcxtest::Compress;
using dcxtest::Compressed;
using dcxtest::ReadAll;
using dcxtest::ScriptedSource;
using KSCM::LoadBE16;
using KSCM::LoadBE32;
using KSCM::LoadBE64;

constexpr uint32_t B = 65536;

template <class T> struct Deleter {
  void operator()(T* p) const { KSDeleteObject(p); }
};
using Reader = std::unique_ptr<KSCM::KSDecompressionStream, Deleter<KSCM::KSDecompressionStream>>;
using Seekable = std::unique_ptr<KSCM::KSSeekableDecompressionStream, Deleter<KSCM::KSSeekableDecompressionStream>>;

class AlignedBlockStreamsTest : public ::testing::TestWithParam<const Profile*> {
protected:
  const Profile& P() const { return *GetParam(); }
  KSCM::KSProfileChunk Chunk() const { return KSCM::KSProfileChunk::Make(P().tag, 6, 0, B, 16); }
  Reader MakeReader() const {
    const KSCM::KSProfileChunk chunk = Chunk();
    return Reader(KSCM::CreateDecompressionStreamByProfile(&chunk, nullptr));
  }
  Seekable MakeSeekable() const {
    const KSCM::KSProfileChunk chunk = Chunk();
    return Seekable(KSCM::CreateSeekableDecompressionStreamByProfile(&chunk, nullptr));
  }
  // The table inside a compressed result's attribute chunk.
  static const uint8_t* Table(const Compressed& c) { return c.attribute.data() + 8; }
};

INSTANTIATE_TEST_SUITE_P(Profiles, AlignedBlockStreamsTest, ::testing::Values(&kEdge, &kPs4),
                         [](const auto& param) { return std::string(param.param->name); });

TEST_P(AlignedBlockStreamsTest, RegistryMakesTheProfilesStreams) {
  const KSCM::KSProfileChunk chunk = Chunk();
  Reader reader = MakeReader();
  Seekable seekable = MakeSeekable();
  std::unique_ptr<KSCM::KSCompressionStream, Deleter<KSCM::KSCompressionStream>> writer(
      KSCM::CreateCompressionStreamByAttribute(Attribute(P(), 9).c_str(), nullptr));
  ASSERT_TRUE(reader && seekable && writer);
  const bool edge = &P() == &kEdge;
  EXPECT_EQ(dynamic_cast<KSCM::Edge::EdgeDecompressionStream*>(reader.get()) != nullptr, edge);
  EXPECT_EQ(dynamic_cast<KSCM::Ps4Zlib::Ps4ZlibDecompressionStream*>(reader.get()) != nullptr, !edge);
  EXPECT_EQ(dynamic_cast<KSCM::Edge::EdgeSeekableDecompressionStream*>(seekable.get()) != nullptr, edge);
  EXPECT_EQ(dynamic_cast<KSCM::Ps4Zlib::Ps4ZlibSeekableDecompressionStream*>(seekable.get()) != nullptr, !edge);
  EXPECT_TRUE(reader->IsSupportedProfile(&chunk, 0));
  KSCM::KSProfileChunk written;
  ASSERT_TRUE(writer->GetProfileChunk(&written));
  const KSCM::KSProfileChunk standard = KSCM::KSProfileChunk::Make(P().tag, 9, 0, B, 16);
  EXPECT_EQ(std::memcmp(&written, &standard, sizeof written), 0);
  // Level 0 is refused by every back end.
  const KSCM::KSProfileChunk level0 = KSCM::KSProfileChunk::Make(P().tag, 0, 0, B, 16);
  EXPECT_EQ(KSCM::CreateDecompressionStreamByProfile(&level0, nullptr), nullptr);
}

TEST_P(AlignedBlockStreamsTest, WrittenTableDescribesAlignedPaddedBlocks) {
  const Bytes plain = Mixed(3 * B + 10, B);
  const Compressed c = Compress(plain, Attribute(P()).c_str(), 10000);
  ASSERT_EQ(c.attribute.size(), 44u + 4 * 16);
  const uint8_t* t = Table(c);
  EXPECT_EQ(std::memcmp(t, P().tableMagic, 4), 0);
  const uint8_t version[4] = {0, 1, 1, 0};
  EXPECT_EQ(std::memcmp(t + 4, version, 4), 0);
  EXPECT_EQ(LoadBE32(t + 8), 36u);
  EXPECT_EQ(LoadBE32(t + 16), B);
  EXPECT_EQ(LoadBE32(t + 20), 10u); // the last block's plain size
  EXPECT_EQ(LoadBE32(t + 24), 36u + 4 * 16);
  EXPECT_EQ(LoadBE32(t + 28), 4u);
  EXPECT_EQ(LoadBE16(t + 32), 16u);
  EXPECT_EQ(LoadBE16(t + 34), 0u);
  uint64_t expectedOffset = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* e = t + 36 + 16 * i;
    const uint64_t offset = LoadBE64(e);
    const uint32_t stored = LoadBE32(e + 8);
    EXPECT_EQ(offset, expectedOffset) << i;
    // The random block is stored, and so is the last one: ten bytes do not
    // compress.
    EXPECT_EQ(LoadBE32(e + 12), i == 1 || i == 3 ? 0u : 1u) << i;
    if (i == 1) {
      EXPECT_EQ(stored, B);
      EXPECT_EQ(std::memcmp(c.data.data() + offset, plain.data() + B, B), 0);
    } else if (i != 3 && &P() == &kPs4) {
      // zlib-wrapped with a 4 KiB window.
      EXPECT_EQ(c.data[offset], 0x48) << i;
    }
    const uint64_t padded = KSCM::AlignUp(stored, 16);
    for (uint64_t at = offset + stored; at < offset + padded; ++at)
      EXPECT_EQ(c.data[at], 0) << at;
    expectedOffset += padded;
  }
  EXPECT_EQ(c.data.size(), expectedOffset);
  EXPECT_EQ(c.size.GetCompressedSize(), expectedOffset);
  EXPECT_EQ(c.size.GetPlainSize(), plain.size());
}

TEST_P(AlignedBlockStreamsTest, AttributeChunkSizeIsExactForEverySize) {
  std::unique_ptr<KSCM::KSCompressionStream, Deleter<KSCM::KSCompressionStream>> writer(
      KSCM::CreateCompressionStreamByAttribute(Attribute(P()).c_str(), nullptr));
  for (const uint32_t n : {1u, B - 1, B, B + 1, 2 * B, 3 * B + 10}) {
    const Compressed c = Compress(Mixed(n, B), Attribute(P()).c_str());
    EXPECT_EQ(writer->GetAttributeChunkSize(n), c.attribute.size()) << n;
  }
  // Counted in 64 bits: the largest size does not wrap into a small table.
  EXPECT_EQ(writer->GetAttributeChunkSize(UINT32_MAX), 44u + 16u * 65536);
}

TEST_P(AlignedBlockStreamsTest, BothReadersReadBackEverySize) {
  for (const uint32_t n : {1u, B - 1, B, B + 1, 2 * B, 3 * B + 10}) {
    const Bytes plain = Mixed(n, B);
    const Compressed c = Compress(plain, Attribute(P()).c_str(), 7777);
    for (const size_t piece : {size_t{4093}, size_t{B}, size_t{1} << 20}) {
      Reader reader = MakeReader();
      KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
      ASSERT_TRUE(reader->Open(&source, AttributeOf(c))) << n;
      int32_t last = 0;
      EXPECT_TRUE(ReadAll(*reader, piece, &last) == plain) << n << " " << piece;
      EXPECT_EQ(last, -1);
      EXPECT_EQ(reader->GetStatus(), 0);
      KSCM::KSSizeChunk size;
      reader->GetSizeChunk(&size);
      EXPECT_EQ(size.GetPlainSize(), n);
      EXPECT_EQ(size.GetCompressedSize(), c.data.size()) << "the last padding is taken too";

      Seekable seekable = MakeSeekable();
      KSIO::KSMemoryInputStream seekSource(c.data.data(), c.data.size());
      ASSERT_TRUE(seekable->Open(&seekSource, AttributeOf(c)));
      EXPECT_TRUE(ReadAll(*seekable, piece) == plain) << n << " " << piece;
      EXPECT_TRUE(seekable->IsEOF());
    }
  }
}

TEST_P(AlignedBlockStreamsTest, SequentialReaderWaitsAnywhereAndNeverSeeks) {
  // Small blocks so that every byte of the data can be the pause point.
  const Bytes plain = Mixed(3 * 1024 + 10, 1024);
  const Compressed c = Compress(plain, Configured(P(), 1024, 16).c_str());
  for (size_t pause = 0; pause <= c.data.size(); ++pause) {
    ScriptedSource source(c.data);
    source.available = pause;
    source.maxRead = 1 + pause % 5;
    Reader reader = MakeReader();
    ASSERT_TRUE(reader->Open(&source, AttributeOf(c)));
    Bytes out = ReadAll(*reader, 333);
    EXPECT_EQ(reader->GetStatus(), 0) << pause;
    source.available = SIZE_MAX;
    const Bytes rest = ReadAll(*reader, 333);
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_TRUE(out == plain) << pause;
    EXPECT_EQ(source.seeks, 0);
  }
}

TEST_P(AlignedBlockStreamsTest, CompressedBlocksLargerThanOneSourceRead) {
  // Blocks of 256 KiB that compress to about half: each block's bytes take
  // more than one 64 KiB read.
  const Bytes plain = HalfCompressible(2 * 262144 + 5);
  const Compressed c = Compress(plain, Configured(P(), 262144, 16).c_str());
  ASSERT_GT(LoadBE32(Table(c) + 36 + 8), 65536u * 3 / 2);
  Reader reader = MakeReader();
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  if (&P() == &kPs4) {
    // The ps4-zlib readers take blocks of at most 64 KiB.
    EXPECT_FALSE(reader->Open(&source, AttributeOf(c)));
    return;
  }
  ASSERT_TRUE(reader->Open(&source, AttributeOf(c)));
  EXPECT_TRUE(ReadAll(*reader, 100000) == plain);
  EXPECT_EQ(reader->GetStatus(), 0);
  Seekable seekable = MakeSeekable();
  KSIO::KSMemoryInputStream seekSource(c.data.data(), c.data.size());
  ASSERT_TRUE(seekable->Open(&seekSource, AttributeOf(c)));
  ASSERT_TRUE(seekable->Seek(262144 + 70000, KSIO::KS_SEEK_BEGIN));
  uint8_t got[64];
  ASSERT_EQ(seekable->Read(got, sizeof got), 64);
  EXPECT_EQ(std::memcmp(got, plain.data() + 262144 + 70000, 64), 0);
}

TEST_P(AlignedBlockStreamsTest, SeekMovesToTheBlockAndDecodesForward) {
  const Bytes plain = Mixed(3 * B + 10, B);
  const Compressed c = Compress(plain, Attribute(P()).c_str());
  ScriptedSource source(c.data);
  Seekable s = MakeSeekable();
  ASSERT_TRUE(s->Open(&source, AttributeOf(c)));
  uint8_t got[10];
  ASSERT_TRUE(s->Seek(70000, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(source.Tell(), LoadBE64(Table(c) + 36 + 16) + 4464) << "block 1 is stored: copied from its offset";
  ASSERT_EQ(s->Read(got, 10), 10);
  EXPECT_EQ(std::memcmp(got, plain.data() + 70000, 10), 0);
  EXPECT_EQ(s->Tell(), 70010u);
  ASSERT_TRUE(s->Seek(-70005, KSIO::KS_SEEK_CURRENT));
  EXPECT_EQ(s->Tell(), 5u);
  ASSERT_TRUE(s->Seek(-100, KSIO::KS_SEEK_CURRENT));
  EXPECT_EQ(s->Tell(), 0u);
  ASSERT_TRUE(s->Seek(3 * B + 9, KSIO::KS_SEEK_BEGIN));
  ASSERT_EQ(s->Read(got, 10), 1);
  EXPECT_EQ(got[0], plain.back());
  EXPECT_EQ(s->Read(got, 10), -1);
  // The end of the data is a position; beyond it there is none.
  EXPECT_TRUE(s->Seek(3 * B + 10, KSIO::KS_SEEK_BEGIN));
  EXPECT_EQ(s->Read(got, 10), -1);
  EXPECT_FALSE(s->Seek(3 * B + 11, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(s->Seek(4 * B, KSIO::KS_SEEK_BEGIN));
  EXPECT_FALSE(s->Seek(0, KSIO::KS_SEEK_END));
  // Back from the end: the stream reads again.
  ASSERT_TRUE(s->Seek(2 * B - 3, KSIO::KS_SEEK_BEGIN));
  ASSERT_EQ(s->Read(got, 10), 10);
  EXPECT_EQ(std::memcmp(got, plain.data() + 2 * B - 3, 10), 0);
}

TEST_P(AlignedBlockStreamsTest, OpenNeedsAValidTable) {
  const Compressed c = Compress(dcxtest::Text(1000), Attribute(P()).c_str());
  Reader reader = MakeReader();
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  EXPECT_FALSE(reader->Open(&source, nullptr));
  uint8_t b;
  EXPECT_EQ(reader->Read(&b, 1), -1);
  const KSCM::KSAttributeChunkHead empty = KSCM::KSAttributeChunkHead::MakeEmpty();
  EXPECT_FALSE(reader->Open(&source, &empty));
  // The other family's table.
  const Compressed other = Compress(dcxtest::Text(1000), Attribute(&P() == &kEdge ? kPs4 : kEdge).c_str());
  EXPECT_FALSE(reader->Open(&source, AttributeOf(other)));
  Seekable seekable = MakeSeekable();
  EXPECT_FALSE(seekable->Open(&source, nullptr));
  EXPECT_TRUE(reader->Open(&source, AttributeOf(c)));
}

// Every change to the table or the data that makes them disagree is refused
// at Open or ends the data with the decoder's error status; none reads
// outside the data or hands out wrong bytes as whole.
TEST_P(AlignedBlockStreamsTest, TablesAndDataThatDisagreeAreRefused) {
  const Bytes plain = Mixed(2 * 4096 + 100, 4096);
  const Compressed good = Compress(plain, Configured(P(), 4096, 16).c_str());
  // A change of one byte: in the table, or in block 0 or 2 of the data.
  enum Where { kTable, kBlock0, kBlock2 };
  struct Mutation {
    const char* what;
    Where where;
    size_t at;
    int delta;
  };
  const size_t e0 = 36, e1 = 52, e2 = 68;
  const std::vector<Mutation> mutations = {
      {"block size", kTable, 16 + 2, 1},       {"last block size", kTable, 20 + 3, 1},
      {"last block size", kTable, 20 + 3, -1}, {"entry count", kTable, 28 + 3, -1},
      {"entry count", kTable, 28 + 3, 1},      {"offset 1", kTable, e1 + 7, 1},
      {"offset 2", kTable, e2 + 7, -16},       {"offset 2 beyond the data", kTable, e2 + 4, 1},
      {"stored size 0", kTable, e0 + 11, 1},   {"stored size 0", kTable, e0 + 11, -1},
      {"stored size 2", kTable, e2 + 11, -1},  {"flag 0", kTable, e0 + 15, -1},
      {"flag 1", kTable, e1 + 15, 1},          {"block 0 header", kBlock0, 5, 0x55},
      {"block 2 header", kBlock2, 0, 0x55},
  };
  const uint64_t block2 = LoadBE64(Table(good) + e2);
  for (const Mutation& m : mutations) {
    Compressed c = good;
    uint8_t& byte = m.where == kTable ? c.attribute[8 + m.at] : c.data[m.at + (m.where == kBlock2 ? block2 : 0)];
    byte = static_cast<uint8_t>(byte + m.delta);
    for (int seekable = 0; seekable < 2; ++seekable) {
      KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
      Bytes out;
      int32_t status = 0;
      bool opened;
      if (seekable) {
        Seekable s = MakeSeekable();
        opened = s->Open(&source, AttributeOf(c));
        if (opened) out = ReadAll(*s, 1000);
        status = opened ? s->GetStatus() : 0;
      } else {
        Reader r = MakeReader();
        opened = r->Open(&source, AttributeOf(c));
        if (opened) out = ReadAll(*r, 1000);
        status = opened ? r->GetStatus() : 0;
      }
      if (opened) {
        EXPECT_EQ(status, KSCM::KS_CM_STATUS_DECODE_ERROR) << m.what << " " << seekable;
      }
    }
  }
  // Data cut inside a block ends in the error status.
  const size_t lastEnd = block2 + LoadBE32(Table(good) + e2 + 8);
  for (const size_t length : {size_t{1}, size_t{100}, block2 + 1, lastEnd - 1}) {
    KSIO::KSMemoryInputStream source(good.data.data(), length);
    Reader r = MakeReader();
    ASSERT_TRUE(r->Open(&source, AttributeOf(good)));
    // All plain bytes may have come out before the missing end is noticed.
    ReadAll(*r, 1000);
    EXPECT_EQ(r->GetStatus(), KSCM::KS_CM_STATUS_DECODE_ERROR) << length;
  }
}

TEST_P(AlignedBlockStreamsTest, SourceErrorEndsTheRead) {
  const Bytes plain = Mixed(2 * B, B);
  const Compressed c = Compress(plain, Attribute(P()).c_str());
  ScriptedSource source(c.data);
  source.failAt = c.data.size() / 2;
  Reader r = MakeReader();
  ASSERT_TRUE(r->Open(&source, AttributeOf(c)));
  ReadAll(*r, 4096);
  uint8_t b;
  EXPECT_EQ(r->Read(&b, 1), -1);
  EXPECT_EQ(r->GetStatus(), -21);
}

} // namespace
