#include <gtest/gtest.h>

#include "game/pad/PcInputDevice.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"

namespace NS_PYRN {
namespace pc_mouse_test {

namespace {

namespace os = platform::os;

int64_t Procedure(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return os::DefaultWindowProcedure(window, message, wparam, lparam);
}

// The display counter without changing it.
int32_t CursorCounter() {
  const int32_t raised = os::ShowCursor(true);
  os::ShowCursor(false);
  return raised - 1;
}

class PcMouseTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::pad::ResetPadHub();
    os::ResetWindowSystem();
    os::WindowClassDesc windowClass;
    windowClass.procedure = &Procedure;
    windowClass.name = u"PCMOUSETEST";
    ASSERT_NE(os::RegisterWindowClass(windowClass), 0);
    os::WindowCreateDesc create;
    create.className = u"PCMOUSETEST";
    create.style = os::kWsPopup;
    create.x = 100;
    create.y = 50;
    create.width = 800;
    create.height = 600;
    window_ = os::CreateWindow(create);
    ASSERT_NE(window_, nullptr);
    os::SetForegroundWindow(window_);
    ASSERT_EQ(platform::pad::CreateInputSystem(&system_), platform::pad::kOk);
  }
  void TearDown() override {
    if (system_ != nullptr) system_->Release();
    platform::pad::ResetPadHub();
    os::ResetWindowSystem();
  }

  os::WindowHandle window_ = nullptr;
  platform::pad::InputSystem* system_ = nullptr;
};

TEST_F(PcMouseTest, MovementAndWheelBecomeKeysWithEdges) {
  QMouseWindows mouse(system_);
  mouse.Initialize();
  EXPECT_FALSE(mouse.Update(nullptr));
  platform::pad::MoveMouse(-3, 0, 1);
  EXPECT_TRUE(mouse.Update(nullptr));
  EXPECT_EQ(mouse.GetKeyRecord(8).value, -3);
  EXPECT_EQ(mouse.GetKeyRecord(12).value, -1);
  EXPECT_TRUE(mouse.GetKeyState(12).pressed);
  EXPECT_FALSE(mouse.GetKeyState(9).down);
  EXPECT_FALSE(mouse.Update(nullptr));
  EXPECT_TRUE(mouse.GetKeyState(12).released);
  platform::pad::MoveMouse(0, 0, -1);
  platform::pad::SetMouseButton(1, true);
  EXPECT_TRUE(mouse.Update(nullptr));
  EXPECT_EQ(mouse.GetKeyRecord(13).value, 1);
  EXPECT_TRUE(mouse.GetKeyState(1).pressed);
  // The wheel's value 1 beats the button's 0.
  EXPECT_EQ(mouse.GetLastPressedKey(), 269);
  mouse.Finalize();
}

TEST_F(PcMouseTest, CaptureIgnoresMovementAndTakesButtons) {
  QMouseWindows mouse(system_);
  mouse.Initialize();
  mouse.SetKeyCapture(true);
  platform::pad::MoveMouse(5, 5, 0);
  mouse.Update(nullptr);
  platform::pad::SetMouseButton(0, true);
  mouse.Update(nullptr);
  platform::pad::SetMouseButton(0, false);
  mouse.Update(nullptr);
  QBinding captured;
  mouse.GetCapturedKeys(captured);
  EXPECT_EQ(captured, (QBinding{256, 300}));
  // The next mouse update starts a new capture frame.
  mouse.Update(nullptr);
  mouse.GetCapturedKeys(captured);
  EXPECT_EQ(captured, (QBinding{301, 301}));
  mouse.SetKeyCapture(false);
}

TEST_F(PcMouseTest, TheCursorIsReadInClientPixelsAndClipped) {
  QMouseWindows mouse(system_);
  mouse.Initialize();
  os::Rect client{};
  ASSERT_TRUE(os::GetClientRect(window_, &client));
  os::Point origin{0, 0};
  os::ClientToScreen(window_, &origin);
  os::SetCursorPosition(origin.x + client.Width() / 2, origin.y + client.Height() / 4);
  mouse.Update(nullptr);
  EXPECT_EQ(mouse.GetCursorPosition().x, client.Width() / 2);
  EXPECT_EQ(mouse.GetNormalizedX(), 0.0f) << "no client size before the first clip";
  EXPECT_EQ(mouse.GetClientWidth(), 0);
  mouse.SetClipCursor(true);
  mouse.Update(nullptr);
  mouse.Update(nullptr);
  EXPECT_EQ(mouse.GetClientWidth(), client.Width());
  EXPECT_FLOAT_EQ(mouse.GetNormalizedX(), 0.5f);
  EXPECT_FLOAT_EQ(mouse.GetNormalizedY(), 0.25f);
  os::Rect clip{};
  ASSERT_TRUE(os::GetCursorClip(&clip));
  EXPECT_EQ(clip.left, origin.x);
  EXPECT_EQ(clip.Width(), client.Width());
  mouse.Finalize();
}

TEST_F(PcMouseTest, OneShowCursorCallPerChange) {
  const int32_t before = CursorCounter();
  QMouseWindows mouse(nullptr);
  mouse.Initialize();
  EXPECT_EQ(CursorCounter(), before - 1) << "hidden once at start";
  mouse.SetCursorVisible(true);
  mouse.SetCursorVisible(true);
  EXPECT_EQ(CursorCounter(), before);
  mouse.SetCursorVisible(false);
  mouse.SetCursorVisible(false);
  EXPECT_EQ(CursorCounter(), before - 1);
  // Without an input system only the cursor is read.
  platform::pad::SetMouseButton(0, true);
  EXPECT_FALSE(mouse.Update(nullptr));
  EXPECT_FALSE(mouse.GetKeyState(0).down);
}

} // namespace

} // namespace pc_mouse_test
} // namespace NS_PYRN
