// The copy of a file's data, piece by piece, so that a stop request is seen
// between two pieces also inside one large file.
//
// The system's own copy (CopyFileExW) would report its pieces to a progress
// routine that could stop it, but not every implementation calls the routine
// (Wine copies the whole file without a call), so the copy is made here: the
// source opened as open_for_reading opens it (a regular file told before it
// is opened; others may read it meanwhile, not write it; a file on disk
// only), a new file made beside nothing, the data in pieces of kCopyPiece,
// then the source's modification time and attributes, as CopyFileW gives them.
#include "platform/copy_stop.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/save_parts.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <vector>

namespace os::detail {

namespace {

// The attributes a copy takes from its source.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Copies the rest of in to out, a piece at a time, until in ends or the
// copies are to stop.
Error CopyPieces(HANDLE in, HANDLE out)
{
    std::vector<char> buffer(kCopyPiece);
    for (;;) {
        if (copy_stopped())
            return error::kRequestAborted;
        DWORD got = 0;
        if (!::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return last_error();
        if (got == 0)
            return {};
        for (DWORD done = 0; done < got;) {
            DWORD put = 0;
            if (!::WriteFile(out, buffer.data() + done, got - done, &put, nullptr))
                return last_error();
            if (put == 0)
                return error::kDiskFull;
            done += put;
        }
    }
}

} // namespace

Error copy_data(const std::string& from, const std::string& to)
{
    if (copy_stopped())
        return error::kRequestAborted;
    // Only a regular file's data is copied, and nothing else is opened to find out.
    if (const Error code = not_regular(from))
        return code;
    Handle in(::CreateFileW(wide_path(from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.ok())
        return last_error();
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(in.get(), &info))
        return last_error();
    // A pipe or a device would block or never end.
    if (::GetFileType(in.get()) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return error::kAccessDenied;
    const std::wstring target = wide_path(to);
    Handle out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.ok())
        return last_error();
    Error code = CopyPieces(in.get(), out.get());
    if (!code && !::SetFileTime(out.get(), nullptr, nullptr, &info.ftLastWriteTime))
        code = last_error();
    if (!::CloseHandle(out.release()) && !code)
        code = last_error();
    const DWORD attributes = info.dwFileAttributes & kCopiedAttributes;
    if (!code && attributes != 0 && !::SetFileAttributesW(target.c_str(), attributes))
        code = last_error();
    // What was written of a copy that failed or stopped is removed.
    if (code)
        delete_file(to);
    return code;
}

} // namespace os::detail
