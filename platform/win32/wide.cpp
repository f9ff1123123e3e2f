// UTF-8 <-> UTF-16 at the edge of every call, and the "\\?\" form of long paths.
#include "platform/win32/wide.h"

#include <windows.h>

#include <vector>

namespace os::detail {

std::wstring to_wide(std::string_view utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, w.data(), n);
    return w;
}

std::string from_wide(std::wstring_view wide)
{
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring full_wide_path(const std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0)
            return path;
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        buffer.resize(n); // n counts the terminating zero here
    }
}

namespace {

bool IsAbsolute(const std::wstring& w)
{
    const bool drive = w.size() >= 3 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/');
    const bool network = w.size() >= 2 && (w[0] == L'\\' || w[0] == L'/') && (w[1] == L'\\' || w[1] == L'/');
    return drive || network;
}

} // namespace

std::wstring wide_path(const std::string& path)
{
    std::wstring w = to_wide(path);
    // A path the system reads as it is: short and absolute, or in the long
    // form or a device's already.
    if (w.size() <= kShortPathLimit && IsAbsolute(w))
        return w;
    if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0 || w.find(L'\0') != std::wstring::npos)
        return w;
    const std::wstring full = full_wide_path(w);
    if (full.size() <= kShortPathLimit)
        return w;
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    if (full.size() >= 3 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return w;
}

} // namespace os::detail
