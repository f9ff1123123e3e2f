// The errno to Windows error code mapping of the POSIX layer.
#pragma once

#include <string>

#include "platform/error.h"

namespace os::detail {

// The failure that errno value e reports, as the Windows code of the same
// failure (kGeneralFailure where there is none); 0 is success. ENOENT gives
// kFileNotFound; use error_for_path where the path is known.
Error error_from_errno(int e);

// As error_from_errno, for a call on path: ENOENT gives kFileNotFound when the
// folder that should hold path's last component exists, and kPathNotFound when
// that folder is missing itself (the split Windows makes between codes 2 and 3).
Error error_for_path(int e, const std::string& path);

} // namespace os::detail
