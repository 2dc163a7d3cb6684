#pragma once
// The platform frame tick: one call at the top of every frame of the
// program, through which the stand-ins that act "once per frame" (the
// window's close knob first, then the pad tape and the audio mixer) advance.
// The frame loop makes the call; tests call it directly.
//
// Subscribers are called in registration order, once per tick, on the thread
// that runs the tick, with no lock held: a subscriber may subscribe or
// unsubscribe (a new subscriber runs from the next tick on).
#include <cstdint>

namespace platform::os {

using FrameTickHandler = void (*)(void* context);

// An id above 0 for the subscription; 0 for a null handler.
uint32_t SubscribeFrameTick(FrameTickHandler handler, void* context);
// False when no subscription has the id.
bool UnsubscribeFrameTick(uint32_t id);
// Runs every subscriber once.
void RunFrameTick();
// Ticks run since the process started.
uint64_t FrameTickCount();

} // namespace platform::os
