// The program's start and end: the three windows, created and destroyed in a fixed order.
#pragma once

#include <functional>
#include <initializer_list>

namespace app {

// Runs each step in order; a step that raises is shown in the error box and the
// next step runs all the same.
void RunSteps(std::initializer_list<std::function<void()>> steps);

// Creates Form1 (FormCreate), OKBottomDlg (FormCreate: the settings, Label1, the
// start folder and Form1's tree), then OKRightDlg (FormCreate: its own tree).
// A window already in place is kept and only gets its FormCreate.
void CreateWindows();
// Destroys OKRightDlg, OKBottomDlg (which writes the settings), then Form1, each
// after its FormDestroy.
void DestroyWindows();

// From here on a request from outside to end the program (a signal on POSIX,
// a console's close on Windows) closes the main window, as the user would:
// a running command is cancelled, the settings are written.
void EndOnRequest();

// The whole program after the application object exists: the windows, the event
// loop with Form1 shown, the end. Returns the event loop's exit code.
int Run();

} // namespace app
