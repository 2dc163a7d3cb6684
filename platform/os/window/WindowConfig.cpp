// This file implements the window stand-in's configuration record, its
// "Platform.Window.*" keys and the close knob's frame-tick subscriber.
#include <string>

#include "platform/os/window/WindowState.h"

namespace platform::os {

using namespace window_detail;

namespace {

bool ParseBool(std::string_view v, bool* out) {
  if (v == "true" || v == "1" || v == "yes") return *out = true, true;
  if (v == "false" || v == "0" || v == "no") return *out = false, true;
  return false;
}

bool ParseUint(std::string_view v, uint32_t* out) {
  if (v.empty() || v.size() > 9) return false;
  uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = n;
  return true;
}

// Desktop sizes are limited to what the 16-bit size words of messages carry.
constexpr uint32_t kMaxDesktopSide = 0x7FFF;

bool ParseSize(std::string_view v, uint32_t* width, uint32_t* height) {
  const size_t x = v.find('x');
  uint32_t w = 0, h = 0;
  if (x == std::string_view::npos || !ParseUint(v.substr(0, x), &w) || !ParseUint(v.substr(x + 1), &h)) return false;
  if (w == 0 || h == 0 || w > kMaxDesktopSide || h > kMaxDesktopSide) return false;
  *width = w;
  *height = h;
  return true;
}

} // namespace

void window_detail::PostCloseToLiveWindows(WindowSystem& s) {
  for (size_t i = 0; i < s.windows.size(); ++i) {
    const WindowRecord& r = s.windows[i];
    if (r.live) Enqueue(s, r.ownerThread, WindowMessage{MakeHandle(i, r.generation), kWmClose, 0, 0});
  }
}

void SetWindowConfig(const WindowConfig& config) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  s.config = config;
  s.ticksSinceConfig = 0;
  if (config.closeAfterFrames == 0) PostCloseToLiveWindows(s);
}

WindowConfig GetWindowConfig() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return s.config;
}

bool ApplyWindowSetting(std::string_view key, std::string_view value) {
  WindowConfig config = GetWindowConfig();
  if (key == "Platform.Window.CloseAfterFrames") {
    if (value == "never")
      config.closeAfterFrames = WindowConfig::kNeverClose;
    else if (!ParseUint(value, &config.closeAfterFrames))
      return false;
  } else if (key == "Platform.Window.DesktopSize") {
    if (!ParseSize(value, &config.desktopWidth, &config.desktopHeight)) return false;
  } else if (key == "Platform.Window.Dpi") {
    if (!ParseUint(value, &config.dpi) || config.dpi < kDefaultDpi || config.dpi > 4 * kDefaultDpi) return false;
  } else if (key == "Platform.Window.FailClassRegistration") {
    if (!ParseBool(value, &config.failClassRegistration)) return false;
  } else {
    return false;
  }
  SetWindowConfig(config);
  return true;
}

void WindowFrameTick(void*) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const uint64_t tick = ++s.ticksSinceConfig;
  const uint32_t after = s.config.closeAfterFrames;
  if (after == 0 || after == WindowConfig::kNeverClose || tick != after) return;
  PostCloseToLiveWindows(s);
}

} // namespace platform::os
