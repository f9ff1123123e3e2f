// Paths: the working directory, full paths (worked out as text the way
// GetFullPathNameA does) and the program's own path.
#include "platform/os.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace os {

Error set_cwd(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 ? Error() : detail::error_for_path(errno, path);
}

std::string get_cwd()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string full_path(const std::string& path)
{
    const std::string whole = (!path.empty() && path[0] == '/') ? path : get_cwd() + "/" + path;
    // "." and ".." are resolved on the text, never through links; ".." at the
    // root stays at the root, and a run of '/' counts as one. The result is
    // built in one string: a ".." cuts it back to its last '/'.
    std::string result;
    result.reserve(whole.size() + 1);
    for (std::string::size_type i = 0; i < whole.size();) {
        std::string::size_type j = whole.find('/', i);
        if (j == std::string::npos)
            j = whole.size();
        const std::string_view part(whole.data() + i, j - i);
        if (part == "..") {
            const std::string::size_type slash = result.rfind('/');
            if (slash != std::string::npos)
                result.resize(slash);
        } else if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        i = j + 1;
    }
    if (result.empty() || (!path.empty() && path.back() == '/'))
        result += '/'; // the root, or a trailing '/' that the input had
    return result;
}

std::optional<std::string> universal_name(const std::string&)
{
    // Network shares are mounted into the one tree here; there is no other form.
    return std::nullopt;
}

// Linux: /proc/self/exe; elsewhere there is no such link and the path is empty.
std::string environment(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

std::string executable_path()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace os
