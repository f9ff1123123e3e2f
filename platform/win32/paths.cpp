// Paths: the working directory, full paths, universal names of network
// drives and the program's own path.
#include "platform/os.h"
#include "platform/win32/errors.h"

#include <windows.h>
#include <winnetwk.h>

#include <string>
#include <vector>

namespace os {

Error set_cwd(const std::string& path)
{
    return detail::result(::SetCurrentDirectoryA(path.c_str()));
}

std::string get_cwd()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0)
            return std::string();
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(n); // n counts the terminating zero here
    }
}

std::string full_path(const std::string& path)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0)
            return path;
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(n);
    }
}

std::optional<std::string> universal_name(const std::string& fullPath)
{
    // UNIVERSAL_NAME_INFOA is a pointer into the same buffer, followed by the text.
    std::vector<char> buffer(sizeof(UNIVERSAL_NAME_INFOA) + MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD r = ::WNetGetUniversalNameA(fullPath.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        if (r == ERROR_MORE_DATA && size > buffer.size()) {
            buffer.resize(size);
            continue;
        }
        if (r != NO_ERROR)
            return std::nullopt;
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer.data());
        if (info->lpUniversalName == nullptr)
            return std::nullopt;
        return std::string(info->lpUniversalName);
    }
}

std::string executable_path()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        // A full buffer means the name was cut.
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace os
