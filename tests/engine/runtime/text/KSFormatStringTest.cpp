#include <gtest/gtest.h>

#include <cstdarg>

#include "engine/runtime/text/KSFormatString.h"
#include "tests/support/TestAllocator.h"

namespace {
int32_t ToString(KSTX::KSString& text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t length = KSVFormatToString(text, format, arguments);
  va_end(arguments);
  return length;
}

int32_t ToWStringStrict(KSTX::KSWString& text, uint64_t count, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t result = KSVFormatToWStringStrict(text, count, format, arguments);
  va_end(arguments);
  return result;
}
} // namespace

TEST(KSFormatToString, MeasuresResizesAndPrintsIntoTheString) {
  TestAllocator heap;
  KSTX::KSString text{&heap};
  text = "old contents that are longer";
  EXPECT_EQ(ToString(text, "%d-%s", 42, "x"), 4);
  EXPECT_EQ(text, "42-x");
  EXPECT_EQ(text.size(), 4u);
  EXPECT_EQ(text.get_allocator().GetAllocator(), &heap);

  EXPECT_EQ(ToString(text, "%s", ""), 0);
  EXPECT_TRUE(text.empty());

  std::string longText(5000, 'q');
  EXPECT_EQ(KSFormatToString(text, "<%s>", longText.c_str()), 5002);
  EXPECT_EQ(text.size(), 5002u);
  EXPECT_EQ(text.back(), '>');
}

TEST(KSFormatToString, WideAndTypeChecked) {
  KSTX::KSWString text;
  EXPECT_EQ(KSFormatToWString(text, u"%d/%d", 3, 4), 3);
  EXPECT_EQ(text, u"3/4");
  EXPECT_EQ(KSFormatToWString(text, u"%d", "not a number"), 9);
  EXPECT_EQ(text, u"<BAD ARG>");
}

TEST(KSFormatToString, StrictFormsPrintIntoTheGivenCount) {
  KSTX::KSWString text;
  EXPECT_EQ(ToWStringStrict(text, 0, u"%d", 5), 0);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(ToWStringStrict(text, 4, u"%d", 1234), 4); // fills every place, no room for a terminator
  EXPECT_EQ(text, u"1234");
  EXPECT_EQ(ToWStringStrict(text, 3, u"%d", 1234), -1);
  EXPECT_EQ(text.size(), 3u);
}
