#include "engine/path_text.h"

#include "platform/os.h"

namespace dpr {

namespace {

// The byte at 1-based position i is a single-byte character equal to c.
bool IsCharAt(std::string_view s, std::size_t i, char c, const os::CodePage& cp)
{
    return i >= 1 && i <= s.size() && s[i - 1] == c && !cp.IsTrailByteAt(s, i - 1);
}

std::string_view ExtChars(Style style)
{
    return ConcreteStyle(style) == Style::windows ? std::string_view(".\\:") : std::string_view("./");
}

} // namespace

Style ConcreteStyle(Style style)
{
    if (style != Style::native)
        return style;
#ifdef _WIN32
    return Style::windows;
#else
    return Style::posix;
#endif
}

char Delimiter(Style style)
{
    return ConcreteStyle(style) == Style::windows ? '\\' : '/';
}

std::string_view FolderChars(Style style)
{
    return ConcreteStyle(style) == Style::windows ? std::string_view("\\:") : std::string_view("/");
}

bool IsDelimiterAt(std::string_view s, std::ptrdiff_t i, Style style, const os::CodePage& cp)
{
    return i >= 1 && IsCharAt(s, static_cast<std::size_t>(i), Delimiter(style), cp);
}

std::size_t LastOf(std::string_view chars, std::string_view s, const os::CodePage& cp)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = cp.CharLength(s, i);
        if (len == 1 && chars.find(s[i]) != std::string_view::npos)
            last = i + 1;
        i += len;
    }
    return last;
}

std::string WithDelimiter(std::string_view s, Style style, const os::CodePage& cp)
{
    std::string r(s);
    if (!IsDelimiterAt(s, static_cast<std::ptrdiff_t>(s.size()), style, cp))
        r += Delimiter(style);
    return r;
}

std::string WithoutDelimiter(std::string_view s, Style style, const os::CodePage& cp)
{
    if (IsDelimiterAt(s, static_cast<std::ptrdiff_t>(s.size()), style, cp))
        return std::string(s.substr(0, s.size() - 1));
    return std::string(s);
}

std::string FolderOf(std::string_view p, Style style, const os::CodePage& cp)
{
    const std::string_view folderChars = FolderChars(style);
    std::size_t i = LastOf(folderChars, p, cp);
    if (i > 1 && p[i - 1] == Delimiter(style)) {
        // Keep the delimiter of a root ("C:\", "/", the "\\" of a universal path).
        const bool prevIsFolderChar =
            folderChars.find(p[i - 2]) != std::string_view::npos && !cp.IsTrailByteAt(p, i - 2);
        if (!prevIsFolderChar)
            --i;
    }
    return std::string(p.substr(0, i));
}

std::string NameOf(std::string_view p, Style style, const os::CodePage& cp)
{
    return std::string(p.substr(LastOf(FolderChars(style), p, cp)));
}

bool IsAbsolute(std::string_view name, Style style)
{
    // The first byte of a text, and a ':' (below any trail byte), are single-byte characters.
    if (name.empty())
        return false;
    if (ConcreteStyle(style) == Style::posix)
        return name[0] == '/';
    return name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
}

std::string PathIn(std::string_view folder, std::string_view name, Style style, const os::CodePage& cp)
{
    if (folder.empty() || IsAbsolute(name, style))
        return std::string(name);
    return WithDelimiter(folder, style, cp) + std::string(name);
}

std::string ExtOf(std::string_view p, Style style, const os::CodePage& cp)
{
    const std::size_t i = LastOf(ExtChars(style), p, cp);
    if (i > 0 && p[i - 1] == '.')
        return std::string(p.substr(i - 1));
    return {};
}

std::string WithExt(std::string_view p, std::string_view e, Style style, const os::CodePage& cp)
{
    const std::size_t i = LastOf(ExtChars(style), p, cp);
    std::string r(i == 0 || p[i - 1] != '.' ? p : p.substr(0, i - 1));
    r += e;
    return r;
}

std::string NativeDelimiters(std::string_view name, const os::CodePage& cp)
{
    std::string out(name);
    if (ConcreteStyle(Style::native) != Style::posix)
        return out;
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = cp.CharLength(out, i);
        if (len == 1 && out[i] == '\\')
            out[i] = '/';
        i += len;
    }
    return out;
}

std::string Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return std::string(s.substr(b, e - b));
}

std::string Slice(std::string_view s, std::ptrdiff_t k, std::ptrdiff_t n)
{
    if (n <= 0)
        return {};
    const std::size_t start = k < 1 ? 0 : static_cast<std::size_t>(k - 1);
    if (start >= s.size())
        return {};
    return std::string(s.substr(start, static_cast<std::size_t>(n)));
}

std::string InsertAt(std::string_view s, std::string_view ins, std::ptrdiff_t k)
{
    std::size_t at = k < 1 ? 0 : static_cast<std::size_t>(k - 1);
    if (at > s.size())
        at = s.size();
    std::string r(s.substr(0, at));
    r += ins;
    r += s.substr(at);
    return r;
}

bool SameNoCase(std::string_view a, std::string_view b, const os::CodePage& cp)
{
    return os::equal_no_case(a, b, cp);
}

bool ContainsNoCase(std::string_view s, std::string_view sub, const os::CodePage& cp)
{
    if (sub.empty() || sub.size() > s.size())
        return false;
    const std::string us = os::upper_case(s, cp);
    const std::string usub = os::upper_case(sub, cp);
    // Character starts are found by walking forward once; a match is looked
    // for only where a character starts.
    std::size_t charStart = 0;
    for (std::size_t pos = us.find(usub); pos != std::string::npos; pos = us.find(usub, pos + 1)) {
        while (charStart < pos)
            charStart += cp.CharLength(us, charStart);
        if (charStart == pos)
            return true;
    }
    return false;
}

} // namespace dpr
