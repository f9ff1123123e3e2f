// Full paths, worked out as text the way GetFullPathNameA does.
#include "platform/os.h"

#include <string>
#include <string_view>

namespace os {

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

} // namespace os
