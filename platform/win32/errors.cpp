// GetLastError() as an os::Error.
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"

#include "platform/os.h"

#include <string>

namespace os::detail {

Error last_error(error::Code ifNone)
{
    const DWORD code = ::GetLastError();
    return Error(code != 0 ? code : static_cast<DWORD>(ifNone), Origin::kWindows);
}

Error result(BOOL ok)
{
    return ok ? Error() : last_error();
}

} // namespace os::detail

namespace os {

std::string error_text(Error error)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error.system() != 0 ? static_cast<DWORD>(error.system()) : error.code(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n != 0 && text ? detail::from_wide(std::wstring_view(text, n))
                                         : "error " + std::to_string(error.code());
    if (text)
        ::LocalFree(text);
    // The system's text ends in a line end (and often a full stop).
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace os
