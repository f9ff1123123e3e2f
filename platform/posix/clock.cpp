// The local time of a moment, for the names of snapshots.
#include "platform/os.h"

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

} // namespace os
