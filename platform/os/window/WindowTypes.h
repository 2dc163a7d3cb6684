#pragma once
// The vocabulary of the headless window stand-in: handles, message numbers,
// window styles, show commands, placement flags, frame metrics and the
// records that messages, classes, creation and synthetic input travel in.
// The numbers are the values the window procedures of the program compare
// against; only this stand-in produces them.
#include <cstdint>

namespace platform::os {

// Opaque values, null = none. A window handle names one window of one
// generation: once the window is destroyed the handle names nothing.
using WindowHandle = void*;
using CursorHandle = void*;
using DeviceNotificationHandle = void*;

// A window procedure: answers the message; LRESULT-wide.
using WindowProcedure = int64_t (*)(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);

// Messages.
constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmSetFocus = 0x0007;
constexpr uint32_t kWmKillFocus = 0x0008;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmSetCursor = 0x0020;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmSysKeyDown = 0x0104;
constexpr uint32_t kWmSysKeyUp = 0x0105;
constexpr uint32_t kWmSysChar = 0x0106;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmDeviceChange = 0x0219;
constexpr uint32_t kWmImeSetContext = 0x0281;

// WM_DEVICECHANGE: the two device events a window registered for device
// interfaces receives, and the header behind their lParam.
constexpr uint64_t kDbtDeviceArrival = 0x8000;
constexpr uint64_t kDbtDeviceRemoveComplete = 0x8004;
constexpr uint32_t kDbtDevTypeDeviceInterface = 5;
struct DeviceBroadcastHeader {
  uint32_t size = 12;
  uint32_t deviceType = kDbtDevTypeDeviceInterface;
  uint32_t reserved = 0;
  // The platform frame tick at which the stand-in raised the event.
  uint64_t raisedTick = 0;
};
constexpr uint32_t kWmUser = 0x0400;

// System commands (the low four bits of the command are the system's own).
constexpr uint64_t kScClose = 0xF060;
constexpr uint64_t kScScreenSave = 0xF140;
constexpr uint64_t kScMonitorPower = 0xF170;

// Hit-test code of the client area (low word of a set-cursor lparam).
constexpr int64_t kHitClient = 1;

// Virtual keys the stand-in itself interprets.
constexpr uint64_t kVkSpace = 0x20;
constexpr uint64_t kVkMenu = 0x12;
constexpr uint64_t kVkF4 = 0x73;
constexpr uint64_t kVkF10 = 0x79;

// Window styles.
constexpr uint32_t kWsOverlapped = 0x00000000;
constexpr uint32_t kWsPopup = 0x80000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsBorder = 0x00800000;
constexpr uint32_t kWsDlgFrame = 0x00400000;
constexpr uint32_t kWsCaption = kWsBorder | kWsDlgFrame;
constexpr uint32_t kWsSysMenu = 0x00080000;
constexpr uint32_t kWsThickFrame = 0x00040000;
constexpr uint32_t kWsMinimizeBox = 0x00020000;

// Class styles.
constexpr uint32_t kCsVRedraw = 0x0001;
constexpr uint32_t kCsHRedraw = 0x0002;

// Show commands.
constexpr int32_t kSwHide = 0;
constexpr int32_t kSwShowNormal = 1;
constexpr int32_t kSwShow = 5;
constexpr int32_t kSwShowNoActivate = 8;

// Placement flags.
constexpr uint32_t kSwpNoSize = 0x0001;
constexpr uint32_t kSwpNoMove = 0x0002;
constexpr uint32_t kSwpNoZOrder = 0x0004;
constexpr uint32_t kSwpNoRedraw = 0x0008;
constexpr uint32_t kSwpNoActivate = 0x0010;
constexpr uint32_t kSwpFrameChanged = 0x0020;
constexpr uint32_t kSwpShowWindow = 0x0040;
constexpr uint32_t kSwpHideWindow = 0x0080;

// Where a placement puts the window among the others.
enum class ZOrder : uint8_t { Keep, Top, Topmost, NoTopmost };

// Peek: take the message off the queue.
constexpr uint32_t kPmNoRemove = 0x0000;
constexpr uint32_t kPmRemove = 0x0001;

// System-metric indices.
constexpr int32_t kSmCxScreen = 0;
constexpr int32_t kSmCyScreen = 1;
constexpr int32_t kSmCyCaption = 4;
constexpr int32_t kSmCxFixedFrame = 7;
constexpr int32_t kSmCyFixedFrame = 8;
constexpr int32_t kSmCxCursor = 13;
constexpr int32_t kSmCyCursor = 14;
constexpr int32_t kSmCyMenu = 15;
constexpr int32_t kSmCxSizeFrame = 32;
constexpr int32_t kSmCySizeFrame = 33;

// Fixed frame metrics, in pixels, at every DPI.
constexpr int32_t kCaptionHeight = 23;
constexpr int32_t kFixedFrameWidth = 3;
constexpr int32_t kSizingFrameWidth = 8;
constexpr int32_t kMenuBarHeight = 20;
constexpr int32_t kCursorSize = 32;
constexpr uint32_t kDefaultDpi = 96;

// Synthetic input.
constexpr uint32_t kInputMouse = 0;
constexpr uint32_t kInputKeyboard = 1;
constexpr uint32_t kMouseEventMove = 0x0001;

// Device-notification filter kinds.
constexpr uint32_t kDeviceFilterInterface = 5;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct WindowMessage {
  WindowHandle window = nullptr; // null for a thread message
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  uint32_t time = 0; // millisecond tick of the clock when posted
  Point point;       // cursor position when posted
};

struct WindowClassDesc {
  uint32_t style = 0;
  WindowProcedure procedure = nullptr;
  void* instance = nullptr;
  CursorHandle cursor = nullptr; // the class cursor; null leaves it to the program
  const char16_t* name = nullptr;
};

struct WindowCreateDesc {
  const char16_t* className = nullptr;
  const char16_t* title = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t x = 0, y = 0;          // outer top-left, screen coordinates
  int32_t width = 0, height = 0; // outer size
  void* instance = nullptr;
};

struct InputRecord {
  uint32_t type = kInputMouse;
  int32_t dx = 0, dy = 0;
  uint32_t mouseData = 0;
  uint32_t flags = 0;
  uint16_t virtualKey = 0;
  uint16_t scanCode = 0;
  uint32_t time = 0;
  uint64_t extraInfo = 0;
};

// The low and high 16-bit words of a message parameter.
constexpr uint32_t LowWord(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFF); }
constexpr uint32_t HighWord(uint64_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFF); }
constexpr int64_t MakeSizeParam(int32_t width, int32_t height) {
  return static_cast<int64_t>((static_cast<uint32_t>(height) & 0xFFFF) << 16 | (static_cast<uint32_t>(width) & 0xFFFF));
}

} // namespace platform::os
