// The identity of a process: its id and start time, which name its
// temporaries, and whether the program that wrote one is still running.
#include "platform/win32/files.h"
#include "platform/win32/save_parts.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace os::detail {

namespace {

// The creation time of a process as a decimal FILETIME, or nothing when the
// process has ended or never was. A process that cannot be asked counts as running.
std::optional<std::uint64_t> ProcessStart(DWORD pid, bool& unknown)
{
    unknown = false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        unknown = ::GetLastError() != ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    FILETIME created, exited, kernel, user;
    DWORD exitCode = 0;
    const bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const bool timed = ::GetProcessTimes(process, &created, &exited, &kernel, &user) != FALSE;
    ::CloseHandle(process);
    if (!timed) {
        unknown = running;
        return std::nullopt;
    }
    if (!running)
        return std::nullopt;
    return from_file_time(created);
}

// The start time in a stamp: whole seconds of the creation time, which keep
// the names of the temporaries short (11 digits instead of 18) and still tell
// a program from an earlier one of the same id.
std::uint64_t StampSeconds(const FILETIME& created)
{
    return from_file_time(created) / 10000000u;
}

// Whether a stamp's start is that of the process started at start (100 ns
// steps): in seconds, or in the 100 ns steps of the earlier version's names.
bool SameStart(std::uint64_t stamped, std::uint64_t start)
{
    return stamped == start / 10000000u || stamped == start;
}

} // namespace

const std::string& own_stamp()
{
    static const std::string stamp = [] {
        FILETIME created, exited, kernel, user;
        ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
        return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(StampSeconds(created));
    }();
    return stamp;
}

bool owner_gone(const TemporaryOwner& owner)
{
    if (owner.pid > 0xFFFFFFFFull)
        return false; // no process id of Windows: not a name of this program's
    bool unknown = false;
    const auto running = ProcessStart(static_cast<DWORD>(owner.pid), unknown);
    return !unknown && (!running || !SameStart(owner.start, *running));
}

} // namespace os::detail
