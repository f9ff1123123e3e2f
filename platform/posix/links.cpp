// A second name for a file: the hard link that a snapshot shares an unchanged
// copy of the snapshot before it with.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace os {

Error link_file(const std::string& from, const std::string& to)
{
    if (const Error code = detail::injected_fault(testing::Operation::kLink, to))
        return code;
    // linkat without AT_SYMLINK_FOLLOW names a link at from itself.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0)
        return {};
    const int e = errno;
    return e == EEXIST ? Error(error::kAlreadyExists) : detail::error_for_path(e, to);
}

} // namespace os
