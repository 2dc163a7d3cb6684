// This file implements the desktop around the stand-in's windows: system
// metrics and DPI, the cursor (position, clip, display counter, cursors from
// files), the foreground window, synthetic input and device notifications.
#include <algorithm>
#include <string>

#include "platform/os/frame/FrameTick.h"
#include "platform/os/fs/FileContents.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/WindowState.h"

namespace platform::os {

using namespace window_detail;

namespace {

constexpr uintptr_t kStandardCursorBase = 0x10000;
constexpr uintptr_t kFileCursorBase = 0x20000;
constexpr uint64_t kMaxCursorFileBytes = 1u << 20;
constexpr size_t kCursorHeaderBytes = 6;
constexpr size_t kCursorEntryBytes = 16;
constexpr uint16_t kCursorResourceType = 2;

uint16_t ReadLe16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A cursor file: a reserved zero word, the type 2, an image count above 0
// and room for that many directory entries.
bool IsCursorFile(const std::string& bytes) {
  if (bytes.size() < kCursorHeaderBytes) return false;
  const uint16_t count = ReadLe16(bytes, 4);
  return ReadLe16(bytes, 0) == 0 && ReadLe16(bytes, 2) == kCursorResourceType && count > 0 &&
         bytes.size() >= kCursorHeaderBytes + count * kCursorEntryBytes;
}

Rect DesktopRect(const WindowSystem& s) {
  const Point size = DesktopSize(s);
  return Rect{0, 0, size.x, size.y};
}

Point Clamp(Point p, const Rect& r) {
  p.x = std::clamp(p.x, r.left, std::max(r.left, r.right - 1));
  p.y = std::clamp(p.y, r.top, std::max(r.top, r.bottom - 1));
  return p;
}

} // namespace

int32_t GetSystemMetric(int32_t index) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  switch (index) {
  case kSmCxScreen:
    return DesktopSize(s).x;
  case kSmCyScreen:
    return DesktopSize(s).y;
  case kSmCyCaption:
    return kCaptionHeight;
  case kSmCxFixedFrame:
  case kSmCyFixedFrame:
    return kFixedFrameWidth;
  case kSmCxSizeFrame:
  case kSmCySizeFrame:
    return kSizingFrameWidth;
  case kSmCyMenu:
    return kMenuBarHeight;
  case kSmCxCursor:
  case kSmCyCursor:
    return kCursorSize;
  default:
    return 0;
  }
}

bool SetProcessDpiAware() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  s.desktop.dpiAware = true;
  return true;
}

bool IsProcessDpiAware() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return s.desktop.dpiAware;
}

uint32_t GetSystemDpi() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return s.desktop.dpiAware && s.config.dpi ? s.config.dpi : kDefaultDpi;
}

bool GetCursorPosition(Point* point) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (!point) return false;
  *point = s.desktop.cursor;
  return true;
}

bool SetCursorPosition(int32_t x, int32_t y) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  s.desktop.cursor = Clamp(Point{x, y}, s.desktop.clipped ? s.desktop.clip : DesktopRect(s));
  return true;
}

bool ClipCursor(const Rect* rect) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (!rect) {
    s.desktop.clipped = false;
    return true;
  }
  const Rect desk = DesktopRect(s);
  Rect clip{std::max(rect->left, desk.left), std::max(rect->top, desk.top), std::min(rect->right, desk.right),
            std::min(rect->bottom, desk.bottom)};
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  s.desktop.clipped = true;
  s.desktop.clip = clip;
  s.desktop.cursor = Clamp(s.desktop.cursor, clip);
  return true;
}

bool GetCursorClip(Rect* rect) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (!rect) return false;
  *rect = s.desktop.clipped ? s.desktop.clip : DesktopRect(s);
  return true;
}

int32_t ShowCursor(bool show) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return show ? ++s.desktop.showCount : --s.desktop.showCount;
}

CursorHandle LoadCursorFromFile(const char* path) {
  std::string bytes;
  if (!path || !ReadFileContents(path, kMaxCursorFileBytes, bytes) || !IsCursorFile(bytes)) return nullptr;
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const uint64_t id = s.desktop.nextCursorId++;
  s.desktop.loadedCursors.push_back(id);
  return reinterpret_cast<CursorHandle>(kFileCursorBase + id);
}

CursorHandle LoadStandardCursor(StandardCursor cursor) {
  return reinterpret_cast<CursorHandle>(kStandardCursorBase + static_cast<uintptr_t>(cursor));
}

bool IsStandardCursor(CursorHandle cursor, StandardCursor which) { return cursor == LoadStandardCursor(which); }

CursorHandle SetCursor(CursorHandle cursor) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const CursorHandle old = s.desktop.cursorShown;
  s.desktop.cursorShown = cursor;
  return old;
}

CursorHandle GetCursor() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return s.desktop.cursorShown;
}

WindowHandle GetForegroundWindow() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return s.desktop.foreground;
}

WindowHandle GetActiveWindow() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowHandle foreground = s.desktop.foreground;
  if (!foreground) return nullptr;
  const WindowRecord* record = Find(s, foreground);
  return record && record->ownerThread == CurrentThreadId() ? foreground : nullptr;
}

bool SetForegroundWindow(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (window && !Find(s, window)) return false;
  SetForegroundLocked(s, window);
  return true;
}

uint32_t SendInput(uint32_t count, const InputRecord* inputs) {
  if (!inputs) return 0;
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  for (uint32_t i = 0; i < count; ++i) {
    InputRecord r = inputs[i];
    if (r.time == 0) r.time = TickMilliseconds();
    s.desktop.inputs.push_back(r);
  }
  return count;
}

uint32_t RecordedInputCount() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return static_cast<uint32_t>(s.desktop.inputs.size());
}

InputRecord GetRecordedInput(uint32_t index) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return index < s.desktop.inputs.size() ? s.desktop.inputs[index] : InputRecord{};
}

DeviceNotificationHandle RegisterDeviceNotification(WindowHandle window, uint32_t filterKind) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (!Find(s, window)) return nullptr;
  const uint64_t id = s.desktop.nextNotificationId++;
  s.desktop.notifications.push_back({id, window, filterKind});
  return reinterpret_cast<DeviceNotificationHandle>(static_cast<uintptr_t>(id));
}

bool UnregisterDeviceNotification(DeviceNotificationHandle handle) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const uint64_t id = reinterpret_cast<uintptr_t>(handle);
  return std::erase_if(s.desktop.notifications, [id](const DesktopState::Notification& n) { return n.id == id; }) > 0;
}

uint32_t DeviceNotificationCount() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return static_cast<uint32_t>(s.desktop.notifications.size());
}

uint32_t BroadcastDeviceInterfaceChange(bool arrival) {
  WindowSystem& s = System();
  std::vector<WindowHandle> targets;
  const DeviceBroadcastHeader* header = nullptr;
  {
    std::lock_guard lock(s.lock);
    for (const DesktopState::Notification& n : s.desktop.notifications)
      if (n.filterKind == kDbtDevTypeDeviceInterface && Find(s, n.window) &&
          std::find(targets.begin(), targets.end(), n.window) == targets.end())
        targets.push_back(n.window);
    if (targets.empty()) return 0;
    DeviceBroadcastHeader made;
    made.raisedTick = FrameTickCount();
    header = &s.desktop.broadcastHeaders.emplace_back(made);
  }
  uint32_t posted = 0;
  for (WindowHandle window : targets)
    if (PostWindowMessage(window, kWmDeviceChange, arrival ? kDbtDeviceArrival : kDbtDeviceRemoveComplete,
                          static_cast<int64_t>(reinterpret_cast<intptr_t>(header))))
      ++posted;
  return posted;
}

} // namespace platform::os
