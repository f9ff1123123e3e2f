// Copying, renaming, deleting, folders, the working directory and file identity.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/temporary_name.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

constexpr std::size_t kChunk = std::size_t{1} << 30;

bool FallBack(int e)
{
    return e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == ENOTSUP;
}

// The Windows code of a failed write: a write that took nothing means the disk is full.
Error WriteError(int e)
{
    return detail::error_from_errno(e == 0 ? ENOSPC : e);
}

// Copies what is left of in to out with read and write.
Error CopyByHand(int in, int out)
{
    std::vector<char> buffer(std::size_t{1} << 17);
    for (;;) {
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
                return WriteError(put < 0 ? errno : 0);
            done += put;
        }
    }
}

// Copies size bytes of in to out, in the kernel where it can: copy_file_range,
// then sendfile, then read and write. Both files' offsets advance together, so
// a fallback goes on where the previous way stopped. A source that is shorter
// by now is copied as far as it goes.
Error CopyData(int in, int out, off_t size)
{
    // Files of pseudo file systems report size 0 and may still hold data that
    // only read gives.
    if (size == 0)
        return CopyByHand(in, out);
    off_t left = size;
    bool kernel = true;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::min<off_t>(left, kChunk), 0);
        if (n == 0)
            return {};
        if (n > 0) {
            left -= n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (FallBack(errno))
            break;
        return WriteError(errno);
    }
    while (kernel && left > 0) {
        const ssize_t n = ::sendfile(out, in, nullptr, std::min<off_t>(left, kChunk));
        if (n == 0)
            return {};
        if (n > 0) {
            left -= n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (FallBack(errno))
            kernel = false;
        else
            return WriteError(errno);
    }
    return left > 0 ? CopyByHand(in, out) : Error();
}

// The code the fault hook gives for operation on path (0: go on).
Error Injected(const char* operation, const std::string& path)
{
    return detail::injected_fault(operation, path.c_str());
}

// Deletes path, unless the fault hook fails the removal.
void Unlink(const std::string& path)
{
    if (!Injected("unlink", path))
        ::unlink(path.c_str());
}

// Opens a copy's source: a regular file, its status in st.
Error OpenSource(const std::string& from, Fd& in, struct stat& st)
{
    int fd = -1;
    const Error code = detail::open_regular(from, fd, st);
    in = Fd(fd);
    return code;
}

// Fills the new file out (path to) with in's data, permission bits and
// modification time, and closes it; on failure to is removed.
Error FillCopy(int in, const struct stat& st, Fd& out, const std::string& to)
{
    Error code = Injected("copy", to);
    if (!code)
        code = CopyData(in, out.get(), st.st_size);
    if (!code && ::fchmod(out.get(), st.st_mode & 0777) != 0)
        code = detail::error_from_errno(errno);
    if (!code) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0)
            code = detail::error_from_errno(errno);
    }
    if (const int e = out.Close(); !code && e != 0 && e != EINTR)
        code = WriteError(e);
    if (code)
        Unlink(to);
    return code;
}

// The start time of process pid (field 22 of /proc/<pid>/stat, clock ticks
// since boot), or nothing when there is no such process.
std::optional<unsigned long long> ProcessStart(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    buffer[n] = '\0';
    // The command name in field 2 is in parentheses and may hold anything, so
    // the fields are counted from its last ')', which ends field 2.
    const char* p = std::strrchr(buffer, ')');
    if (p == nullptr)
        return std::nullopt;
    for (int field = 2; field < 22 && *p; ++p)
        if (*p == ' ')
            ++field;
    char* end = nullptr;
    const unsigned long long start = std::strtoull(p, &end, 10);
    if (end == p)
        return std::nullopt;
    return start;
}

std::atomic<unsigned long long> g_temporaries{0};

} // namespace

Error detail::open_regular(const std::string& path, int& fd, struct stat& st)
{
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return detail::error_for_path(errno, path);
    Error code;
    if (::fstat(fd, &st) != 0)
        code = detail::error_from_errno(errno);
    else if (!S_ISREG(st.st_mode))
        code = error::kAccessDenied;
    if (code) {
        ::close(fd);
        fd = -1;
    }
    return code;
}

std::FILE* open_for_reading(const std::string& path)
{
    int fd = -1;
    struct stat st;
    if (detail::open_regular(path, fd, st))
        return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr)
        ::close(fd);
    return f;
}

bool may_write_in(const std::string& folder)
{
    return !folder.empty() && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

const std::string& detail::own_stamp()
{
    // Worked out again in a forked child, which must not name its temporaries
    // as its parent's. Commands run on one thread, so no lock is needed.
    static long stampedPid = -1;
    static std::string stamp;
    const long pid = static_cast<long>(::getpid());
    if (pid != stampedPid) {
        stamp = std::to_string(pid) + "-" + std::to_string(ProcessStart(pid).value_or(0));
        stampedPid = pid;
    }
    return stamp;
}

namespace {

// Makes a new temporary beside target with mode (the umask applies), open for
// writing in out, and gives its path. Never opens an existing file nor
// follows a link.
Error CreateTemporary(const std::string& target, mode_t mode, Fd& out, std::string& path)
{
    for (int attempt = 0;; ++attempt) {
        path = detail::temporary_for(target, g_temporaries++);
        if (const Error code = Injected("open", path))
            return code;
        out = Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.get() >= 0)
            return {};
        const int e = errno;
        // Only a leftover of this process's own name can be there: the next counter.
        if (e == EEXIST && attempt < 1000)
            continue;
        return e == EEXIST ? Error(error::kFileExists) : detail::error_for_path(e, path);
    }
}

Error WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return WriteError(n < 0 ? errno : 0);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

Error copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary)
{
    Fd in(-1);
    struct stat st;
    if (const Error code = OpenSource(from, in, st))
        return code;
    Fd out(-1);
    std::string path;
    if (const Error code = CreateTemporary(target, 0600, out, path))
        return code;
    const Error code = FillCopy(in.get(), st, out, path);
    if (!code)
        temporary = path;
    return code;
}

Error write_temporary(const std::string& target, std::string_view content, std::string& temporary)
{
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    Fd out(-1);
    std::string path;
    // Mode 0666 as for any new file; the umask applies.
    if (const Error code = CreateTemporary(target, 0666, out, path))
        return code;
    Error code;
    if (replacing) {
        // Ownership first: a change of owner may clear set-id bits. Only
        // possible with the right privileges; otherwise the new file is ours.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            [[maybe_unused]] const int ignored = ::fchown(out.get(), old.st_uid, old.st_gid);
        if (::fchmod(out.get(), old.st_mode & 07777) != 0)
            code = detail::error_from_errno(errno);
    }
    if (!code)
        code = WriteAll(out.get(), content);
    if (const int e = out.Close(); !code && e != 0 && e != EINTR)
        code = WriteError(e);
    if (code)
        Unlink(path);
    else
        temporary = path;
    return code;
}

Error flush_copies(const std::string& folder, const std::vector<std::string>& temporaries)
{
    if (temporaries.empty())
        return {};
    if (const Error code = Injected("sync", folder))
        return code;
    // A few copies are flushed each: a flush of the whole file system also
    // waits for whatever other programs have written to it. From a handful on,
    // one flush of the file system costs less than one per file.
    constexpr std::size_t kEachUpTo = 4;
    if (temporaries.size() <= kEachUpTo) {
        for (const std::string& path : temporaries) {
            Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (file.get() < 0)
                return detail::error_for_path(errno, path);
            if (::fsync(file.get()) != 0)
                return detail::error_from_errno(errno);
        }
        return {};
    }
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return detail::error_for_path(errno, folder);
    return ::syncfs(fd.get()) == 0 ? Error() : detail::error_from_errno(errno);
}

Error place_new(const std::string& temporary, const std::string& target)
{
    if (const Error code = Injected("rename", target))
        return code;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    int e = errno;
    if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) {
        // A file system without the flag: a hard link never replaces either.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return {};
        }
        e = errno;
        // Nor hard links (a network share, FAT): the plain rename where the
        // entry is seen missing, the best such a file system allows.
        struct stat st;
        if ((e == EPERM || e == EOPNOTSUPP || e == ENOSYS) && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
            if (::rename(temporary.c_str(), target.c_str()) == 0)
                return {};
            e = errno;
        }
    }
    if (e == EEXIST)
        return error::kAlreadyExists;
    struct stat st;
    return detail::error_for_path(e, ::lstat(temporary.c_str(), &st) != 0 ? temporary : target);
}

Error place_replacing(const std::string& temporary, const std::string& target)
{
    if (const Error code = Injected("rename", target))
        return code;
    if (::rename(temporary.c_str(), target.c_str()) == 0)
        return {};
    const int e = errno;
    struct stat st;
    // ENOENT names the temporary when it is missing, otherwise the target's folder.
    return detail::error_for_path(e, ::lstat(temporary.c_str(), &st) != 0 ? temporary : target);
}

Error flush_folder(const std::string& folder)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return detail::error_for_path(errno, folder);
    return ::fsync(fd.get()) == 0 ? Error() : detail::error_from_errno(errno);
}

void remove_dead_temporaries(const std::string& folder)
{
    // Without /proc no program can be seen running, so nothing is taken for dead.
    if (!ProcessStart(static_cast<long>(::getpid())))
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> dead;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        const auto owner = detail::temporary_owner(name);
        if (!owner)
            continue;
        const auto running = ProcessStart(static_cast<long>(owner->pid));
        if (!running || *running != owner->start)
            dead.push_back(prefix + name);
    }
    ::closedir(dir);
    for (const std::string& path : dead) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            Unlink(path);
    }
}

EntryKind entry_kind(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::kMissing : EntryKind::kOther;
    if (S_ISLNK(st.st_mode))
        return EntryKind::kLink;
    if (S_ISREG(st.st_mode))
        return st.st_nlink > 1 ? EntryKind::kLink : EntryKind::kFile;
    return EntryKind::kOther;
}

bool same_content(const std::string& from, const std::string& copy)
{
    Fd a(-1);
    struct stat sa;
    if (OpenSource(from, a, sa))
        return false;
    Fd b(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat sb;
    if (b.get() < 0 || ::fstat(b.get(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true; // the very file
    if (!S_ISREG(sb.st_mode) || sb.st_nlink != 1 || sa.st_size != sb.st_size ||
        (sa.st_mode & 0777) != (sb.st_mode & 0777) || sa.st_mtim.tv_sec != sb.st_mtim.tv_sec ||
        sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)
        return false;
    // Files of pseudo file systems report size 0 and may still hold data.
    char probe;
    if (sa.st_size == 0)
        return ::pread(a.get(), &probe, 1, 0) == 0;
    std::vector<char> x(std::size_t{1} << 16), y(x.size());
    for (off_t left = sa.st_size; left > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(x.size())));
        const ssize_t gx = ::pread(a.get(), x.data(), want, sa.st_size - left);
        const ssize_t gy = ::pread(b.get(), y.data(), want, sa.st_size - left);
        if (gx <= 0 || gx != gy || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(gx)) != 0)
            return false;
        left -= gx;
    }
    return true;
}

Error remove_file(const std::string& path)
{
    if (const Error code = Injected("unlink", path))
        return code;
    return ::unlink(path.c_str()) == 0 ? Error() : detail::error_for_path(errno, path);
}

Error make_dir(const std::string& path)
{
    if (const Error code = Injected("mkdir", path))
        return code;
    return ::mkdir(path.c_str(), 0777) == 0 ? Error() : detail::error_for_path(errno, path);
}

Error set_cwd(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 ? Error() : detail::error_for_path(errno, path);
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
