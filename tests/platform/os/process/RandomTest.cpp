#include "platform/os/process/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(RandomTest, KernelSourceFillsWholeBuffersWithFreshBytes) {
  // Longer than one getrandom call is promised to deliver.
  std::vector<uint8_t> a(4096, 0), b(4096, 0);
  ASSERT_TRUE(platform::os::FillRandomBytes(a.data(), a.size()));
  ASSERT_TRUE(platform::os::FillRandomBytes(b.data(), b.size()));
  EXPECT_NE(a, b);
  // A tail left untouched would stay zero; 64 zero bytes in a row from a
  // random source do not happen.
  EXPECT_NE(std::vector<uint8_t>(a.end() - 64, a.end()), std::vector<uint8_t>(64, 0));
  EXPECT_TRUE(platform::os::FillRandomBytes(nullptr, 0));
  EXPECT_FALSE(platform::os::FillRandomBytes(nullptr, 16));
}

TEST(RandomTest, ReplacementSourceIsUsedUntilRemoved) {
  struct Fixed {
    static bool Fill(void* buffer, size_t size, void* context) {
      std::memset(buffer, *static_cast<uint8_t*>(context), size);
      return *static_cast<uint8_t*>(context) != 0;
    }
  };
  uint8_t value = 0x3C;
  platform::os::SetRandomSource(&Fixed::Fill, &value);
  uint8_t out[16];
  ASSERT_TRUE(platform::os::FillRandomBytes(out, sizeof out));
  EXPECT_EQ(out[15], 0x3C);
  value = 0;
  EXPECT_FALSE(platform::os::FillRandomBytes(out, sizeof out)) << "the replacement's failure is reported";
  platform::os::SetRandomSource(nullptr, nullptr);
  uint8_t again[16] = {};
  ASSERT_TRUE(platform::os::FillRandomBytes(again, sizeof again));
  EXPECT_NE(std::vector<uint8_t>(again, again + 16), std::vector<uint8_t>(16, 0));
}

} // namespace
