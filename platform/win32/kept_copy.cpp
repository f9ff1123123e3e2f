// Whether a kept copy is the same as its source: by size, time and the
// read-only attribute, then by its bytes, or by the change and creation
// times where they prove the bytes the same.
#include "platform/os.h"
#include "platform/win32/files.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>

namespace os {

using detail::Handle;

namespace {

// true when the volume of h keeps change and creation times from this
// machine's clock: NTFS and ReFS. FAT and exFAT keep no change time, and a
// network share takes the server's clock.
bool TrustedTimes(HANDLE h)
{
    wchar_t name[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
        return false;
    return std::wcscmp(name, L"NTFS") == 0 || std::wcscmp(name, L"ReFS") == 0;
}

std::optional<FILE_BASIC_INFO> BasicInfo(HANDLE h)
{
    FILE_BASIC_INFO info;
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info))
        return std::nullopt;
    return info;
}

// true when the times prove the copy's bytes those of the source: the copy
// has not changed since its folder's seal, and the source last changed
// before the copy was made, so the copy's data was read from the source as
// it is now.
bool ProvedSame(HANDLE from, HANDLE copy, const FolderSeal& seal)
{
    const std::optional<FILE_BASIC_INFO> source = BasicInfo(from);
    const std::optional<FILE_BASIC_INFO> kept = BasicInfo(copy);
    return source && kept && kept->ChangeTime.QuadPart < seal.changed &&
           source->ChangeTime.QuadPart < kept->CreationTime.QuadPart && TrustedTimes(from) && TrustedTimes(copy);
}

} // namespace

std::optional<FolderSeal> folder_seal(const std::string& folder)
{
    const Handle h(::CreateFileW(detail::wide_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.ok() || !TrustedTimes(h.get()))
        return std::nullopt;
    const std::optional<FILE_BASIC_INFO> info = BasicInfo(h.get());
    if (!info)
        return std::nullopt;
    return FolderSeal{info->ChangeTime.QuadPart};
}

bool same_content(const std::string& from, const std::string& copy, const KeptCopy& kept)
{
    Handle a(detail::open_to_read(from, false));
    Handle b(detail::open_to_read(copy, true));
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!a.ok() || !b.ok() || !::GetFileInformationByHandle(a.get(), &ia) ||
        !::GetFileInformationByHandle(b.get(), &ib))
        return false;
    if (ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
        ia.nFileIndexLow == ib.nFileIndexLow)
        return !kept.shared; // the very file: a snapshot may not be the source itself
    const DWORD kinds = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((ia.dwFileAttributes & kinds) || (ib.dwFileAttributes & kinds) ||
        (ib.nNumberOfLinks != 1 && !kept.shared) || ia.nFileSizeHigh != ib.nFileSizeHigh ||
        ia.nFileSizeLow != ib.nFileSizeLow ||
        detail::from_file_time(ia.ftLastWriteTime) != detail::from_file_time(ib.ftLastWriteTime) ||
        (ia.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != (ib.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return false;
    if (kept.seal && ProvedSame(a.get(), b.get(), *kept.seal))
        return true;
    return detail::same_bytes(a.get(), b.get());
}

} // namespace os
