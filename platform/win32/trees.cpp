// The removal of a folder with all it holds: an old snapshot.
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <string>
#include <tuple>
#include <vector>

namespace os {

using detail::Handle;
using detail::wide_path;

namespace {

// Deletes one file or link. A read-only file is deleted through a handle
// that takes the attribute off and puts it back before the handle closes:
// the file may have other names (a copy shared by snapshots), which keep it.
Error DeleteEntry(const std::string& path, DWORD attributes)
{
    if (const Error code = detail::injected_fault(testing::Operation::kUnlink, path))
        return code;
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return detail::result(::DeleteFileW(wide_path(path).c_str()));
    const Handle h(::CreateFileW(wide_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO info;
    if (!h.ok() || !::GetFileInformationByHandleEx(h.get(), FileBasicInfo, &info, sizeof info))
        return detail::last_error();
    FILE_BASIC_INFO writable = info;
    writable.CreationTime.QuadPart = writable.LastAccessTime.QuadPart = 0;
    writable.LastWriteTime.QuadPart = writable.ChangeTime.QuadPart = 0; // 0: as they are
    writable.FileAttributes = info.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (writable.FileAttributes == 0)
        writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(h.get(), FileBasicInfo, &writable, sizeof writable))
        return detail::last_error();
    FILE_DISPOSITION_INFO gone{TRUE};
    const BOOL deleted = ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
    const Error code = deleted ? Error() : detail::last_error();
    FILE_BASIC_INFO back = writable;
    back.FileAttributes = info.FileAttributes;
    std::ignore = ::SetFileInformationByHandle(h.get(), FileBasicInfo, &back, sizeof back);
    return code;
}

// Removes an empty folder, or a link to a folder (a junction) itself.
Error RemoveEmptyFolder(const std::string& folder)
{
    if (const Error code = detail::injected_fault(testing::Operation::kUnlink, folder))
        return code;
    return detail::result(::RemoveDirectoryW(wide_path(folder).c_str()));
}

// Removes folder with all it holds. With top, the folder goes a tick of the
// clock after its last entry.
Error RemoveFolder(const std::string& folder, bool top = false)
{
    const std::string prefix = detail::entry_prefix(folder);
    std::vector<DirEntry> entries;
    const Error listed = find_entries(prefix + "*", [&](const DirEntry& e) {
        if (e.name != "." && e.name != "..")
            entries.push_back(e);
        return true;
    });
    if (listed && listed != error::kFileNotFound)
        return listed;
    for (const DirEntry& e : entries) {
        const std::string path = prefix + e.name;
        const bool isFolder = (e.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const Error code = !isFolder ? DeleteEntry(path, e.attributes)
                           : isLink  ? RemoveEmptyFolder(path)
                                     : RemoveFolder(path);
        if (code)
            return code;
    }
    if (top)
        detail::wait_for_clock_tick();
    return RemoveEmptyFolder(folder);
}

} // namespace

Error remove_tree(const std::string& folder)
{
    return RemoveFolder(folder, true);
}

} // namespace os
