#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/debug/Debug.h"
#include "tests/support/ScopedPanicMode.h"

namespace {
void CaptureInto(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

class CapturedDebugOutput {
public:
  CapturedDebugOutput() { platform::os::SetDebugOutputSink(CaptureInto, &text); }
  ~CapturedDebugOutput() { platform::os::SetDebugOutputSink(nullptr, nullptr); }
  std::string text;
};
} // namespace

TEST(KSPanicDeathTest, CoreDumpModePrintsTheFramedReportAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
        KS_PANIC("KSSomewhere", 42, "broken %d", 7);
      },
      "---------------------------------\n\\[Kestrane2 Panic\\] \nKSSomewhere\\(42\\)\nbroken 7\n"
      "---------------------------------\nKS_PANIC is firing core dump...\n");
}

TEST(KSPanicDeathTest, NullSourceFilePrintsTheNullText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KSSetPanicMode(KS_PANIC_MODE_INVOKE_DEBUGGER);
        KS_PANIC(nullptr, 67, "Tried to create container with incompatible heap.");
      },
      "<NULL>\\(67\\)\nTried to create container with incompatible heap.\n-+\nKS_PANIC is invoking "
      "Debugger...\nKS_PANIC is firing core dump...");
}

TEST(KSPanicDeathTest, APanicWhileReportingWritesOneLineAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KSSetPanicMode(KS_PANIC_MODE_CORE_DUMP);
        platform::os::SetDebugOutputSink([](const char*, void*) { KS_PANIC("sink", 1, "again"); }, nullptr);
        KS_PANIC("first", 1, "first");
      },
      "KS_PANIC raised while reporting a panic; aborting.");
}

TEST(KSPanic, ThrowModeRaisesTheFormattedMessageAndPrintsNothing) {
  CapturedDebugOutput output;
  ScopedPanicMode mode;
  size_t blocksBefore = KSGetSystemHeapAllocatedBlockCount();
  try {
    KS_PANIC("file", 3, "value %d of %s", 12, "thing");
    FAIL() << "KS_PANIC returned";
  } catch (const kestrane2::KSPanicException& e) {
    EXPECT_STREQ(e.GetMessage(), "value 12 of thing");
    EXPECT_EQ(e.GetTypeId(), 3u);
    EXPECT_EQ(KSGetSystemHeapAllocatedBlockCount(), blocksBefore + 1); // the message, on the system heap
  }
  EXPECT_EQ(KSGetSystemHeapAllocatedBlockCount(), blocksBefore);
  EXPECT_EQ(output.text, "");
}

TEST(KSPanic, ModeByName) {
  ScopedPanicMode keep(KS_PANIC_MODE_CORE_DUMP);
  struct Case {
    const char16_t* name;
    int32_t mode;
  } cases[] = {{u"ThrowException", 2}, {u"InvokeDebugger", 1}, {u"throwexception", 1}, {u"", 1}, {u"CoreDump", 0}};
  for (const Case& c : cases) {
    KSSetPanicModeByName(c.name);
    EXPECT_EQ(KSGetPanicMode(), c.mode);
  }
}

TEST(KSException, BaseAnswers) {
  struct Plain : KSPFD::KSException {};
  Plain plain;
  EXPECT_STREQ(plain.GetMessage(), "unknown");
  EXPECT_EQ(plain.GetTypeId(), 1u);
  kestrane2::KSPanicException copy(plain);
  EXPECT_STREQ(copy.GetMessage(), "unknown");
}

TEST(KSHandlerFrame, ARaiseArrivesInTheInnermostFrame) {
  ScopedPanicMode mode;
  KSPFD::KSHandlerFrame frame;
  int rc = KSPFD::KSProtect(frame, [] { KS_PANIC("f", 1, "inner %s", "text"); });
  ASSERT_EQ(rc, -1);
  ASSERT_NE(frame.exception, nullptr);
  EXPECT_STREQ(frame.exception->GetMessage(), "inner text");
  EXPECT_EQ(frame.exception->GetTypeId(), 3u);
  EXPECT_EQ(KSPFD::KSGetCurrentHandlerFrame(), &frame);
  KSPFD::KSEndHandler(&frame);
  EXPECT_EQ(frame.exception, nullptr);
  EXPECT_EQ(KSPFD::KSGetCurrentHandlerFrame(), nullptr);

  KSPFD::KSHandlerFrame quiet;
  EXPECT_EQ(KSPFD::KSProtect(quiet, [] {}), 0);
}

TEST(KSHandlerFrame, RethrowMovesTheExceptionToTheNextOuterFrame) {
  ScopedPanicMode mode;
  KSPFD::KSHandlerFrame outer, inner;
  int outerRc = KSPFD::KSProtect(outer, [&] {
    int innerRc = KSPFD::KSProtect(inner, [] { KS_PANIC("f", 1, "moving"); });
    ASSERT_EQ(innerRc, -1);
    KSPFD::KSRethrow();
  });
  ASSERT_EQ(outerRc, -1);
  EXPECT_EQ(inner.exception, nullptr);
  KSPFD::KSEndHandler(&inner); // frees nothing
  ASSERT_NE(outer.exception, nullptr);
  EXPECT_STREQ(outer.exception->GetMessage(), "moving");
  KSPFD::KSEndHandler(&outer);
}
