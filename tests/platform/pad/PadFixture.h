#pragma once
// Every pad test starts from an empty hub and a fresh window system, and
// leaves no device object alive.
#include <gtest/gtest.h>

#include "platform/os/sysinfo/SystemInfo.h"
#include "platform/os/window/Window.h"
#include "platform/pad/Pad.h"
#include "platform/pad/PadTape.h"

class PadHubTest : public testing::Test {
protected:
  void SetUp() override {
    platform::os::ResetWindowSystem();
    platform::pad::ResetPadHub();
  }
  void TearDown() override {
    EXPECT_EQ(platform::pad::LiveDeviceObjectCount(), 0u);
    EXPECT_EQ(platform::pad::LiveEffectCount(), 0u);
    EXPECT_EQ(platform::os::WmiLiveObjectCount(), 0u);
    platform::pad::ResetPadHub();
    platform::os::SetWmiFailure(platform::os::WmiStep::None);
    platform::os::ResetWindowSystem();
  }

  // A window owned by this thread, for exclusive and foreground levels.
  static platform::os::WindowHandle MakeWindow() {
    using namespace platform::os;
    static int64_t (*procedure)(WindowHandle, uint32_t, uint64_t, int64_t) = &DefaultWindowProcedure;
    WindowClassDesc cls;
    cls.procedure = procedure;
    cls.name = u"PADTEST";
    RegisterWindowClass(cls);
    WindowCreateDesc d;
    d.className = u"PADTEST";
    d.title = u"pad";
    d.width = 320;
    d.height = 240;
    WindowHandle w = CreateWindow(d);
    SetForegroundWindow(w);
    return w;
  }
};
