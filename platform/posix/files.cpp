// Copying, renaming, deleting, folders, the working directory and file identity.
#include "platform/os.h"
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace os {

namespace {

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

constexpr std::size_t kChunk = std::size_t{1} << 30;

bool FallBack(int e)
{
    return e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == ENOTSUP;
}

// The Windows code of a failed write: a write that took nothing means the disk is full.
int WriteError(int e)
{
    return detail::error_from_errno(e == 0 ? ENOSPC : e);
}

// Copies what is left of in to out with read and write.
int CopyByHand(int in, int out)
{
    std::vector<char> buffer(std::size_t{1} << 17);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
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
                return WriteError(put < 0 ? errno : 0);
            done += put;
        }
    }
}

// Copies the data of in to out, in the kernel where it can: copy_file_range,
// then sendfile, then read and write. Both files' offsets advance together, so
// a fallback goes on where the previous way stopped.
int CopyData(int in, int out, off_t size)
{
    // Files of pseudo file systems report size 0 and may still hold data that
    // only read gives.
    if (size == 0)
        return CopyByHand(in, out);
    bool kernel = true;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (FallBack(errno))
            break;
        return WriteError(errno);
    }
    for (; kernel;) {
        const ssize_t n = ::sendfile(out, in, nullptr, kChunk);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (FallBack(errno))
            kernel = false;
        else
            return WriteError(errno);
    }
    return CopyByHand(in, out);
}

} // namespace

int copy_new(const std::string& from, const std::string& to)
{
    // O_NONBLOCK so that a FIFO given as the source does not wait for a writer.
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return detail::error_for_path(errno, from);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return detail::error_from_errno(errno);
    if (!S_ISREG(st.st_mode))
        return error::kAccessDenied;
    // The open asked for no other status flag, so clearing them all clears O_NONBLOCK alone.
    ::fcntl(in.get(), F_SETFL, 0);

    // O_EXCL with O_NOFOLLOW: an existing file or a link at the target fails,
    // so nothing it points to is ever written.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        const int e = errno;
        return e == EEXIST ? error::kFileExists : detail::error_for_path(e, to);
    }

    int code = CopyData(in.get(), out.get(), st.st_size);
    if (code == 0 && ::fchmod(out.get(), st.st_mode & 0777) != 0)
        code = detail::error_from_errno(errno);
    if (code == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0)
            code = detail::error_from_errno(errno);
    }
    if (const int e = out.Close(); code == 0 && e != 0 && e != EINTR)
        code = WriteError(e);
    if (code != 0)
        ::unlink(to.c_str());
    return code;
}

int replace_file(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    const int e = errno;
    struct stat st;
    // ENOENT names the source when it is missing, otherwise the target's folder.
    return detail::error_for_path(e, ::lstat(from.c_str(), &st) != 0 ? from : to);
}

int remove_file(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : detail::error_for_path(errno, path);
}

int make_dir(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : detail::error_for_path(errno, path);
}

int set_cwd(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 ? 0 : detail::error_for_path(errno, path);
}

std::string get_cwd()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<FileId> file_id(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string executable_path()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace os
