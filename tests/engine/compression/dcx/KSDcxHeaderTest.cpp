#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/compression/dcx/KSDcxHeader.h"

namespace {

using namespace KSCM;
using Bytes = std::vector<uint8_t>;

Bytes Head(const KSProfileChunk& profile, const KSAttributeChunkHead* attribute, uint32_t plain, uint32_t packed) {
  Bytes out(GetDcxHeadSize(&profile, attribute));
  EXPECT_EQ(WriteDcxHead(out.data(), out.size(), KSSizeChunk::Make(plain, packed), &profile, attribute), out.size());
  return out;
}

TEST(KSDcxHeaderTest, ADeflateHeadIsTheDocumentedBytes) {
  const KSProfileChunk profile = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  const Bytes head = Head(profile, nullptr, 0x01020304, 0x0A0B0C0D);
  const Bytes expected = {
      0x44, 0x43, 0x58, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x24, // header
      0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x4C,                                                 //
      0x44, 0x43, 0x53, 0x00, 0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D,                         // DCS
      0x44, 0x43, 0x50, 0x00, 0x44, 0x46, 0x4C, 0x54, 0x00, 0x00, 0x00, 0x20, 0x09, 0x00, 0x00, 0x00, // DCP
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, //
      0x44, 0x43, 0x41, 0x00, 0x00, 0x00, 0x00, 0x08,                                                 // DCA
  };
  EXPECT_EQ(head, expected);
  EXPECT_EQ(head.size(), 76u);
}

TEST(KSDcxHeaderTest, AlignmentSixteenPadsTheHeadToEighty) {
  for (const char(*tag)[4] : {&KS_DCX_ALGORITHM_EDGE, &KS_DCX_ALGORITHM_PS4ZLIB}) {
    const Bytes head = Head(KSProfileChunk::Make(*tag, 9, 0, 65536, 16), nullptr, 1, 1);
    ASSERT_EQ(head.size(), 80u);
    EXPECT_EQ(LoadBE32(head.data() + 20), 80u);
    EXPECT_EQ(Bytes(head.begin() + 76, head.end()), Bytes(4, 0));
    EXPECT_EQ(Bytes(head.begin() + 64, head.begin() + 68), (Bytes{0x00, 0x10, 0x01, 0x00}));
  }
}

TEST(KSDcxHeaderTest, LongerChunksMoveTheOffsets) {
  struct Case {
    uint32_t profileSize;
    uint32_t attributeSize;
    uint16_t alignment;
    uint32_t attributeOffset;
    uint32_t dataOffset;
  };
  const Case cases[] = {
      {48, 8, 1, 84, 92},   // a profile chunk with 16 more bytes
      {32, 20, 1, 68, 88},  // an attribute payload of 12 bytes
      {32, 20, 16, 68, 96}, // the same, aligned
      {32, 12, 0, 68, 80},  // alignment 0 means none
      {48, 24, 64, 84, 128},
  };
  for (const Case& c : cases) {
    Bytes profileBytes(c.profileSize, 0x5A);
    KSProfileChunk base = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 5, 0, 0, c.alignment);
    StoreBE32(base.size, c.profileSize);
    std::memcpy(profileBytes.data(), &base, sizeof base);
    Bytes attributeBytes(c.attributeSize, 0x77);
    std::memcpy(attributeBytes.data(), KS_DCX_ATTRIBUTE_MAGIC, 4);
    StoreBE32(attributeBytes.data() + 4, c.attributeSize);
    const auto* profile = reinterpret_cast<const KSProfileChunk*>(profileBytes.data());
    const auto* attribute = reinterpret_cast<const KSAttributeChunkHead*>(attributeBytes.data());
    const Bytes head = Head(*profile, attribute, 5, 6);
    ASSERT_EQ(head.size(), c.dataOffset) << c.profileSize << "/" << c.attributeSize;
    EXPECT_EQ(LoadBE32(head.data() + 16), c.attributeOffset);
    EXPECT_EQ(LoadBE32(head.data() + 20), c.dataOffset);
    EXPECT_EQ(Bytes(head.begin() + 36, head.begin() + 36 + c.profileSize), profileBytes);
    EXPECT_EQ(Bytes(head.begin() + c.attributeOffset, head.begin() + c.attributeOffset + c.attributeSize),
              attributeBytes);
    EXPECT_EQ(Bytes(head.begin() + c.attributeOffset + c.attributeSize, head.end()),
              Bytes(c.dataOffset - c.attributeOffset - c.attributeSize, 0));
  }
}

TEST(KSDcxHeaderTest, ChunksSmallerThanTheirHeadsOrARoomTooSmallWriteNothing) {
  KSProfileChunk profile = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  Bytes out(100, 0xEE);
  EXPECT_EQ(WriteDcxHead(out.data(), 75, KSSizeChunk::Make(0, 0), &profile, nullptr), 0u);
  EXPECT_EQ(out, Bytes(100, 0xEE));
  EXPECT_EQ(WriteDcxHead(out.data(), out.size(), KSSizeChunk::Make(0, 0), nullptr, nullptr), 0u);
  StoreBE32(profile.size, 31);
  EXPECT_EQ(GetDcxHeadSize(&profile, nullptr), 0u);
  StoreBE32(profile.size, 32);
  const KSAttributeChunkHead* none = nullptr;
  for (uint32_t size : {0u, 7u}) {
    KSAttributeChunkHead attribute = KSAttributeChunkHead::MakeEmpty();
    StoreBE32(attribute.size, size);
    EXPECT_EQ(GetDcxHeadSize(&profile, &attribute), 0u) << size;
  }
  EXPECT_EQ(GetDcxHeadSize(&profile, none), 76u);
}

Bytes InspectBytes() {
  Bytes head = Head(KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1), nullptr, 123456, 789);
  head.resize(KS_DCX_INSPECT_SIZE, 0);
  return head;
}

TEST(KSDcxHeaderTest, TheInMemoryCheckReadsTheDeclaredSizes) {
  KSDcxHeadInfo info;
  Bytes head = InspectBytes();
  ASSERT_TRUE(InspectDcxHead(head.data(), head.size(), &info));
  EXPECT_FALSE(info.raw);
  EXPECT_EQ(info.plainSize, 123456u);
  EXPECT_EQ(info.compressedSize, 789u);
  EXPECT_FALSE(InspectDcxHead(head.data(), 47, &info));

  struct Version {
    uint32_t value;
    bool accepted;
  };
  for (const Version v :
       {Version{0x00011000, true}, Version{0x00011001, false}, Version{0, true}, Version{0xFFFFFFFF, false}}) {
    StoreBE32(head.data() + 4, v.value);
    EXPECT_EQ(InspectDcxHead(head.data(), head.size(), &info), v.accepted) << std::hex << v.value;
  }
  head = InspectBytes();
  head[24 + 2] = 'X';
  EXPECT_FALSE(InspectDcxHead(head.data(), head.size(), &info));
}

TEST(KSDcxHeaderTest, TheInMemoryCheckOfTheRawLayoutFindsTheDataEnd) {
  struct Case {
    uint16_t alignment;
    uint32_t packed;
    uint64_t end;
  };
  for (const Case c : {Case{16, 100, 48 + 112}, Case{1, 100, 144}, Case{0, 100, 144}, Case{16, 0, 48}}) {
    Bytes raw(48, 0);
    const KSProfileChunk profile = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, c.alignment);
    const KSSizeChunk size = KSSizeChunk::Make(4000, c.packed);
    std::memcpy(raw.data(), &profile, 32);
    std::memcpy(raw.data() + 32, &size, 12);
    KSDcxHeadInfo info;
    ASSERT_TRUE(InspectDcxHead(raw.data(), raw.size(), &info));
    EXPECT_TRUE(info.raw);
    EXPECT_EQ(info.plainSize, 4000u);
    EXPECT_EQ(info.containerEnd, c.end) << c.alignment;
    // The size chunk somewhere else is not a container.
    std::memcpy(raw.data() + 32, "DCX", 4);
    EXPECT_FALSE(InspectDcxHead(raw.data(), raw.size(), &info));
  }
}

TEST(KSDcxHeaderTest, TheHeadMeasureWaitsForEnoughBytesAndRefusesDamage) {
  const Bytes dcx = Head(KSProfileChunk::Make(KS_DCX_ALGORITHM_EDGE, 9, 0, 65536, 16), nullptr, 1, 1);
  Bytes raw(48, 0);
  const KSProfileChunk profile = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 16);
  std::memcpy(raw.data(), &profile, 32);
  Bytes hugeOffset = dcx;
  StoreBE32(hugeOffset.data() + 20, 0x7FFFFFFF);
  Bytes smallOffset = dcx;
  StoreBE32(smallOffset.data() + 20, 24);
  Bytes shortProfile = raw;
  StoreBE32(shortProfile.data() + 8, 16);
  struct Case {
    const Bytes* bytes;
    uint64_t have;
    uint64_t want;
  };
  for (const Case c :
       {Case{&dcx, 3, KS_DCX_HEAD_UNKNOWN}, Case{&dcx, 23, KS_DCX_HEAD_UNKNOWN}, Case{&dcx, 24, 80},
        Case{&raw, 31, KS_DCX_HEAD_UNKNOWN}, Case{&raw, 32, 48}, Case{&hugeOffset, 24, KS_DCX_HEAD_INVALID},
        Case{&smallOffset, 24, KS_DCX_MIN_CONTAINER_SIZE}, Case{&shortProfile, 32, KS_DCX_HEAD_INVALID}})
    EXPECT_EQ(MeasureDcxHead(c.bytes->data(), c.have), c.want) << c.have;
  const uint8_t text[8] = {'t', 'e', 'x', 't', 0, 0, 0, 0};
  EXPECT_EQ(MeasureDcxHead(text, sizeof text), KS_DCX_HEAD_INVALID);
}

TEST(KSDcxHeaderTest, DeclaredPlainSizesBeyondTheLimitAreRefused) {
  Bytes head = InspectBytes();
  KSDcxHeadInfo info;
  for (uint32_t plain : {0u, 7u, 8u, KS_DCX_DEFAULT_PLAIN_SIZE_LIMIT}) {
    StoreBE32(head.data() + 28, plain);
    EXPECT_TRUE(InspectDcxHead(head.data(), head.size(), &info)) << plain;
  }
  for (uint32_t plain : {KS_DCX_DEFAULT_PLAIN_SIZE_LIMIT + 1, 0xFFFFFFFFu}) {
    StoreBE32(head.data() + 28, plain);
    EXPECT_FALSE(InspectDcxHead(head.data(), head.size(), &info)) << plain;
  }
  KSSetDcxPlainSizeLimit(0xFFFFFFFFu);
  EXPECT_TRUE(InspectDcxHead(head.data(), head.size(), &info));
  KSSetDcxPlainSizeLimit(KS_DCX_DEFAULT_PLAIN_SIZE_LIMIT);
}

} // namespace
