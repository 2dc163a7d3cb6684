// The seek-table readers of the three block families and the attribute-chunk
// accessors in front of them, over tables built here field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/compression/deflate/ZlibCompressionAttributeAccessor.h"
#include "engine/compression/deflate/ZlibStreamUtil.h"
#include "engine/compression/edge/EdgeCompressionAttributeAccessor.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionAttributeAccessor.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/support/ScopedPanicMode.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Block {
  uint64_t offset;
  uint32_t stored;
  uint32_t flags;
};

enum class Family { kDeflate, kPs4, kEdge };

// A "DCA" chunk holding one table of the family and version.
Bytes Chunk(Family family, bool v110, uint32_t blockSize, const std::vector<Block>& blocks, uint16_t alignment = 16,
            uint32_t lastBlockSize = 0) {
  const bool padded = family != Family::kDeflate;
  const uint32_t header = padded && v110 ? 36 : 32;
  Bytes t(header + 16 * blocks.size(), 0);
  std::memcpy(t.data(), family == Family::kEdge ? "EgdT" : "ZldT", 4);
  t[5] = 1;
  t[6] = v110 ? 1 : 0;
  KSCM::StoreBE32(&t[8], header);
  KSCM::StoreBE32(&t[12], 16);
  KSCM::StoreBE32(&t[16], blockSize);
  const size_t shift = padded && v110 ? 4 : 0;
  if (shift) KSCM::StoreBE32(&t[20], lastBlockSize);
  KSCM::StoreBE32(&t[20 + shift], static_cast<uint32_t>(t.size()));
  KSCM::StoreBE32(&t[24 + shift], static_cast<uint32_t>(blocks.size()));
  if (padded) KSCM::StoreBE16(&t[28 + shift], alignment);
  for (size_t i = 0; i < blocks.size(); ++i) {
    uint8_t* e = &t[header + 16 * i];
    KSCM::StoreBE64(e, blocks[i].offset);
    if (family == Family::kDeflate && !v110) {
      KSCM::StoreBE32(e + 8, blocks[i].flags);
    } else {
      KSCM::StoreBE32(e + 8, blocks[i].stored);
      KSCM::StoreBE32(e + 12, blocks[i].flags);
    }
  }
  Bytes chunk(8 + t.size());
  std::memcpy(chunk.data(), "DCA", 4);
  KSCM::StoreBE32(&chunk[4], static_cast<uint32_t>(chunk.size()));
  std::copy(t.begin(), t.end(), chunk.begin() + 8);
  return chunk;
}

const KSCM::KSAttributeChunkHead* Head(const Bytes& chunk) {
  return reinterpret_cast<const KSCM::KSAttributeChunkHead*>(chunk.data());
}

KSKR::KSAllocator* Heap() { return KSGetRuntimeHeapAllocator(); }

const std::vector<Block> kEdgeBlocks = {{0, 100, 1}, {112, 1000, 1}, {1120, 65536, 0}, {66656, 30, 1}};

TEST(SeekTableAccessorTest, BlocksAreFoundByPlainPositionAndPaddingFollowsTheAlignment) {
  const Bytes chunk = Chunk(Family::kEdge, true, 65536, kEdgeBlocks, 16, 500);
  KSCM::Edge::EdgeCompressionAttributeAccessor table(Head(chunk), Heap());
  ASSERT_TRUE(table.IsValid());
  EXPECT_EQ(table.GetBlockCount(), 4u);
  EXPECT_EQ(table.GetBlockSize(), 65536u);
  EXPECT_EQ(table.GetLastBlockSize(), 500u);
  uint64_t offset = 0;
  int64_t start = 0;
  ASSERT_TRUE(table.GetBlockStart(70000, &offset, &start));
  EXPECT_EQ(offset, 112u);
  EXPECT_EQ(start, 65536);
  ASSERT_TRUE(table.GetNextBlockStart(70000, &offset, &start));
  EXPECT_EQ(offset, 1120u);
  EXPECT_EQ(start, 131072);
  EXPECT_FALSE(table.IsCompressed(131072));
  EXPECT_TRUE(table.IsCompressed(0));
  bool compressed = true;
  EXPECT_TRUE(table.IsCompressedAt(2, &compressed));
  EXPECT_FALSE(compressed);
  uint32_t padding = 0;
  EXPECT_TRUE(table.GetPaddingAt(0, &padding));
  EXPECT_EQ(padding, 12u);
  EXPECT_TRUE(table.GetPaddingAt(1, &padding));
  EXPECT_EQ(padding, 8u);
  // Remaining bytes of block 0 from before, inside and after its data.
  uint64_t remaining = 0;
  EXPECT_TRUE(table.GetRemainingInBlock(&remaining, 10, 0));
  EXPECT_EQ(remaining, 100u);
  EXPECT_TRUE(table.GetRemainingInBlock(&remaining, 10, 40));
  EXPECT_EQ(remaining, 60u);
  EXPECT_TRUE(table.GetRemainingInBlock(&remaining, 10, 100));
  EXPECT_EQ(remaining, 0u);
  EXPECT_TRUE(table.GetRemainingInBlockPadded(&remaining, 10, 100));
  EXPECT_EQ(remaining, 12u);
  EXPECT_TRUE(table.GetRemainingInBlock(&remaining, 10, 5000));
  EXPECT_EQ(remaining, 0u);
}

TEST(SeekTableAccessorTest, PositionsOutsideTheTableFailAndLeaveTheOutputsAlone) {
  const Bytes chunk = Chunk(Family::kEdge, true, 65536, kEdgeBlocks, 16, 500);
  KSCM::Edge::EdgeCompressionAttributeAccessor table(Head(chunk), Heap());
  uint64_t offset = 77;
  int64_t start = 88;
  EXPECT_FALSE(table.GetBlockStart(4 * 65536, &offset, &start));
  EXPECT_FALSE(table.GetBlockStart(-1, &offset, &start));
  EXPECT_FALSE(table.GetNextBlockStart(3 * 65536, &offset, &start));
  EXPECT_EQ(offset, 77u);
  EXPECT_EQ(start, 88);
  EXPECT_TRUE(table.IsLastBlock(4 * 65536));
  EXPECT_TRUE(table.IsLastBlock(3 * 65536));
  EXPECT_FALSE(table.IsLastBlock(3 * 65536 - 1));
  EXPECT_FALSE(table.IsCompressed(4 * 65536));
  uint32_t size = 5;
  EXPECT_FALSE(table.GetStoredSizeAt(4, &size));
  EXPECT_FALSE(table.GetStoredSizeAt(-1, &size));
  EXPECT_EQ(size, 5u);
}

TEST(SeekTableAccessorTest, AlignmentOneAddsNoPadding) {
  const Bytes chunk = Chunk(Family::kPs4, true, 4096, {{0, 100, 1}, {100, 4096, 0}}, 1, 4096);
  KSCM::Ps4Zlib::Ps4ZlibCompressionAttributeAccessor table(Head(chunk), Heap());
  ASSERT_TRUE(table.IsValid());
  uint32_t padding = 9;
  EXPECT_TRUE(table.GetPaddingAt(0, &padding));
  EXPECT_EQ(padding, 0u);
  EXPECT_EQ(table.GetStoredSize(4096), 4096u);
  EXPECT_EQ(table.GetStoredSize(8192), UINT32_MAX);
  EXPECT_EQ(table.GetOffset(4100), 100);
  EXPECT_EQ(table.GetOffset(-3), -1);
}

TEST(SeekTableAccessorTest, VersionOneZeroZeroHasNoStoredSizes) {
  const Bytes deflate = Chunk(Family::kDeflate, false, 65536, {{0, 0, 1}, {500, 0, 1}});
  KSCM::Zlib::ZlibCompressionAttributeAccessor table(Head(deflate), Heap());
  ASSERT_TRUE(table.IsValid());
  uint64_t offset = 0, remaining = 0;
  int64_t start = 0;
  EXPECT_TRUE(table.GetBlockStart(70000, &offset, &start));
  EXPECT_EQ(offset, 500u);
  EXPECT_FALSE(table.GetRemainingInBlock(&remaining, 0, 0));
  EXPECT_TRUE(table.IsCompressed(70000));

  const Bytes edge = Chunk(Family::kEdge, false, 65536, {{0, 100, 1}, {112, 10, 1}});
  KSCM::Edge::EdgeCompressionAttributeAccessor old(Head(edge), Heap());
  ASSERT_TRUE(old.IsValid());
  EXPECT_EQ(old.GetLastBlockSize(), 0u);
  EXPECT_TRUE(old.GetRemainingInBlockPadded(&remaining, 0, 0));
  EXPECT_EQ(remaining, 112u);
}

TEST(SeekTableAccessorTest, UnsupportedVersionsAndForeignChunksAnswerNothing) {
  Bytes chunk = Chunk(Family::kDeflate, true, 65536, {{0, 100, 1}});
  chunk[8 + 6] = 2; // version 00 01 02 00
  KSCM::Zlib::ZlibCompressionAttributeAccessor unknown(Head(chunk), Heap());
  EXPECT_FALSE(unknown.IsValid());
  EXPECT_EQ(unknown.GetBlockCount(), 0u);

  chunk = Chunk(Family::kDeflate, true, 65536, {{0, 100, 1}});
  chunk[2] = 'B';
  KSCM::Zlib::ZlibCompressionAttributeAccessor foreign(Head(chunk), Heap());
  EXPECT_FALSE(foreign.IsAttributeChunk());
  EXPECT_FALSE(foreign.IsValid());
  EXPECT_EQ(foreign.GetBlockSize(), 0u);
  uint64_t offset = 3;
  int64_t start = 4;
  EXPECT_FALSE(foreign.GetBlockStart(0, &offset, &start));
  EXPECT_EQ(offset, 3u);

  // The families read only their own magic.
  const Bytes edge = Chunk(Family::kEdge, true, 65536, kEdgeBlocks, 16, 500);
  EXPECT_FALSE(KSCM::Ps4Zlib::Ps4ZlibCompressionAttributeAccessor(Head(edge), Heap()).IsValid());
  EXPECT_FALSE(KSCM::Zlib::ZlibCompressionAttributeAccessor(Head(edge), Heap()).IsValid());
}

TEST(SeekTableAccessorTest, TablesThatDisagreeWithThemselvesAreRefused) {
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    uint32_t blockSize;
    uint16_t alignment;
    uint32_t lastBlockSize;
  };
  const Case cases[] = {
      {"no entries", {}, 65536, 16, 100},
      {"block size 0", {{0, 100, 1}}, 0, 16, 100},
      {"overlapping blocks", {{0, 100, 1}, {100, 50, 1}}, 65536, 16, 50},
      {"backward offsets", {{200, 100, 1}, {0, 50, 1}}, 65536, 16, 50},
      {"empty block", {{0, 0, 1}}, 65536, 16, 100},
      {"short stored block", {{0, 65535, 0}, {65536, 10, 1}}, 65536, 1, 10},
      {"long stored last block", {{0, 200, 0}}, 65536, 1, 100},
      {"last block size 0", {{0, 100, 1}}, 65536, 16, 0},
      {"last block beyond the block size", {{0, 100, 1}}, 4096, 16, 5000},
      {"offset beyond 32 bits", {{0x100000000ull, 100, 1}}, 65536, 16, 100},
  };
  for (const Case& c : cases) {
    const Bytes chunk = Chunk(Family::kEdge, true, c.blockSize, c.blocks, c.alignment, c.lastBlockSize);
    KSCM::Edge::EdgeCompressionAttributeAccessor table(Head(chunk), Heap());
    EXPECT_FALSE(table.IsValid()) << c.what;
    EXPECT_EQ(table.GetBlockCount(), 0u) << c.what;
  }
  // Entries past the end the chunk's size gives.
  Bytes chunk = Chunk(Family::kEdge, true, 65536, kEdgeBlocks, 16, 500);
  KSCM::StoreBE32(&chunk[4], static_cast<uint32_t>(chunk.size() - 16));
  EXPECT_FALSE(KSCM::Edge::EdgeCompressionAttributeAccessor(Head(chunk), Heap()).IsValid());
  for (uint32_t size : {0u, 7u, 8u, 12u}) {
    KSCM::StoreBE32(&chunk[4], size);
    EXPECT_FALSE(KSCM::Edge::EdgeCompressionAttributeAccessor(Head(chunk), Heap()).IsValid()) << size;
  }
}

TEST(SeekTableAccessorTest, MissingChunkOrAllocatorIsAUsageError) {
  const std::string message = "有効なバッファ、アロケータではありません。";
  const Bytes chunk = Chunk(Family::kDeflate, true, 65536, {{0, 100, 1}});
  EXPECT_EQ(PanicMessageOf([] { KSCM::Zlib::ZlibCompressionAttributeAccessor(nullptr, Heap()); }), message);
  EXPECT_EQ(PanicMessageOf([&] { KSCM::Zlib::ZlibCompressionAttributeAccessor(Head(chunk), nullptr); }), message);
  EXPECT_EQ(PanicMessageOf([] { KSCM::Edge::EdgeCompressionAttributeAccessor(nullptr, Heap()); }), message);
  EXPECT_EQ(PanicMessageOf([] { KSCM::Ps4Zlib::Ps4ZlibCompressionAttributeAccessor(nullptr, Heap()); }), message);
}

TEST(SeekTableAccessorTest, ZlibResultCodesHaveNames) {
  EXPECT_EQ(std::u16string(KSCM::Zlib::GetZlibResultName(-3)), u"Z_DATA_ERROR");
  EXPECT_EQ(std::u16string(KSCM::Zlib::GetZlibResultName(1)), u"Z_STREAM_END");
  EXPECT_EQ(std::u16string(KSCM::Zlib::GetZlibResultName(-6)), u"Z_VERSION_ERROR");
  EXPECT_NE(PanicMessageOf([] { KSCM::Zlib::GetZlibResultName(3); }).find("zlib logical error: can't reach here!"),
            std::string::npos);
}

} // namespace
