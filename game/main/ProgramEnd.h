#pragma once
// The process-end stop list: every thread the program starts (the render
// thread and its workers, resource loaders) adds how to stop and join it, and
// the program entry runs the list once after the shutdown pass and the Steam
// shutdown, newest first, before `main` returns. Nothing is left running
// when the process ends; singletons stay.
//
// Main thread only.
namespace NS_PYRN {

using ProcessEndStop = void (*)(void* context);

// A stop already on the list with the same context is not added again.
void AddProcessEndStop(ProcessEndStop stop, void* context);
// Runs every stop, newest first, and empties the list; answers how many ran.
int RunProcessEndStops();

} // namespace NS_PYRN
