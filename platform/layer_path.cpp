#include "platform/layer_path.h"

namespace os::detail {

bool is_delimiter(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

namespace {

// The end of path without its trailing delimiters (a lone root kept).
std::size_t EndOf(std::string_view path)
{
    std::size_t end = path.size();
    while (end > 1 && is_delimiter(path[end - 1]))
        --end;
    return end;
}

// Where the last delimiter before end is; npos for none.
std::size_t LastDelimiter(std::string_view path, std::size_t end)
{
    for (std::size_t i = end; i-- > 0;)
        if (is_delimiter(path[i]))
            return i;
    return std::string_view::npos;
}

} // namespace

std::string parent_of(std::string_view path)
{
    const std::size_t end = EndOf(path);
    const std::size_t slash = LastDelimiter(path, end);
    if (slash == std::string_view::npos)
        return ".";
    std::size_t stop = slash;
    while (stop > 0 && is_delimiter(path[stop - 1]))
        --stop;
    return std::string(stop == 0 ? path.substr(0, 1) : path.substr(0, stop));
}

std::string_view name_of(std::string_view path)
{
    const std::size_t end = EndOf(path);
    const std::size_t slash = LastDelimiter(path, end);
    return slash == std::string_view::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

std::string with_delimiter(std::string_view path)
{
    std::string r(path);
    if (!r.empty() && !is_delimiter(r.back()))
        r += kDelimiter;
    return r;
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string r = with_delimiter(folder);
    r += name;
    return r;
}

} // namespace os::detail
