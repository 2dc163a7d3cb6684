#pragma once
// The window the graphics system draws into, as the graphics system sees it:
// an object the program hands over with the system's configuration, whose two
// operations run on the render thread. The system creates the native window
// through it once, when the render side starts, and pumps the window's
// messages through it at the start of every frame it executes.
#include <cstdint>

#include "platform/gpu/GpuTypes.h"

namespace KSHG {

// What the window's creation hands back to the graphics system: the window,
// whether the display starts windowed, and the window the draw device's swap
// chain presents to.
struct HGWindowOutput {
  platform::gpu::WindowHandle window = nullptr;
  uint8_t windowed = 1;
  platform::gpu::WindowHandle deviceWindow = nullptr;
};

// Contract: owned by the program, which keeps it alive while the graphics
// system runs; both operations are called on the render thread only.
class HGSystemWindow {
public:
  virtual ~HGSystemWindow() = default;
  // Makes the native window and fills the record; the base makes none.
  virtual void CreateNativeWindow(HGWindowOutput* output) { (void)output; }
  // Handles the render thread's waiting messages; false once the window has
  // been closed for good. The base has nothing to pump.
  virtual bool PumpMessages() { return true; }

  // The name the graphics system's dispatcher knows the creation by.
  void Create(HGWindowOutput* output) { CreateNativeWindow(output); }
};

} // namespace KSHG
