// The errno to Windows error code mapping of the POSIX layer.
#pragma once

#include <string>

namespace os::detail {

// The code given for an errno value that has no Windows counterpart of its own
// (ERROR_GEN_FAILURE).
constexpr int kGeneralFailure = 31;

// The Windows error code (os::error) of the failure that errno value e reports.
// ENOENT gives kFileNotFound; use error_for_path where the path is known.
int error_from_errno(int e);

// As error_from_errno, for a call on path: ENOENT gives kFileNotFound when the
// folder that should hold path's last component exists, and kPathNotFound when
// that folder is missing itself (the split Windows makes between codes 2 and 3).
int error_for_path(int e, const std::string& path);

// The folder part of path: everything before its last '/' once trailing '/'
// are dropped; "/" for a name in the root and "." for a bare name.
std::string parent_of(const std::string& path);

} // namespace os::detail
