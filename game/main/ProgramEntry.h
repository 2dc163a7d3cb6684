#pragma once
// The program entry: the start-up checks in their fixed order (Steam starts,
// no other instance runs, a Direct3D 11 class device exists, enough memory
// is installed), each failure a "Fatal error" message box and exit code 1;
// then assertion routing, the engine runtime with the process arguments, the
// main window object, system initialisation, the frame loop while the main
// window lives, the shutdown pass, the Steam shutdown and the process-end
// stop list; exit code 0.
//
// Before any check the command line's "Platform." entries fill the stand-ins'
// config records; one that cannot be applied is a fatal error too.
//
// Main thread only; one run at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace NS_PYRN {

class PyrnWindow;

// What a run did, for the program's summary and for tests.
struct ProgramRun {
  bool checksPassed = false;
  // Distinct initialisation steps that ran.
  int32_t initStepsWired = 0;
  uint32_t framesRun = 0;
  // Whether a native main window ever existed (made by the render thread).
  bool hadMainWindow = false;
  // Counter readings (platform clock) at the entry and at the end of the
  // first frame; the latter 0 when no frame ran.
  int64_t startCounter = 0;
  int64_t firstFrameCounter = 0;
  int32_t shutdownSteps = 0;
  int32_t processEndStops = 0;
  // The graphics entities' high-water mark once the first frame has run; 0
  // when none ran.
  uint32_t entityPeakAfterFirstFrame = 0;
};

// Starts the render thread for the main window. The graphics manager does it
// during system initialisation once it exists; until then a test installs a
// harness here, which the entry calls right after initialisation. Null: no
// render thread, so no native window and no frame.
using RenderThreadStarter = void (*)(PyrnWindow* window, void* context);
void SetRenderThreadStarter(RenderThreadStarter starter, void* context);

// Runs the program with its arguments (UTF-8, the program path first); answers
// the exit code.
int32_t RunGameEntry(const std::vector<std::string>& arguments, void* instance, int32_t showCommand, ProgramRun* run);

// UTF-8 to UTF-16 for the runtime's argument vector: every byte that does not
// start a well-formed sequence becomes U+FFFD, nothing is dropped.
std::u16string WidenArgument(const std::string& argument);

} // namespace NS_PYRN
