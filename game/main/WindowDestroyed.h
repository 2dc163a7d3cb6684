#pragma once
// The window-destroyed flag: set once by the main window's procedure on the
// render thread when the window goes (WM_DESTROY), read by the frame loop on
// the main thread, which ends at the end of the frame that sees it. One
// atomic byte; no lock.
namespace NS_PYRN {

void SetWindowDestroyed();
bool IsWindowDestroyed();
// Clears the flag, for a program (a test) that builds a second main window.
void ClearWindowDestroyed();

} // namespace NS_PYRN
