#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSTrace.h"
#include "platform/os/debug/Debug.h"

namespace {

// Every piece the debugger output receives, one entry per call.
class CapturedPieces {
public:
  CapturedPieces() { platform::os::SetDebugOutputSink(Capture, this); }
  ~CapturedPieces() { platform::os::SetDebugOutputSink(nullptr, nullptr); }

  std::string Text() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& piece : pieces_)
      all += piece;
    return all;
  }
  std::vector<std::string> Pieces() {
    std::lock_guard lock(mutex_);
    return pieces_;
  }

private:
  static void Capture(const char* text, void* context) {
    auto* self = static_cast<CapturedPieces*>(context);
    std::lock_guard lock(self->mutex_);
    self->pieces_.emplace_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> pieces_;
};

class TraceTest : public ::testing::Test {
protected:
  void SetUp() override { wasEnabled_ = KSIsTraceEnabled(); }
  void TearDown() override {
    KSSetTraceEnabled(wasEnabled_);
    KSClearSuppressedTraceCategories();
  }

private:
  bool wasEnabled_ = true;
};

} // namespace

TEST(TraceDeathTest, TracingIsEnabledUntilSomethingSwitchesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(KSIsTraceEnabled() ? 3 : 4), ::testing::ExitedWithCode(3), "");
}

TEST_F(TraceTest, EachFormWritesWhatTheSwitchAllows) {
  struct Case {
    bool enabled;
    const char* expected;
  } cases[] = {
      {true, "[TRACE] t 1\n"
             "p 2"
             "f 3"
             "[TRACE] <cat> c 4\n"
             "[TRACE] n 5\n"
             "v 6"},
      {false, "f 3"},
  };
  for (const Case& c : cases) {
    CapturedPieces output;
    KSSetTraceEnabled(c.enabled);
    KSTrace("t %d", 1);
    KSTracePrint(false, "p %d", 2);
    KSTracePrint(true, "f %d", 3);
    KSTraceCategory("cat", "c %d", 4);
    KSTraceCategory(nullptr, "n %s", "5");
    [](const char* format, ...) {
      va_list arguments;
      va_start(arguments, format);
      KSTracePrintV(false, format, arguments);
      va_end(arguments);
    }("v %d", 6);
    EXPECT_EQ(output.Text(), c.expected) << "enabled " << c.enabled;
  }
}

TEST_F(TraceTest, EveryPieceIsOneOutputCall) {
  CapturedPieces output;
  KSSetTraceEnabled(true);
  KSTraceCategory("io", "x=%d", 7);
  EXPECT_EQ(output.Pieces(), (std::vector<std::string>{"[TRACE] ", "<", "io", "> ", "x=7", "\n"}));
}

TEST_F(TraceTest, NullFormatWritesNothing) {
  CapturedPieces output;
  KSSetTraceEnabled(true);
  KSTrace(nullptr);
  KSTraceCategory("io", nullptr);
  KSTracePrint(true, nullptr);
  EXPECT_EQ(output.Text(), "");
}

TEST_F(TraceTest, SuppressedCategoriesAreCopiesMatchedByText) {
  CapturedPieces output;
  KSSetTraceEnabled(true);
  char category[8];
  std::strcpy(category, "io");
  KSSuppressTraceCategory(category);
  KSSuppressTraceCategory("io"); // equal text: listed once
  // The caller's buffer changes; what was suppressed stays suppressed.
  std::strcpy(category, "gfx");
  KSTraceCategory("io", "hidden");
  KSTraceCategory("gfx", "shown");
  KSTraceCategory(nullptr, "plain");
  EXPECT_EQ(output.Text(), "[TRACE] <gfx> shown\n[TRACE] plain\n");

  KSSuppressTraceCategory("net");
  KSUnsuppressTraceCategory("io");
  KSTraceCategory("io", "back");
  KSTraceCategory("net", "hidden");
  KSClearSuppressedTraceCategories();
  KSTraceCategory("net", "free");
  EXPECT_EQ(output.Text(), "[TRACE] <gfx> shown\n[TRACE] plain\n[TRACE] <io> back\n[TRACE] <net> free\n");
}

TEST_F(TraceTest, LongTextIsCutToTheBuffer) {
  CapturedPieces output;
  const std::string text(5000, 'x');
  KSTracePrint(true, "%s", text.c_str());
  EXPECT_EQ(output.Text(), std::string(2047, 'x'));
}

TEST_F(TraceTest, CallsFromSeveralThreadsNeverInterleave) {
  CapturedPieces output;
  KSSetTraceEnabled(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        KSTraceCategory("mt", "thread %d line %d", t, i);
    });
  for (std::thread& thread : threads)
    thread.join();
  const std::vector<std::string> pieces = output.Pieces();
  ASSERT_EQ(pieces.size(), 4u * 200u * 6u);
  for (size_t i = 0; i < pieces.size(); i += 6) {
    EXPECT_EQ(pieces[i], "[TRACE] ");
    EXPECT_EQ(pieces[i + 2], "mt");
    EXPECT_EQ(pieces[i + 4].rfind("thread ", 0), 0u);
    EXPECT_EQ(pieces[i + 5], "\n");
  }
}

TEST(TraceDeathTest, PanicReportIsForcedThroughTheTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KSSetTraceEnabled(false);
        KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
        KS_PANIC("KSTraceTest", 9, "report %d", 1);
      },
      "\\[Kestrane2 Panic\\] \nKSTraceTest\\(9\\)\nreport 1\n-+\nKS_PANIC is firing core dump");
}
