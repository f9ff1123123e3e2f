// What the POSIX files, profile and scan code share: the one opening of a file
// to read.
#pragma once

#include <string>

#include <sys/stat.h>

#include "platform/error.h"

namespace os::detail {

// Opens path for reading if it is a regular file: the descriptor in fd (the
// caller closes it), its status in st. Anything else does not open
// (kAccessDenied, fd closed): a folder, a pipe or a device would block or
// never end. O_NONBLOCK keeps a pipe nobody writes from holding the open; on a
// regular file it changes nothing.
Error open_regular(const std::string& path, int& fd, struct stat& st);

} // namespace os::detail
