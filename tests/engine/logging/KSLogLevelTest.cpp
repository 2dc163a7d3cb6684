#include <gtest/gtest.h>

#include <string>

#include "engine/logging/KSLogLevel.h"

namespace {

TEST(KSLogLevelTest, LevelWordsFollowRanges) {
  struct Case {
    KSLG::KSLogLevel level;
    const char16_t* word;
  } cases[] = {{0, u"DEBUG"},          {-5, u"DEBUG"},
               {200000000, u"DEBUG"},  {1000000000, u"DEBUG"},
               {1000000001, u"INFO"},  {1100000000, u"INFO"},
               {1200000000, u"INFO"},  {1200000001, u"NOTICE"},
               {1300000001, u"WARN"},  {1400000001, u"ERROR"},
               {1500000000, u"ERROR"}, {1500000001, u"FATAL"},
               {2147483647, u"FATAL"}, {-2147483647 - 1, u"DEBUG"}};
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(KSLG::KSGetLogLevelName(c.level)), c.word) << c.level;
}

} // namespace
