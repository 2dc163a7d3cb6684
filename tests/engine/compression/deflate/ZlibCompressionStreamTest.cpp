#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/deflate/ZlibCompressionStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace {

using namespace dcxtest;
using KSCM::KSProfileChunk;
using KSCM::Zlib::ZlibCompressionStream;

const KSProfileChunk kStream9 = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
const KSProfileChunk kTable6 = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 6, 1, 65536, 1);

Bytes Output(KSIO::KSMemoryOutputStream& output) {
  const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
  return data ? Bytes(data, data + output.Tell()) : Bytes();
}

struct Entry {
  uint64_t offset;
  uint32_t stored;
  uint32_t flags;
};

std::vector<Entry> EntriesOf(const KSCM::KSAttributeChunkHead* chunk) {
  const uint8_t* table = chunk->GetPayload();
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < KSCM::LoadBE32(table + 24); ++i) {
    const uint8_t* e = table + 32 + 16 * i;
    entries.push_back({KSCM::LoadBE64(e), KSCM::LoadBE32(e + 8), KSCM::LoadBE32(e + 12)});
  }
  return entries;
}

TEST(ZlibCompressionStreamTest, ClosingWithoutWritesLeavesAnEmptyZlibStream) {
  KSIO::KSMemoryOutputStream output(nullptr, 64, true);
  ZlibCompressionStream stream(&kStream9, KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(stream.Open(&output));
  EXPECT_EQ(stream.Write("x", 0), 0u);
  EXPECT_EQ(stream.Write(nullptr, 5), 0u);
  stream.Close();
  const Bytes data = Output(output);
  uint8_t plain[4];
  uLongf length = sizeof plain;
  EXPECT_EQ(uncompress(plain, &length, data.data(), data.size()), Z_OK);
  EXPECT_EQ(length, 0u);
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), 0u);
  EXPECT_EQ(size.GetCompressedSize(), data.size());
  EXPECT_EQ(stream.GetAttributeChunk(), nullptr);
  EXPECT_EQ(stream.GetAttributeChunkSize(100000), 8u);
}

TEST(ZlibCompressionStreamTest, SeekTableModeWritesOneEntryPerBlockBackToBack) {
  const Bytes plain = Text(65536 * 2 + 10);
  KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
  ZlibCompressionStream stream(&kTable6, KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(stream.Open(&output));
  EXPECT_EQ(stream.Write(plain.data(), 1000), 1000u);
  EXPECT_EQ(stream.Write(plain.data() + 1000, plain.size() - 1000), plain.size() - 1000);
  stream.Close();
  const KSCM::KSAttributeChunkHead* chunk = stream.GetAttributeChunk();
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->GetSize(), 3u * 16 + 40);
  const uint8_t* table = chunk->GetPayload();
  const uint8_t header[32] = {'Z', 'l', 'd', 'T', 0, 1, 1, 0,  0, 0, 0, 32, 0, 0, 0, 16,
                              0,   1,   0,   0,   0, 0, 0, 80, 0, 0, 0, 3,  0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(table, header, 32), 0);
  const std::vector<Entry> entries = EntriesOf(chunk);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].offset, 0u);
  EXPECT_EQ(entries[1].offset, entries[0].stored);
  EXPECT_EQ(entries[2].offset, entries[0].stored + entries[1].stored);
  const Bytes data = Output(output);
  EXPECT_EQ(entries[2].offset + entries[2].stored, data.size());
  const size_t coverage[2] = {65536, 65536};
  // Ten bytes grow when encoded, so the last block is stored.
  EXPECT_EQ(entries[2].flags, 0u);
  EXPECT_EQ(entries[2].stored, 10u);
  EXPECT_EQ(std::memcmp(data.data() + entries[2].offset, plain.data() + 2 * 65536, 10), 0);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].flags, 1u);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    Bytes block(65536 + 1);
    z.next_in = const_cast<Bytef*>(data.data() + entries[i].offset);
    z.avail_in = entries[i].stored;
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.total_out, coverage[i]);
    EXPECT_EQ(std::memcmp(block.data(), plain.data() + 65536 * i, coverage[i]), 0);
    inflateEnd(&z);
  }
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), plain.size());
  EXPECT_EQ(size.GetCompressedSize(), data.size());
}

TEST(ZlibCompressionStreamTest, AnIncompressibleBlockIsStoredAsItIs) {
  Bytes plain = Text(65536);
  const Bytes noise = Random(65536);
  plain.insert(plain.end(), noise.begin(), noise.end());
  KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
  ZlibCompressionStream stream(&kTable6, KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(stream.Open(&output));
  stream.Write(plain.data(), plain.size());
  stream.Close();
  const std::vector<Entry> entries = EntriesOf(stream.GetAttributeChunk());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].flags, 1u);
  EXPECT_EQ(entries[1].flags, 0u);
  EXPECT_EQ(entries[1].stored, 65536u);
  const Bytes data = Output(output);
  ASSERT_EQ(data.size(), entries[1].offset + 65536);
  EXPECT_EQ(std::memcmp(data.data() + entries[1].offset, noise.data(), 65536), 0);
}

TEST(ZlibCompressionStreamTest, TheReservedAttributeRoomIsTheChunkCloseBuilds) {
  EXPECT_EQ(ZlibCompressionStream(&kTable6, KSGetRuntimeHeapAllocator()).GetAttributeChunkSize(100000), 72u);
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536}}) {
    ZlibCompressionStream stream(&kTable6, KSGetRuntimeHeapAllocator());
    KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
    ASSERT_TRUE(stream.Open(&output));
    const Bytes plain = Zeros(size);
    if (size) stream.Write(plain.data(), size);
    stream.Close();
    EXPECT_EQ(stream.GetAttributeChunkSize(static_cast<uint32_t>(size)), stream.GetAttributeChunk()->GetSize()) << size;
  }
}

TEST(ZlibCompressionStreamTest, ProfileRulesFollowTheDecoders) {
  KSIO::KSMemoryOutputStream output(nullptr, 64, true);
  ZlibCompressionStream stream(&kStream9, KSGetRuntimeHeapAllocator());
  const KSProfileChunk edge = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_EDGE, 9, 0, 65536, 16);
  EXPECT_FALSE(stream.IsSupportedProfile(&edge, 0));
  EXPECT_TRUE(stream.IsSupportedProfile(&kStream9, 0));
  EXPECT_TRUE(stream.SetProfile(&kStream9));
  ASSERT_TRUE(stream.Open(&output));
  EXPECT_FALSE(stream.SetProfile(&kStream9));
  // A seek-table stream still describes its container as plain "DFLT".
  ZlibCompressionStream table(&kTable6, KSGetRuntimeHeapAllocator());
  KSProfileChunk out;
  ASSERT_TRUE(table.GetProfileChunk(&out));
  const KSProfileChunk expected = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 6, 0, 0, 1);
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
}

TEST(ZlibCompressionStreamTest, ASecondCloseWritesNothingAndKeepsTheChunk) {
  KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
  ZlibCompressionStream stream(&kTable6, KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(stream.Open(&output));
  const Bytes plain = Text(70000);
  stream.Write(plain.data(), plain.size());
  stream.Close();
  const KSCM::KSAttributeChunkHead* chunk = stream.GetAttributeChunk();
  const uint64_t written = output.Tell();
  stream.Close();
  EXPECT_EQ(stream.GetAttributeChunk(), chunk);
  EXPECT_EQ(output.Tell(), written);
}

TEST(ZlibCompressionStreamTest, AReopenedStreamStartsANewTable) {
  ZlibCompressionStream stream(&kTable6, KSGetRuntimeHeapAllocator());
  for (size_t size : {size_t{200000}, size_t{70000}}) {
    KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
    ASSERT_TRUE(stream.Open(&output));
    const Bytes plain = Text(size);
    stream.Write(plain.data(), plain.size());
    stream.Close();
    const std::vector<Entry> entries = EntriesOf(stream.GetAttributeChunk());
    EXPECT_EQ(entries.size(), (size + 65535) / 65536);
    EXPECT_EQ(entries.front().offset, 0u);
    EXPECT_EQ(entries.back().offset + entries.back().stored, output.Tell());
  }
}

TEST(ZlibCompressionStreamTest, FlushMakesEverythingWrittenSoFarDecodable) {
  const Bytes plain = Text(30000);
  KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
  ZlibCompressionStream stream(&kStream9, KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(stream.Open(&output));
  stream.Write(plain.data(), plain.size());
  stream.Flush();
  const Bytes data = Output(output);
  z_stream z{};
  inflateInit(&z);
  Bytes out(plain.size());
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
  EXPECT_EQ(z.total_out, plain.size());
  EXPECT_TRUE(out == plain);
  inflateEnd(&z);
  stream.Close();
}

TEST(ZlibCompressionStreamTest, AFullDestinationShowsInTheStatusAndTheCounts) {
  const Bytes plain = Random(50000);
  for (const KSProfileChunk* profile : {&kStream9, &kTable6}) {
    Bytes room(1000);
    KSIO::KSMemoryOutputStream output(room.data(), room.size());
    ZlibCompressionStream stream(profile, KSGetRuntimeHeapAllocator());
    ASSERT_TRUE(stream.Open(&output));
    stream.Write(plain.data(), plain.size());
    stream.Close();
    EXPECT_EQ(output.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
    KSCM::KSSizeChunk size;
    stream.GetSizeChunk(&size);
    EXPECT_EQ(size.GetCompressedSize(), 1000u);
  }
}

TEST(ZlibCompressionStreamTest, MissingArgumentsStopTheProgramAndRefusedMemoryFailsTheOpen) {
  EXPECT_EQ(PanicMessageOf([] { ZlibCompressionStream(nullptr, KSGetRuntimeHeapAllocator()); }), "Invalid Parameter");
  EXPECT_EQ(PanicMessageOf([] { ZlibCompressionStream(&kStream9, nullptr); }), "Invalid Parameter");
  for (size_t budget : {size_t{0}, size_t{16384}, size_t{70000}}) {
    TestAllocator heap;
    heap.budget = budget;
    KSIO::KSMemoryOutputStream output(nullptr, 64, true);
    {
      ZlibCompressionStream stream(budget == 70000 ? &kTable6 : &kStream9, &heap);
      EXPECT_FALSE(stream.Open(&output)) << budget;
      EXPECT_FALSE(stream.IsOpen());
      EXPECT_EQ(stream.Write("abc", 3), 0u);
    }
    EXPECT_EQ(heap.liveBlocks, 0u);
  }
}

} // namespace
