// Every described payload survives record -> replay with equal fields, from
// both 8-byte phases of its start, and a payload cut short is refused whole.
#include "engine/graphics/system/HGPayload.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/debug/HGDebugSystemEntity.h"

namespace hg_payload_test {

namespace {

using namespace KSHG;

struct alignas(64) Block {
  uint8_t bytes[1024];
};

uint8_t g_target[64];
const uint8_t g_source[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const char g_inline[] = "inline bytes of a block";

struct RoundTrip {
  std::string name;
  std::function<void(HGCommandBuffer&)> record;
  // Reads the replayed payload and compares it with the recorded fields.
  std::function<bool(HGCommandBuffer&)> readEqual;
};

template <uint32_t Kind, class... Items> RoundTrip Case(std::string name, Items... values) {
  using Payload = HGCommandPayload<Kind>;
  const auto expected = typename Payload::Values(values...);
  auto record = [expected](HGCommandBuffer& b) {
    std::apply([&](const auto&... fields) { HGRecordCommand<Kind>(b, 0x80000003, fields...); }, expected);
  };
  return {std::move(name), record, [=](HGCommandBuffer& reader) {
            typename Payload::Values read{};
            return Payload::Read(reader, read) && read == expected &&
                   reader.GetPayloadPosition() <= reader.GetPayloadEnd();
          }};
}

std::vector<RoundTrip> Table() {
  void* to = g_target + 8;
  const void* from = g_source;
  return {
      Case<kHGCommandCopyU8>("CopyU8", to, from),
      Case<kHGCommandCopyU32x4>("CopyU32x4", to, from),
      Case<kHGCommandCopyBlock>("CopyBlock", to, from, uint64_t{17}),
      Case<kHGCommandSetU8>("SetU8", to, uint8_t{0xFE}),
      Case<kHGCommandSetU16>("SetU16", to, uint16_t{0xBEEF}),
      Case<kHGCommandSetU32>("SetU32", to, uint32_t{0xDEADBEEF}),
      Case<kHGCommandSetU32x2>("SetU32x2", to, uint32_t{1}, uint32_t{0xFFFFFFFF}),
      Case<kHGCommandSetU32x4>("SetU32x4", to, uint32_t{1}, uint32_t{2}, uint32_t{3}, uint32_t{4}),
      Case<kHGCommandSetBlock>("SetBlock", to, HGInlineBytes{g_inline, sizeof g_inline}),
      Case<kHGCommandSetBlock>("SetBlock empty", to, HGInlineBytes{g_inline, 0}),
      Case<kHGCommandSkip2>("Skip2", uint16_t{0x1234}),
      Case<kHGCommandAddRef>("AddRef"),
      Case<kHGCommandSetDebugValue>("SetDebugValue", uint32_t{1}, int32_t{-7}),
      Case<kHGCommandDebugReserved73>("Reserved73", uint32_t{9}, uint32_t{10}),
  };
}

TEST(HGPayloadTest, EveryDescribedPayloadRoundTrips) {
  static Block block;
  for (size_t phase : {0u, 4u}) {
    for (const RoundTrip& c : Table()) {
      HGCommandBuffer buffer(block.bytes + phase, sizeof block.bytes - phase);
      c.record(buffer);
      c.record(buffer); // the second copy starts wherever the first ended
      buffer.Terminate();
      HGCommandBuffer reader(block.bytes + phase, sizeof block.bytes - phase);
      for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(reader.NextCommand()) << c.name;
        EXPECT_TRUE(c.readEqual(reader)) << c.name << " phase " << phase << " copy " << copy;
      }
      EXPECT_FALSE(reader.NextCommand()) << c.name;
    }
  }
}

TEST(HGPayloadTest, AShortPayloadIsRefusedWithoutMovingTheReader) {
  static Block block;
  HGCommandBuffer buffer(block.bytes, sizeof block.bytes);
  buffer.BeginCommand(kHGCommandSetU32x4, 0x80000001);
  HGCommandPayload<kHGCommandSetU32>::Write(buffer, static_cast<void*>(g_target), 5u); // two words short
  buffer.EndCommand();
  // A block whose size word claims more than the payload holds.
  buffer.BeginCommand(kHGCommandSetBlock, 0x80000001);
  HGAddressField<void*>::Write(buffer, g_target);
  buffer.Write<uint64_t>(64, 8);
  buffer.Write<uint32_t>(0, 4);
  buffer.EndCommand();
  buffer.Terminate();

  HGCommandBuffer reader(block.bytes, sizeof block.bytes);
  ASSERT_TRUE(reader.NextCommand());
  HGCommandPayload<kHGCommandSetU32x4>::Values words{};
  const uint8_t* start = reader.GetPayloadPosition();
  EXPECT_FALSE(HGCommandPayload<kHGCommandSetU32x4>::Read(reader, words));
  EXPECT_EQ(reader.GetPayloadPosition(), start);
  ASSERT_TRUE(reader.NextCommand());
  HGCommandPayload<kHGCommandSetBlock>::Values bytes{};
  EXPECT_FALSE(HGCommandPayload<kHGCommandSetBlock>::Read(reader, bytes));
}

} // namespace

} // namespace hg_payload_test
