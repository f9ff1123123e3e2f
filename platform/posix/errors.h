// The errno to Windows error code mapping of the POSIX layer.
#pragma once

namespace os::detail {

// The Windows error code (os::error) of the failure that errno value e reports.
int error_from_errno(int e);

} // namespace os::detail
