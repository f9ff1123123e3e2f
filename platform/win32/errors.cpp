// GetLastError() as an os::Error.
#include "platform/win32/errors.h"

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
