// Stream format of the command buffer: where headers, handles and payloads
// land, the same-entity bit, seeds and their padding, and the room checks.
#include "engine/graphics/system/HGCommandBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ScopedPanicMode.h"

namespace {

using KSHG::HGCommandBuffer;

// Alignment is computed on absolute addresses, so every test records on a
// block whose address modulo 64 is fixed.
struct alignas(64) Block {
  uint8_t bytes[512];
};

uint32_t WordAt(const uint8_t* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

TEST(HGCommandBufferTest, HeadersGrowDownAndPayloadsUp) {
  static Block block;
  HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
  const uint8_t* top = block.bytes + sizeof block.bytes - 4;

  buffer.BeginCommand(0x8001, 0x80000005);
  buffer.Write<uint32_t>(0xAABBCCDD, 4);
  buffer.EndCommand();
  buffer.BeginCommand(0x8002, 0x80000005); // same entity: no handle word
  buffer.EndCommand();
  buffer.BeginCommand(0x8003, 0x80000006);
  buffer.Write<uint8_t>(7, 1);
  buffer.EndCommand();
  buffer.Terminate();

  EXPECT_EQ(WordAt(top), 1u << 17 | 0x8001);
  EXPECT_EQ(WordAt(top - 4), 0x80000005u);
  EXPECT_EQ(WordAt(top - 8), 0x10000u | 0x8002); // empty payload, same-entity bit
  EXPECT_EQ(WordAt(top - 12), 1u << 17 | 0x8003);
  EXPECT_EQ(WordAt(top - 16), 0x80000006u);
  EXPECT_EQ(WordAt(top - 20), 0u);
  EXPECT_EQ(WordAt(top - 24), 0u);
  EXPECT_EQ(WordAt(block.bytes), 0xAABBCCDDu);
  EXPECT_EQ(block.bytes[4], 7);
  EXPECT_EQ(buffer.GetUsedPayloadBytes(), 8u);
  EXPECT_EQ(buffer.GetUsedHeaderBytes(), 28u);
}

TEST(HGCommandBufferTest, FirstCommandOfAFrameCarriesItsHandleWhateverItIs) {
  static Block block;
  HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
  const uint8_t* top = block.bytes + sizeof block.bytes - 4;
  for (int frame = 0; frame < 2; ++frame) {
    buffer.BeginCommand(0x8001, 0); // equal to the reset's "last handle"
    buffer.EndCommand();
    buffer.BeginCommand(0x8001, 0);
    buffer.EndCommand();
    EXPECT_EQ(WordAt(top), 0x8001u) << frame;
    EXPECT_EQ(WordAt(top - 4), 0u) << frame;
    EXPECT_EQ(WordAt(top - 8), 0x18001u) << frame;
    buffer.Reset();
  }
}

TEST(HGCommandBufferTest, ReaderWalksWhatWasRecorded) {
  static Block block;
  HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
  buffer.BeginCommand(0x8001, 0x80000001);
  buffer.Write<uint64_t>(42, 8);
  buffer.EndCommand();
  buffer.BeginCommand(0x14, 0x80000001);
  buffer.EndCommand();
  buffer.BeginCommand(0x15, 0x80000002);
  buffer.Write<uint16_t>(9, 2);
  buffer.EndCommand();
  buffer.Terminate();

  HGCommandBuffer reader(block.bytes, sizeof block.bytes);
  struct Seen {
    uint32_t kind, handle;
    bool same;
    ptrdiff_t start, length;
  };
  const Seen expected[] = {
      {0x8001, 0x80000001, false, 0, 8}, {0x14, 0x80000001, true, 8, 0}, {0x15, 0x80000002, false, 8, 4}};
  for (const Seen& e : expected) {
    ASSERT_TRUE(reader.NextCommand());
    EXPECT_EQ(reader.GetKind(), e.kind);
    EXPECT_EQ(reader.GetHandle(), e.handle);
    EXPECT_EQ(reader.IsSameEntity(), e.same);
    EXPECT_EQ(reader.GetPayloadPosition() - block.bytes, e.start);
    EXPECT_EQ(reader.GetPayloadEnd() - reader.GetPayloadPosition(), e.length);
  }
  EXPECT_FALSE(reader.NextCommand());
}

TEST(HGCommandBufferTest, PaddingFollowsTheAbsoluteAddress) {
  static Block block;
  struct Case {
    size_t offset;  // of the block start from a 64-byte boundary
    size_t valueAt; // where an 8-aligned value lands, from the block start
    uint32_t words; // payload length
  };
  for (const Case& c : {Case{0, 0, 2}, Case{4, 4, 3}, Case{1, 7, 3}}) {
    HGCommandBuffer buffer(block.bytes + c.offset, 256);
    buffer.BeginCommand(0x8000, 0x80000000);
    const uint8_t* at = static_cast<uint8_t*>(buffer.Reserve(8, 8));
    EXPECT_EQ(at - (block.bytes + c.offset), static_cast<ptrdiff_t>(c.valueAt)) << c.offset;
    buffer.EndCommand();
    HGCommandBuffer reader(block.bytes + c.offset, 256);
    ASSERT_TRUE(reader.NextCommand());
    EXPECT_EQ(reader.GetPayloadEnd() - reader.GetPayloadPosition(), c.words * 4) << c.offset;
  }
}

struct alignas(8) Seed8 {
  virtual ~Seed8() = default;
  uint32_t value = 0;
};
struct alignas(16) Seed16 {
  virtual ~Seed16() = default;
  float values[4] = {};
};

TEST(HGCommandBufferTest, SeedsFollowTheirAlignmentWord) {
  static Block block;
  struct Case {
    size_t payloadStart; // from the 64-byte boundary
    bool wide;
    size_t alignmentWordAt;
    size_t seedAt;
  };
  // 0 or 4 padding bytes before the word; 0 or 8 before a 16-aligned seed.
  const Case cases[] = {{0, false, 0, 8}, {4, false, 8, 16}, {0, true, 0, 16}, {4, true, 8, 16}, {8, true, 8, 16}};
  for (const Case& c : cases) {
    std::memset(block.bytes, 0xEE, sizeof block.bytes);
    HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
    if (c.payloadStart) { // a command whose payload moves the next start
      buffer.BeginCommand(0x8000, 0x80000009);
      buffer.Reserve(c.payloadStart, 4);
      buffer.EndCommand();
    }
    void* seed = c.wide ? buffer.AllocateSeed<Seed16>(0x80000001) : buffer.AllocateSeed<Seed8>(0x80000001);
    EXPECT_EQ(static_cast<uint8_t*>(seed) - block.bytes, static_cast<ptrdiff_t>(c.seedAt));
    uint64_t word;
    std::memcpy(&word, block.bytes + c.alignmentWordAt, 8);
    EXPECT_EQ(word, c.wide ? 16u : 8u);
    for (size_t i = c.payloadStart; i < c.alignmentWordAt; ++i)
      EXPECT_EQ(block.bytes[i], 0) << "padding " << i;

    HGCommandBuffer reader(block.bytes, sizeof block.bytes);
    if (c.payloadStart) {
      ASSERT_TRUE(reader.NextCommand());
    }
    ASSERT_TRUE(reader.NextCommand());
    EXPECT_EQ(reader.GetKind(), KSHG::kHGCommandCreate);
    const size_t size = c.wide ? sizeof(Seed16) : sizeof(Seed8);
    EXPECT_EQ(reader.GetPayloadEnd() - block.bytes, static_cast<ptrdiff_t>(c.seedAt + size));
  }
}

TEST(HGCommandBufferTest, OverflowStopsBeforeWritingOutsideTheBlock) {
  static Block block;
  std::memset(block.bytes, 0x5C, sizeof block.bytes);
  uint8_t* const base = block.bytes + 64;
  const size_t size = 64;
  HGCommandBuffer buffer(base, size);
  std::string message;
  {
    ScopedPanicMode mode;
    try {
      for (int i = 0; i < 100; ++i) {
        buffer.BeginCommand(0x8001, 0x80000000u + static_cast<uint32_t>(i));
        buffer.Write<uint32_t>(0x11111111, 4);
        buffer.EndCommand();
      }
    } catch (const kestrane2::KSPanicException& e) {
      message = e.GetMessage();
    }
  }
  EXPECT_THAT(message, testing::HasSubstr("command buffer of 64 bytes"));
  EXPECT_THAT(message, testing::ContainsRegex("this frame so far [0-9]+ payload bytes and [0-9]+ header bytes"));
  for (size_t i = 0; i < 64; ++i)
    EXPECT_EQ(block.bytes[i], 0x5C) << "below the block, byte " << i;
  for (size_t i = 128; i < sizeof block.bytes; ++i)
    EXPECT_EQ(block.bytes[i], 0x5C) << "above the block, byte " << i;
  // What was recorded is still a readable frame once terminated.
  if (buffer.IsCommandOpen()) buffer.EndCommand();
  buffer.Terminate();
  HGCommandBuffer reader(base, size);
  int commands = 0;
  while (reader.NextCommand())
    ++commands;
  EXPECT_GT(commands, 0);
}

TEST(HGCommandBufferTest, TinyBlocksRefuseEvenTheFirstCommand) {
  static Block block;
  for (size_t size : {0u, 3u, 8u, 15u}) {
    HGCommandBuffer buffer(block.bytes, size);
    EXPECT_THAT(PanicMessageOf([&] { buffer.BeginCommand(0x8001, 0x80000000); }),
                testing::HasSubstr("command buffer of " + std::to_string(size) + " bytes"));
  }
}

TEST(HGCommandBufferTest, OnePayloadIsAtMost32767Words) {
  std::vector<uint8_t> memory(1u << 20);
  HGCommandBuffer buffer(memory.data(), memory.size());
  buffer.BeginCommand(0x8001, 0x80000000);
  buffer.Reserve(32767 * 4, 4);
  buffer.EndCommand();
  buffer.BeginCommand(0x8001, 0x80000000);
  buffer.Reserve(32767 * 4 - 4, 4);
  EXPECT_THAT(PanicMessageOf([&] { buffer.Reserve(5, 1); }),
              testing::HasSubstr("32767 words: command buffer of 1048576 bytes"));
  HGCommandBuffer reader(memory.data(), memory.size());
  ASSERT_TRUE(reader.NextCommand());
  EXPECT_EQ(reader.GetPayloadEnd() - reader.GetPayloadPosition(), 32767 * 4);
}

TEST(HGCommandBufferTest, ReadsStopAtTheEndOfTheCommandsPayload) {
  static Block block;
  HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
  buffer.BeginCommand(0x8001, 0x80000000);
  buffer.Write<uint32_t>(5, 4);
  buffer.EndCommand();
  buffer.BeginCommand(0x8001, 0x80000000);
  buffer.Write<uint32_t>(6, 4);
  buffer.EndCommand();
  HGCommandBuffer reader(block.bytes, sizeof block.bytes);
  ASSERT_TRUE(reader.NextCommand());
  uint32_t value = 0;
  EXPECT_TRUE(reader.Read(value, 4));
  EXPECT_EQ(value, 5u);
  const uint8_t* at = reader.GetPayloadPosition();
  EXPECT_FALSE(reader.Read(value, 4)); // the next command's payload is not this one's
  EXPECT_EQ(reader.GetPayloadPosition(), at);
  EXPECT_EQ(reader.Take(0, 4), at);
}

TEST(HGCommandBufferTest, MisusedCommandsStop) {
  static Block block;
  HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
  EXPECT_THAT(PanicMessageOf([&] { buffer.EndCommand(); }), testing::HasSubstr("without an open command"));
  EXPECT_THAT(PanicMessageOf([&] { buffer.Reserve(4, 4); }), testing::HasSubstr("outside a command"));
  buffer.BeginCommand(0x8001, 0x80000000);
  EXPECT_THAT(PanicMessageOf([&] { buffer.BeginCommand(0x8002, 0x80000000); }), testing::HasSubstr("still open"));
  EXPECT_THAT(PanicMessageOf([&] { buffer.Terminate(); }), testing::HasSubstr("is open"));
}

} // namespace
