#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/kernel/allocator/KSStdAllocator.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;

namespace {

using KSLogHandleTest = LoggingTest;

TEST_F(KSLogHandleTest, LevelChangesReachTheHandle) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"Game");
  KSLG::KSLogHandle handle(u"Game");
  KSLG::Debug(handle, u"debug");
  EXPECT_EQ(handle.generation.load(), KSLG::KSLogConfigGeneration.load());
  repository->CreateCategory(u"Game")->SetLevel(KSLG::KS_LOG_LEVEL_WARN);
  EXPECT_NE(handle.generation.load(), KSLG::KSLogConfigGeneration.load());
  KSLG::Info(handle, u"info");
  KSLG::Warn(handle, u"warn");
  KSLG::Error(handle, u"error");
  EXPECT_EQ(out->records.Messages(), (std::vector<std::u16string>{u"debug", u"warn", u"error"}));
}

TEST_F(KSLogHandleTest, NameWithoutCategoryTakesTheAncestors) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"Game");
  repository->CreateCategory(u"Game")->SetLevel(KSLG::KS_LOG_LEVEL_NOTICE);
  KSLG::KSLogHandle handle(u"Game.Field.Enemy");
  KSLG::Info(handle, u"below");
  KSLG::Notice(handle, u"at");
  const std::vector<Record> records = out->records.Get();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, u"Game");
  EXPECT_EQ(records[0].eventCategory, u"Game.Field.Enemy");
  EXPECT_EQ(records[0].level, KSLG::KS_LOG_LEVEL_NOTICE);
}

TEST_F(KSLogHandleTest, LevelsOutsideTheNamedOnes) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"L");
  KSLG::KSCategory* category = repository->CreateCategory(u"L");
  KSLG::KSLogHandle handle(u"L");
  struct Case {
    KSLG::KSLogLevel categoryLevel;
    KSLG::KSLogLevel logged;
    bool written;
  } cases[] = {{KSLG::KS_LOG_LEVEL_DEBUG, 0, false},
               {KSLG::KS_LOG_LEVEL_DEBUG, -1, false},
               {KSLG::KS_LOG_LEVEL_DEBUG, INT_MIN, false},
               {KSLG::KS_LOG_LEVEL_DEBUG, INT_MAX, true},
               {KSLG::KS_LOG_LEVEL_FATAL, KSLG::KS_LOG_LEVEL_FATAL + 1, true},
               {KSLG::KS_LOG_LEVEL_FATAL, KSLG::KS_LOG_LEVEL_FATAL - 1, false},
               {0, INT_MAX, false},
               {INT_MIN, INT_MAX, false},
               {1, 1, true}};
  for (const Case& c : cases) {
    category->SetLevel(c.categoryLevel);
    const size_t before = out->records.Count();
    KSLG::Log(handle, c.logged, u"x");
    EXPECT_EQ(out->records.Count() - before, c.written ? 1u : 0u) << c.categoryLevel << " " << c.logged;
  }
}

TEST_F(KSLogHandleTest, BuiltEventsWaitForTheirOwner) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"E");
  repository->CreateCategory(u"E")->SetLevel(KSLG::KS_LOG_LEVEL_ERROR);
  KSLG::KSLogHandle handle(u"E");
  EXPECT_EQ(KSLG::MakeWarnEvent(handle, u"below"), nullptr);
  KSLG::KSLogEvent* event = KSLG::MakeErrorEvent(handle, u"code %d in %s", 42, u"field");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetLevel(), KSLG::KS_LOG_LEVEL_ERROR);
  EXPECT_EQ(Str(event->GetMessage()), u"code 42 in field");
  EXPECT_EQ(std::u16string(event->GetSourceFile()), u"");
  EXPECT_EQ(event->GetSourceLine(), 0);
  EXPECT_EQ(event->GetThreadId(), KSKR::KSThread::GetCurrentThreadId());
  EXPECT_TRUE(event->GetNdc().empty());
  EXPECT_EQ(out->records.Count(), 0u);
  Manager()->Log(event);
  EXPECT_EQ(out->records.Messages(), std::vector<std::u16string>{u"code 42 in field"});
}

TEST_F(KSLogHandleTest, EventsCarryTheInjectedTime) {
  ScopedClock clock;
  KSLG::KSLogHandle handle(u"T");
  KSLG::KSLogEvent* event = KSLG::MakeInfoEvent(handle, u"t");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetDateTime().GetYear(), 2024);
  EXPECT_EQ(event->GetDateTime().GetSecond(), 9);
  KSLG::KSDestroyLogEvent(event);
}

TEST_F(KSLogHandleTest, NarrowTextIsCodePage932) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"N");
  KSLG::KSLogHandle handle(u"N");
  const KSCharacterCode utf8 = CS_UTF8;
  struct Case {
    const char* format;
    const KSCharacterCode* charset;
    std::u16string expected;
  } cases[] = {
      {"\x93\xfa\x96\x7b %d", nullptr, u"日本 7"},
      {"\x83\x8d\x83\x4f", nullptr, u"ログ"},
      // A lead byte with nothing after it ends the text; a pair with a byte
      // that cannot trail becomes the replacement character.
      {"abc\x83", nullptr, u"abc"},
      {"ab\x81\x7f"
       "cd",
       nullptr, u"ab?cd"},
      {"\xE6\x97\xA5 %d", &utf8, u"日 7"},
      {"", nullptr, u""},
  };
  for (const Case& c : cases) {
    const size_t before = out->records.Count();
    KSLG::InfoAWithCharset(handle, c.charset, c.format, 7);
    ASSERT_EQ(out->records.Count(), before + 1) << c.format;
    EXPECT_EQ(out->records.Get().back().message, c.expected) << c.format;
  }
  KSLG::ErrorA(handle, "%s!", "\x83\x8d");
  EXPECT_EQ(out->records.Get().back().message, u"ロ!");
  KSLG::KSLogEvent* event = KSLG::MakeEventA(handle, KSLG::KS_LOG_LEVEL_INFO, "\x83\x4f");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(Str(event->GetMessage()), u"グ");
  KSLG::KSDestroyLogEvent(event);
}

TEST_F(KSLogHandleTest, MessagesLongerThanTheHeapAreDropped) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"Big");
  KSLG::KSLogHandle handle(u"Big");
  const std::u16string huge(100000, u'h');
  const std::string hugeNarrow(100000, 'h');
  KSKR::KSAllocationTransaction::Run([&] {
    // A caller's own open transaction survives the logging call.
    KSLG::Info(handle, u"%s", huge.c_str());
    KSLG::InfoA(handle, "%s", hugeNarrow.c_str());
    EXPECT_EQ(KSKR::detail::TransactionFlag(), 1);
  });
  EXPECT_EQ(out->records.Count(), 0u);
  const std::u16string large(5000, u'l');
  KSLG::Info(handle, u"%s", large.c_str());
  KSLG::InfoA(handle, "%s", std::string(3000, 'n').c_str());
  const std::vector<std::u16string> messages = out->records.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], large);
  EXPECT_EQ(messages[1], std::u16string(3000, u'n'));
}

TEST_F(KSLogHandleTest, ConfigurationChangesAreSeenByEveryHandle) {
  MemoryAppender* out = AddMemoryAppender(u"out", u"");
  KSLG::KSLogHandle a(u"net.tcp");
  KSLG::KSLogHandle b(u"net.udp");
  KSLG::Info(a, u"a1");
  KSLG::Info(b, u"b1");
  repository->CreateCategory(u"net")->SetLevel(KSLG::KS_LOG_LEVEL_ERROR);
  KSLG::Info(a, u"a2");
  KSLG::Info(b, u"b2");
  repository->RemoveCategory(u"net");
  KSLG::Info(a, u"a3");
  EXPECT_EQ(out->records.Messages(), (std::vector<std::u16string>{u"a1", u"b1", u"a3"}));
}

} // namespace
