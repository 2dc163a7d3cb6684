#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/layout/KSPatternLayout.h"
#include "engine/logging/layout/KSSimpleLayout.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;

namespace {

struct StackEvent {
  StackEvent(KSLG::KSLogLevel level, const char16_t* name, const char16_t* text)
      : event(KSGetRuntimeHeapAllocator(), KSGetRuntimeHeapAllocator()) {
    event.level = level;
    event.eventCategory.assign(name);
    event.message.assign(text);
    event.threadId = 0x1a2c;
    FixedClock(event.dateTime);
  }
  KSLG::KSLogEvent event;
};

std::string Format(KSLG::KSLayout& layout, const KSLG::KSLogEvent& event, bool* result = nullptr) {
  CaptureWriter writer;
  const bool ok = layout.Format(event, writer);
  if (result) *result = ok;
  return writer.bytes;
}

TEST(KSSimpleLayoutTest, DefaultLineInUtf16) {
  KSLG::KSSimpleLayout layout;
  StackEvent e(KSLG::KS_LOG_LEVEL_INFO, u"A.B", u"hello");
  bool ok = false;
  EXPECT_EQ(Format(layout, e.event, &ok), Utf16Bytes(u"[INFO]  A.B [thread:0x1a2c] hello \n"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(layout.GetSwitches(), 29u);
}

TEST(KSSimpleLayoutTest, SwitchesChooseTheFields) {
  struct Case {
    const char* what;
    void (*setup)(KSLG::KSSimpleLayout&);
    KSLG::KSLogLevel level;
    std::u16string expected;
  } cases[] = {
      {"level number only",
       [](KSLG::KSSimpleLayout& l) {
         l.SetLogLevelEnabled(false);
         l.SetThreadIDEnabled(false);
         l.SetMessageEnabled(false);
         l.SetEventCategoryEnabled(false);
         l.SetLogLevelNumberEnabled(true);
       },
       KSLG::KS_LOG_LEVEL_ERROR, u"(1400000001)  \n"},
      {"negative number as unsigned",
       [](KSLG::KSSimpleLayout& l) {
         l.SetLogLevelEnabled(false);
         l.SetThreadIDEnabled(false);
         l.SetMessageEnabled(false);
         l.SetEventCategoryEnabled(false);
         l.SetLogLevelNumberEnabled(true);
       },
       -1, u"(4294967295)  \n"},
      {"date and time",
       [](KSLG::KSSimpleLayout& l) {
         l.SetLogLevelEnabled(false);
         l.SetThreadIDEnabled(false);
         l.SetEventCategoryEnabled(false);
         l.SetDateEnabled(true);
         l.SetTimeEnabled(true);
       },
       KSLG::KS_LOG_LEVEL_INFO, u"2024/03/05 07:08:09 hello \n"},
      {"between words prints the lower", [](KSLG::KSSimpleLayout&) {}, 1100000000,
       u"[INFO]  A.B [thread:0x1a2c] hello \n"},
      {"switches without a field",
       [](KSLG::KSSimpleLayout& l) {
         l.SetNDCEnabled(true);
         l.SetFilePathEnabled(true);
         l.SetFileLineEnabled(true);
       },
       KSLG::KS_LOG_LEVEL_WARN, u"[WARN]  A.B [thread:0x1a2c] hello \n"},
      {"nothing but the line feed",
       [](KSLG::KSSimpleLayout& l) {
         l.SetLogLevelEnabled(false);
         l.SetThreadIDEnabled(false);
         l.SetMessageEnabled(false);
         l.SetEventCategoryEnabled(false);
       },
       0, u"\n"},
  };
  for (const Case& c : cases) {
    KSLG::KSSimpleLayout layout;
    c.setup(layout);
    StackEvent e(c.level, u"A.B", u"hello");
    EXPECT_EQ(Format(layout, e.event), Utf16Bytes(c.expected)) << c.what;
  }
}

TEST(KSSimpleLayoutTest, UnreadableDateShowsZeros) {
  KSLG::KSSimpleLayout layout;
  layout.SetLogLevelEnabled(false);
  layout.SetThreadIDEnabled(false);
  layout.SetEventCategoryEnabled(false);
  layout.SetMessageEnabled(false);
  layout.SetDateEnabled(true);
  layout.SetTimeEnabled(true);
  StackEvent e(1, u"", u"");
  e.event.dateTime = KSDateTime();
  EXPECT_EQ(Format(layout, e.event), Utf16Bytes(u"0/00/00 00:00:00 \n"));
}

TEST(KSSimpleLayoutTest, GettersFollowSetters) {
  KSLG::KSSimpleLayout layout;
  EXPECT_FALSE(layout.IsNDCEnabled());
  layout.SetNDCEnabled(true);
  layout.SetFilePathEnabled(true);
  layout.SetFileLineEnabled(true);
  layout.SetMessageEnabled(false);
  EXPECT_TRUE(layout.IsNDCEnabled());
  EXPECT_TRUE(layout.IsFilePathEnabled());
  EXPECT_TRUE(layout.IsFileLineEnabled());
  EXPECT_FALSE(layout.IsMessageEnabled());
  EXPECT_TRUE(layout.IsLogLevelEnabled());
  EXPECT_EQ(layout.GetSwitches(), 29u - 8u + 64u + 512u + 1024u);
}

TEST(KSSimpleLayoutTest, NarrowCharacterSetsAreByteExact) {
  struct Case {
    const char16_t* set;
    const char* expected;
  } cases[] = {
      {u"utf8", "[INFO]  \xE3\x83\xAD\xE3\x82\xB0 [thread:0x1a2c] \xE6\x97\xA5\xE6\x9C\xAC a \n"},
      {u"SJIS", "[INFO]  \x83\x8D\x83\x4F [thread:0x1a2c] \x93\xFA\x96\x7B a \n"},
  };
  for (const Case& c : cases) {
    KSLG::KSSimpleLayout layout;
    layout.SetCharacterSet(c.set);
    StackEvent e(KSLG::KS_LOG_LEVEL_INFO, u"ログ", u"日本 a");
    bool ok = false;
    EXPECT_EQ(Format(layout, e.event, &ok), std::string(c.expected));
    EXPECT_TRUE(ok);
    EXPECT_EQ(layout.GetHeader(), nullptr);
  }
}

TEST(KSSimpleLayoutTest, LongTextIsCutInNarrowSetsAndReportsIt) {
  KSLG::KSSimpleLayout layout;
  layout.SetCharacterSet(u"utf8");
  layout.SetLogLevelEnabled(false);
  layout.SetThreadIDEnabled(false);
  layout.SetEventCategoryEnabled(false);
  const std::u16string text(300, u'x');
  StackEvent e(1, u"", text.c_str());
  bool ok = true;
  EXPECT_EQ(Format(layout, e.event, &ok), std::string(255, 'x') + " \n");
  EXPECT_FALSE(ok);

  // Multi-byte characters are never split: 100 three-byte characters give
  // 85 whole ones.
  const std::u16string wide(100, u'日');
  StackEvent w(1, u"", wide.c_str());
  EXPECT_EQ(Format(layout, w.event, &ok).size(), 85u * 3 + 2);
  EXPECT_FALSE(ok);

  // A character code page 932 cannot hold ends the field there.
  layout.SetCharacterSet(u"sjis");
  StackEvent s(1, u"", u"ab\u00E9cd");
  EXPECT_EQ(Format(layout, s.event, &ok), "ab \n");
  EXPECT_FALSE(ok);

  // UTF-16 writes the whole text.
  layout.SetCharacterSet(u"utf16");
  EXPECT_EQ(Format(layout, e.event, &ok), Utf16Bytes(text + u" \n"));
  EXPECT_TRUE(ok);
}

TEST(KSSimpleLayoutTest, ShortWriteIsReportedAndTheRestStillWritten) {
  KSLG::KSSimpleLayout layout;
  StackEvent e(KSLG::KS_LOG_LEVEL_INFO, u"A.B", u"hello");
  CaptureWriter writer(6);
  EXPECT_FALSE(layout.Format(e.event, writer));
  EXPECT_EQ(writer.bytes, Utf16Bytes(u"[IN"));
  EXPECT_GE(writer.writes, 3);
}

TEST(KSSimpleLayoutTest, EmbeddedZeroEndsATextField) {
  KSLG::KSSimpleLayout layout;
  layout.SetLogLevelEnabled(false);
  layout.SetThreadIDEnabled(false);
  layout.SetEventCategoryEnabled(false);
  StackEvent e(1, u"", u"");
  e.event.message.assign(u"ab\0cd", 5);
  EXPECT_EQ(Format(layout, e.event), Utf16Bytes(u"ab \n"));
}

TEST(KSLayoutTest, CharacterSetNames) {
  struct Case {
    const char16_t* text;
    uint8_t expected;
  } cases[] = {{u"utf8", CS_UTF8},      {u"UTF8", CS_UTF8},       {u"sjis", CS_SHIFT_JIS},
               {u"SJIS", CS_SHIFT_JIS}, {u"Utf16", CS_UTF16},     {u"utf-8", CS_SHIFT_JIS},
               {u"", CS_SHIFT_JIS},     {u"sjis2", CS_SHIFT_JIS}, {nullptr, CS_SHIFT_JIS}};
  for (const Case& c : cases) {
    KSLG::KSSimpleLayout layout;
    layout.SetCharacterSetCode(CS_SHIFT_JIS);
    layout.SetCharacterSet(c.text);
    EXPECT_EQ(layout.GetCharacterSet(), c.expected);
  }
  KSLG::KSSimpleLayout layout;
  EXPECT_EQ(layout.GetCharacterSet(), CS_UTF16);
  EXPECT_EQ(std::u16string(layout.GetHeader()), u"\uFEFF");
  EXPECT_EQ(layout.GetFooter(), nullptr);
}

TEST(KSPatternLayoutTest, KeepsAPatternAndFormatsNothing) {
  KSLG::KSPatternLayout empty(u"");
  EXPECT_EQ(Str(empty.GetPattern()), u"%p %n");
  KSLG::KSPatternLayout plain;
  EXPECT_EQ(Str(plain.GetPattern()), u"%p %n");
  KSLG::KSPatternLayout given(u"%m");
  EXPECT_EQ(Str(given.GetPattern()), u"%m");
  given.SetPattern(nullptr);
  EXPECT_EQ(Str(given.GetPattern()), u"%p %n");
  EXPECT_EQ(given.ResetPattern(), 0);
  StackEvent e(1, u"a", u"b");
  bool ok = true;
  EXPECT_EQ(Format(given, e.event, &ok), "");
  EXPECT_FALSE(ok);
}

} // namespace
