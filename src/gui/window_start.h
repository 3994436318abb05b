// How a run comes to its windows. `terrax --gui` opens the frame with the
// command window at once; a terminal run opens view windows only when PLOT
// SHOW asks for one and a display can be reached, and starts the window
// system then.
#pragma once

#include <memory>

class ConsoleStream;
class WindowSystem;

// The windowed run: the frame, the GUI defaults and the command window in
// the lower quarter of the frame, which the stream writes to from now on.
// False, with the reason on standard error, when no display can be used.
bool StartWindowedRun(ConsoleStream& stream);
// A terminal run: PLOT SHOW starts the window system on first use; without
// a display it answers "Window failed to create". False, with the reason
// on standard error, when the views' menus cannot be built.
bool EnableViewWindowsOnDemand();
// A run on a window system of the caller's (the tests' headless screen):
// the manager and the views' windows, without a frame.
void StartWindows(WindowSystem& system);
// The windowed run on a window system of the caller's: the frame with its
// menu bar and the command window with the main menu.
void StartFramedWindows(WindowSystem& system, ConsoleStream& stream);
// The windows, the manager and the window system go.
void StopWindows();
