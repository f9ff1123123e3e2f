// Long work off the window thread: the work runs on a thread of its own while
// this thread goes on with its events, so that the windows repaint and timers
// fire; the windows take no input meanwhile, as under a modal dialog, and a
// progress dialog shows once the work has gone on for a while.
#pragma once

#include <functional>

#include "engine/command_progress.h"

class QWidget;

namespace forms {

// How long work runs before its progress dialog shows.
inline constexpr int kProgressDelayMs = 500;

// Runs work on its own thread and returns when it has ended, rethrowing what
// it threw. Until then mouse and key input to every window but the progress
// dialog (a TProgressDlg of progress over parent, shown after
// kProgressDelayMs; none without progress) is dropped; Escape given to
// another window calls onEscape instead, when given. Cancelling is
// progress's: the dialog's キャンセル, Escape or close.
void RunOffThread(const std::function<void()>& work, dpr::CommandProgress* progress, QWidget* parent,
                  const std::function<void()>& onEscape = {});

// Waits, without handling events, until the work of RunOffThread has ended
// (at once when none runs): for an end that cannot wait for the event loop.
void WaitForOffThreadEnd();

} // namespace forms
