#pragma once
// The one configuration record of the headless window stand-in: the desktop
// it pretends to show, its DPI, the frame tick on which it asks every window
// to close, and the failure a test can inject into class registration. Tests
// set it with SetWindowConfig; the program fills it from its
// "Platform.Window.*" entries.
#include <cstdint>
#include <string_view>

namespace platform::os {

struct WindowConfig {
  uint32_t desktopWidth = 1920; // "Platform.Window.DesktopSize" = "WxH"
  uint32_t desktopHeight = 1080;
  uint32_t dpi = 96; // "Platform.Window.Dpi"
  // "Platform.Window.CloseAfterFrames": a number, or "never". 0 closes each
  // window as soon as it exists, so a run of zero frames still starts and
  // shuts down through the window's own close.
  static constexpr uint32_t kNeverClose = 0xFFFFFFFFu;
  uint32_t closeAfterFrames = kNeverClose;
  bool failClassRegistration = false; // "Platform.Window.FailClassRegistration"
};

// Replaces the record; the frame ticks counted towards the close start again.
// With closeAfterFrames 0, every live window is asked to close at once.
void SetWindowConfig(const WindowConfig& config);
WindowConfig GetWindowConfig();
// One "Platform.Window.*" entry; false for another key or a value it cannot
// read (the record is then unchanged).
bool ApplyWindowSetting(std::string_view key, std::string_view value);

// The frame-tick subscriber of the close knob: on the closeAfterFrames-th
// tick after the record was set, WM_CLOSE is posted to every live window.
// (With 0, CreateWindow posts it to each new window instead.)
void WindowFrameTick(void* context);

} // namespace platform::os
