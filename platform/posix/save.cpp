// The steps of a safe write: temporaries beside their targets, named for the
// program that writes them, filled by a copy or with a content, made durable,
// and put in place by a rename.
//
// Linux calls, each with a POSIX way where it is missing: copy_file_range and
// sendfile copy in the kernel (else read and write), syncfs flushes a whole
// file system (else each file), renameat2 renames without replacing (else a
// hard link), and /proc/<pid>/stat gives a process's start time (else no
// temporary is taken for a dead program's).
#include "platform/copy_stop.h"
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/temporary_name.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace os {

using detail::Fd;

namespace {

// The kernel's copy calls take a piece at a time, so that a stop request is
// seen within one piece also in a large file.
constexpr std::size_t kChunk = detail::kCopyPiece;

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
                return WriteError(put < 0 ? errno : 0);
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
        return WriteError(errno);
    }
    return {};
}
#endif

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

// Deletes path, unless the fault hook fails the removal.
void Unlink(const std::string& path)
{
    if (!detail::injected_fault(testing::Operation::kUnlink, path))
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

// Fills the new file out (path to) with in's data, permission bits (unless
// it was made with them: setBits false) and modification time, and closes it;
// on failure to is removed.
Error FillCopy(int in, const struct stat& st, bool setBits, Fd& out, const std::string& to)
{
    Error code = detail::injected_fault(testing::Operation::kCopy, to);
    if (!code)
        code = CopyData(in, out.get(), st.st_size);
    if (!code && setBits && ::fchmod(out.get(), st.st_mode & 0777) != 0)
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

// Makes a new temporary beside target with mode (the umask applies), open for
// writing in out, and gives its path. Never opens an existing file nor
// follows a link.
Error CreateTemporary(const std::string& target, mode_t mode, Fd& out, std::string& path)
{
    return detail::make_fresh_temporary(target, path, {testing::Operation::kOpen}, [&](const std::string& p) -> Error {
        out = Fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.get() >= 0)
            return {};
        return errno == EEXIST ? Error(error::kFileExists) : detail::error_for_path(errno, p);
    });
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

namespace {

// This process's stamp, worked out on first use. A forked child forgets its
// parent's, so that it never names its temporaries as its parent's.
std::string g_stamp;
void ForgetStamp()
{
    g_stamp.clear();
}

// The process's file mode creation mask, read once (the program never sets it),
// or nothing where it cannot be read without changing it.
std::optional<mode_t> CreationMask()
{
    static const std::optional<mode_t> mask = []() -> std::optional<mode_t> {
        // Linux: the Umask line of /proc/self/status.
        std::FILE* f = std::fopen("/proc/self/status", "re");
        if (f == nullptr)
            return std::nullopt;
        std::optional<mode_t> found;
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                found = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
        return found;
    }();
    return mask;
}

} // namespace

const std::string& detail::own_stamp()
{
    // Commands run on one thread, so no lock is needed.
    static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetStamp) == 0;
    (void)registered;
    if (g_stamp.empty()) {
        const long pid = static_cast<long>(::getpid());
        g_stamp = std::to_string(pid) + "-" + std::to_string(ProcessStart(pid).value_or(0));
    }
    return g_stamp;
}

namespace {

// Copies from to a new file that create(mode, out, path) makes. The file is
// made with the source's permission bits where the creation mask keeps them
// all, which spares setting them afterwards.
template <typename Create>
Error CopyToNew(const std::string& from, Create create, std::string& made)
{
    Fd in(-1);
    struct stat st;
    if (const Error code = OpenSource(from, in, st))
        return code;
    const mode_t bits = st.st_mode & 0777;
    const std::optional<mode_t> mask = CreationMask();
    const bool keptByMask = mask && (bits & *mask) == 0;
    Fd out(-1);
    std::string path;
    if (const Error code = create(keptByMask ? bits : 0600, out, path))
        return code;
    const Error code = FillCopy(in.get(), st, !keptByMask, out, path);
    if (!code)
        made = path;
    return code;
}

} // namespace

Error copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary)
{
    return CopyToNew(
        from, [&](mode_t mode, Fd& out, std::string& path) { return CreateTemporary(target, mode, out, path); },
        temporary);
}

Error copy_new(const std::string& from, const std::string& to)
{
    std::string made;
    return CopyToNew(
        from,
        [&](mode_t mode, Fd& out, std::string& path) -> Error {
            path = to;
            if (const Error code = detail::injected_fault(testing::Operation::kOpen, to))
                return code;
            out = Fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (out.get() >= 0)
                return {};
            // As CopyFileA fails on an existing target.
            return errno == EEXIST ? Error(error::kFileExists) : detail::error_for_path(errno, to);
        },
        made);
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

Error flush_copies(const std::string& folder, const std::vector<std::string>& temporaries, bool entries)
{
    if (temporaries.empty())
        return {};
    if (const Error code = detail::injected_fault(testing::Operation::kSync, folder))
        return code;
    // A few copies are flushed each: a flush of the whole file system also
    // waits for whatever other programs have written to it. From a handful on,
    // one flush of the file system costs less than one per file.
#ifdef __linux__
    constexpr std::size_t kEachUpTo = 4;
#else
    // No syncfs: each one is flushed.
    constexpr std::size_t kEachUpTo = static_cast<std::size_t>(-1);
#endif
    if (temporaries.size() <= kEachUpTo) {
        for (const std::string& path : temporaries) {
            Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (file.get() < 0)
                return detail::error_for_path(errno, path);
            if (::fsync(file.get()) != 0)
                return detail::error_from_errno(errno);
        }
        return entries ? flush_folder(folder) : Error();
    }
#ifdef __linux__
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return detail::error_for_path(errno, folder);
    return ::syncfs(fd.get()) == 0 ? Error() : detail::error_from_errno(errno);
#else
    return {};
#endif
}

Error place_new(const std::string& temporary, const std::string& target)
{
    if (const Error code = detail::injected_fault(testing::Operation::kRename, target))
        return code;
#ifdef __linux__
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    int e = errno;
#else
    int e = ENOSYS; // no rename that never replaces: the hard link below
#endif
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
    if (const Error code = detail::injected_fault(testing::Operation::kRename, target))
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
    if (const Error code = detail::injected_fault(testing::Operation::kFlushFolder, folder))
        return code;
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return detail::error_for_path(errno, folder);
    return ::fsync(fd.get()) == 0 ? Error() : detail::error_from_errno(errno);
}

namespace {

// Removes folder (its path, and its entry name in the folder parent) with
// the files and links directly in it. Never follows a link; a folder that
// holds anything else (a sub-folder, a pipe) is left alone.
void RemoveFlatFolder(int parent, const std::string& name, const std::string& path)
{
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return;
    const int listFd = ::dup(fd.get());
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> files;
    bool flat = true;
    while (const dirent* d = ::readdir(dir)) {
        const std::string entry = d->d_name;
        if (entry == "." || entry == "..")
            continue;
        struct stat st;
        if (::fstatat(fd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            flat = false;
            break;
        }
        files.push_back(entry);
    }
    ::closedir(dir);
    if (!flat)
        return;
    for (const std::string& entry : files)
        if (!detail::injected_fault(testing::Operation::kUnlink, detail::join(path, entry)))
            ::unlinkat(fd.get(), entry.c_str(), 0);
    if (!detail::injected_fault(testing::Operation::kUnlink, path))
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

Error make_private_folder(const std::string& base, std::string& folder)
{
    return detail::make_fresh_temporary(base, folder, {testing::Operation::kMkdir}, [](const std::string& path) {
        return ::mkdir(path.c_str(), 0777) == 0 ? Error() : detail::error_for_path(errno, path);
    });
}

Error place_folder(const std::string& folder, const std::string& base)
{
    if (const Error code = detail::injected_fault(testing::Operation::kRename, base))
        return code;
#ifdef __linux__
    if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, base.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    const int e = errno;
#else
    const int e = ENOSYS; // a plain rename would replace an empty folder
#endif
    if (e == EEXIST || e == ENOTEMPTY)
        return error::kAlreadyExists;
    if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP)
        return error::kNotSupported;
    struct stat st;
    return detail::error_for_path(e, ::lstat(folder.c_str(), &st) != 0 ? folder : base);
}

void remove_private_folder(const std::string& folder)
{
    RemoveFlatFolder(AT_FDCWD, folder, folder);
}

void remove_dead_private_folders(const std::string& base)
{
    if (!ProcessStart(static_cast<long>(::getpid())))
        return;
    const std::string parent = detail::parent_of(base);
    const std::string prefix = detail::temporary_stem(base);
    Fd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return;
    const int listFd = ::dup(fd.get());
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    std::vector<std::string> dead;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const auto owner = detail::temporary_owner(name);
        if (!owner)
            continue;
        const auto running = ProcessStart(static_cast<long>(owner->pid));
        if (!running || *running != owner->start)
            dead.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : dead)
        RemoveFlatFolder(fd.get(), name, detail::join(parent, name));
}

void remove_dead_temporaries(const std::string& folder)
{
    // Without /proc no program can be seen running, so nothing is taken for dead.
    if (!ProcessStart(static_cast<long>(::getpid())))
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = detail::with_delimiter(folder);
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

} // namespace os
