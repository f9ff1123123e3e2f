// Files: the opening of a file to read, what an entry is, deleting, folders
// and file identity. Every failure is GetLastError() as the system reports it.
#include "platform/copy_stop.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <io.h>
#include <share.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace os {

using detail::Handle;
using detail::wide_path;

namespace {

// Reads up to size bytes, as many as there are.
bool ReadUpTo(HANDLE file, char* buffer, DWORD size, DWORD& got)
{
    got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer + got, size - got, &n, nullptr))
            return false;
        if (n == 0)
            break;
        got += n;
    }
    return true;
}

} // namespace

bool detail::same_bytes(HANDLE a, HANDLE b)
{
    std::vector<char> x(std::size_t{1} << 16), y(x.size());
    for (;;) {
        // A stop request ends the comparison too: the copy that follows stops at once.
        if (detail::copy_stopped())
            return false;
        DWORD gx = 0, gy = 0;
        if (!ReadUpTo(a, x.data(), static_cast<DWORD>(x.size()), gx) ||
            !ReadUpTo(b, y.data(), static_cast<DWORD>(y.size()), gy) || gx != gy ||
            std::memcmp(x.data(), y.data(), gx) != 0)
            return false;
        if (gx == 0)
            return true;
    }
}

std::uint64_t detail::from_file_time(const FILETIME& t)
{
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool detail::names_a_device(const std::string& path)
{
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    const std::string p = upper(path);
    // The device namespace: "\\.\" or "\\?\" before anything but "X:" or "UNC\".
    if (p.size() >= 4 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/') && (p[2] == '.' || p[2] == '?') &&
        (p[3] == '\\' || p[3] == '/')) {
        const std::string rest = p.substr(4);
        const bool drive = rest.size() >= 2 && rest[1] == ':' && rest[0] >= 'A' && rest[0] <= 'Z';
        const bool share = rest.compare(0, 4, "UNC\\") == 0 || rest.compare(0, 4, "UNC/") == 0;
        return !drive && !share;
    }
    const std::size_t cut = p.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (name == device)
            return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '1' &&
           name[3] <= '9';
}

Error detail::not_regular(const std::string& path)
{
    if (names_a_device(path))
        return error::kAccessDenied;
    // The attributes come without an opening; Wine gives none for the pipes and
    // devices of its Unix drives.
    const DWORD a = ::GetFileAttributesW(wide_path(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return last_error();
    return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 ? Error() : Error(error::kAccessDenied);
}

bool detail::regular_before_opening(const std::string& path)
{
    return !not_regular(path);
}

bool is_regular_entry(const std::string& path, const DirEntry& entry)
{
    return (entry.attributes & kDirectory) == 0 && detail::regular_before_opening(path);
}

std::FILE* open_for_reading(const std::string& path)
{
    // Windows cannot tell a path's kind without opening it: the text and the
    // attributes decide before, the handle's type after.
    if (!detail::regular_before_opening(path))
        return nullptr;
    // Others may read the file while it is read, but not write it.
    std::FILE* f = ::_wfsopen(wide_path(path).c_str(), L"rb", _SH_DENYWR);
    if (f == nullptr)
        return nullptr;
    // Only a file on disk: a pipe or a device would block or never end.
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f)));
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

bool may_write_in(const std::string& folder)
{
    const auto a = attributes(folder);
    return a && (*a & kDirectory);
}

EntryKind entry_kind(const std::string& path)
{
    const std::wstring w = wide_path(path);
    const DWORD a = ::GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing : EntryKind::kOther;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::kLink;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::kOther;
    Handle file(::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.ok() || !::GetFileInformationByHandle(file.get(), &info))
        return EntryKind::kOther;
    return info.nNumberOfLinks > 1 ? EntryKind::kLink : EntryKind::kFile;
}

bool detail::clear_locking_attributes(const std::wstring& path, DWORD& before)
{
    before = INVALID_FILE_ATTRIBUTES;
    const DWORD a = ::GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & kLockingAttributes) || (a & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    const DWORD rest = a & ~kLockingAttributes;
    if (!::SetFileAttributesW(path.c_str(), rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL))
        return false;
    before = a;
    return true;
}

void detail::put_back_attributes(const std::wstring& path, DWORD before)
{
    if (before != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(path.c_str(), before);
}

BOOL detail::delete_own_file(const std::wstring& path)
{
    if (::DeleteFileW(path.c_str()))
        return TRUE;
    const DWORD e = ::GetLastError();
    DWORD before = INVALID_FILE_ATTRIBUTES;
    if (e != ERROR_ACCESS_DENIED || !clear_locking_attributes(path, before) || before == INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(e);
        return FALSE;
    }
    if (::DeleteFileW(path.c_str()))
        return TRUE;
    const DWORD again = ::GetLastError();
    put_back_attributes(path, before);
    ::SetLastError(again);
    return FALSE;
}

Error remove_file(const std::string& path)
{
    if (const Error code = detail::injected_fault(testing::Operation::kUnlink, path))
        return code;
    return detail::result(detail::delete_own_file(wide_path(path)));
}

Error make_dir(const std::string& path)
{
    if (const Error code = detail::injected_fault(testing::Operation::kMkdir, path))
        return code;
    return detail::result(::CreateDirectoryW(wide_path(path).c_str(), nullptr));
}

std::optional<FileId> file_id(const std::string& path)
{
    // Backup semantics so that a folder opens too; no access is asked for.
    const HANDLE file = ::CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!ok)
        return std::nullopt;
    FileId id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

} // namespace os
