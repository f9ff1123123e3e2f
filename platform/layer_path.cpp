#include "platform/layer_path.h"

namespace os::detail {

bool is_separator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

namespace {

// The end of path without its trailing separators (a lone root kept).
std::size_t EndOf(std::string_view path)
{
    std::size_t end = path.size();
    while (end > 1 && is_separator(path[end - 1]))
        --end;
    return end;
}

// Where the last separator before end is; npos for none.
std::size_t LastSeparator(std::string_view path, std::size_t end)
{
    for (std::size_t i = end; i-- > 0;)
        if (is_separator(path[i]))
            return i;
    return std::string_view::npos;
}

} // namespace

std::string dir_name(std::string_view path)
{
    const std::size_t end = EndOf(path);
    const std::size_t slash = LastSeparator(path, end);
    if (slash == std::string_view::npos)
        return ".";
    std::size_t stop = slash;
    while (stop > 0 && is_separator(path[stop - 1]))
        --stop;
    return std::string(stop == 0 ? path.substr(0, 1) : path.substr(0, stop));
}

std::string_view base_name(std::string_view path)
{
    const std::size_t end = EndOf(path);
    const std::size_t slash = LastSeparator(path, end);
    return slash == std::string_view::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

std::string entry_prefix(std::string_view folder)
{
    std::string r(folder);
    if (!r.empty() && !is_separator(r.back()))
        r += kSeparator;
    return r;
}

std::string entry_path(std::string_view folder, std::string_view name)
{
    std::string r = entry_prefix(folder);
    r += name;
    return r;
}

} // namespace os::detail
