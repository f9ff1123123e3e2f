// The Windows layer's failures: GetLastError() as an os::Error.
#pragma once

#include <windows.h>

#include "platform/error.h"

namespace os::detail {

// GetLastError() of the call that just failed; ifNone where the call set no
// code, since a failure must still read as one.
Error last_error(error::Code ifNone = error::kInvalidParameter);
// Success when ok, else last_error().
Error result(BOOL ok);

} // namespace os::detail
