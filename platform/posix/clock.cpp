// The local time of a moment, for the names of snapshots, and the wait for
// the next tick of the files' clock.
#include "platform/os.h"
#include "platform/posix/files.h"

#include <cstdint>
#include <ctime>

namespace os {

LocalTime local_time(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    struct tm tm {};
    if (::localtime_r(&t, &tm) == nullptr)
        return {};
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void detail::wait_for_clock_tick()
{
    // Linux stamps files from its coarse clock (one tick of the scheduler),
    // or finer; the coarse clock past the fine one's now is past both.
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return;
#ifdef CLOCK_REALTIME_COARSE
    const clockid_t stamps = CLOCK_REALTIME_COARSE;
#else
    const clockid_t stamps = CLOCK_REALTIME;
#endif
    const struct timespec pause {0, 500000};
    for (int i = 0; i < 200; ++i) {
        struct timespec t {};
        if (::clock_gettime(stamps, &t) != 0 || t.tv_sec > now.tv_sec ||
            (t.tv_sec == now.tv_sec && t.tv_nsec > now.tv_nsec))
            return;
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace os
