#pragma once
// The builders of the four pad profiles: 0 default (a generic controller of
// the classic console shape), 1 debug camera, 2 debug menu and 3 map walk
// (the player's controls in the world and the in-game menus' keys). Each
// fills a fresh profile's mapper under its lock, then its traits under
// theirs; the order in which the traits first receive each setting kind is
// the order in which the detectors run.
//
// Main thread, while no device updates the profile.
#include "game/pad/PadDevice.h"

namespace NS_PYRN {

// Raw keys of the engine devices the profiles read.
namespace rawkey {
// XInput buttons.
constexpr int32_t kUp = 40, kDown = 41, kLeft = 42, kRight = 43, kStart = 44, kBack = 45, kLeftThumb = 46,
                  kRightThumb = 47, kLB = 48, kRB = 49, kA = 50, kB = 51, kX = 52, kY = 53;
// DirectInput button n.
constexpr int32_t DI(int32_t n) { return 8 + n; }
// Analog: sticks, the DirectInput right stick (Z and Rz), the hat, triggers.
constexpr int32_t kLSX = 3, kLSY = 4, kDZ = 5, kRSX = 6, kRSY = 7, kDRz = 8, kHatX = 9, kHatY = 10, kLT = 11, kRT = 12;
// Mouse: axes and buttons.
constexpr int32_t kMouseX = 0, kMouseY = 1, kMouseWheel = 2;
constexpr int32_t MouseButton(int32_t n) { return n; }
// Keyboard keys that profiles read directly.
constexpr int32_t kLeftShiftKey = 111, kRightShiftKey = 123;
} // namespace rawkey

void BuildDefaultProfile(PadProf& profile, const PadConfig* config);
void BuildDbgCamProfile(PadProf& profile, const PadConfig* config);
void BuildDbgMenuProfile(PadProf& profile, const PadConfig* config);
void BuildMapWalkProfile(PadProf& profile, const PadConfig* config);

// Builds profile `index` (0 default, 1 debug camera, 2 debug menu, 3 map walk).
void BuildPadProfile(int32_t index, PadProf& profile, const PadConfig* config);

} // namespace NS_PYRN
