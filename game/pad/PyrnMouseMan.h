#pragma once
// The mouse manager: turns the system mouse into per-frame state for the
// menus: the cursor in the game's screen coordinates (the picture is
// letterboxed into the window's client area), whether it moved, the wheel
// notch of the last frame and three buttons with press, hold and release
// edges and a hold time.
//
// Pads module (game/pad): the game's pads, key bindings and the mouse, over
// the shell services (game/sys), the debug menu and the window stand-in.
//
// Where its inputs come from: the keyboard-and-mouse flag belongs to the pad
// manager, which installs its source here; the screen size and the button
// record are read from the graphics manager unless another source is
// installed. Without a source (or a manager) the flag is clear and there is
// no button record, so the state stays as it was.
//
// Threads: Update and the debug page run on the main thread; the window
// procedure stores the wheel on the render thread (an atomic, no lock).
#include <atomic>
#include <cstdint>

#include "platform/os/window/WindowTypes.h"

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuNode;
class DbgMenuStaticLabelNode;

struct PyrnMouseButton {
  uint8_t pressed = 0;  // pressed this frame
  uint8_t released = 0; // released this frame
  uint8_t held = 0;
  float holdTime = 0.0f; // seconds; the frame of the press adds nothing
};

enum PyrnMouseButtonIndex : int32_t { kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2, kMouseButtonCount = 3 };

// The pad manager's keyboard-and-mouse flag.
using PyrnMouseFlagSource = bool (*)(void* context);
// The graphics manager's screen size (false: none) and its current
// mouse-button record: three bytes, left, right, middle, non-zero when down
// (null: none).
struct PyrnMouseGraphicsSource {
  bool (*screenSize)(void* context, float* width, float* height) = nullptr;
  const uint8_t* (*buttons)(void* context) = nullptr;
  void* context = nullptr;
};

void SetPyrnMouseFlagSource(PyrnMouseFlagSource source, void* context);
void SetPyrnMouseGraphicsSource(const PyrnMouseGraphicsSource& source);

// Contract: made and destroyed on the main thread (by the menu start-up and
// teardown); the window it reads must outlive its updates or be unset.
class PyrnMouseManImp {
public:
  PyrnMouseManImp();
  ~PyrnMouseManImp();
  PyrnMouseManImp(const PyrnMouseManImp&) = delete;
  PyrnMouseManImp& operator=(const PyrnMouseManImp&) = delete;

  void SetWindow(platform::os::WindowHandle window) { window_ = window; }
  platform::os::WindowHandle GetWindow() const { return window_; }

  void Update(float frameTime);
  bool IsActive() const;

  // The window procedure's WM_MOUSEWHEEL: the signed high word of wparam.
  void SetWheel(int32_t delta) { wheel_.store(delta, std::memory_order_release); }
  static int32_t WheelDeltaOf(uint64_t wparam) {
    return static_cast<int16_t>(static_cast<uint16_t>((wparam >> 16) & 0xFFFF));
  }

  int32_t GetWheel() const { return wheel_.load(std::memory_order_acquire); }
  int32_t GetPrevWheel() const { return prevWheel_; }
  platform::os::Point GetPosition() const { return position_; }
  platform::os::Point GetPrevPosition() const { return prevPosition_; }
  bool HasMoved() const { return moved_ != 0; }
  const PyrnMouseButton& GetButton(int32_t index) const { return buttons_[index]; }

  // The debug page: a "PyrnMouseMan" node under the parent, its lines as
  // items; nothing without a parent. The page is detached again by
  // ReleasePage and the destructor.
  void BuildPage(DbgMenuNode* parent);
  void ReleasePage();
  DbgMenuStaticLabelNode* GetPageNode() const { return pageNode_; }
  DbgMenuNode* OnPageInput(DbgMenuCtrl& ctrl, int32_t value);
  void PrintPageLine(DbgMenuDraw& draw, int32_t value);

private:
  void UpdateCursor();
  void UpdateButtons(float frameTime);

  platform::os::WindowHandle window_ = nullptr;
  PyrnMouseButton buttons_[kMouseButtonCount];
  platform::os::Point position_;
  platform::os::Point prevPosition_;
  std::atomic<int32_t> wheel_{0};
  int32_t prevWheel_ = 0;
  uint8_t moved_ = 0;
  DbgMenuStaticLabelNode* pageNode_ = nullptr;
};

// Maps a client-area point into the game's screen coordinates, the screen
// letterboxed into the client. False, with the point untouched, when a size
// is zero or negative.
bool MapClientToScreen(float screenWidth, float screenHeight, int32_t clientWidth, int32_t clientHeight,
                       platform::os::Point* point);

// The one instance; null outside the menus' lifetime. Any thread may read it.
PyrnMouseManImp* GetPyrnMouseMan();
// Makes the instance (its page under the "SYSTEM" node when there is one)
// for the window; nothing when it exists.
void CreatePyrnMouseMan(platform::os::WindowHandle window);
void DestroyPyrnMouseMan();

} // namespace NS_PYRN
