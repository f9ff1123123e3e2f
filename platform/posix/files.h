// What the POSIX files share: a descriptor that closes itself, and the one
// opening of a file to read.
#pragma once

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"

namespace os::detail {

// Closes a descriptor when the scope ends.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    int get() const { return fd_; }
    // Closes now and returns close's errno (0 when it worked).
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Opens path for reading if it is a regular file: the descriptor in fd (the
// caller closes it), its status in st. Anything else does not open
// (kAccessDenied, fd -1): a folder, a pipe or a device would block or never
// end. Its kind is asked before it is opened (stat), and the file opened is
// checked to be that one (device and inode); O_NONBLOCK keeps a pipe put in
// its place meanwhile from holding the open, and on a regular file it changes
// nothing.
Error open_regular(const std::string& path, int& fd, struct stat& st);

// Waits until the clock that stamps the files' times has moved on from now
// (at most one of its ticks, a few milliseconds), so that what changes next
// has a later change time than everything changed so far: a folder put in
// place or removed after its files stamps its parent after all of them,
// which the seals of kept copies go by (os::folder_seal).
void wait_for_clock_tick();

} // namespace os::detail
