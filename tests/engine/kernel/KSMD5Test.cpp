#include "engine/kernel/KSMD5.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/KSPanic.h"

namespace {

std::string Hex(const uint8_t* digest) {
  std::string text;
  char pair[3];
  for (int i = 0; i < KS_MD5_DIGEST_SIZE; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
    text += pair;
  }
  return text;
}

std::string Compute(const void* bytes, int32_t length) {
  uint8_t digest[16];
  KSComputeMD5(digest, bytes, length);
  return Hex(digest);
}

std::string DigestOf(const KSMD5Context& context) {
  uint8_t digest[16];
  context.GetDigest(digest);
  return Hex(digest);
}

struct KnownDigest {
  std::string message;
  const char* digest;
};

// The RFC 1321 test suite, then lengths around the padding boundaries (56
// bytes leave no room for the length in the same block; 64 is one full block).
const std::vector<KnownDigest>& KnownDigests() {
  static const std::vector<KnownDigest> table = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  return table;
}

int32_t Length(const std::string& text) { return static_cast<int32_t>(text.size()); }

TEST(KSMD5, KnownDigestsInOneCall) {
  for (const KnownDigest& known : KnownDigests()) {
    SCOPED_TRACE(testing::Message() << "length " << known.message.size());
    EXPECT_EQ(Compute(known.message.data(), Length(known.message)), known.digest);

    KSMD5Context context;
    context.Initialize();
    context.Update(known.message.data(), Length(known.message));
    uint8_t digest[16];
    context.Finish(digest);
    EXPECT_EQ(Hex(digest), known.digest);
  }
}

// Every split point, byte by byte and in three pieces, must give the same
// digest as one call: the buffering across calls is where MD5 code breaks.
TEST(KSMD5, UpdatesSplitAtEveryOffset) {
  std::vector<uint8_t> mixed(300);
  for (size_t i = 0; i < mixed.size(); ++i)
    mixed[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<KnownDigest> cases = KnownDigests();
  cases.push_back({std::string(mixed.begin(), mixed.end()), "857289c9e9c8c9d2a0c9760aa4e95c07"});

  for (const KnownDigest& known : cases) {
    const std::string& m = known.message;
    SCOPED_TRACE(testing::Message() << "length " << m.size());
    for (size_t split = 0; split <= m.size(); ++split) {
      KSMD5Context context;
      context.Initialize();
      context.Update(m.data(), static_cast<int32_t>(split));
      context.Update(m.data() + split, static_cast<int32_t>(m.size() - split));
      ASSERT_EQ(DigestOf(context), known.digest) << "split at " << split;

      size_t second = split + (m.size() - split) / 2;
      context.Initialize();
      context.Update(m.data(), static_cast<int32_t>(split));
      context.Update(m.data() + split, static_cast<int32_t>(second - split));
      context.Update(m.data() + second, static_cast<int32_t>(m.size() - second));
      ASSERT_EQ(DigestOf(context), known.digest) << "three pieces at " << split << " and " << second;
    }

    KSMD5Context bytewise;
    bytewise.Initialize();
    for (char c : m)
      bytewise.UpdateByte(static_cast<uint8_t>(c));
    EXPECT_EQ(DigestOf(bytewise), known.digest);
  }
}

TEST(KSMD5, LengthsOfZeroOrLessFeedNothing) {
  const char text[] = "abc";
  for (int32_t length : {0, -1, -64, INT32_MIN}) {
    SCOPED_TRACE(length);
    KSMD5Context context;
    context.Initialize();
    context.Update(text, length);
    EXPECT_EQ(context.bitCountLow, 0u);
    EXPECT_EQ(DigestOf(context), "d41d8cd98f00b204e9800998ecf8427e");
    context.Update(text, 3);
    context.Update(text, length);
    EXPECT_EQ(DigestOf(context), "900150983cd24fb0d6963f7d28e17f72");
  }
  KSMD5Context context;
  context.Initialize();
  context.Update(nullptr, 0);
  EXPECT_EQ(DigestOf(context), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(KSMD5, UpdateByteFeedsTheLowByte) {
  KSMD5Context context;
  context.Initialize();
  for (int32_t value : {0x161, 0x7FFFFF62, -157})
    context.UpdateByte(value); // 'a', 'b', 'c'
  EXPECT_EQ(DigestOf(context), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(KSMD5, GetDigestLeavesTheStateToContinue) {
  KSMD5Context context;
  context.Initialize();
  context.Update("message", 7);
  std::string first = DigestOf(context);
  EXPECT_EQ(DigestOf(context), first);
  EXPECT_EQ(first, Compute("message", 7));

  context.GetDigest(nullptr);
  context.Final(nullptr);
  context.Update(" digest", 7);
  EXPECT_EQ(DigestOf(context), "f96b697d7cb7938d525a2f31aaf161d0");

  uint8_t digest[16];
  context.Final(digest);
  EXPECT_EQ(Hex(digest), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(KSMD5, CopyContinuesIndependently) {
  const std::string m = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  KSMD5Context original;
  original.Init();
  original.Update(m.data(), 37);
  KSMD5Context copy;
  copy.Initialize();
  copy.Update("unrelated", 9);
  copy.CopyFrom(original);
  EXPECT_EQ(std::memcmp(&copy, &original, sizeof(copy)), 0);

  copy.Update(m.data() + 37, Length(m) - 37);
  EXPECT_EQ(DigestOf(copy), "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(DigestOf(original), Compute(m.data(), 37));
}

// Feeding that crosses 2^32 bits must carry into the high count word.
TEST(KSMD5, BitCountCarriesIntoHighWord) {
  KSMD5Context context;
  context.Initialize();
  context.bitCountLow = 0xFFFFFFF8u; // 63 bytes into a block
  context.Update("x", 1);
  EXPECT_EQ(context.bitCountLow, 0u);
  EXPECT_EQ(context.bitCountHigh, 1u);
  context.Update(std::string(100, 'x').data(), 100);
  EXPECT_EQ(context.bitCountLow, 800u);
  EXPECT_EQ(context.bitCountHigh, 1u);
}

TEST(KSMD5, NullBytesWithLengthPanic) {
  int32_t mode = KSGetPanicMode();
  KSSetPanicMode(KS_PANIC_MODE_THROW_EXCEPTION);
  KSMD5Context context;
  context.Initialize();
  EXPECT_THROW(context.Update(nullptr, 4), kestrane2::KSPanicException);
  KSSetPanicMode(mode);
}

} // namespace
