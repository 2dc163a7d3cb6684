#pragma once
// The display modes the main window offers: the full-screen modes the
// graphics output lists, the windowed sizes that fit the desktop and the
// desktop itself, as three lists shared with the display options of the menus
// and the graphics manager's display-mode update.
//
// The render thread may replace the lists while the main thread reads them,
// so they are exchanged only as a whole record under one lock: readers get a
// copy. Every reader copes with empty lists (no output, or no mode of at
// least 800 x 600 that fits the desktop).
#include <cstdint>

#include "engine/graphics/device/KSDrawDevice.h"
#include "engine/runtime/container/KSVector.h"

namespace NS_PYRN {

// Display-mode kinds.
constexpr int32_t kDisplayFullScreen = 0;
constexpr int32_t kDisplayWindowed = 1;
constexpr int32_t kDisplayBorderless = 2;

// Pixel-format codes of enumerated modes.
constexpr int32_t kPixelFormatR8G8B8A8 = 6;
constexpr int32_t kPixelFormatR10G10B10A2 = 8;
constexpr int32_t kPixelFormatR16G16B16A16 = 16;
constexpr int32_t kPixelFormatOther = 0x7FFFFFFF;
// Windowed and desktop entries carry these two; their readers interpret them.
constexpr int32_t kPixelFormatListed = 7;
constexpr uint32_t kListedModeLastWord = 0x90010;

// The smallest full-screen mode kept.
constexpr uint32_t kMinModeWidth = 800;
constexpr uint32_t kMinModeHeight = 600;
// The initial mode when no listed size fits.
constexpr uint32_t kFallbackModeWidth = 1280;
constexpr uint32_t kFallbackModeHeight = 720;

// A display-mode record (seven 32-bit fields): the draw device's own record.
using PyrnDisplayMode = KSGR::KSDisplayMode;
using PyrnDisplayModeList = KSUT::KSVector<PyrnDisplayMode>;

struct PyrnDisplayModeLists {
  PyrnDisplayModeList fullScreen;
  PyrnDisplayModeList windowed;
  PyrnDisplayModeList desktop;
};

// A copy of the current lists; empty lists before the window object exists.
PyrnDisplayModeLists GetDisplayModeLists();
void SetDisplayModeLists(PyrnDisplayModeLists lists);

// The rational refresh rate rounded to the nearest whole hertz; 0 for a
// denominator of 0.
uint32_t RoundRefreshRate(uint32_t numerator, uint32_t denominator);
int32_t PixelFormatCode(platform::gpu::Format format);
// A windowed or desktop entry of the size.
PyrnDisplayMode ListedMode(uint32_t width, uint32_t height);

// The modes of the first output of the adapter, for the three formats in
// order (R8G8B8A8, R16G16B16A16, R10G10B10A2), appended to the list; a format
// whose adapter, output or list is missing adds nothing.
void EnumerateDisplayModes(uint32_t adapterIndex, PyrnDisplayModeList& list);
// Drops the entries narrower than 800 or lower than 600.
void RemoveSmallModes(PyrnDisplayModeList& list);
// One entry per distinct size of the full-screen list that fits the desktop,
// ascending by width, then height.
PyrnDisplayModeList BuildWindowedList(const PyrnDisplayModeList& fullScreen, uint32_t desktopWidth,
                                      uint32_t desktopHeight);
// The largest windowed entry, or a 1280 x 720 entry when there is none.
PyrnDisplayMode InitialDisplayMode(const PyrnDisplayModeList& windowed);

} // namespace NS_PYRN
