#pragma once
// The headless window stand-in: window classes, windows with styles and
// rectangles, a message queue per owning thread with the default procedure's
// semantics, timers on the process clock, and the desktop around them (system
// metrics, DPI, cursor, foreground window, synthetic input, device
// notifications). Nothing is drawn; every call answers as a desktop of the
// configured size would, deterministically.
//
// Threads: a window belongs to the thread that creates it. Posting, reading
// rectangles and the desktop calls work from any thread; creating, destroying,
// placing, restyling and sending run on the owner thread only (a call from
// another thread stops the process naming the contract), so a procedure only
// ever runs on its window's thread. Procedures run with no lock held and may
// call back into the stand-in.
#include <cstdint>

#include "platform/os/window/WindowConfig.h"
#include "platform/os/window/WindowTypes.h"

namespace platform::os {

// --- classes and windows ---

// An atom above 0; 0 when the knob fails registration, the name is taken or
// the description has no name or procedure.
uint16_t RegisterWindowClass(const WindowClassDesc& desc);
bool UnregisterWindowClass(const char16_t* name);
// Sends WM_CREATE on the calling thread; null for an unknown class, when
// 65,535 windows are alive, or when the procedure answers -1 (the window is
// then destroyed again).
WindowHandle CreateWindow(const WindowCreateDesc& desc);
// Sends WM_DESTROY, then the handle names nothing; its timers and queued
// messages go with it. False for a handle that names no window.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// Answers whether the window was visible before. Showing with activation
// makes it the foreground window.
bool ShowWindow(WindowHandle window, int32_t command);
bool IsWindowVisible(WindowHandle window);
// Nothing is painted: true for a live window.
bool UpdateWindow(WindowHandle window);
uint32_t GetWindowThreadId(WindowHandle window);
// The title as given at creation; null for a handle that names no window.
const char16_t* GetWindowTitle(WindowHandle window);

// --- styles and rectangles ---

// The outer rectangle for a client rectangle under the style: fixed frame
// metrics (caption 23, fixed frame 3, sizing frame 8, menu bar 20).
bool AdjustWindowRect(Rect* rect, uint32_t style, bool hasMenu);
// Previous style; 0 for a handle that names no window. WS_VISIBLE in the
// style is the window's visibility.
uint32_t SetWindowStyle(WindowHandle window, uint32_t style);
uint32_t GetWindowStyle(WindowHandle window);
// Outer rectangle in screen coordinates.
bool GetWindowRect(WindowHandle window, Rect* rect);
// Client rectangle at (0, 0): the outer size less the frame, never negative.
bool GetClientRect(WindowHandle window, Rect* rect);
bool ClientToScreen(WindowHandle window, Point* point);
bool ScreenToClient(WindowHandle window, Point* point);
// Moves and sizes the outer rectangle; a changed client size sends WM_SIZE.
bool SetWindowPosition(WindowHandle window, ZOrder order, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t flags);
bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool IsWindowTopmost(WindowHandle window);
// Records the rectangle (null: all of it) of the window, or of the desktop
// for a null window, as invalid.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase);
struct Invalidation {
  WindowHandle window;
  Rect rect;
  bool whole;
};
uint32_t InvalidationCount();
Invalidation GetInvalidation(uint32_t index);

// --- messages ---

// Queues for the window's owner thread; false for a handle that names no
// window. Posting is also the stand-in's message injection.
bool PostWindowMessage(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
// Queues a message with no window for the thread (a thread id of
// CurrentThreadId); false for a thread that never used a window or queue.
bool PostThreadMessage(uint32_t threadId, uint32_t message, uint64_t wparam, int64_t lparam);
// The calling thread's queue yields WM_QUIT once its posted messages are
// read.
void PostQuitMessage(int32_t exitCode);
// Calls the procedure at once on the owner thread; 0 for a dead handle.
int64_t SendWindowMessage(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
// The calling thread's next message for the window (null: any) within the
// range (0, 0: all): posted messages in order, then WM_QUIT, then due timers.
bool PeekWindowMessage(WindowMessage* message, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove);
// Waits for a message; 0 for WM_QUIT, -1 for a window filter that names no
// window, 1 otherwise.
int32_t GetWindowMessage(WindowMessage* message, WindowHandle window, uint32_t first, uint32_t last);
// Key-down messages of letters, digits and space queue their character
// (WM_CHAR, or WM_SYSCHAR for system keys) to be read next; true when one
// was queued.
bool TranslateWindowMessage(const WindowMessage& message);
// Hands the message to its window's procedure; 0 for a thread message or a
// dead window.
int64_t DispatchWindowMessage(const WindowMessage& message);
// The default procedure: WM_CLOSE destroys the window, Alt+F4 and the close
// system command send WM_CLOSE; everything else answers 0.
int64_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
// Messages queued for the calling thread.
uint32_t PendingMessageCount();

// --- timers, on the process clock ---

// The id; 0 for a dead window. Setting an existing id restarts it. A due
// timer yields one WM_TIMER however many periods passed.
uint64_t SetWindowTimer(WindowHandle window, uint64_t id, uint32_t milliseconds);
bool KillWindowTimer(WindowHandle window, uint64_t id);

// --- desktop ---

int32_t GetSystemMetric(int32_t index);
// Until the process declares itself DPI-aware, a desktop above 96 DPI
// reports its size scaled to 96 DPI.
bool SetProcessDpiAware();
bool IsProcessDpiAware();
uint32_t GetSystemDpi();
bool GetCursorPosition(Point* point);
// Clamped into the clip rectangle (or the desktop).
bool SetCursorPosition(int32_t x, int32_t y);
// Null releases the clip; a rectangle is cut to the desktop.
bool ClipCursor(const Rect* rect);
bool GetCursorClip(Rect* rect);
// The display counter after the change; the cursor shows while it is >= 0.
int32_t ShowCursor(bool show);
// A cursor file (".cur": reserved 0, type 2, at least one image entry); null
// when the file is missing or not a cursor.
CursorHandle LoadCursorFromFile(const char* path);
enum class StandardCursor : uint8_t { Arrow, Wait, Cross };
CursorHandle LoadStandardCursor(StandardCursor cursor);
bool IsStandardCursor(CursorHandle cursor, StandardCursor which);
// The previous cursor.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle GetCursor();
WindowHandle GetForegroundWindow();
// The calling thread's active window: the foreground window when this thread
// owns it, else null (another thread's or another program's window is
// active).
WindowHandle GetActiveWindow();
// Null hands the focus to no window of this process (another program).
// WM_KILLFOCUS is posted to the window that loses the focus, WM_SETFOCUS to
// the one that gains it.
bool SetForegroundWindow(WindowHandle window);
// Records the inputs; answers how many.
uint32_t SendInput(uint32_t count, const InputRecord* inputs);
uint32_t RecordedInputCount();
InputRecord GetRecordedInput(uint32_t index);
// The calling thread's message extra information; the setter answers the
// previous value.
uint64_t GetMessageExtraInfo();
uint64_t SetMessageExtraInfo(uint64_t value);
// Null for a dead window. A registration of kind 5 (device interfaces)
// receives the device events below.
DeviceNotificationHandle RegisterDeviceNotification(WindowHandle window, uint32_t filterKind);
bool UnregisterDeviceNotification(DeviceNotificationHandle handle);
uint32_t DeviceNotificationCount();
// Posts WM_DEVICECHANGE (arrival or removal) to every live window with a
// device-interface registration. Its lParam points at a type-5 header the
// stand-in owns until ResetWindowSystem, stamped with the frame tick. The
// number of messages posted.
uint32_t BroadcastDeviceInterfaceChange(bool arrival);

// For tests: destroys every window without messages, forgets classes,
// queues, timers, cursors and recordings, and restores the defaults of the
// desktop. The configuration record stays.
void ResetWindowSystem();

} // namespace platform::os
