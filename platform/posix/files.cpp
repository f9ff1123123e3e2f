// Copying, renaming, deleting, folders, the working directory and file identity.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/temporary_name.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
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

// Copies size bytes of in to out, in the kernel where it can: copy_file_range,
// then sendfile, then read and write. Both files' offsets advance together, so
// a fallback goes on where the previous way stopped. A source that is shorter
// by now is copied as far as it goes.
int CopyData(int in, int out, off_t size)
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
            return 0;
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
            return 0;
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
    return left > 0 ? CopyByHand(in, out) : 0;
}

// The code the fault hook gives for operation on path (0: go on).
int Injected(const char* operation, const std::string& path)
{
    return detail::injected_fault(operation, path.c_str());
}

// Deletes path, unless the fault hook fails the removal.
void Unlink(const std::string& path)
{
    if (Injected("unlink", path) == 0)
        ::unlink(path.c_str());
}

// Opens a copy's source: a regular file, its status in st.
int OpenSource(const std::string& from, Fd& in, struct stat& st)
{
    // O_NONBLOCK so that a FIFO given as the source does not wait for a
    // writer; on a regular file it changes nothing, so it stays set.
    in = Fd(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return detail::error_for_path(errno, from);
    if (::fstat(in.get(), &st) != 0)
        return detail::error_from_errno(errno);
    if (!S_ISREG(st.st_mode))
        return error::kAccessDenied;
    return 0;
}

// Fills the new file out (path to) with in's data, permission bits and
// modification time, and closes it; on failure to is removed.
int FillCopy(int in, const struct stat& st, Fd& out, const std::string& to)
{
    int code = Injected("copy", to);
    if (code == 0)
        code = CopyData(in, out.get(), st.st_size);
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

int copy_new(const std::string& from, const std::string& to)
{
    Fd in(-1);
    struct stat st;
    if (const int code = OpenSource(from, in, st))
        return code;
    // O_EXCL with O_NOFOLLOW: an existing file or a link at the target fails,
    // so nothing it points to is ever written.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        const int e = errno;
        return e == EEXIST ? error::kFileExists : detail::error_for_path(e, to);
    }
    return FillCopy(in.get(), st, out, to);
}

int copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary)
{
    Fd in(-1);
    struct stat st;
    if (const int code = OpenSource(from, in, st))
        return code;
    for (int attempt = 0;; ++attempt) {
        const std::string path = detail::temporary_for(target, g_temporaries++);
        if (const int code = Injected("open", path))
            return code;
        Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0) {
            const int e = errno;
            // Only a leftover of this process's own name can be there: the next counter.
            if (e == EEXIST && attempt < 1000)
                continue;
            return e == EEXIST ? error::kFileExists : detail::error_for_path(e, path);
        }
        const int code = FillCopy(in.get(), st, out, path);
        if (code == 0)
            temporary = path;
        return code;
    }
}

int flush_copies(const std::string& folder, const std::vector<std::string>& temporaries)
{
    if (temporaries.empty())
        return 0;
    if (const int code = Injected("sync", folder))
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
        return 0;
    }
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return detail::error_for_path(errno, folder);
    return ::syncfs(fd.get()) == 0 ? 0 : detail::error_from_errno(errno);
}

int place_new(const std::string& temporary, const std::string& target)
{
    if (const int code = Injected("rename", target))
        return code;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int e = errno;
    if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) {
        // A file system without the flag: a hard link never replaces either.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return 0;
        }
        e = errno;
        // Nor hard links (a network share, FAT): the plain rename where the
        // entry is seen missing, the best such a file system allows.
        struct stat st;
        if ((e == EPERM || e == EOPNOTSUPP || e == ENOSYS) && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
            if (::rename(temporary.c_str(), target.c_str()) == 0)
                return 0;
            e = errno;
        }
    }
    if (e == EEXIST)
        return error::kAlreadyExists;
    struct stat st;
    return detail::error_for_path(e, ::lstat(temporary.c_str(), &st) != 0 ? temporary : target);
}

int place_replacing(const std::string& temporary, const std::string& target)
{
    if (const int code = Injected("rename", target))
        return code;
    return replace_file(temporary, target);
}

int flush_folder(const std::string& folder)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return detail::error_for_path(errno, folder);
    return ::fsync(fd.get()) == 0 ? 0 : detail::error_from_errno(errno);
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
    if (OpenSource(from, a, sa) != 0)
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
    if (const int code = Injected("unlink", path))
        return code;
    return ::unlink(path.c_str()) == 0 ? 0 : detail::error_for_path(errno, path);
}

int make_dir(const std::string& path)
{
    if (const int code = Injected("mkdir", path))
        return code;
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
