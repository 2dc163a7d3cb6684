// This file implements the window stand-in's per-thread message queues:
// posting, peeking and waiting, translation, dispatch, the quit message and
// timers on the process clock.
#include <chrono>

#include "platform/os/thread/Thread.h"
#include "platform/os/time/Clock.h"
#include "platform/os/window/WindowState.h"

namespace platform::os {

using namespace window_detail;

namespace {

thread_local uint64_t t_extraInfo = 0;

bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool Matches(const WindowMessage& m, WindowHandle window, uint32_t first, uint32_t last) {
  return (!window || m.window == window) && InRange(m.message, first, last);
}

WindowMessage Stamp(WindowSystem& s, WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return WindowMessage{window, message, wparam, lparam, TickMilliseconds(), s.desktop.cursor};
}

// The next message for the filter, in priority order; false when none is
// ready. Under the lock.
bool TakeReady(WindowSystem& s, ThreadQueue& q, WindowMessage* out, WindowHandle window, uint32_t first, uint32_t last,
               bool remove) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  if (q.quitPosted && !window && InRange(kWmQuit, first, last)) {
    *out = Stamp(s, nullptr, kWmQuit, static_cast<uint64_t>(static_cast<int64_t>(q.quitCode)), 0);
    if (remove) q.quitPosted = false;
    return true;
  }
  if (!InRange(kWmTimer, first, last)) return false;
  const int64_t now = PerformanceCounter();
  for (TimerRecord& t : q.timers) {
    if (t.due > now || (window && t.window != window)) continue;
    *out = Stamp(s, t.window, kWmTimer, t.id, 0);
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

} // namespace

bool PostWindowMessage(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  if (!r) return false;
  Enqueue(s, r->ownerThread, Stamp(s, window, message, wparam, lparam));
  return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, uint64_t wparam, int64_t lparam) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  if (!s.queues.count(threadId)) return false;
  Enqueue(s, threadId, Stamp(s, nullptr, message, wparam, lparam));
  return true;
}

void PostQuitMessage(int32_t exitCode) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  ThreadQueue& q = QueueOf(s, CurrentThreadId());
  q.quitPosted = true;
  q.quitCode = exitCode;
  q.wake.notify_all();
}

bool PeekWindowMessage(WindowMessage* message, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  WindowMessage ignored;
  return TakeReady(s, QueueOf(s, CurrentThreadId()), message ? message : &ignored, window, first, last,
                   (remove & kPmRemove) != 0);
}

int32_t GetWindowMessage(WindowMessage* message, WindowHandle window, uint32_t first, uint32_t last) {
  WindowSystem& s = System();
  std::unique_lock lock(s.lock);
  WindowMessage ignored;
  WindowMessage* out = message ? message : &ignored;
  for (;;) {
    if (window && !Find(s, window)) return -1;
    ThreadQueue& q = QueueOf(s, CurrentThreadId());
    if (TakeReady(s, q, out, window, first, last, true)) return out->message == kWmQuit ? 0 : 1;
    // Timers fall due on the process clock, which may be virtual: look again
    // every millisecond while one is set; otherwise a post wakes the wait.
    if (q.timers.empty())
      q.wake.wait(lock);
    else
      q.wake.wait_for(lock, std::chrono::milliseconds(1));
  }
}

bool TranslateWindowMessage(const WindowMessage& message) {
  if (message.message != kWmKeyDown && message.message != kWmSysKeyDown) return false;
  const uint64_t key = message.wparam;
  uint64_t character = 0;
  if (key >= 'A' && key <= 'Z')
    character = key - 'A' + 'a';
  else if ((key >= '0' && key <= '9') || key == kVkSpace)
    character = key;
  else
    return false;
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const uint32_t kind = message.message == kWmKeyDown ? kWmChar : kWmSysChar;
  QueueOf(s, CurrentThreadId()).posted.push_front(Stamp(s, message.window, kind, character, message.lparam));
  return true;
}

int64_t DispatchWindowMessage(const WindowMessage& message) {
  if (!message.window) return 0;
  WindowSystem& s = System();
  WindowProcedure procedure = nullptr;
  {
    std::lock_guard lock(s.lock);
    const WindowRecord* r = FindOwned(s, message.window, "DispatchWindowMessage");
    if (!r) return 0;
    procedure = r->procedure;
  }
  return procedure ? procedure(message.window, message.message, message.wparam, message.lparam) : 0;
}

uint32_t PendingMessageCount() {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  return static_cast<uint32_t>(QueueOf(s, CurrentThreadId()).posted.size());
}

uint64_t SetWindowTimer(WindowHandle window, uint64_t id, uint32_t milliseconds) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  if (!r) return 0;
  ThreadQueue& q = QueueOf(s, r->ownerThread);
  std::erase_if(q.timers, [&](const TimerRecord& t) { return t.window == window && t.id == id; });
  const int64_t period = static_cast<int64_t>(milliseconds) * PerformanceFrequency() / 1000;
  q.timers.push_back(TimerRecord{window, id, period, PerformanceCounter() + period});
  q.wake.notify_all();
  return id;
}

bool KillWindowTimer(WindowHandle window, uint64_t id) {
  WindowSystem& s = System();
  std::lock_guard lock(s.lock);
  const WindowRecord* r = Find(s, window);
  if (!r) return false;
  return std::erase_if(QueueOf(s, r->ownerThread).timers,
                       [&](const TimerRecord& t) { return t.window == window && t.id == id; }) > 0;
}

uint64_t GetMessageExtraInfo() { return t_extraInfo; }

uint64_t SetMessageExtraInfo(uint64_t value) {
  const uint64_t old = t_extraInfo;
  t_extraInfo = value;
  return old;
}

} // namespace platform::os
