// Folder search and attributes: FindFirstFileW and GetFileAttributesW.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"

#include <windows.h>

namespace os {

Error find_entries(const std::string& pattern, const std::function<bool(const DirEntry&)>& each, EntryDetail)
{
    if (const Error code = detail::injected_fault(testing::Operation::kFind, pattern))
        return code;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(detail::wide_path(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return detail::last_error();
    do {
        if (!each(DirEntry{detail::from_wide(data.cFileName), data.dwFileAttributes}))
            break;
        if (detail::injected_fault(testing::Operation::kReadEntries, pattern))
            break; // as FindNextFileW failing
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return {};
}

std::optional<std::uint32_t> attributes(const std::string& path)
{
    const DWORD a = ::GetFileAttributesW(detail::wide_path(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return a;
}

} // namespace os
