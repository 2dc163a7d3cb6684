// Tests of the mouse manager: the letterbox mapping, button edges and hold
// time, the wheel's one-frame notch, the keyboard-and-mouse flag and the
// debug page.
#include "game/pad/PyrnMouseMan.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <thread>

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "platform/os/window/Window.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

namespace NS_PYRN {
namespace mouse_man_test {

namespace {

namespace os = platform::os;

constexpr float kFrame = 1.0f / 60.0f;

// The pad manager's flag and the graphics manager's screen and buttons, as
// the tests set them.
struct FakeManagers {
  bool keyboardMouse = true;
  bool hasScreen = true;
  float width = 1920.0f;
  float height = 1080.0f;
  bool hasButtons = true;
  uint8_t buttons[3] = {0, 0, 0};

  static bool Flag(void* context) { return static_cast<FakeManagers*>(context)->keyboardMouse; }
  static bool Screen(void* context, float* w, float* h) {
    auto* self = static_cast<FakeManagers*>(context);
    *w = self->width;
    *h = self->height;
    return self->hasScreen;
  }
  static const uint8_t* Buttons(void* context) {
    auto* self = static_cast<FakeManagers*>(context);
    return self->hasButtons ? self->buttons : nullptr;
  }
};

int64_t Procedure(os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return os::DefaultWindowProcedure(window, message, wparam, lparam);
}

class PyrnMouseManTest : public testing::Test {
protected:
  void SetUp() override {
    os::ResetWindowSystem();
    os::WindowConfig desktop;
    desktop.desktopWidth = 2560;
    desktop.desktopHeight = 1600;
    os::SetWindowConfig(desktop);
    os::WindowClassDesc windowClass;
    windowClass.procedure = &Procedure;
    windowClass.name = u"MOUSETEST";
    ASSERT_NE(os::RegisterWindowClass(windowClass), 0);
    os::WindowCreateDesc create;
    create.className = u"MOUSETEST";
    create.style = os::kWsPopup;
    create.width = 1920;
    create.height = 1200;
    window_ = os::CreateWindow(create);
    ASSERT_NE(window_, nullptr);
    SetPyrnMouseFlagSource(&FakeManagers::Flag, &fakes);
    SetPyrnMouseGraphicsSource({&FakeManagers::Screen, &FakeManagers::Buttons, &fakes});
    mouse_.SetWindow(window_);
  }
  void TearDown() override {
    SetPyrnMouseFlagSource(nullptr, nullptr);
    SetPyrnMouseGraphicsSource({});
    os::ResetWindowSystem();
    os::SetWindowConfig(os::WindowConfig());
  }

  FakeManagers fakes;
  os::WindowHandle window_ = nullptr;
  PyrnMouseManImp mouse_;
};

TEST(PyrnMouseMapping, TheScreenIsLetterboxedIntoTheClient) {
  struct Case {
    float screenW, screenH;
    int32_t clientW, clientH;
    os::Point in, out;
  };
  const Case cases[] = {
      {1920, 1080, 1920, 1200, {960, 60}, {960, 0}},    // bars above and below
      {1920, 1080, 1920, 1200, {0, 1139}, {0, 1079}},   // the last row of the picture
      {1920, 1080, 1920, 1200, {10, 30}, {10, -30}},    // in the bar: above the picture
      {1920, 1080, 2560, 1080, {320, 540}, {0, 540}},   // bars left and right
      {1920, 1080, 960, 540, {480, 270}, {960, 540}},   // a smaller client scales up
      {1280, 720, 1280, 720, {1279, 719}, {1279, 719}}, // exact fit
      {1920, 1080, 1920, 1200, {-5, 59}, {-5, -1}},     // toward zero, not down
  };
  for (const Case& c : cases) {
    os::Point point = c.in;
    ASSERT_TRUE(MapClientToScreen(c.screenW, c.screenH, c.clientW, c.clientH, &point));
    EXPECT_EQ(point, c.out) << c.in.x << "," << c.in.y << " in " << c.clientW << "x" << c.clientH;
  }
}

TEST(PyrnMouseMapping, ZeroSizesKeepThePointAndFarPointsStayInRange) {
  for (const auto& [w, h, cw, ch] : {std::tuple{0.0f, 1080.0f, 1920, 1200}, std::tuple{1920.0f, 0.0f, 1920, 1200},
                                     std::tuple{1920.0f, 1080.0f, 0, 1200}, std::tuple{1920.0f, 1080.0f, 1920, 0},
                                     std::tuple{-1.0f, 1080.0f, 1920, 1200},
                                     std::tuple{std::numeric_limits<float>::quiet_NaN(), 1080.0f, 1920, 1200}}) {
    os::Point point{5, 6};
    EXPECT_FALSE(MapClientToScreen(w, h, cw, ch, &point));
    EXPECT_EQ(point, (os::Point{5, 6}));
  }
  os::Point far{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
  ASSERT_TRUE(MapClientToScreen(1.0e9f, 1.0e9f, 1, 1, &far));
  EXPECT_EQ(far.x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(far.y, std::numeric_limits<int32_t>::min());
}

TEST_F(PyrnMouseManTest, TheCursorMapsIntoTheScreenAndMovesAreFlagged) {
  ASSERT_TRUE(os::SetCursorPosition(960, 60));
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetPosition(), (os::Point{960, 0}));
  EXPECT_TRUE(mouse_.HasMoved());
  mouse_.Update(kFrame);
  EXPECT_FALSE(mouse_.HasMoved());
  EXPECT_EQ(mouse_.GetPrevPosition(), (os::Point{960, 0}));
}

TEST_F(PyrnMouseManTest, WithTheFlagClearTheCursorKeepsItsLastValues) {
  ASSERT_TRUE(os::SetCursorPosition(100, 160));
  mouse_.Update(kFrame);
  const os::Point kept = mouse_.GetPosition();
  fakes.keyboardMouse = false;
  EXPECT_FALSE(mouse_.IsActive());
  ASSERT_TRUE(os::SetCursorPosition(900, 900));
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetPosition(), kept);
  EXPECT_TRUE(mouse_.HasMoved()) << "the moved flag keeps its last value too";
  // Without any pad manager the flag reads clear.
  SetPyrnMouseFlagSource(nullptr, nullptr);
  EXPECT_FALSE(mouse_.IsActive());
}

TEST_F(PyrnMouseManTest, NoScreenSizeKeepsTheLastPosition) {
  ASSERT_TRUE(os::SetCursorPosition(960, 60));
  mouse_.Update(kFrame);
  fakes.hasScreen = false;
  ASSERT_TRUE(os::SetCursorPosition(10, 10));
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetPosition(), (os::Point{960, 0}));
  EXPECT_FALSE(mouse_.HasMoved());
}

TEST_F(PyrnMouseManTest, AOneFrameClickPressesThenReleases) {
  fakes.buttons[kMouseLeft] = 1;
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).pressed, 1);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).held, 1);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).released, 0);
  EXPECT_EQ(mouse_.GetButton(kMouseRight).pressed, 0);
  fakes.buttons[kMouseLeft] = 0;
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).pressed, 0);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).released, 1);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).held, 0);
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetButton(kMouseLeft).released, 0);
}

TEST_F(PyrnMouseManTest, AHoldOfSixtyFramesAddsFiftyNineFrameTimes) {
  fakes.buttons[kMouseMiddle] = 1;
  float expected = 0.0f;
  for (int frame = 0; frame < 60; ++frame) {
    mouse_.Update(kFrame);
    if (frame > 0) expected += kFrame;
  }
  EXPECT_EQ(std::bit_cast<uint32_t>(mouse_.GetButton(kMouseMiddle).holdTime), std::bit_cast<uint32_t>(expected));
  EXPECT_NEAR(mouse_.GetButton(kMouseMiddle).holdTime, 59.0f / 60.0f, 1e-5f);
  EXPECT_EQ(mouse_.GetButton(kMouseMiddle).pressed, 0);
  fakes.buttons[kMouseMiddle] = 0;
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetButton(kMouseMiddle).holdTime, 0.0f);
  EXPECT_EQ(mouse_.GetButton(kMouseMiddle).released, 1);
}

TEST_F(PyrnMouseManTest, WithoutAButtonRecordTheButtonsStayAsTheyWere) {
  fakes.buttons[kMouseRight] = 1;
  mouse_.Update(kFrame);
  fakes.hasButtons = false;
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetButton(kMouseRight).pressed, 1);
  EXPECT_EQ(mouse_.GetButton(kMouseRight).holdTime, 0.0f);
}

TEST_F(PyrnMouseManTest, AWheelNotchShowsForOneFrame) {
  mouse_.SetWheel(PyrnMouseManImp::WheelDeltaOf(0xFF880000u)); // -120 in the high word
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetWheel(), -120);
  EXPECT_EQ(mouse_.GetPrevWheel(), -120);
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetWheel(), 0);
  // A second notch of the same size right after the first reads as none.
  mouse_.SetWheel(120);
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetWheel(), 120);
  mouse_.SetWheel(120);
  mouse_.Update(kFrame);
  EXPECT_EQ(mouse_.GetWheel(), 0);
}

// The render thread stores while the main thread updates; run under the
// thread sanitizer.
TEST_F(PyrnMouseManTest, TheWheelCrossesThreadsWithoutALock) {
  std::thread render([this] {
    for (int i = 0; i < 2000; ++i)
      mouse_.SetWheel(i % 2 ? 120 : -120);
  });
  for (int i = 0; i < 2000; ++i)
    mouse_.Update(kFrame);
  render.join();
  const int32_t wheel = mouse_.GetWheel();
  EXPECT_TRUE(wheel == 0 || wheel == 120 || wheel == -120);
}

TEST(PyrnMouseManPage, ThePageHangsUnderTheSystemNodeWithItsFiveLines) {
  PyrnMouseManImp without;
  EXPECT_EQ(without.GetPageNode(), nullptr) << "no SYSTEM node, no page";

  DbgMenuStaticLabelNode* system = DbgMenuStaticLabelNode::Create(u"SYSTEM");
  SetSystemDbgMenuNode(system);
  {
    PyrnMouseManImp mouse;
    ASSERT_NE(mouse.GetPageNode(), nullptr);
    EXPECT_EQ(system->GetChildCount(), 1u);
    EXPECT_EQ(std::u16string(mouse.GetPageNode()->GetLabelText()), u"PyrnMouseMan");
    ASSERT_EQ(mouse.GetPageNode()->GetChildCount(), 5u);
    mouse.SetWheel(120);
    mouse.Update(kFrame);
    const char* expected[] = {
        "Cursor Pos:0 0", "Mouse Wheel:120 Prev Mouse Wheel:120", "LeftClick Down:0 HoldDown:0 Up:0 HoldDownTime:0.0",
        "RightClick Down:0 HoldDown:0 Up:0 HoldDownTime:0.0", " Down:0 HoldDown:0 Up:0 HoldDownTime:0.0"};
    for (size_t i = 0; i < 5; ++i) {
      dbgmenu_test::RecordingDraw draw;
      mouse.GetPageNode()->GetChild(i)->Print(draw);
      EXPECT_EQ(draw.OnlyLine(), expected[i]);
    }
    DbgMenuCtrl ctrl;
    ctrl.SetInput(0x1000);
    mouse.GetPageNode()->GetChild(3)->OnInput(ctrl);
    EXPECT_EQ(mouse.GetButton(kMouseRight).pressed, 1);
    ctrl.SetInput(0x0004);
    mouse.GetPageNode()->GetChild(2)->OnInput(ctrl);
    EXPECT_EQ(mouse.GetButton(kMouseLeft).released, 1);
    mouse.GetPageNode()->GetChild(0)->OnInput(ctrl); // the cursor line takes no input
  }
  EXPECT_EQ(system->GetChildCount(), 0u) << "the destructor detaches the page";
  SetSystemDbgMenuNode(nullptr);
  delete system;
}

TEST(PyrnMouseManInstance, OneInstanceForTheWindowUntilDestroyed) {
  EXPECT_EQ(GetPyrnMouseMan(), nullptr);
  int window = 0;
  CreatePyrnMouseMan(&window);
  PyrnMouseManImp* made = GetPyrnMouseMan();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetWindow(), &window);
  CreatePyrnMouseMan(nullptr);
  EXPECT_EQ(GetPyrnMouseMan(), made);
  DestroyPyrnMouseMan();
  EXPECT_EQ(GetPyrnMouseMan(), nullptr);
  DestroyPyrnMouseMan();
}

} // namespace

} // namespace mouse_man_test
} // namespace NS_PYRN
