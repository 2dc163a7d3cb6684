// This file implements the window stand-in's classes and windows: creation,
// destruction, visibility, styles, rectangles, placement, sends and the
// default procedure.
#include <algorithm>
#include <cstdio>

#include "platform/os/debug/Debug.h"
#include "platform/os/thread/Thread.h"
#include "platform/os/window/WindowState.h"

namespace platform::os {
namespace window_detail {

namespace {

constexpr uint32_t kIndexBits = 16;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;

} // namespace

WindowSystem& System() {
  static WindowSystem* system = new WindowSystem;
  return *system;
}

WindowHandle MakeHandle(size_t index, uint32_t generation) {
  const uintptr_t value = (static_cast<uintptr_t>(generation) << kIndexBits) | (index + 1);
  return reinterpret_cast<WindowHandle>(value);
}

WindowRecord* Find(WindowSystem& s, WindowHandle window) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(window);
  const uintptr_t slot = value & kIndexMask;
  if (slot == 0 || slot > s.windows.size()) return nullptr;
  WindowRecord& record = s.windows[slot - 1];
  if (!record.live || record.generation != static_cast<uint32_t>(value >> kIndexBits)) return nullptr;
  return &record;
}

ThreadQueue& QueueOf(WindowSystem& s, uint32_t threadId) {
  std::unique_ptr<ThreadQueue>& queue = s.queues[threadId];
  if (!queue) queue = std::make_unique<ThreadQueue>();
  return *queue;
}

void Enqueue(WindowSystem& s, uint32_t threadId, const WindowMessage& message) {
  ThreadQueue& queue = QueueOf(s, threadId);
  queue.posted.push_back(message);
  queue.wake.notify_all();
}

Rect FrameOf(uint32_t style, bool hasMenu) {
  int32_t side = 0;
  if (style & kWsThickFrame)
    side = kSizingFrameWidth;
  else if (style & (kWsBorder | kWsDlgFrame))
    side = kFixedFrameWidth;
  int32_t top = side;
  if ((style & kWsCaption) == kWsCaption) top += kCaptionHeight;
  if (hasMenu) top += kMenuBarHeight;
  return Rect{side, top, side, side};
}

void ContractStop(const char* what) {
  std::fprintf(stderr, "window contract: %s\n", what);
  std::fflush(stderr);
  AbortWithCoreDump();
}

WindowRecord* FindOwned(WindowSystem& s, WindowHandle window, const char* call) {
  WindowRecord* record = Find(s, window);
  if (record && record->ownerThread != CurrentThreadId()) {
    char text[160];
    std::snprintf(text, sizeof text, "%s from a thread that does not own the window", call);
    ContractStop(text);
  }
  return record;
}

Point DesktopSize(const WindowSystem& s) {
  const uint32_t dpi = s.config.dpi ? s.config.dpi : kDefaultDpi;
  if (s.desktop.dpiAware || dpi <= kDefaultDpi)
    return Point{static_cast<int32_t>(s.config.desktopWidth), static_cast<int32_t>(s.config.desktopHeight)};
  return Point{static_cast<int32_t>(uint64_t{s.config.desktopWidth} * kDefaultDpi / dpi),
               static_cast<int32_t>(uint64_t{s.config.desktopHeight} * kDefaultDpi / dpi)};
}

void SetForegroundLocked(WindowSystem& s, WindowHandle window) {
  const WindowHandle old = s.desktop.foreground;
  if (old == window) return;
  s.desktop.foreground = window;
  if (const WindowRecord* lost = Find(s, old))
    Enqueue(s, lost->ownerThread, WindowMessage{old, kWmKillFocus, reinterpret_cast<uint64_t>(window), 0});
  if (const WindowRecord* gained = Find(s, window))
    Enqueue(s, gained->ownerThread, WindowMessage{window, kWmSetFocus, reinterpret_cast<uint64_t>(old), 0});
}

} // namespace window_detail

using namespace window_detail;

namespace {

bool SameName(const std::u16string& a, const char16_t* b) { return b && a == std::u16string(b); }

Rect ClientOf(const WindowRecord& r) {
  const Rect frame = FrameOf(r.style, false);
  Rect client;
  client.right = std::max(0, r.outer.Width() - frame.left - frame.right);
  client.bottom = std::max(0, r.outer.Height() - frame.top - frame.bottom);
  return client;
}

// Marks the slot dead and drops what hangs on the window. Under the lock.
void Forget(WindowSystem& s, WindowHandle window, WindowRecord& record) {
  record.live = false;
  record.procedure = nullptr;
  for (auto& [thread, queue] : s.queues) {
    std::erase_if(queue->posted, [&](const WindowMessage& m) { return m.window == window; });
    std::erase_if(queue->timers, [&](const TimerRecord& t) { return t.window == window; });
  }
  if (s.desktop.foreground == window) s.desktop.foreground = nullptr;
}

} // namespace

uint16_t RegisterWindowClass(const WindowClassDesc& desc) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (s.config.failClassRegistration || !desc.name || !desc.name[0] || !desc.procedure) return 0;
  for (const ClassRecord& c : s.classes)
    if (SameName(c.name, desc.name)) return 0;
  ClassRecord record{desc.name, desc, s.nextAtom++};
  record.desc.name = nullptr; // the copy owns the name
  s.classes.push_back(record);
  return record.atom;
}

bool UnregisterWindowClass(const char16_t* name) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return std::erase_if(s.classes, [&](const ClassRecord& c) { return SameName(c.name, name); }) > 0;
}

WindowHandle CreateWindow(const WindowCreateDesc& desc) {
  WindowSystem& s = System();
  WindowHandle handle = nullptr;
  WindowProcedure procedure = nullptr;
  {
    std::lock_guard lock(s.lock);
    const ClassRecord* cls = nullptr;
    for (const ClassRecord& c : s.classes)
      if (SameName(c.name, desc.className)) cls = &c;
    if (!cls) return nullptr;
    size_t index = 0;
    while (index < s.windows.size() && s.windows[index].live)
      ++index;
    if (index >= kIndexMask) return nullptr; // every slot a handle can name is taken
    if (index == s.windows.size()) s.windows.emplace_back();
    WindowRecord& r = s.windows[index];
    const uint32_t generation = r.generation + 1;
    r = WindowRecord();
    r.generation = generation;
    r.live = true;
    r.ownerThread = CurrentThreadId();
    r.procedure = procedure = cls->desc.procedure;
    r.title = desc.title ? desc.title : u"";
    r.style = desc.style;
    r.exStyle = desc.exStyle;
    r.outer = Rect{desc.x, desc.y, desc.x + std::max(0, desc.width), desc.y + std::max(0, desc.height)};
    handle = MakeHandle(index, generation);
    QueueOf(s, r.ownerThread);
  }
  if (procedure(handle, kWmCreate, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  std::lock_guard lock(s.lock);
  if (s.config.closeAfterFrames == 0)
    if (const WindowRecord* r = Find(s, handle)) Enqueue(s, r->ownerThread, WindowMessage{handle, kWmClose, 0, 0});
  return handle;
}

bool DestroyWindow(WindowHandle window) {
  WindowSystem& s = System();
  WindowProcedure procedure = nullptr;
  {
    std::lock_guard lock(s.lock);
    WindowRecord* r = FindOwned(s, window, "DestroyWindow");
    if (!r || r->destroying) return r != nullptr;
    r->destroying = true;
    procedure = r->procedure;
  }
  procedure(window, kWmDestroy, 0, 0);
  std::lock_guard lock(s.lock);
  if (WindowRecord* r = Find(s, window)) Forget(s, window, *r);
  return true;
}

bool IsWindow(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return Find(s, window) != nullptr;
}

bool ShowWindow(WindowHandle window, int32_t command) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  WindowRecord* r = Find(s, window);
  if (!r) return false;
  const bool was = (r->style & kWsVisible) != 0;
  if (command == kSwHide) {
    r->style &= ~kWsVisible;
    if (s.desktop.foreground == window) SetForegroundLocked(s, nullptr);
    return was;
  }
  r->style |= kWsVisible;
  if (command != kSwShowNoActivate) SetForegroundLocked(s, window);
  return was;
}

bool IsWindowVisible(WindowHandle window) { return (GetWindowStyle(window) & kWsVisible) != 0; }

bool UpdateWindow(WindowHandle window) { return IsWindow(window); }

uint32_t GetWindowThreadId(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  return r ? r->ownerThread : 0;
}

const char16_t* GetWindowTitle(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  return r ? r->title.c_str() : nullptr;
}

bool AdjustWindowRect(Rect* rect, uint32_t style, bool hasMenu) {
  if (!rect) return false;
  const Rect frame = FrameOf(style, hasMenu);
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
  return true;
}

uint32_t SetWindowStyle(WindowHandle window, uint32_t style) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  WindowRecord* r = FindOwned(s, window, "SetWindowStyle");
  if (!r) return 0;
  const uint32_t old = r->style;
  r->style = style;
  return old;
}

uint32_t GetWindowStyle(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  return r ? r->style : 0;
}

bool GetWindowRect(WindowHandle window, Rect* rect) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  if (!r || !rect) return false;
  *rect = r->outer;
  return true;
}

bool GetClientRect(WindowHandle window, Rect* rect) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  if (!r || !rect) return false;
  *rect = ClientOf(*r);
  return true;
}

namespace {

bool ShiftByClientOrigin(WindowHandle window, Point* point, int32_t sign) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  if (!r || !point) return false;
  const Rect frame = FrameOf(r->style, false);
  point->x += sign * (r->outer.left + frame.left);
  point->y += sign * (r->outer.top + frame.top);
  return true;
}

} // namespace

bool ClientToScreen(WindowHandle window, Point* point) { return ShiftByClientOrigin(window, point, 1); }
bool ScreenToClient(WindowHandle window, Point* point) { return ShiftByClientOrigin(window, point, -1); }

bool SetWindowPosition(WindowHandle window, ZOrder order, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t flags) {
  WindowSystem& s = System();
  WindowProcedure procedure = nullptr;
  Rect client;
  {
    std::lock_guard lock(s.lock);
    WindowRecord* r = FindOwned(s, window, "SetWindowPosition");
    if (!r) return false;
    const Rect before = ClientOf(*r);
    if (!(flags & kSwpNoMove)) {
      r->outer = Rect{x, y, x + r->outer.Width(), y + r->outer.Height()};
    }
    if (!(flags & kSwpNoSize))
      r->outer =
          Rect{r->outer.left, r->outer.top, r->outer.left + std::max(0, width), r->outer.top + std::max(0, height)};
    if (!(flags & kSwpNoZOrder) && order == ZOrder::Topmost) r->topmost = true;
    if (!(flags & kSwpNoZOrder) && order == ZOrder::NoTopmost) r->topmost = false;
    if (flags & kSwpShowWindow) r->style |= kWsVisible;
    if (flags & kSwpHideWindow) r->style &= ~kWsVisible;
    if ((flags & kSwpShowWindow) && !(flags & kSwpNoActivate)) SetForegroundLocked(s, window);
    client = ClientOf(*r);
    if (client != before) procedure = r->procedure;
  }
  if (procedure) procedure(window, kWmSize, 0, MakeSizeParam(client.right, client.bottom));
  return true;
}

bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return SetWindowPosition(window, ZOrder::Keep, x, y, width, height,
                           kSwpNoZOrder | kSwpNoActivate | (repaint ? 0 : kSwpNoRedraw));
}

bool IsWindowTopmost(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  return r && r->topmost;
}

bool InvalidateRect(WindowHandle window, const Rect* rect, bool) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (window && !Find(s, window)) return false;
  s.desktop.invalidations.push_back(Invalidation{window, rect ? *rect : Rect(), rect == nullptr});
  return true;
}

uint32_t InvalidationCount() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return static_cast<uint32_t>(s.desktop.invalidations.size());
}

Invalidation GetInvalidation(uint32_t index) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return index < s.desktop.invalidations.size() ? s.desktop.invalidations[index] : Invalidation{};
}

int64_t SendWindowMessage(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  WindowSystem& s = System();
  WindowProcedure procedure = nullptr;
  {
    std::lock_guard lock(s.lock);
    const WindowRecord* r = FindOwned(s, window, "SendWindowMessage");
    if (!r) return 0;
    procedure = r->procedure;
  }
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

int64_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uint64_t wparam, int64_t) {
  switch (message) {
  case kWmClose:
    DestroyWindow(window);
    return 0;
  case kWmSysKeyDown:
    if (wparam == kVkF4) SendWindowMessage(window, kWmSysCommand, kScClose, 0);
    return 0;
  case kWmSysCommand:
    if ((wparam & 0xFFF0) == kScClose) SendWindowMessage(window, kWmClose, 0, 0);
    return 0;
  default:
    return 0;
  }
}

void ResetWindowSystem() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  for (WindowRecord& r : s.windows)
    r.live = false; // generations stay, so old handles name nothing
  s.classes.clear();
  s.queues.clear();
  s.desktop = DesktopState();
  s.ticksSinceConfig = 0;
}

} // namespace platform::os
