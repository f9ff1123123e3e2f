// The steps of a safe write: temporaries beside their targets, named for the
// program that writes them, filled by a copy or with a content, made durable,
// and put in place by a rename; a new backup folder made privately and put in
// place whole. The data is copied by copy_data.cpp, the temporaries are named
// for the process by process.cpp, and leftovers.cpp takes away dead programs'.
//
// Linux calls, each with a POSIX way where it is missing: syncfs flushes a
// whole file system (else each file), renameat2 renames without replacing
// (else a hard link).
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/save_parts.h"
#include "platform/temporary_name.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace os {

using detail::Fd;

namespace {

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
        code = detail::copy_data(in, out.get(), st.st_size);
    if (!code && setBits && ::fchmod(out.get(), st.st_mode & 0777) != 0)
        code = detail::error_from_errno(errno);
    if (!code) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0)
            code = detail::error_from_errno(errno);
    }
    if (const int e = out.Close(); !code && e != 0 && e != EINTR)
        code = detail::write_error(e);
    if (code)
        detail::delete_file(to);
    return code;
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
    const std::optional<mode_t> mask = detail::creation_mask();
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
        code = detail::write_all(out.get(), content);
    if (const int e = out.Close(); !code && e != 0 && e != EINTR)
        code = detail::write_error(e);
    if (code)
        detail::delete_file(path);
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

Error make_private_folder(const std::string& base, std::string& folder, bool subFolders)
{
    return detail::make_fresh_temporary(base, folder, {testing::Operation::kMkdir}, [](const std::string& path) {
        return ::mkdir(path.c_str(), 0777) == 0 ? Error() : detail::error_for_path(errno, path);
        }, subFolders);
}

Error place_folder(const std::string& folder, const std::string& base)
{
    if (const Error code = detail::injected_fault(testing::Operation::kRename, base))
        return code;
    // The folder and its parent are stamped after every file in it.
    detail::wait_for_clock_tick();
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

} // namespace os
