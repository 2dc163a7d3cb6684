// Tests of the platform frame tick.
#include "platform/os/frame/FrameTick.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/window/Window.h"

namespace {

using namespace platform::os;

std::vector<int> g_calls;
uint32_t g_removeId = 0;

void Record(void* context) { g_calls.push_back(*static_cast<int*>(context)); }
void RemoveOther(void* context) {
  g_calls.push_back(*static_cast<int*>(context));
  UnsubscribeFrameTick(g_removeId);
}

TEST(FrameTick, SubscribersRunOncePerTickInRegistrationOrder) {
  g_calls.clear();
  int one = 1, two = 2, three = 3;
  const uint32_t a = SubscribeFrameTick(&Record, &one);
  const uint32_t b = SubscribeFrameTick(&RemoveOther, &two);
  const uint32_t c = SubscribeFrameTick(&Record, &three);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(SubscribeFrameTick(nullptr, nullptr), 0u);
  const uint64_t before = FrameTickCount();
  g_removeId = 0;
  RunFrameTick();
  EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 3}));
  g_calls.clear();
  g_removeId = c; // removed by the second during the tick: not called
  RunFrameTick();
  EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(FrameTickCount(), before + 2);
  EXPECT_TRUE(UnsubscribeFrameTick(a));
  EXPECT_TRUE(UnsubscribeFrameTick(b));
  EXPECT_FALSE(UnsubscribeFrameTick(c));
}

uint32_t g_added = 0;
int g_four = 4;

void AddAnother(void* context) {
  g_calls.push_back(*static_cast<int*>(context));
  if (!g_added) g_added = SubscribeFrameTick(&Record, &g_four);
}

TEST(FrameTick, ASubscriberAddedDuringATickRunsFromTheNextTick) {
  g_calls.clear();
  int five = 5;
  const uint32_t id = SubscribeFrameTick(&AddAnother, &five);
  RunFrameTick();
  EXPECT_EQ(g_calls, std::vector<int>{5});
  RunFrameTick();
  EXPECT_EQ(g_calls, (std::vector<int>{5, 5, 4}));
  EXPECT_TRUE(UnsubscribeFrameTick(id));
  EXPECT_TRUE(UnsubscribeFrameTick(g_added));
}

std::vector<bool> g_closeSeen;
WindowHandle g_window = nullptr;

void SeeClose(void*) {
  WindowMessage m;
  g_closeSeen.push_back(PeekWindowMessage(&m, g_window, kWmClose, kWmClose, kPmNoRemove));
}

int64_t Plain(WindowHandle w, uint32_t m, uint64_t wp, int64_t lp) { return DefaultWindowProcedure(w, m, wp, lp); }

TEST(FrameTick, TheWindowCloseKnobRunsBeforeEveryOtherSubscriber) {
  ResetWindowSystem();
  WindowClassDesc cls;
  cls.procedure = &Plain;
  cls.name = u"TICK";
  ASSERT_NE(RegisterWindowClass(cls), 0);
  WindowCreateDesc d;
  d.className = u"TICK";
  g_window = CreateWindow(d);
  WindowConfig config;
  config.closeAfterFrames = 1;
  SetWindowConfig(config);
  const uint32_t id = SubscribeFrameTick(&SeeClose, nullptr);
  RunFrameTick();
  EXPECT_EQ(g_closeSeen, std::vector<bool>{true}) << "the close is queued when later subscribers run";
  UnsubscribeFrameTick(id);
  SetWindowConfig(WindowConfig());
  ResetWindowSystem();
}

} // namespace
