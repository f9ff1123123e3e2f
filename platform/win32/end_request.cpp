// Requests to end the program: a console's Ctrl+C, Ctrl+Break or close, and
// the log-off and shut-down a console program is told of. The system calls
// the handler on a thread of its own, which calls wake. For a close, log-off
// or shut-down the system ends the process once the handler returns, so the
// handler waits there: the program ends itself meanwhile (the system gives
// it a few seconds).
#include "platform/os.h"

#include <windows.h>

#include <functional>
#include <utility>

namespace os {

namespace {

std::function<void()> g_wake;

BOOL WINAPI NoteEndRequest(DWORD event)
{
    if (g_wake)
        g_wake();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

bool on_end_request(std::function<void()> wake)
{
    if (g_wake)
        return false;
    g_wake = std::move(wake);
    return ::SetConsoleCtrlHandler(NoteEndRequest, TRUE) != FALSE;
}

} // namespace os
