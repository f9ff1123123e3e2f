// Full paths, worked out as text the way GetFullPathNameA does.
#include "platform/os.h"

#include <string>
#include <vector>

namespace os {

std::string full_path(const std::string& path)
{
    std::string whole = (!path.empty() && path[0] == '/') ? path : get_cwd() + "/" + path;
    // "." and ".." are resolved on the text, never through links; ".." at the
    // root stays at the root, and a run of '/' counts as one.
    std::vector<std::string> parts;
    for (std::string::size_type i = 0; i < whole.size();) {
        std::string::size_type j = whole.find('/', i);
        if (j == std::string::npos)
            j = whole.size();
        const std::string part = whole.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty() || (!path.empty() && path.back() == '/'))
        result += "/"; // the root, or a trailing '/' that the input had
    return result;
}

std::optional<std::string> universal_name(const std::string&)
{
    // Network shares are mounted into the one tree here; there is no other form.
    return std::nullopt;
}

} // namespace os
