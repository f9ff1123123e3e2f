// Paths: the working directory, full paths, universal names of network
// drives and the program's own path.
#include "platform/os.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <winnetwk.h>

#include <string>
#include <vector>

namespace os {

Error set_cwd(const std::string& path)
{
    // The path as it is: a working directory in the "\\?\" form would make
    // every relative name resolve in that form. Past the limit the system
    // takes it only where long paths are enabled; elsewhere it fails, and the
    // command ends with that failure.
    return detail::result(::SetCurrentDirectoryW(detail::to_wide(path).c_str()));
}

std::string get_cwd()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0)
            return std::string();
        if (n < buffer.size())
            return detail::from_wide(std::wstring_view(buffer.data(), n));
        buffer.resize(n); // n counts the terminating zero here
    }
}

std::string full_path(const std::string& path)
{
    if (path.empty())
        return path;
    const std::wstring w = detail::to_wide(path);
    const std::wstring full = detail::full_wide_path(w);
    return full == w ? path : detail::from_wide(full);
}

std::optional<std::string> universal_name(const std::string& fullPath)
{
    // UNIVERSAL_NAME_INFOW is a pointer into the same buffer, followed by the text.
    const std::wstring path = detail::to_wide(fullPath);
    std::vector<char> buffer(sizeof(UNIVERSAL_NAME_INFOW) + MAX_PATH * sizeof(wchar_t));
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD r = ::WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        if (r == ERROR_MORE_DATA && size > buffer.size()) {
            buffer.resize(size);
            continue;
        }
        if (r != NO_ERROR)
            return std::nullopt;
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
        if (info->lpUniversalName == nullptr)
            return std::nullopt;
        return detail::from_wide(info->lpUniversalName);
    }
}

std::string environment(const std::string& name)
{
    const std::wstring wideName = detail::to_wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        // Too small: n is the size needed, with its NUL.
        if (n < buffer.size())
            return detail::from_wide(std::wstring_view(buffer.data(), n));
        buffer.resize(n);
    }
}

std::string executable_path()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        // A full buffer means the name was cut.
        if (n < buffer.size())
            return detail::from_wide(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace os
