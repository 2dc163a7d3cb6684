#pragma once
// Turning the player's display options into a display-mode request for the
// render thread: the window's pending request is taken into the options
// first, the mode record is built for the display kind (windowed size,
// desktop, or a full-screen mode of the adapter's list), and an option that
// names no known size or mode falls back to the window's current mode in
// windowed form (1920 x 1080 at 60 without a window). The request goes to the
// display-mode entity of the draw environment's slot 5.
//
// Main thread only (it reads the option record and records a command).
#include <cstdint>

#include "engine/graphics/device/KSDrawDevice.h"

namespace NS_PYRN {

class PyrnGameWindow;

struct PyrnDisplayRequestResult {
  int32_t kind = 1;
  KSGR::KSDisplayMode mode{};
  // False when no display-mode entity was there to take it.
  bool recorded = false;
};

// The window is the live main window when none is given.
PyrnDisplayRequestResult ApplyDisplayOptions(PyrnGameWindow* window);
PyrnDisplayRequestResult ApplyDisplayOptions();
inline PyrnDisplayRequestResult UpdateDisplayMode() { return ApplyDisplayOptions(); }
inline PyrnDisplayRequestResult ApplyPendingDisplayMode() { return ApplyDisplayOptions(); }

} // namespace NS_PYRN
