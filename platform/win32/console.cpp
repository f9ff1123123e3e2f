// The command line and the standard streams: the arguments come from the
// process's wide command line, whatever code page argv was made in, and a
// console is written in UTF-16, which shows every character whatever the
// console's code page; a file or a pipe gets the UTF-8 bytes.
#include "platform/os.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace os {

namespace {

HANDLE HandleOf(Stream stream)
{
    return ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

} // namespace

std::vector<std::string> arguments(int, char**)
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(detail::from_wide(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool is_terminal(Stream stream)
{
    return IsConsole(HandleOf(stream));
}

Error write_text(Stream stream, std::string_view utf8)
{
    const HANDLE handle = HandleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return Error(ERROR_INVALID_HANDLE, Origin::kWindows); // no such stream: a window program without a console
    if (IsConsole(handle)) {
        const std::wstring text = detail::to_wide(utf8);
        std::wstring_view rest(text);
        while (!rest.empty()) {
            DWORD wrote = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
            if (!::WriteConsoleW(handle, rest.data(), chunk, &wrote, nullptr) || wrote == 0)
                return detail::last_error();
            rest.remove_prefix(wrote);
        }
        return Error();
    }
    while (!utf8.empty()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size(), 1 << 20));
        if (!::WriteFile(handle, utf8.data(), chunk, &wrote, nullptr) || wrote == 0)
            return detail::last_error();
        utf8.remove_prefix(wrote);
    }
    return Error();
}

} // namespace os
