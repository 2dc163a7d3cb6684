// Tests of the graphics system's window interface.
#include "engine/graphics/system/HGSystemWindow.h"

#include <gtest/gtest.h>

namespace {

using KSHG::HGSystemWindow;
using KSHG::HGWindowOutput;

TEST(HGSystemWindow, TheBaseMakesNoWindowAndAlwaysGoesOn) {
  HGSystemWindow base;
  HGWindowOutput out;
  out.windowed = 0;
  base.Create(&out);
  EXPECT_EQ(out.window, nullptr);
  EXPECT_EQ(out.windowed, 0) << "the record is left as it was";
  EXPECT_TRUE(base.PumpMessages());
}

class CountingWindow : public HGSystemWindow {
public:
  void CreateNativeWindow(HGWindowOutput* output) override {
    ++created;
    output->window = output->deviceWindow = &created;
  }
  bool PumpMessages() override { return ++pumped < 2; }
  int created = 0;
  int pumped = 0;
};

TEST(HGSystemWindow, CreateAndPumpReachTheProgramsWindow) {
  CountingWindow window;
  HGSystemWindow& seen = window;
  HGWindowOutput out;
  seen.Create(&out);
  EXPECT_EQ(window.created, 1);
  EXPECT_EQ(out.window, &window.created);
  EXPECT_EQ(out.deviceWindow, out.window);
  EXPECT_TRUE(seen.PumpMessages());
  EXPECT_FALSE(seen.PumpMessages());
}

} // namespace
