#pragma once
// One frame of the game and the shutdown pass after the last one. Every
// per-frame update receives the same constant frame time, the float nearest
// to 1/60 s, never a measured one: the game's pace follows the number of
// frames, which the graphics side paces. The loop that repeats the frame is
// the program entry's. Each step of the frame and of the pass is named in
// ShellSteps.h; a subsystem joins at its step's place when it is built.
// Main thread only.
#include <bit>
#include <cstdint>

#include "game/main/ShellSteps.h"

namespace NS_PYRN {

inline constexpr float kSystemFrameTime = 1.0f / 60.0f;
static_assert(std::bit_cast<uint32_t>(kSystemFrameTime) == 0x3C888889u);

// Runs the platform frame tick, then the frame's steps; true to go on. The
// frame that finds the root task finished or the quit request still runs all
// its steps before it answers false.
bool UpdateSystemFrame();
// True when the engine runtime asks the program to exit or the main window
// has been destroyed.
bool IsQuitRequested();
// Stops the loaders, the threads and devices that must stop first and the
// engine runtime; always answers false.
bool ShutdownSystemStep();

// The frame steps wired so far, in order (a test holds this to what a frame
// runs); their number is what the program reports.
const FrameStep* GetWiredFrameSteps(int32_t* count);

} // namespace NS_PYRN
