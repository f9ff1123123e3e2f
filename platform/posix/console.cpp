// The command line and the standard streams: argv is path text already, and
// a terminal takes the UTF-8 bytes as they are.
#include "platform/os.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace os {

namespace {

int FdOf(Stream stream)
{
    return stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

bool is_terminal(Stream stream)
{
    return ::isatty(FdOf(stream)) == 1;
}

Error write_text(Stream stream, std::string_view utf8)
{
    while (!utf8.empty()) {
        const ssize_t wrote = ::write(FdOf(stream), utf8.data(), utf8.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return detail::error_from_errno(errno);
        }
        utf8.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return Error();
}

} // namespace os
