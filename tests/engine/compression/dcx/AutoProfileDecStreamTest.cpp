#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace {

using namespace dcxtest;
using Stream = KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream;
using KSCM::KS_CM_STATUS_DECODE_ERROR;

constexpr char kDeflate9[] = "algorithm=deflate;level=9";
constexpr char kDeflateTable[] = "algorithm=deflate;level=5;createSeekTable=true;blocksize=1024";

struct Outcome {
  bool opened = false;
  int32_t result = 0;
  Bytes out;
  int steps = 0;
};

// Decodes with the utility into a growing memory stream, one read or write
// per step, so that no declared size decides an allocation here.
Outcome DecodeContainer(const Bytes& container, int maxSteps = 100000,
                        const KSCM::KSAttributeChunkHead* attribute = nullptr) {
  Outcome o;
  KSCM::KSSimpleDecompressionUtility utility;
  utility.SetAllocator(nullptr);
  KSIO::KSMemoryOutputStream output(nullptr, 1024, true);
  o.opened =
      utility.OpenMemoryToStream(container.data(), static_cast<uint32_t>(container.size()), &output, 4096, attribute);
  if (!o.opened) return o;
  while ((o.result = utility.DecodeStep(1)) == 0 && o.steps < maxSteps)
    ++o.steps;
  if (output.GetData())
    o.out.assign(static_cast<uint8_t*>(output.GetData()), static_cast<uint8_t*>(output.GetData()) + output.Tell());
  return o;
}

Bytes EmptyRaw(uint16_t alignment) {
  Compressed c;
  c.profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, alignment);
  c.size = KSCM::KSSizeChunk::Make(0, 0);
  return MakeRawProfile(c);
}

Bytes EmptyDcx() {
  Compressed c;
  c.profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  c.size = KSCM::KSSizeChunk::Make(0, 0);
  return MakeDcx(c);
}

TEST(AutoProfileDecStreamTest, BothLayoutsOpenFromTheirSmallestSizeAndNotBelow) {
  struct Case {
    Bytes container;
    size_t length;
    bool opens;
    uint64_t readBeforeRefusal;
  };
  const Bytes raw = EmptyRaw(1);
  const Bytes dcx = EmptyDcx();
  ASSERT_EQ(raw.size(), 44u);
  ASSERT_EQ(dcx.size(), 76u);
  const Case cases[] = {
      {raw, 43, false, 0}, {raw, 44, true, 0}, {dcx, 43, false, 0}, {dcx, 75, false, 4}, {dcx, 76, true, 0}};
  for (const Case& c : cases) {
    Stream stream;
    KSIO::KSMemoryInputStream source(c.container.data(), c.length);
    EXPECT_EQ(stream.Open(&source, nullptr), c.opens) << c.length;
    if (!c.opens) {
      EXPECT_EQ(stream.GetStatus(), KS_CM_STATUS_DECODE_ERROR);
      EXPECT_EQ(source.Tell(), c.readBeforeRefusal);
      continue;
    }
    uint8_t byte;
    EXPECT_EQ(stream.Read(&byte, 1), -1);
    EXPECT_EQ(stream.GetStatus(), 0);
    EXPECT_EQ(stream.GetUncompressedSize(), 0u);
  }
}

TEST(AutoProfileDecStreamTest, TheRawLayoutSkipsPaddingUpToItsAlignment) {
  const Bytes plain = Text(3000);
  Compressed c = Compress(plain, kDeflate9);
  for (uint16_t alignment : {0, 1, 16, 64}) {
    c.profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, alignment);
    const Bytes raw = MakeRawProfile(c);
    const size_t dataAt = alignment > 1 ? KSCM::AlignUp(44, alignment) : 44;
    ASSERT_EQ(std::memcmp(raw.data() + dataAt, c.data.data(), 8), 0);
    Stream stream;
    KSIO::KSMemoryInputStream source(raw.data(), raw.size());
    ASSERT_TRUE(stream.Open(&source, nullptr)) << alignment;
    EXPECT_TRUE(ReadAll(stream) == plain) << alignment;
    EXPECT_EQ(stream.GetStatus(), 0);
  }
}

TEST(AutoProfileDecStreamTest, ALongerProfileChunkAndAnAttributePayloadAreReadAsPartOfTheHead) {
  const Bytes plain = Text(5000);
  const Compressed c = Compress(plain, kDeflateTable);
  ASSERT_FALSE(c.attribute.empty());
  // A 48-byte profile chunk: the head grows by 16 bytes.
  Bytes profile(48, 0xC3);
  std::memcpy(profile.data(), &c.profile, 32);
  KSCM::StoreBE32(profile.data() + 8, 48);
  const auto* longProfile = reinterpret_cast<const KSCM::KSProfileChunk*>(profile.data());
  const uint32_t head = KSCM::GetDcxHeadSize(longProfile, AttributeOf(c));
  Bytes container(head + c.data.size());
  KSCM::WriteDcxHead(container.data(), container.size(), c.size, longProfile, AttributeOf(c));
  std::memcpy(container.data() + head, c.data.data(), c.data.size());
  ASSERT_EQ(KSCM::LoadBE32(container.data() + 16), 36u + 48u);

  Stream stream;
  KSIO::KSMemoryInputStream source(container.data(), container.size());
  ASSERT_TRUE(stream.Open(&source, nullptr));
  // The data is a table of blocks, which only decodes with the payload as it
  // was written.
  EXPECT_TRUE(ReadAll(stream, 1000) == plain);
  EXPECT_EQ(stream.GetStatus(), 0);
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), plain.size());
  EXPECT_EQ(size.GetCompressedSize(), c.data.size());
}

TEST(AutoProfileDecStreamTest, TheDecoderIsReusedForTheSameProfileAndReplacedOtherwise) {
  TestAllocator heap;
  const Bytes a = Compose(Text(5000), kDeflate9);
  const Bytes b = Compose(Text(7000), kDeflate9);
  const Bytes other = Compose(Text(6000), "algorithm=deflate;level=8");
  Stream stream;
  stream.SetAllocator(&heap);
  auto open = [&](const Bytes& container, size_t expected) {
    KSIO::KSMemoryInputStream source(container.data(), container.size());
    const size_t before = heap.allocations;
    EXPECT_TRUE(stream.Open(&source, nullptr));
    EXPECT_EQ(ReadAll(stream).size(), expected);
    EXPECT_EQ(stream.GetStatus(), 0);
    stream.Close();
    return heap.allocations - before;
  };
  EXPECT_GT(open(a, 5000), 1u);
  KSCM::KSDecompressionStream* first = stream.GetDecoder();
  // Only the attribute chunk copy is new: the decoder and zlib's state stay.
  EXPECT_EQ(open(b, 7000), 1u);
  EXPECT_EQ(stream.GetDecoder(), first);
  EXPECT_GT(open(other, 6000), 1u);
  stream.SetRecreateDecoder(1);
  EXPECT_GT(open(other, 6000), 1u);
  EXPECT_GT(open(other, 6000), 1u);
  stream.DestroyDecoder();
  EXPECT_EQ(heap.liveBlocks, 0u);
}

TEST(AutoProfileDecStreamTest, OpeningAnOpenStreamFailsAndKeepsTheStatus) {
  const Bytes container = Compose(Text(100), kDeflate9);
  Stream stream;
  KSCM::KSSizeChunk size;
  stream.GetSizeChunk(&size);
  const KSCM::KSSizeChunk empty = KSCM::KSSizeChunk::Make(0, 0);
  EXPECT_EQ(std::memcmp(&size, &empty, sizeof size), 0);
  uint8_t byte;
  EXPECT_EQ(stream.Read(&byte, 1), -1);
  KSIO::KSMemoryInputStream source(container.data(), container.size());
  ASSERT_TRUE(stream.Open(&source, nullptr));
  stream.SetStatus(7);
  KSIO::KSMemoryInputStream again(container.data(), container.size());
  EXPECT_FALSE(stream.Open(&again, nullptr));
  EXPECT_EQ(stream.GetStatus(), 7);
  stream.Close();
  EXPECT_EQ(stream.Read(&byte, 1), -1);
}

// Each field of a valid head set to the given value, and whether the
// container then opens and decodes.
TEST(AutoProfileDecStreamTest, HeadFieldsOutsideTheRulesAreRefused) {
  const Bytes plain = Text(3000);
  const Bytes valid = Compose(plain, kDeflate9);
  enum Expect { kRefused, kDecodeFails, kDecodes };
  struct Case {
    size_t at;
    uint32_t value;
    Expect expect;
  };
  const Case cases[] = {
      {4, 0x00011000, kDecodes}, {4, 0x00011001, kRefused},  {4, 0, kDecodes},           // version
      {28, 0, kDecodeFails},     {28, 7, kDecodeFails},      {28, 8, kDecodeFails},      // plain size
      {28, 2999, kDecodeFails},  {28, 3001, kDecodeFails},   {28, 0xFFFFFFFF, kRefused}, //
      {32, 0, kDecodes},         {32, 7, kDecodes},          {32, 0xFFFFFFFF, kDecodes}, // compressed size, unused
      {44, 0, kRefused},         {44, 7, kRefused},          {44, 8, kRefused},          // profile size
      {44, 31, kRefused},        {44, 0xFFFFFFFF, kRefused},                             //
      {72, 0, kRefused},         {72, 7, kRefused},          {72, 8, kDecodes},          // attribute size
      {72, 9, kRefused},         {72, 0xFFFFFFFF, kRefused},                             //
      {20, 75, kRefused},        {20, 77, kDecodeFails},     {20, 0xFFFFFFFF, kRefused}, // data offset
      {16, 69, kRefused},                                                                // attribute offset
  };
  for (const Case& c : cases) {
    Bytes container = valid;
    KSCM::StoreBE32(container.data() + c.at, c.value);
    const Outcome o = DecodeContainer(container);
    const std::string what = "field " + std::to_string(c.at) + " = " + std::to_string(c.value);
    EXPECT_EQ(o.opened, c.expect != kRefused) << what;
    if (c.expect == kDecodes) {
      EXPECT_EQ(o.result, 1) << what;
      EXPECT_TRUE(o.out == plain) << what;
    } else if (c.expect == kDecodeFails) {
      EXPECT_EQ(o.result, KSCM::KS_CM_RESULT_FAILURE) << what;
    }
  }
}

TEST(AutoProfileDecStreamTest, UnknownTagsAndLevelsFindNoDecoder) {
  const Bytes valid = Compose(Text(300), kDeflate9);
  struct Case {
    const char* tag;
    uint8_t level;
  };
  for (const Case c : {Case{"LZ4X", 9}, Case{"dflt", 9}, Case{"EDGE", 9}, Case{"PS4D", 9}, Case{"DFLT", 0},
                       Case{"DFLT", 10}, Case{"DFLT", 0x89}}) {
    Bytes container = valid;
    std::memcpy(container.data() + 40, c.tag, 4);
    container[48] = c.level;
    Stream stream;
    KSIO::KSMemoryInputStream source(container.data(), container.size());
    EXPECT_FALSE(stream.Open(&source, nullptr)) << c.tag << " " << int(c.level);
    EXPECT_EQ(stream.GetStatus(), KS_CM_STATUS_DECODE_ERROR);
  }
}

TEST(AutoProfileDecStreamTest, EveryPrefixOfAContainerIsRefusedOrFailsToDecode) {
  const Bytes plain = Text(2000);
  for (const char* text : {kDeflate9, kDeflateTable}) {
    const Compressed c = Compress(plain, text);
    for (const Bytes& container : {MakeDcx(c), MakeRawProfile(c)}) {
      const size_t head = container.size() - c.data.size();
      // The raw layout carries no attribute chunk; its reader brings one.
      const KSCM::KSAttributeChunkHead* attribute = AttributeOf(c);
      for (size_t length = 0; length < container.size(); ++length) {
        const Outcome o = DecodeContainer(Bytes(container.begin(), container.begin() + length), 100000, attribute);
        EXPECT_EQ(o.opened, length >= head) << text << " " << length;
        if (o.opened) {
          EXPECT_EQ(o.result, KSCM::KS_CM_RESULT_FAILURE) << text << " " << length;
        }
      }
      const Outcome whole = DecodeContainer(container, 100000, attribute);
      EXPECT_EQ(whole.result, 1);
      EXPECT_TRUE(whole.out == plain);
    }
  }
}

// Only the unused bits after the last deflate block may flip unnoticed.
TEST(AutoProfileDecStreamTest, NoSingleBitFlipInAZlibStreamDecodesToWrongData) {
  const Bytes plain = Text(1500);
  const Compressed c = Compress(plain, kDeflate9);
  const Bytes valid = MakeDcx(c);
  const size_t head = valid.size() - c.data.size();
  size_t unnoticed = 0;
  for (size_t bit = head * 8; bit < valid.size() * 8; ++bit) {
    Bytes container = valid;
    container[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    const Outcome o = DecodeContainer(container, 1000);
    ASSERT_TRUE(o.opened);
    ASSERT_LT(o.steps, 1000);
    if (o.result != KSCM::KS_CM_RESULT_FAILURE) {
      ASSERT_EQ(o.result, 1) << "bit " << bit;
      ASSERT_TRUE(o.out == plain) << "bit " << bit;
      ++unnoticed;
    }
  }
  EXPECT_LT(unnoticed, 8u);
}

TEST(AutoProfileDecStreamTest, BitFlipsAnywhereInABlockContainerEndWithinBoundedSteps) {
  const Bytes plain = Text(4000);
  const Bytes valid = Compose(plain, kDeflateTable);
  for (size_t bit = 0; bit < valid.size() * 8; bit += 3) {
    Bytes container = valid;
    container[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    const Outcome o = DecodeContainer(container, 1000);
    if (!o.opened) continue;
    ASSERT_LT(o.steps, 1000) << "bit " << bit;
    ASSERT_TRUE(o.result == 1 || o.result == KSCM::KS_CM_RESULT_FAILURE) << "bit " << bit;
    // Raw blocks carry no checksum, but a success is never short or long.
    if (o.result == 1) {
      ASSERT_EQ(o.out.size(), plain.size()) << "bit " << bit;
    }
  }
}

} // namespace
