#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/compression/KSBigEndian.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/dcx/DCXFileInterpreter.h"
#include "engine/resource/dcx/DefaultInterpreterFactory.h"
#include "engine/resource/request/KSResourceFileRequest.h"
#include "tests/support/TestAllocator.h"

namespace {

using KSRS::KSResourceReadRange;
using KSRSD::DCXFileInterpreter;

// The head of a DCX container as the writer lays it out.
std::vector<uint8_t> DcxHead(uint32_t plain, uint32_t compressed, uint32_t version = KSCM::KS_DCX_VERSION) {
  const KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  std::vector<uint8_t> head(128);
  const uint32_t written =
      KSCM::WriteDcxHead(head.data(), head.size(), KSCM::KSSizeChunk::Make(plain, compressed), &profile, nullptr);
  head.resize(written);
  KSCM::StoreBE32(head.data() + 4, version);
  return head;
}

// A raw profile container's head: profile chunk, size chunk.
std::vector<uint8_t> RawHead(uint32_t profileSize, uint16_t alignment, uint32_t plain, uint32_t compressed) {
  KSCM::KSProfileChunk profile = KSCM::KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_EDGE, 9, 0, 65536, alignment);
  KSCM::StoreBE32(profile.size, profileSize);
  const KSCM::KSSizeChunk size = KSCM::KSSizeChunk::Make(plain, compressed);
  std::vector<uint8_t> head(sizeof profile + sizeof size, 0);
  std::memcpy(head.data(), &profile, sizeof profile);
  std::memcpy(head.data() + sizeof profile, &size, sizeof size);
  head.resize(48, 0);
  return head;
}

KSRS::KSResourceFileRequest Request(uint64_t begin, uint64_t end) {
  KSRS::KSResourceFileRequest request(u"data:/file.bin.dcx", nullptr);
  request.SetBeginOffset(begin);
  request.SetEndOffset(end);
  request.SetTypeByte(0x83);
  return request;
}

TEST(DCXFileInterpreterTest, TheFactoryMakesOneOnlyForTheDcxBit) {
  KSRS::DefaultInterpreterFactory factory;
  const struct {
    uint8_t typeByte;
    bool made;
  } cases[] = {{0x83, true}, {0x80, true}, {0x03, false}, {0x7F, false}, {0xFF, false}, {0x00, false}};
  for (const auto& c : cases) {
    KSRS::KSResourceInterpreter* interpreter = factory.CreateInterpreter(c.typeByte);
    EXPECT_EQ(interpreter != nullptr, c.made) << int(c.typeByte);
    if (interpreter) {
      EXPECT_NE(dynamic_cast<DCXFileInterpreter*>(interpreter), nullptr);
    }
    KSDeleteObject(interpreter);
  }

  TestAllocator refusing;
  refusing.budget = 0;
  KSRS::DefaultInterpreterFactory starved(&refusing);
  EXPECT_EQ(starved.CreateInterpreter(0x83), nullptr);
  TestAllocator counting;
  KSRS::DefaultInterpreterFactory placed(&counting);
  KSRS::KSResourceInterpreter* interpreter = placed.CreateInterpreter(0x83);
  ASSERT_NE(interpreter, nullptr);
  EXPECT_EQ(counting.liveBlocks, 1u);
  interpreter->~KSResourceInterpreter();
  counting.Free(interpreter);
}

TEST(DCXFileInterpreterTest, TheInitialRangeIsTheHeadAtTheBeginOffset) {
  DCXFileInterpreter interpreter;
  KSResourceReadRange range;
  range.flags = 0x40;
  ASSERT_TRUE(interpreter.GetInitialRange(range, Request(4096, 0)));
  EXPECT_EQ(range.begin, 4096u);
  EXPECT_EQ(range.end, 4144u);
  EXPECT_EQ(range.outputSize, 48u);
  EXPECT_EQ(range.flags, 0x41);
  // A begin offset whose head would wrap is refused.
  EXPECT_FALSE(interpreter.GetInitialRange(range, Request(UINT64_MAX - 10, 0)));
}

TEST(DCXFileInterpreterTest, ADcxHeadGivesThePlainSizeAndTheRequestRange) {
  const struct {
    uint32_t version;
    bool accepted;
  } versions[] = {{0x00011000, true}, {0x00011001, false}, {0, true}, {0xFFFFFFFF, false}};
  for (const auto& v : versions) {
    DCXFileInterpreter interpreter;
    const std::vector<uint8_t> head = DcxHead(123456, 999, v.version);
    ASSERT_GE(head.size(), 48u);
    KSResourceReadRange range;
    range.flags = 0x41;
    range.reserved = 77;
    const bool accepted = interpreter.GetDataRange(range, Request(4096, 9000), head.data(), 48);
    ASSERT_EQ(accepted, v.accepted) << std::hex << v.version;
    if (!accepted) {
      EXPECT_EQ(range.flags, 0x41);
      EXPECT_EQ(range.reserved, 77u);
      continue;
    }
    EXPECT_EQ(range.begin, 4096u);
    EXPECT_EQ(range.end, 9000u);
    EXPECT_EQ(range.reserved, 0u);
    EXPECT_EQ(range.outputSize, 123456u);
    EXPECT_EQ(range.flags, 0x40);
  }
}

TEST(DCXFileInterpreterTest, ARawProfileHeadEndsBehindItsAlignedData) {
  const struct {
    uint16_t alignment;
    uint64_t length;
  } cases[] = {{16, 48 + 112}, {1, 44 + 100}, {0, 44 + 100}, {64, 64 + 128}};
  for (const auto& c : cases) {
    DCXFileInterpreter interpreter;
    const std::vector<uint8_t> head = RawHead(32, c.alignment, 5000, 100);
    KSResourceReadRange range;
    ASSERT_TRUE(interpreter.GetDataRange(range, Request(1000, 0), head.data(), head.size())) << c.alignment;
    EXPECT_EQ(range.begin, 1000u);
    EXPECT_EQ(range.end, 1000u + c.length) << c.alignment;
    EXPECT_EQ(range.outputSize, 5000u);
  }
}

TEST(DCXFileInterpreterTest, DamagedOrShortHeadsAreRefusedAndChangeNothing) {
  std::vector<std::vector<uint8_t>> refused;
  std::vector<uint8_t> wrongChunk = DcxHead(10, 10);
  std::memcpy(wrongChunk.data() + 24, KSCM::KS_DCX_PROFILE_MAGIC, 4);
  refused.push_back(wrongChunk);
  std::vector<uint8_t> wrongMagic = DcxHead(10, 10);
  wrongMagic[2] = 'Y';
  refused.push_back(wrongMagic);
  // A raw profile whose size chunk is not behind a 32-byte profile chunk.
  refused.push_back(RawHead(48, 16, 10, 10));
  std::vector<uint8_t> rawWithoutSize = RawHead(32, 16, 10, 10);
  rawWithoutSize[32] = 'X';
  refused.push_back(rawWithoutSize);
  // A declared plain size beyond the decoder's limit.
  refused.push_back(DcxHead(KSCM::KSGetDcxPlainSizeLimit() + 1, 10));
  refused.push_back(std::vector<uint8_t>(48, 0));

  DCXFileInterpreter interpreter;
  for (size_t i = 0; i < refused.size(); ++i) {
    KSResourceReadRange range;
    range.begin = 1;
    range.end = 2;
    range.outputSize = 3;
    range.flags = 1;
    EXPECT_FALSE(interpreter.GetDataRange(range, Request(0, 0), refused[i].data(), refused[i].size())) << i;
    EXPECT_EQ(range.begin, 1u);
    EXPECT_EQ(range.end, 2u);
    EXPECT_EQ(range.outputSize, 3u);
    EXPECT_EQ(range.flags, 1);
  }

  // Every truncation of a good head, down to an empty file, is refused.
  const std::vector<uint8_t> good = DcxHead(10, 10);
  for (uint64_t length = 0; length < 48; ++length) {
    KSResourceReadRange range;
    EXPECT_FALSE(interpreter.GetDataRange(range, Request(0, 0), good.data(), length)) << length;
  }
  KSResourceReadRange range;
  EXPECT_FALSE(interpreter.GetDataRange(range, Request(0, 0), nullptr, 48));
}

TEST(DCXFileInterpreterTest, ARawRangeThatWouldWrapIsRefused) {
  DCXFileInterpreter interpreter;
  const std::vector<uint8_t> head = RawHead(32, 16, 10, 0xFFFFFF00u);
  KSResourceReadRange range;
  EXPECT_FALSE(interpreter.GetDataRange(range, Request(UINT64_MAX - 100, 0), head.data(), head.size()));
  EXPECT_TRUE(interpreter.GetDataRange(range, Request(0, 0), head.data(), head.size()));
  EXPECT_EQ(range.end, 48u + 0xFFFFFF00u);
}

} // namespace
