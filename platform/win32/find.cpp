// Folder search and attributes: FindFirstFileA and GetFileAttributesA.
#include "platform/os.h"
#include "platform/win32/errors.h"

#include <windows.h>

namespace os {

Error find_entries(const std::string& pattern, const std::function<bool(const DirEntry&)>& each)
{
    WIN32_FIND_DATAA data;
    const HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return detail::last_error();
    do {
        if (!each(DirEntry{data.cFileName, data.dwFileAttributes}))
            break;
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    return {};
}

std::optional<std::uint32_t> attributes(const std::string& path)
{
    const DWORD a = ::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return a;
}

} // namespace os
