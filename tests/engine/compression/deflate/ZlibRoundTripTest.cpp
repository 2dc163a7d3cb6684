// Compression and decompression of the "DFLT" profile over sizes around the
// block size, in both ways of working, with zlib itself as the judge of the
// format.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/deflate/ZlibCompressionAttributeAccessor.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"

namespace {

using namespace dcxtest;

const size_t kSizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 10, 10u << 20};

Bytes DataOf(int kind, size_t size) {
  switch (kind) {
  case 0:
    return Zeros(size);
  case 1:
    return Text(size);
  default:
    return Random(size, static_cast<uint32_t>(size));
  }
}

const char* KindName(int kind) { return kind == 0 ? "zeros" : kind == 1 ? "text" : "random"; }

// What zlib makes of the stream-mode output on its own.
Bytes ZlibUncompress(const Bytes& data, size_t plainSize) {
  Bytes out(plainSize + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, data.data(), data.size()), Z_OK);
  out.resize(length);
  return out;
}

// The table-mode output read block by block with plain raw inflate and
// copying, following only the table.
Bytes ZlibInflateBlocks(const Compressed& c) {
  KSCM::Zlib::ZlibCompressionAttributeAccessor table(AttributeOf(c), KSGetRuntimeHeapAllocator());
  Bytes out;
  const uint32_t blockSize = table.GetBlockSize();
  for (uint32_t i = 0; i < table.GetBlockCount(); ++i) {
    uint64_t offset = 0, stored = 0;
    int64_t start = 0;
    EXPECT_TRUE(table.GetBlockStart(int64_t{i} * blockSize, &offset, &start));
    EXPECT_TRUE(table.GetRemainingInBlock(&stored, start, offset));
    const uint8_t* bytes = c.data.data() + offset;
    if (!table.IsCompressed(start)) {
      out.insert(out.end(), bytes, bytes + stored);
      continue;
    }
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    Bytes block(blockSize);
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(stored);
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << "block " << i;
    EXPECT_EQ(z.avail_in, 0u) << "block " << i;
    out.insert(out.end(), block.begin(), block.begin() + z.total_out);
    inflateEnd(&z);
  }
  return out;
}

Bytes DecodeStream(const Compressed& c, size_t piece) {
  KSCM::KSDecompressionStream* stream = KSCM::CreateDecompressionStreamByProfile(&c.profile, nullptr);
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  EXPECT_TRUE(stream->Open(&source, AttributeOf(c)));
  Bytes out = ReadAll(*stream, piece);
  // The end may first show as a read of 0 while the decoder takes the
  // stream's trailer; after that it is -1.
  uint8_t probe;
  EXPECT_EQ(stream->Read(&probe, 1), -1);
  EXPECT_EQ(stream->GetStatus(), 0);
  KSCM::KSSizeChunk size;
  stream->GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), out.size());
  EXPECT_EQ(size.GetCompressedSize(), c.data.size());
  // The counts stay readable after the stream is closed.
  stream->Close();
  stream->GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), out.size());
  KSDeleteObject(stream);
  return out;
}

Bytes DecodeSeekable(const Compressed& c, size_t piece) {
  KSCM::KSSeekableDecompressionStream* stream = KSCM::CreateSeekableDecompressionStreamByProfile(&c.profile, nullptr);
  KSIO::KSMemoryInputStream source(c.data.data(), c.data.size());
  EXPECT_TRUE(stream->Open(&source, AttributeOf(c)));
  Bytes out = ReadAll(*stream, piece);
  EXPECT_TRUE(stream->IsEOF());
  EXPECT_EQ(stream->GetStatus(), 0);
  KSDeleteObject(stream);
  return out;
}

TEST(ZlibRoundTripTest, StreamModeIsOneZlibStreamAndReadsBack) {
  for (size_t size : kSizes) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::to_string(size) + " " + KindName(kind));
      const Bytes plain = DataOf(kind, size);
      const bool large = size > (1u << 20);
      const Compressed c =
          Compress(plain, large ? "algorithm=deflate;level=1" : "algorithm=deflate;level=9", large ? SIZE_MAX : 1000);
      EXPECT_TRUE(c.attribute.empty());
      EXPECT_EQ(c.size.GetPlainSize(), size);
      EXPECT_EQ(c.size.GetCompressedSize(), c.data.size());
      EXPECT_TRUE(ZlibUncompress(c.data, size) == plain);
      EXPECT_TRUE(DecodeStream(c, large ? 65536 : 4093) == plain);
      if (!large) {
        EXPECT_TRUE(DecodeSeekable(c, 65536) == plain);
      }
    }
  }
}

TEST(ZlibRoundTripTest, SeekTableModeIndexesIndependentBlocksAndReadsBack) {
  for (size_t size : kSizes) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::to_string(size) + " " + KindName(kind));
      const Bytes plain = DataOf(kind, size);
      const bool large = size > (1u << 20);
      const Compressed c = Compress(plain,
                                    large ? "algorithm=deflate;level=1;createSeekTable=true"
                                          : "algorithm=deflate;level=6;createSeekTable=true",
                                    large ? SIZE_MAX : 777);
      ASSERT_FALSE(c.attribute.empty());
      KSCM::Zlib::ZlibCompressionAttributeAccessor table(AttributeOf(c), KSGetRuntimeHeapAllocator());
      EXPECT_EQ(table.GetBlockCount(), (size + 65535) / 65536);
      EXPECT_EQ(c.size.GetCompressedSize(), c.data.size());
      EXPECT_TRUE(ZlibInflateBlocks(c) == plain);
      EXPECT_TRUE(DecodeStream(c, large ? 65536 : 5000) == plain);
      EXPECT_TRUE(DecodeSeekable(c, large ? 65536 : 3000) == plain);
    }
  }
}

} // namespace
