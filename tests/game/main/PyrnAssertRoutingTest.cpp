// Tests of the game's assertion routing: the framed debugger text in code
// page 932, the pad socket's decisions, the replacement of the engine's
// default handler and the achievement bridge started first.
#include "game/main/PyrnAssertRouting.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/KSRuntime.h"
#include "engine/runtime/KSWin32DialogAssertHandler.h"
#include "game/pad/Steam_TrophyManager.h"
#include "platform/os/debug/Debug.h"
#include "platform/os/debug/MessageBox.h"
#include "platform/pad/Pad.h"
#include "platform/steam/SteamClient.h"

namespace NS_PYRN {
namespace pyrn_assert_routing_test {

namespace {

namespace os = platform::os;
namespace pad = platform::pad;

constexpr const char* kFrameLine = "---------------------------------------\nAssertion failed.\n";
constexpr const char* kPrompt =
    "[PyrnAssertInputEventSocket] Press pad buttons to proceed.\nA  : Continue\nB  : Ignore this assert\n\n";

class AssertRouting : public testing::Test {
protected:
  void SetUp() override {
    pad::ResetPadHub();
    os::SetDebugOutputSink([](const char* text, void* context) { *static_cast<std::string*>(context) += text; },
                           &debug);
    os::SetMessageBoxResponder(
        [](const char*, const char*, uint32_t, void* context) {
          ++*static_cast<int*>(context);
          return os::MessageBoxAnswer::Ignore;
        },
        &boxes);
  }
  void TearDown() override {
    Steam_TrophyManager::DestroyInstance();
    if (platform::steam::IsSteamRunning()) platform::steam::SteamShutdown();
    platform::steam::SetSteamConfig(platform::steam::SteamConfig());
    os::SetDebugOutputSink(nullptr, nullptr);
    os::SetMessageBoxResponder(nullptr, nullptr);
    pad::ResetPadHub();
  }
  std::string debug;
  int boxes = 0;
};

TEST_F(AssertRouting, OnlyARaisedEventIsWrittenFramedWithFileLineAndReason) {
  PyrnAssertEventListener listener;
  KSSY::KSAssertEvent event;
  event.message = u"index < size";
  event.file = u"engine/x.cpp";
  event.line = 42;
  for (int32_t kind : {KSSY::KS_ASSERT_EVENT_ENDED, KSSY::KS_ASSERT_EVENT_WAITING}) {
    event.kind = kind;
    listener.OnAssertEvent(event);
  }
  EXPECT_EQ(debug, "");
  event.kind = KSSY::KS_ASSERT_EVENT_RAISED;
  listener.OnAssertEvent(event);
  EXPECT_EQ(debug, std::string(kFrameLine) + "engine/x.cpp(42)\nreason:index < size\n");
}

TEST_F(AssertRouting, TheTextIsCodePage932AndBoundedWithItsTerminator) {
  PyrnAssertEventListener listener;
  KSSY::KSAssertEvent event;
  event.message = u"\u65E5\u672C";
  event.file = u"f";
  event.line = 1;
  listener.OnAssertEvent(event);
  EXPECT_EQ(debug, std::string(kFrameLine) + "f(1)\nreason:\x93\xFA\x96\x7B\n");

  // A reason far longer than the buffers: cut, never overrun, and a
  // double-byte character is never split at the end.
  for (const char16_t fill : {u'a', u'\u65E5'}) {
    debug.clear();
    const std::u16string reason(3000, fill);
    event.message = reason.c_str();
    listener.OnAssertEvent(event);
    EXPECT_LE(debug.size(), kAssertTextBytes - 1);
    EXPECT_GT(debug.size(), 500u);
    EXPECT_EQ(debug.compare(0, std::string(kFrameLine).size(), kFrameLine), 0);
    if (fill != u'a') {
      EXPECT_EQ((debug.size() - std::string(kFrameLine).size() - 12) % 2, 0u) << debug.size();
    }
  }
}

TEST_F(AssertRouting, TheSocketAnswersNothingUntilItsFirstBegin) {
  PyrnAssertInputEventSocket socket;
  EXPECT_EQ(socket.GetDecision(), KSSY::KS_ASSERT_INPUT_NONE);
  EXPECT_EQ(debug, "");
}

TEST_F(AssertRouting, WithoutAPadTheAssertionIsIgnoredFromThenOn) {
  PyrnAssertInputEventSocket socket;
  socket.OnBegin();
  EXPECT_EQ(debug, kPrompt);
  EXPECT_EQ(socket.GetDecision(), KSSY::KS_ASSERT_INPUT_IGNORE);
  EXPECT_EQ(debug, std::string(kPrompt) + "OK. Ignoring...\n\n");
  socket.OnEnd();
  EXPECT_EQ(socket.GetDecision(), KSSY::KS_ASSERT_INPUT_IGNORE) << "armed stays armed";
}

TEST_F(AssertRouting, AHeldOnPadTwoContinues) {
  pad::SetPadSlotConnected(2, true);
  pad::PadSlotState state;
  state.buttons = pad::kPadA;
  pad::SetPadSlotState(2, state);
  PyrnAssertInputEventSocket socket;
  socket.OnBegin();
  EXPECT_EQ(socket.GetDecision(), KSSY::KS_ASSERT_INPUT_RETRY);
  EXPECT_EQ(debug, std::string(kPrompt) + "OK. Continuing...\n\n");
}

// Through the runtime's manager: the default box is gone, the game's pair
// answers.
TEST_F(AssertRouting, InstalledRoutingReplacesTheDefaultHandler) {
  pad::SetPadSlotConnected(2, true);
  InstallAssertionRouting();
  InstallAssertionRouting(); // a second install changes nothing
  KSSY::KSAssertEventManager* manager = KSSY::KSRuntime::GetInstance()->GetAssertEventManager();
  KSSY::KSAssertEvent event;
  event.message = u"r";
  event.file = u"f.cpp";
  event.line = 7;
  KSSY::KSAssertResult result = manager->RaiseAssert(event);
  EXPECT_TRUE(result.suppress);
  EXPECT_FALSE(result.invokeDebugger);
  EXPECT_EQ(boxes, 0) << "no message box for an assertion";
  EXPECT_EQ(debug, std::string(kFrameLine) + "f.cpp(7)\nreason:r\n" + kPrompt + "OK. Ignoring...\n\n");

  pad::PadSlotState state;
  state.buttons = pad::kPadA;
  pad::SetPadSlotState(2, state);
  debug.clear();
  result = manager->RaiseAssert(event);
  EXPECT_FALSE(result.suppress);
  EXPECT_FALSE(result.invokeDebugger);
  EXPECT_NE(debug.find("OK. Continuing...\n\n"), std::string::npos);
}

TEST_F(AssertRouting, InstallingFirstMakesAndStartsTheAchievementBridge) {
  platform::steam::SteamConfig config;
  config.appId = 77;
  platform::steam::SetSteamConfig(config);
  ASSERT_TRUE(platform::steam::SteamInit());
  ASSERT_FALSE(Steam_TrophyManager::HasInstance());
  InstallAssertionRouting();
  ASSERT_TRUE(Steam_TrophyManager::HasInstance());
  Steam_TrophyManager* bridge = Steam_TrophyManager::GetInstance();
  EXPECT_EQ(bridge->GetApplicationId(), 77u);
  EXPECT_TRUE(bridge->AreCallbacksRegistered());
  EXPECT_EQ(platform::steam::GetSteamUserStatsRecord().requests, 1);
  EXPECT_FALSE(bridge->IsStatsReady()) << "the answer comes with the frame's callbacks";
  platform::steam::RunSteamCallbacks();
  EXPECT_TRUE(bridge->IsStatsReady());
}

} // namespace

} // namespace pyrn_assert_routing_test
} // namespace NS_PYRN
