// The local time of a moment, for the names of snapshots, and the wait for
// the next tick of the files' clock.
#include "platform/os.h"
#include "platform/win32/files.h"

#include <windows.h>

#include <cstdint>
#include <ctime>

namespace os {

LocalTime local_time(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    struct tm tm {};
    if (::localtime_s(&tm, &t) != 0)
        return {};
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void detail::wait_for_clock_tick()
{
    // NTFS stamps files from the system time, which moves on each tick of
    // the system's timer (15.6 ms unless a program asks for finer); past the
    // precise time's now, it is past every stamp made so far.
    FILETIME precise;
    ::GetSystemTimePreciseAsFileTime(&precise);
    const std::uint64_t now = detail::from_file_time(precise);
    for (int i = 0; i < 100; ++i) {
        FILETIME t;
        ::GetSystemTimeAsFileTime(&t);
        if (detail::from_file_time(t) > now)
            return;
        ::Sleep(1);
    }
}

} // namespace os
