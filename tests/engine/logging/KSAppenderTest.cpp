#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "engine/logging/appender/KSConsoleAppender.h"
#include "engine/logging/appender/KSFileAppender.h"
#include "engine/logging/appender/KSStdOutAppender.h"
#include "engine/logging/layout/KSPatternLayout.h"
#include "engine/logging/layout/KSSimpleLayout.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;

namespace {

std::u16string FromUtf8(const std::string& text) { return iotest::U16(text); }

// A layout of the repository in the given character set, with only the
// message switched on.
KSLG::KSSimpleLayout* MessageLayout(KSLG::KSCategoryRepository* repository, const char16_t* name,
                                    const char16_t* characterSet) {
  auto* layout = static_cast<KSLG::KSSimpleLayout*>(repository->CreateLayout("KSSimpleLayout", name));
  layout->SetCharacterSet(characterSet);
  layout->SetLogLevelEnabled(false);
  layout->SetThreadIDEnabled(false);
  layout->SetEventCategoryEnabled(false);
  return layout;
}

using KSConsoleAppenderTest = LoggingTest;

TEST_F(KSConsoleAppenderTest, WritesLinesWithoutTheByteOrderMark) {
  KSLG::KSLogHandle handle(u"Game");
  KSLG::Warn(handle, u"hello %d", 5);
  const std::vector<std::string> pieces = debug.Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  const std::u16string text = FromUtf8(pieces[0]);
  EXPECT_EQ(text.find(u"[WARN]  Game [thread:0x"), 0u) << pieces[0];
  EXPECT_EQ(text.substr(text.size() - 9), u"hello 5 \n");
  EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos);
}

TEST_F(KSConsoleAppenderTest, LongEventsGoOutInPiecesOf511Characters) {
  auto* console = static_cast<KSLG::KSConsoleAppender*>(repository->GetAppender(nullptr));
  console->SetLayout(MessageLayout(repository, u"M", u"utf16"));
  const std::u16string message(1200, u'm');
  KSLG::KSLogHandle handle(u"Game");
  KSLG::Error(handle, u"%s", message.c_str());
  const std::vector<std::string> pieces = debug.Pieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(FromUtf8(pieces[0]), std::u16string(511, u'm'));
  EXPECT_EQ(FromUtf8(pieces[1]), std::u16string(511, u'm'));
  EXPECT_EQ(FromUtf8(pieces[2]), std::u16string(178, u'm') + u" \n");
}

TEST_F(KSConsoleAppenderTest, WriterSkipsOnlyALeadingMarkAndKeepsItsChannel) {
  KSLG::KSConsoleAppender::ConsoleWriter writer;
  EXPECT_EQ(writer.WriteWideString(u"\uFEFFab"), 4u);
  EXPECT_EQ(writer.WriteWideString(u"c\uFEFF"), 4u);
  writer.SetChannel(3);
  EXPECT_EQ(writer.GetChannel(), 3u);
  writer.Flush();
  writer.Flush();
  const std::vector<std::string> pieces = debug.Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(FromUtf8(pieces[0]), u"abc\uFEFF");
  writer.Close();
  EXPECT_FALSE(writer.IsOpen());
}

// ---------------------------------------------------------------------------
// File appender

class KSFileAppenderTest : public LoggingTest {
protected:
  void SetUp() override {
    LoggingTest::SetUp();
    KSIO::KSFileSystem::Shutdown();
    ASSERT_TRUE(platform::os::CreateTemporaryFolder("morvath-log-", folder_));
    folder_ += '/';
  }
  void TearDown() override {
    LoggingTest::TearDown();
    platform::os::RemoveTree(folder_.c_str());
  }

  std::u16string Path(const std::string& relative) { return iotest::U16(folder_ + relative); }
  std::string Read(const std::string& relative) { return iotest::ReadHostFile(folder_ + relative); }
  bool Exists(const std::string& relative) { return iotest::HostExists(folder_ + relative); }

  KSLG::KSFileAppender* MakeFileAppender(const char16_t* name, const char16_t* category) {
    auto* appender = static_cast<KSLG::KSFileAppender*>(repository->CreateAppender("KSFileAppender", name));
    repository->CreateCategory(category)->AddAppender(appender);
    repository->CreateCategory(category)->SetTerminating(true);
    return appender;
  }

  std::string folder_;
};

TEST_F(KSFileAppenderTest, ByteOrderMarkOnlyForUtf16) {
  struct Case {
    const char16_t* set;
    std::string expected;
  } cases[] = {
      {u"utf16", "\xFF\xFE" + Utf16Bytes(u"one \ntwo \n")}, {u"utf8", "one \ntwo \n"}, {u"sjis", "one \ntwo \n"}};
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string file = "log" + std::to_string(n) + ".txt";
    const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + n));
    const std::u16string category = u"File" + std::u16string(1, static_cast<char16_t>(u'0' + n));
    KSLG::KSFileAppender* appender = MakeFileAppender(name.c_str(), category.c_str());
    appender->SetLayout(MessageLayout(repository, name.c_str(), c.set));
    appender->SetFilePath(Path(file).c_str());
    EXPECT_FALSE(Exists(file)) << "nothing is written before the first event";
    KSLG::KSLogHandle handle(category.c_str());
    KSLG::Info(handle, u"one");
    KSLG::Info(handle, u"two");
    EXPECT_EQ(Read(file), c.expected);
    ++n;
  }
}

TEST_F(KSFileAppenderTest, PatternLayoutWritesOnlyTheMark) {
  KSLG::KSFileAppender* appender = MakeFileAppender(u"P", u"Pat");
  appender->SetLayout(repository->CreateLayout("KSPatternLayout", u"pattern"));
  appender->SetFilePath(Path("pattern.txt").c_str());
  KSLG::KSLogHandle handle(u"Pat");
  KSLG::Info(handle, u"lost");
  EXPECT_EQ(Read("pattern.txt"), "\xFF\xFE");
}

TEST_F(KSFileAppenderTest, DatedNamesAreNumberedWhenTaken) {
  ScopedClock clock;
  platform::os::CreateDirectory((folder_ + "log").c_str());
  platform::os::CreateDirectory((folder_ + "log.d").c_str());
  const std::u16string base = Path("");
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {{"log/game.txt", "log/game_20240305_070809.txt"},
               {"log/game.txt", "log/game_20240305_070809_0.txt"},
               {"log/game.txt", "log/game_20240305_070809_1.txt"},
               {"log/game", "log/game_20240305_070809"},
               {"log.d/game", "log.d/game_20240305_070809"}};
  for (const Case& c : cases) {
    const KSTX::KSWString resolved = KSLG::KSResolveDatedLogPath(
        Path(c.given).c_str(),
        [] {
          KSDateTime when;
          FixedClock(when);
          return when;
        }(),
        KSGetRuntimeHeapAllocator());
    EXPECT_EQ(Str(resolved), Path(c.expected)) << c.given;
    iotest::WriteHostFile(iotest::U8(Str(resolved)), "taken");
  }

  // Through the appender: the name is fixed when the path is set.
  KSLG::KSFileAppender* appender = MakeFileAppender(u"D", u"Dated");
  appender->SetLayout(MessageLayout(repository, u"D", u"utf8"));
  appender->SetCreateDate(true);
  appender->SetFilePath(Path("log/dated.log").c_str());
  EXPECT_EQ(std::u16string(appender->GetFilePath()), Path("log/dated_20240305_070809.log"));
  KSLG::KSLogHandle handle(u"Dated");
  KSLG::Info(handle, u"x");
  EXPECT_EQ(Read("log/dated_20240305_070809.log"), "x \n");

  // The switch must come first.
  KSLG::KSFileAppender* late = MakeFileAppender(u"L", u"Late");
  late->SetFilePath(Path("log/late.log").c_str());
  late->SetCreateDate(true);
  EXPECT_EQ(std::u16string(late->GetFilePath()), Path("log/late.log"));
}

TEST_F(KSFileAppenderTest, ExistingFileIsEmptiedUnlessAppending) {
  iotest::WriteHostFile(folder_ + "old.txt", "previous content\n");
  iotest::WriteHostFile(folder_ + "keep.txt", "previous\n");
  KSLG::KSFileAppender* fresh = MakeFileAppender(u"O", u"Old");
  fresh->SetLayout(MessageLayout(repository, u"O", u"utf8"));
  fresh->SetFilePath(Path("old.txt").c_str());
  KSLG::KSFileAppender* keep = MakeFileAppender(u"K", u"Keep");
  keep->SetLayout(MessageLayout(repository, u"K", u"utf8"));
  keep->SetAppend(true);
  keep->SetFilePath(Path("keep.txt").c_str());
  KSLG::KSLogHandle oldHandle(u"Old");
  KSLG::KSLogHandle keepHandle(u"Keep");
  KSLG::Info(oldHandle, u"new");
  KSLG::Info(keepHandle, u"new");
  EXPECT_EQ(Read("old.txt"), "new \n");
  EXPECT_EQ(Read("keep.txt"), "previous\nnew \n");
}

TEST_F(KSFileAppenderTest, OpenFailureOnTheRootIsReportedOncePerStreak) {
  MemoryAppender* watcher = AddMemoryAppender(u"watch", u"");
  auto* appender = static_cast<KSLG::KSFileAppender*>(repository->CreateAppender("KSFileAppender", u"broken"));
  repository->GetRootCategory()->AddAppender(appender);
  appender->SetLayout(MessageLayout(repository, u"B", u"utf8"));
  appender->SetFilePath(Path("missing/app.log").c_str());

  KSLG::KSLogHandle handle(u"Game");
  for (int32_t i = 0; i < 3; ++i)
    KSLG::Info(handle, u"event %d", i);
  std::vector<std::u16string> expected = {u"event 0", u"Failed to Open.", u"event 1", u"event 2"};
  EXPECT_EQ(watcher->records.Messages(), expected);
  const std::vector<Record> records = watcher->records.Get();
  EXPECT_EQ(records[1].level, KSLG::KS_LOG_LEVEL_ERROR);
  EXPECT_EQ(records[1].eventCategory, u"broken");

  // Once the file can be opened the streak ends; a later failure reports
  // again.
  platform::os::CreateDirectory((folder_ + "missing").c_str());
  KSLG::Info(handle, u"written");
  EXPECT_EQ(Read("missing/app.log"), "written \n");
  appender->SetFilePath(Path("gone/app.log").c_str());
  KSLG::Info(handle, u"lost");
  expected.insert(expected.end(), {u"written", u"lost", u"Failed to Open."});
  EXPECT_EQ(watcher->records.Messages(), expected);
}

TEST_F(KSFileAppenderTest, PlainWriterAppenderNeverHasAWriter) {
  MemoryAppender* watcher = AddMemoryAppender(u"watch", u"W");
  KSLG::KSAppender* plain = repository->CreateAppender("KSWriterAppender", u"plain");
  ASSERT_NE(plain, nullptr);
  repository->CreateCategory(u"W")->AddAppender(plain);
  repository->CreateCategory(u"W")->SetTerminating(true);
  KSLG::KSLogHandle handle(u"W");
  KSLG::Info(handle, u"a");
  KSLG::Info(handle, u"b");
  EXPECT_EQ(watcher->records.Messages(), (std::vector<std::u16string>{u"a", u"b"}));
  ASSERT_EQ(debug.Pieces().size(), 1u) << "one report, through the root's console";
  EXPECT_NE(debug.Pieces()[0].find("Failed to Open."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Standard output

class CoutCapture {
public:
  CoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(previous_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string Text() {
    std::cout.flush();
    return buffer_.str();
  }

private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

using KSStdOutAppenderTest = LoggingTest;

TEST_F(KSStdOutAppenderTest, WritesLinesWithoutAMark) {
  CoutCapture capture;
  KSLG::KSAppender* out = repository->CreateAppender("KSStdOutAppender", u"out");
  ASSERT_NE(out, nullptr);
  out->SetLayout(MessageLayout(repository, u"S", u"utf16"));
  repository->CreateCategory(u"Std")->AddAppender(out);
  repository->CreateCategory(u"Std")->SetTerminating(true);
  KSLG::KSLogHandle handle(u"Std");
  KSLG::Info(handle, u"first");
  KSLG::Info(handle, u"日本");
  EXPECT_EQ(capture.Text(), "first \n\xE6\x97\xA5\xE6\x9C\xAC \n");
}

} // namespace
