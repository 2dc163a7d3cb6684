#pragma once
// The game's main window object. Built on the main thread before system
// initialisation, it prepares what needs no native window: the key-binding
// file's path, the display-mode lists and the game property table. The
// graphics system later creates the native window through it and pumps its
// messages every frame, both on the render thread, where the window
// procedure and the display-mode switch run as well.
//
// Main window module (game/main): the top of the game, over the shell
// services (game/sys), the graphics device layer and system interface
// (engine/graphics) and the window and GPU stand-ins (platform).
//
// Threads: single values the render thread writes and the main thread reads
// (window handle, foreground flag) are atomics; the display state (kinds,
// modes, position, the resize-pending flag and the pending fields) is
// exchanged as whole records under the object's lock, never held while a
// window call runs.
#include <atomic>
#include <cstdint>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/graphics/system/HGSystemWindow.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/main/PyrnDisplayModes.h"
#include "game/render/PyrnWin32Util.h"
#include "platform/os/window/WindowTypes.h"

namespace NS_PYRN {

// What the window's losing the focus leaves for the display-mode update of
// the graphics manager: the kind and size to restore.
struct PyrnPendingDisplay {
  int32_t kind = kDisplayWindowed;
  bool pending = false;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The display state the render thread keeps and the main thread may read.
struct PyrnDisplayState {
  int32_t kind = kDisplayWindowed;
  // Overwritten by every display-mode switch: 1 while the swap chain is not in
  // full-screen state, 0 when it is, then the requested kind when the mode
  // changes.
  int32_t secondKind = kDisplayWindowed;
  int32_t x = 100;
  int32_t y = 100;
  bool resizePending = false;
  PyrnDisplayMode current;
  PyrnDisplayMode selected;
  PyrnPendingDisplay pending;
};

// The PC input layer's three window callbacks; unset until that layer binds
// them. Each gets the context it was bound with.
struct PyrnWindowInputCallbacks {
  void (*registerNotifications)(void* context, platform::os::WindowHandle window) = nullptr;
  void (*deviceArrival)(void* context, uint64_t wparam, int64_t lparam) = nullptr;
  void (*deviceRemoval)(void* context, uint64_t wparam, int64_t lparam) = nullptr;
  void* context = nullptr;
};

constexpr const char16_t* kMainWindowClassName = u"MORVATH";
constexpr const char16_t* kMainWindowTitle = u"MORVATH\u2122: RENEWED";
constexpr const char16_t* kCursorPath = u"other:/cursor.cur";
constexpr uint32_t kMainWindowStyle =
    platform::os::kWsCaption | platform::os::kWsSysMenu | platform::os::kWsMinimizeBox;
constexpr uint32_t kBorderlessWindowStyle = platform::os::kWsPopup;
// Timer 1 of the window keeps the screen saver away with a zero mouse move.
constexpr uint64_t kKeepAwakeTimerId = 1;
constexpr uint32_t kKeepAwakePeriodMs = 50000;

// The key-binding file below the local application-data folder, by region:
// "Brasswick\JP\Morvath\MorvathKeys.ini" for region 0, else under "ZARN".
const char16_t* KeyBindingPathForRegion(int32_t region);

// Contract: one object at a time, made and destroyed on the main thread while
// no render thread runs; CreateNativeWindow, PumpMessages and
// ApplyDisplayMode run on the render thread.
class PyrnWindow : public PyrnGameWindow {
public:
  PyrnWindow(void* instance, int32_t showCommand);
  ~PyrnWindow() override;
  PyrnWindow(const PyrnWindow&) = delete;
  PyrnWindow& operator=(const PyrnWindow&) = delete;

  void CreateNativeWindow(KSHG::HGWindowOutput* output) override;
  bool PumpMessages() override;
  // Switches kind and mode through the device; nothing without a device or
  // when kind and mode are those in force. A switch hands the new size to
  // the graphics manager.
  void ApplyDisplayMode(KSGR::KSDrawDevice* device, int32_t kind, const PyrnDisplayMode& mode) override;
  DisplayRequest GetDisplayRequest() const override;
  void ClearDisplayRequest() override;
  void UpdateForegroundFlag();
  void RefreshForeground() { UpdateForegroundFlag(); }
  // Posts WM_CLOSE to the window.
  void RequestClose();
  void PostClose() { RequestClose(); }

  platform::os::WindowHandle GetWindowHandle() const { return window_.load(std::memory_order_acquire); }
  bool IsForeground() const { return foreground_.load(std::memory_order_acquire); }
  void* GetInstance() const { return instance_; }
  int32_t GetShowCommand() const { return showCommand_; }
  const KSTX::KSWString& GetKeyBindingPath() const { return keyBindingPath_; }
  PyrnDisplayState GetDisplayState() const;
  PyrnPendingDisplay GetPendingDisplay() const;
  void SetPendingDisplay(const PyrnPendingDisplay& pending);
  void SetInputCallbacks(const PyrnWindowInputCallbacks& callbacks);

  // The procedure's branches that need the object; answers 0 to go on.
  int64_t HandleWindowHook(platform::os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
  // Starts the keep-awake timer on the window's first message.
  void StartKeepAwakeTimerOnce(platform::os::WindowHandle window);
  void NotifyDeviceChange(uint64_t wparam, int64_t lparam);

private:
  void BuildDisplayModeLists();
  void StoreDisplayState(const PyrnDisplayState& state);
  // Position and size from the live window, unless it is full screen, a read
  // fails or the client is empty; the old outer rectangle when read.
  bool ReadWindowGeometry(PyrnDisplayState& state, platform::os::Rect* oldRect);
  void PlaceWindow(const PyrnDisplayState& state);

  void* instance_;
  int32_t showCommand_;
  std::atomic<platform::os::WindowHandle> window_{nullptr};
  std::atomic<bool> foreground_{false};
  std::atomic<bool> timerStarted_{false};
  mutable KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  PyrnDisplayState display_;
  PyrnWindowInputCallbacks callbacks_;
  KSTX::KSWString keyBindingPath_;
};

// The live window object; null before its constructor and after its
// destructor.
PyrnWindow* GetPyrnWindow();
// The cursor CreateNativeWindow loaded; null before.
platform::os::CursorHandle GetPyrnCursor();

// The window procedure of the class "MORVATH".
int64_t PyrnWindowProc(platform::os::WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);

} // namespace NS_PYRN
