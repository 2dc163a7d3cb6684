// Byte ring: space accounting, copies split at the end of the storage,
// framed records, refusals of impossible lengths, and a two-thread exchange
// of framed records (run under the thread sanitizer too).
#include "game/sys/ring/ByteRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using NS_PYRN::ByteRing;

std::vector<uint8_t> Bytes(uint32_t count, uint8_t seed) {
  std::vector<uint8_t> bytes(count);
  for (uint32_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

struct Ring {
  explicit Ring(uint32_t capacity) : storage(capacity, 0xEE) { ring.Attach(storage.data(), capacity); }
  std::vector<uint8_t> storage;
  ByteRing ring;
};

TEST(ByteRing, CapacitySixteenHoldsFifteenBytes) {
  Ring r(16);
  EXPECT_EQ(r.ring.GetFree(), 15u);
  EXPECT_EQ(r.ring.GetAvailable(), 0u);
  uint8_t byte = 0;
  EXPECT_EQ(r.ring.PeekAt(&byte, 1, 0), 0u) << "an empty ring has nothing to peek";
  const auto payload = Bytes(8, 1);
  EXPECT_FALSE(r.ring.PushRecord(1, payload.data(), 8)) << "16 bytes need a 17-byte ring";
  EXPECT_EQ(r.ring.GetWriteIndex(), 0u);
  EXPECT_TRUE(r.ring.PushRecord(1, payload.data(), 7));
  EXPECT_EQ(r.ring.GetFree(), 0u);
  EXPECT_EQ(r.ring.GetAvailable(), 15u);
  EXPECT_FALSE(r.ring.PushRecord(2, nullptr, 0));
  uint32_t type = 0, length = 0;
  uint8_t out[16];
  ASSERT_TRUE(r.ring.PopRecord(&type, out, sizeof out, &length));
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(std::memcmp(out, payload.data(), 7), 0);
  EXPECT_EQ(r.ring.GetFree(), 15u);
  EXPECT_FALSE(r.ring.PopRecord(&type, out, sizeof out, &length));
}

TEST(ByteRing, RecordEndingAtTheEndIsOnePieceAndTheNextStartsAtZero) {
  Ring r(32);
  const auto first = Bytes(8, 10);
  const auto second = Bytes(8, 20);
  uint32_t type, length;
  uint8_t out[32];
  ASSERT_TRUE(r.ring.PushRecord(1, first.data(), 8));
  ASSERT_TRUE(r.ring.PopRecord(&type, out, sizeof out, &length));
  std::memset(r.storage.data(), 0xEE, 16);
  ASSERT_TRUE(r.ring.PushRecord(2, second.data(), 8));
  EXPECT_EQ(r.ring.GetWriteIndex(), 0u);
  EXPECT_EQ(std::memcmp(r.storage.data() + 24, second.data(), 8), 0);
  EXPECT_EQ(r.storage[0], 0xEE) << "nothing spilled past the end";
  ASSERT_TRUE(r.ring.PopRecord(&type, out, sizeof out, &length));
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(std::memcmp(out, second.data(), 8), 0);
  ASSERT_TRUE(r.ring.PushRecord(3, first.data(), 4));
  uint32_t header[2];
  std::memcpy(header, r.storage.data(), 8);
  EXPECT_EQ(header[0], 3u);
  EXPECT_EQ(header[1], 4u);
}

TEST(ByteRing, HeaderBeforeTheEndWithAWrappingPayloadReadsBackUnchanged) {
  Ring r(32);
  uint32_t type, length;
  uint8_t out[32];
  const auto filler = Bytes(12, 3);
  ASSERT_TRUE(r.ring.PushRecord(1, filler.data(), 12));
  ASSERT_TRUE(r.ring.PopRecord(&type, out, sizeof out, &length));
  ASSERT_EQ(r.ring.GetReadIndex(), 20u);
  const auto payload = Bytes(10, 50);
  ASSERT_TRUE(r.ring.PushRecord(7, payload.data(), 10));
  EXPECT_EQ(r.ring.GetWriteIndex(), 6u);
  EXPECT_EQ(std::memcmp(r.storage.data() + 28, payload.data(), 4), 0);
  EXPECT_EQ(std::memcmp(r.storage.data(), payload.data() + 4, 6), 0);
  ASSERT_TRUE(r.ring.PopRecord(&type, out, sizeof out, &length));
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(std::memcmp(out, payload.data(), 10), 0);
}

TEST(ByteRing, LengthsThatCannotFitAreRefused) {
  Ring r(64);
  // A header claiming 0xFFFFFFF8 bytes: length + 8 wraps to 0 in 32 bits.
  const uint32_t header[2] = {9, 0xFFFFFFF8u};
  ASSERT_EQ(r.ring.WriteAt(header, 8, 0), 8u);
  r.ring.Publish(8);
  std::vector<uint8_t> out(64);
  EXPECT_EQ(r.ring.PeekAt(out.data(), 0xFFFFFFF8u, 8), 0u);
  EXPECT_EQ(r.ring.PeekAt(out.data(), 1, 0xFFFFFFFFu), 0u);
  uint32_t type, length;
  EXPECT_FALSE(r.ring.PopRecord(&type, out.data(), 0xFFFFFFFFu, &length));
  EXPECT_EQ(r.ring.GetAvailable(), 8u) << "a record that cannot be read stays";
  const auto big = Bytes(64, 0);
  const std::vector<uint8_t> before = r.storage;
  EXPECT_EQ(r.ring.WriteAt(big.data(), 64, 0), 0u);
  EXPECT_EQ(r.storage, before);
  EXPECT_EQ(r.ring.ReadAt(out.data(), 64, 0), 0u);
  EXPECT_EQ(r.ring.ReadAt(out.data(), 8, 0), 8u);
  EXPECT_EQ(std::memcmp(out.data(), header, 8), 0);
  // A payload that does not fit the consumer's buffer stays too.
  Ring small(64);
  const auto payload = Bytes(20, 1);
  ASSERT_TRUE(small.ring.PushRecord(1, payload.data(), 20));
  EXPECT_FALSE(small.ring.PopRecord(&type, out.data(), 19, &length));
  EXPECT_TRUE(small.ring.PopRecord(&type, out.data(), 20, &length));
}

TEST(ByteRing, ResetAndClearEmptyTheRing) {
  Ring r(32);
  uint32_t type, length;
  uint8_t out[32];
  const auto payload = Bytes(4, 1);
  ASSERT_TRUE(r.ring.PushRecord(1, payload.data(), 4));
  ASSERT_TRUE(r.ring.PopRecord(&type, out, sizeof out, &length));
  EXPECT_EQ(r.ring.Reset(), 12u);
  EXPECT_EQ(r.ring.GetCapacity(), 0u);
  EXPECT_EQ(r.ring.GetReadIndex(), 0u);
  EXPECT_EQ(r.ring.GetWriteIndex(), 0u);
  EXPECT_EQ(r.ring.GetFree(), 0u);
  EXPECT_EQ(r.ring.WriteAt(payload.data(), 0, 0), 0u);
  EXPECT_FALSE(r.ring.PushRecord(1, payload.data(), 4));
  EXPECT_FALSE(r.ring.PopRecord(&type, out, sizeof out, &length));
  r.ring.Attach(r.storage.data(), 32);
  EXPECT_EQ(r.ring.GetFree(), 31u);
}

TEST(ByteRing, TwoThreadsExchangeFramedRecords) {
  constexpr uint32_t kRecords = 20000;
  Ring r(1024);
  std::thread producer([&] {
    std::vector<uint8_t> payload(300);
    for (uint32_t i = 0; i < kRecords; ++i) {
      const uint32_t length = (i * 37) % 300;
      for (uint32_t b = 0; b < length; ++b)
        payload[b] = static_cast<uint8_t>(i + b);
      while (!r.ring.PushRecord(i, payload.data(), length))
        std::this_thread::yield();
    }
  });
  std::vector<uint8_t> payload(300);
  uint32_t bad = 0;
  for (uint32_t i = 0; i < kRecords; ++i) {
    uint32_t type = 0, length = 0;
    while (!r.ring.PopRecord(&type, payload.data(), 300, &length))
      std::this_thread::yield();
    bad += type != i || length != (i * 37) % 300;
    for (uint32_t b = 0; b < length; ++b)
      bad += payload[b] != static_cast<uint8_t>(i + b);
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(r.ring.GetAvailable(), 0u);
}

} // namespace
