#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/KSAssertEventManagerImpl.h"
#include "engine/runtime/KSWin32DialogAssertHandler.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/debug/MessageBox.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

using namespace KSSY;

namespace {

using Journal = std::vector<std::string>;

class RecordingListener : public KSAssertEventListener {
public:
  RecordingListener() = default;
  RecordingListener(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void Set(Journal* journal, std::string name) {
    journal_ = journal;
    name_ = std::move(name);
  }
  void HandleAssertEvent(const KSAssertEvent& event) override {
    journal_->push_back(name_ + ":" + std::to_string(event.kind));
    lines.push_back(event.line);
    if (onEvent) onEvent(event);
  }
  std::vector<int32_t> lines;
  std::function<void(const KSAssertEvent&)> onEvent;

private:
  Journal* journal_ = nullptr;
  std::string name_;
};

// Answers `answer` once it has been asked `polls` times.
class ScriptedSocket : public KSAssertInputEventSocket {
public:
  void Set(Journal* journal, std::string name, int32_t polls, int32_t answer) {
    journal_ = journal;
    name_ = std::move(name);
    polls_ = polls;
    answer_ = answer;
  }
  void OnWaitBegin() override { journal_->push_back(name_ + ":begin"); }
  void OnWaitEnd() override { journal_->push_back(name_ + ":end"); }
  int32_t GetInput() override {
    journal_->push_back(name_ + ":ask");
    return ++asked_ >= polls_ ? answer_ : KS_ASSERT_INPUT_NONE;
  }

private:
  Journal* journal_ = nullptr;
  std::string name_;
  int32_t polls_ = 1;
  int32_t answer_ = KS_ASSERT_INPUT_RETRY;
  int32_t asked_ = 0;
};

KSAssertEvent MakeEvent(int32_t line = 12) {
  KSAssertEvent event;
  event.message = u"x > 0";
  event.file = u"Source/Thing.cpp";
  event.line = line;
  return event;
}

class AssertManagerTest : public ::testing::Test {
protected:
  AssertManagerTest() : manager(&allocator) {
    // The dialog is tested on its own; the rest talks to recorders.
    manager.RemoveListener(KSGetWin32DialogAssertHandler());
    manager.RemoveInputSocket(KSGetWin32DialogAssertHandler());
  }
  TestAllocator allocator;
  KSAssertEventManagerImpl manager;
  Journal journal;
};

} // namespace

TEST_F(AssertManagerTest, ListenersHearTheRaiseEveryWaitingPassAndTheEnd) {
  RecordingListener listener(&journal, "L");
  ScriptedSocket socket;
  socket.Set(&journal, "S", 3, KS_ASSERT_INPUT_RETRY);
  manager.AddListener(&listener);
  manager.AddInputSocket(&socket);
  manager.RaiseAssert(MakeEvent(77));
  EXPECT_EQ(journal, (Journal{"L:0", "S:begin", "S:ask", "L:2", "S:ask", "L:2", "S:ask", "L:2", "S:end", "L:1"}));
  EXPECT_EQ(listener.lines, (std::vector<int32_t>(5, 77)));
}

TEST_F(AssertManagerTest, AnswersMapToTheResult) {
  struct Case {
    int32_t answer;
    bool suppress;
    bool invokeDebugger;
  } cases[] = {
      {KS_ASSERT_INPUT_ABORT, false, true},
      {KS_ASSERT_INPUT_IGNORE, true, false},
      {KS_ASSERT_INPUT_RETRY, false, false},
  };
  for (const Case& c : cases) {
    ScriptedSocket socket;
    socket.Set(&journal, "S", 1, c.answer);
    manager.AddInputSocket(&socket);
    const KSAssertResult result = manager.RaiseAssert(MakeEvent());
    manager.RemoveInputSocket(&socket);
    EXPECT_EQ(result.suppress, c.suppress) << c.answer;
    EXPECT_EQ(result.invokeDebugger, c.invokeDebugger) << c.answer;
  }
}

TEST_F(AssertManagerTest, VisitsInAddressOrderAndTheFirstAnswerEndsTheAsking) {
  RecordingListener listeners[2];
  ScriptedSocket sockets[2];
  listeners[0].Set(&journal, "L0");
  listeners[1].Set(&journal, "L1");
  sockets[0].Set(&journal, "S0", 1, KS_ASSERT_INPUT_IGNORE);
  sockets[1].Set(&journal, "S1", 1, KS_ASSERT_INPUT_ABORT);
  // Registered in reverse; visited by address.
  manager.AddListener(&listeners[1]);
  manager.AddListener(&listeners[0]);
  manager.AddInputSocket(&sockets[1]);
  manager.AddInputSocket(&sockets[0]);
  const KSAssertResult result = manager.RaiseAssert(MakeEvent());
  EXPECT_TRUE(result.suppress);
  EXPECT_EQ(journal, (Journal{"L0:0", "L1:0", "S0:begin", "S1:begin", "S0:ask", "L0:2", "L1:2", "S0:end", "S1:end",
                              "L0:1", "L1:1"}));
}

TEST_F(AssertManagerTest, RegisteringTwiceNotifiesOnceAndRemovingAStrangerChangesNothing) {
  RecordingListener listener(&journal, "L");
  RecordingListener stranger(&journal, "X");
  EXPECT_TRUE(manager.AddListener(&listener));
  EXPECT_TRUE(manager.AddListener(&listener));
  EXPECT_TRUE(manager.RemoveListener(&stranger));
  EXPECT_TRUE(manager.RemoveInputSocket(nullptr));
  manager.RaiseAssert(MakeEvent());
  EXPECT_EQ(journal, (Journal{"L:0", "L:1"}));
}

TEST_F(AssertManagerTest, WithoutAnySocketTheAnswerIsRetryAtOnce) {
  RecordingListener listener(&journal, "L");
  manager.AddListener(&listener);
  const KSAssertResult result = manager.RaiseAssert(MakeEvent());
  EXPECT_FALSE(result.suppress);
  EXPECT_FALSE(result.invokeDebugger);
  EXPECT_EQ(journal, (Journal{"L:0", "L:1"}));
}

TEST_F(AssertManagerTest, CallbacksMayChangeTheRegistrationsWhileTheyRun) {
  RecordingListener listeners[3];
  ScriptedSocket socket;
  listeners[0].Set(&journal, "L0");
  listeners[1].Set(&journal, "L1");
  listeners[2].Set(&journal, "L2");
  socket.Set(&journal, "S", 1000000, KS_ASSERT_INPUT_NONE); // never answers by itself
  for (RecordingListener& listener : listeners)
    manager.AddListener(&listener);
  manager.AddInputSocket(&socket);
  // The middle listener leaves at the first event; the first one pulls the
  // only socket while the wait runs, which ends it.
  listeners[1].onEvent = [&](const KSAssertEvent&) { manager.RemoveListener(&listeners[1]); };
  listeners[0].onEvent = [&](const KSAssertEvent& event) {
    if (event.kind == KS_ASSERT_EVENT_WAITING) manager.RemoveInputSocket(&socket);
  };
  const KSAssertResult result = manager.RaiseAssert(MakeEvent());
  EXPECT_FALSE(result.suppress);
  EXPECT_FALSE(result.invokeDebugger);
  EXPECT_EQ(journal, (Journal{"L0:0", "L1:0", "L2:0", "S:begin", "S:ask", "L0:2", "L2:2", "L0:1", "L2:1"}));
}

TEST_F(AssertManagerTest, TerminateStopsTheProgramAfterTheEndIsAnnounced) {
  RecordingListener listener(&journal, "L");
  ScriptedSocket socket;
  socket.Set(&journal, "S", 1, KS_ASSERT_INPUT_TERMINATE);
  manager.AddListener(&listener);
  manager.AddInputSocket(&socket);
  EXPECT_EQ(PanicMessageOf([&] { manager.RaiseAssert(MakeEvent()); }),
            "Registered AssertInputEventSocket insisted to terminate program.");
  EXPECT_EQ(journal.back(), "L:1");
}

TEST(AssertManager, AllocatorWithoutContainerCapabilityStops) {
  TestAllocator plain(7002, 0x13);
  EXPECT_EQ(PanicMessageOf([&] { KSAssertEventManagerImpl manager(&plain); }),
            "Tried to create container with incompatible heap.");
}

namespace {

struct BoxCall {
  std::string text;
  std::string caption;
  uint32_t style;
};

class DialogTest : public ::testing::Test {
protected:
  DialogTest() : manager(&allocator) {
    platform::os::SetMessageBoxResponder(Respond, this);
    platform::os::SetDebugOutputSink([](const char*, void*) {}, nullptr);
  }
  ~DialogTest() override {
    platform::os::SetMessageBoxResponder(nullptr, nullptr);
    platform::os::SetDebugOutputSink(nullptr, nullptr);
  }
  static platform::os::MessageBoxAnswer Respond(const char* text, const char* caption, uint32_t style, void* context) {
    auto* self = static_cast<DialogTest*>(context);
    self->calls.push_back(BoxCall{text, caption, style});
    return self->answer;
  }

  TestAllocator allocator;
  KSAssertEventManagerImpl manager; // with the dialog registered
  std::vector<BoxCall> calls;
  platform::os::MessageBoxAnswer answer = platform::os::MessageBoxAnswer::Retry;
};

} // namespace

TEST_F(DialogTest, TheBoxAnswerBecomesTheResult) {
  struct Case {
    platform::os::MessageBoxAnswer answer;
    bool suppress;
    bool invokeDebugger;
  } cases[] = {
      {platform::os::MessageBoxAnswer::Ignore, true, false},
      {platform::os::MessageBoxAnswer::Abort, false, true},
      {platform::os::MessageBoxAnswer::Retry, false, false},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    calls.clear();
    const KSAssertResult result = manager.RaiseAssert(MakeEvent(321));
    EXPECT_EQ(result.suppress, c.suppress);
    EXPECT_EQ(result.invokeDebugger, c.invokeDebugger);
    // One box per raise: the waiting and ended events show nothing.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "Assertion Failed");
    EXPECT_EQ(calls[0].style, 0x12u);
    EXPECT_EQ(calls[0].text, "アサート式がfalseを返しました。\n\n位置:Source/Thing.cpp : 321行\nメッセージ:x > 0\n\n"
                             "デバッガを起動するには[中止]、\nこのまま続行するには[再試行]、\n"
                             "このまま続行し、以後このアサートを表示しないには[無視]を選択してください。");
  }
}

TEST_F(DialogTest, EventsOtherThanTheRaiseShowNothing) {
  KSAssertEvent event = MakeEvent();
  for (int32_t kind : {KS_ASSERT_EVENT_ENDED, KS_ASSERT_EVENT_WAITING}) {
    event.kind = kind;
    KSGetWin32DialogAssertHandler()->HandleAssertEvent(event);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(DialogTest, AnAnswerTheBoxCannotGiveStops) {
  answer = platform::os::MessageBoxAnswer::Yes;
  EXPECT_EQ(PanicMessageOf([&] { manager.RaiseAssert(MakeEvent()); }),
            "KSWin32DialogAssertHandler::HandleAssertEvent() can't reach here.");
}
