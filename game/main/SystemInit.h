#pragma once
// System initialisation and its teardown: the shell's managers made one by
// one in a fixed order on the main thread, after the main window object and
// before the first frame, and destroyed in the reverse order. Each manager is
// a single instance in a global; each step of the sequence is named in
// ShellSteps.h, and a subsystem's manager joins at its step's place when that
// subsystem is built.
//
// Errors: a heap that cannot supply a manager stops start-up with a
// SystemStartupError naming the manager; that error, or any exception from a
// manager's constructor, first undoes what the call had made and then goes
// on to the caller. Main thread only.
#include <stdexcept>

namespace NS_PYRN {

class PyrnWindow;

class SystemStartupError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Makes every manager; does nothing when the root system object exists.
// With a window object and startGraphics, step 8 starts the graphics
// manager, whose render thread makes the native window; the process-end
// stop list then stops and joins its threads.
void InitializeSystem(PyrnWindow* window, bool startGraphics = true);
// The reverse teardown; does nothing when the root system object does not
// exist. Leaves the user manager in place. The program's exit path does not
// call it (the shutdown pass ends the program); a test or tool does.
void FinalizeSystem();

} // namespace NS_PYRN
