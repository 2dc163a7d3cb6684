#pragma once
// The window stand-in's process-wide state, shared by its source files and
// by nothing else: windows, classes, per-thread queues with their timers,
// and the desktop. One mutex guards all of it; procedures never run under it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/window/Window.h"

namespace platform::os::window_detail {

struct WindowRecord {
  uint32_t generation = 0;
  bool live = false;
  bool destroying = false;
  uint32_t ownerThread = 0;
  WindowProcedure procedure = nullptr;
  std::u16string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect outer;
  bool topmost = false;
};

struct ClassRecord {
  std::u16string name;
  WindowClassDesc desc;
  uint16_t atom = 0;
};

struct TimerRecord {
  WindowHandle window = nullptr;
  uint64_t id = 0;
  int64_t period = 0; // counter units
  int64_t due = 0;
};

struct ThreadQueue {
  std::deque<WindowMessage> posted;
  std::vector<TimerRecord> timers;
  bool quitPosted = false;
  int32_t quitCode = 0;
  std::condition_variable wake;
};

struct DesktopState {
  WindowHandle foreground = nullptr;
  Point cursor;
  bool clipped = false;
  Rect clip;
  int32_t showCount = 0;
  CursorHandle cursorShown = nullptr;
  uint64_t nextCursorId = 1;
  std::vector<uint64_t> loadedCursors;
  std::vector<InputRecord> inputs;
  std::vector<Invalidation> invalidations;
  struct Notification {
    uint64_t id;
    WindowHandle window;
    uint32_t filterKind;
  };
  std::vector<Notification> notifications;
  // Headers of posted device events; a deque keeps their addresses.
  std::deque<DeviceBroadcastHeader> broadcastHeaders;
  uint64_t nextNotificationId = 1;
  bool dpiAware = false;
};

struct WindowSystem {
  std::mutex lock;
  WindowConfig config;
  uint64_t ticksSinceConfig = 0;
  std::vector<ClassRecord> classes;
  uint16_t nextAtom = 0xC000;
  std::vector<WindowRecord> windows;
  std::map<uint32_t, std::unique_ptr<ThreadQueue>> queues;
  DesktopState desktop;
};

// Immortal: windows may be posted to from exit-time code.
WindowSystem& System();

// Handle <-> slot. Under the lock.
WindowHandle MakeHandle(size_t index, uint32_t generation);
WindowRecord* Find(WindowSystem& s, WindowHandle window);
// The calling thread's queue, made on first use. Under the lock.
ThreadQueue& QueueOf(WindowSystem& s, uint32_t threadId);
// Queues a message under the lock and wakes the owner.
void Enqueue(WindowSystem& s, uint32_t threadId, const WindowMessage& message);
// The close knob firing: WM_CLOSE to every live window. Under the lock.
void PostCloseToLiveWindows(WindowSystem& s);
// The outer frame of a style: left, top, right, bottom thicknesses.
Rect FrameOf(uint32_t style, bool hasMenu);
// Ends the process naming the broken contract.
[[noreturn]] void ContractStop(const char* what);
// Stops unless the calling thread owns the window; answers the record or null
// for a handle that names no window. Under the lock.
WindowRecord* FindOwned(WindowSystem& s, WindowHandle window, const char* call);
// Moves the focus, posting WM_KILLFOCUS and WM_SETFOCUS. Under the lock.
void SetForegroundLocked(WindowSystem& s, WindowHandle window);
// Desktop size as the process sees it (scaled until DPI-aware). Under the lock.
Point DesktopSize(const WindowSystem& s);

} // namespace platform::os::window_detail
