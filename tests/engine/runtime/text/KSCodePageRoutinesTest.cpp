#include <gtest/gtest.h>

#include "engine/runtime/text/KSCodePageRoutines.h"

namespace {

TEST(KSCodePageRoutinesTest, TellsWhetherTextHasCodePage932Codes) {
  EXPECT_TRUE(KSIO::KSFitsCodePage932(u"abc\x3042\x2160", 5));
  EXPECT_FALSE(KSIO::KSFitsCodePage932(u"ab\x00A2", 3));
  // The count and the first zero unit both end the check.
  EXPECT_TRUE(KSIO::KSFitsCodePage932(u"ab\x00A2", 2));
  const char16_t zeroFirst[] = {u'a', 0, 0x00A2};
  EXPECT_TRUE(KSIO::KSFitsCodePage932(zeroFirst, 3));
}

TEST(KSCodePageRoutinesTest, ConvertsBothWaysThroughTheRuntimeTables) {
  const char narrow[] = {static_cast<char>(0x82), static_cast<char>(0xA0), 'A'};
  char16_t wide[4] = {};
  uint64_t count = sizeof narrow;
  EXPECT_EQ(KSIO::KSCodePage932ToUTF16(wide, 4, narrow, &count), 2u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(wide[0], 0x3042);
  char back[4] = {};
  count = 2;
  EXPECT_EQ(KSIO::KSUTF16ToCodePage932(back, 4, wide, &count), 3u);
  EXPECT_EQ(static_cast<uint8_t>(back[0]), 0x82);
  // No room for the two-byte code: nothing is consumed.
  count = 1;
  EXPECT_EQ(KSIO::KSUTF16ToCodePage932(back, 1, wide, &count), 0u);
  EXPECT_EQ(count, 0u);
  char utf8[4] = {};
  count = 1;
  EXPECT_EQ(KSIO::KSUTF16ToUTF8(utf8, 4, wide, &count), 3u);
  EXPECT_EQ(static_cast<uint8_t>(utf8[0]), 0xE3);
}

} // namespace
