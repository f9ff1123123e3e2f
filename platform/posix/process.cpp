// The identity of a process: its id and start time, which name its
// temporaries, and whether the program that wrote one is still running.
#include "platform/posix/files.h"
#include "platform/posix/save_parts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os::detail {

namespace {

// The start time of process pid (field 22 of /proc/<pid>/stat, clock ticks
// since boot), or nothing when there is no such process.
std::optional<unsigned long long> ProcessStart(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    buffer[n] = '\0';
    // The command name in field 2 is in parentheses and may hold anything, so
    // the fields are counted from its last ')', which ends field 2.
    const char* p = std::strrchr(buffer, ')');
    if (p == nullptr)
        return std::nullopt;
    for (int field = 2; field < 22 && *p; ++p)
        if (*p == ' ')
            ++field;
    char* end = nullptr;
    const unsigned long long start = std::strtoull(p, &end, 10);
    if (end == p)
        return std::nullopt;
    return start;
}

// This process's stamp, worked out on first use. A forked child forgets its
// parent's, so that it never names its temporaries as its parent's.
std::string g_stamp;
void ForgetStamp()
{
    g_stamp.clear();
}

} // namespace

std::optional<mode_t> creation_mask()
{
    static const std::optional<mode_t> mask = []() -> std::optional<mode_t> {
        // Linux: the Umask line of /proc/self/status.
        std::FILE* f = std::fopen("/proc/self/status", "re");
        if (f == nullptr)
            return std::nullopt;
        std::optional<mode_t> found;
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                found = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
        return found;
    }();
    return mask;
}

bool programs_visible()
{
    return ProcessStart(static_cast<long>(::getpid())).has_value();
}

bool owner_gone(const TemporaryOwner& owner)
{
    const auto running = ProcessStart(static_cast<long>(owner.pid));
    return !running || *running != owner.start;
}

const std::string& own_stamp()
{
    // Commands run on one thread, so no lock is needed.
    static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetStamp) == 0;
    (void)registered;
    if (g_stamp.empty()) {
        const long pid = static_cast<long>(::getpid());
        g_stamp = std::to_string(pid) + "-" + std::to_string(ProcessStart(pid).value_or(0));
    }
    return g_stamp;
}

} // namespace os::detail
