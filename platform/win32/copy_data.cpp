// The copy of a file's data: the system's copy, stopped between pieces on request.
#include "platform/copy_stop.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/save_parts.h"
#include "platform/win32/wide.h"

#include <windows.h>

namespace os::detail {

namespace {

// Asked by the system's copy after each piece it wrote: a stop request ends
// the copy there, the system removes the new file and the copy fails with
// ERROR_REQUEST_ABORTED.
DWORD CALLBACK StopBetweenPieces(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                 HANDLE, HANDLE, LPVOID)
{
    return copy_stopped() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

} // namespace

Error copy_data(const std::string& from, const std::string& to)
{
    if (copy_stopped())
        return error::kRequestAborted;
    // Only a regular file's data is copied, and nothing else is opened to find out.
    if (const Error code = not_regular(from))
        return code;
    if (::CopyFileExW(wide_path(from).c_str(), wide_path(to).c_str(), StopBetweenPieces, nullptr, nullptr,
                      COPY_FILE_FAIL_IF_EXISTS))
        return {};
    return last_error();
}

} // namespace os::detail
