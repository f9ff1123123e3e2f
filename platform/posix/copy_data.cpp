// The copy of a file's data, in the kernel where it can.
#include "platform/copy_stop.h"
#include "platform/posix/errors.h"
#include "platform/posix/save_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace os::detail {

namespace {

// The kernel's copy calls take a piece at a time, so that a stop request is
// seen within one piece also in a large file.
constexpr std::size_t kChunk = kCopyPiece;

// Copies what is left of in to out with read and write.
Error CopyByHand(int in, int out)
{
    std::vector<char> buffer(std::size_t{1} << 17);
    for (;;) {
        if (detail::copy_stopped())
            return error::kRequestAborted;
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return detail::error_from_errno(errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return write_error(put < 0 ? errno : 0);
            done += put;
        }
    }
}

#ifdef __linux__
// The copy call cannot copy these files (another file system, an old kernel):
// the next way goes on.
bool FallBack(int e)
{
    return e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == ENOTSUP;
}

// Copies up to left bytes with one of the kernel's copy calls (call(n) copies
// up to n bytes), left counting down. It stops early, with success, where the
// source ends (ended) or the call cannot copy these files, so that the next
// way goes on from there.
template <typename Call>
Error InKernel(off_t& left, bool& ended, Call call)
{
    while (left > 0) {
        if (detail::copy_stopped())
            return error::kRequestAborted;
        const ssize_t n = call(std::min<off_t>(left, kChunk));
        if (n == 0) {
            ended = true;
            return {};
        }
        if (n > 0) {
            left -= n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (FallBack(errno))
            return {};
        return write_error(errno);
    }
    return {};
}
#endif

} // namespace

Error write_error(int e)
{
    return detail::error_from_errno(e == 0 ? ENOSPC : e);
}

Error copy_data(int in, int out, off_t size)
{
    // Files of pseudo file systems report size 0 and may still hold data that
    // only read gives.
    if (size == 0)
        return CopyByHand(in, out);
    off_t left = size;
#ifdef __linux__
    bool ended = false;
    const Error code = InKernel(left, ended, [&](off_t n) {
        return ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(n), 0);
    });
    if (code || ended)
        return code;
    if (const Error sent = InKernel(left, ended, [&](off_t n) {
            return ::sendfile(out, in, nullptr, static_cast<std::size_t>(n));
        });
        sent || ended)
        return sent;
#endif
    return left > 0 ? CopyByHand(in, out) : Error();
}

Error write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return write_error(n < 0 ? errno : 0);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace os::detail
