// Files: the opening of a file to read, what an entry is, deleting, folders
// and file identity.
#include "platform/copy_stop.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace os {

// The type check runs on the opened descriptor, not on the path beforehand, so st describes the
// very file that will be read even if path is replaced meanwhile.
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
    // code already holds the errno value, so the close cannot overwrite the reason for the
    // failure.
    if (code) {
        ::close(fd);
        fd = -1;
    }
    return code;
}

// On success the stream owns the descriptor and fclose closes it; when fdopen fails it is still
// ours to close.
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

// Creating an entry takes both write and search permission on the folder. AT_EACCESS tests the
// effective user and group, which the kernel also uses for the real operation.
bool may_write_in(const std::string& folder)
{
    return !folder.empty() && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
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

// Compares status first and bytes last. False also covers failed opens, failed reads and a stop
// request, so it means "not shown to be the same".
bool same_content(const std::string& from, const std::string& copy)
{
    int fa = -1;
    struct stat sa;
    if (detail::open_regular(from, fa, sa))
        return false;
    const detail::Fd a(fa);
    // A symbolic link at copy fails this open, while one at from is followed.
    const detail::Fd b(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
    // Only a read that returns 0 proves the source empty; a byte or an error gives false.
    if (sa.st_size == 0)
        return ::pread(a.get(), &probe, 1, 0) == 0;
    // Buffers no larger than the file, and not zero-filled: most sources are
    // small, and filling 128 KiB per file cost more than reading it.
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(sa.st_size, off_t{1} << 16));
    const auto x = std::make_unique_for_overwrite<char[]>(size);
    const auto y = std::make_unique_for_overwrite<char[]>(size);
    for (off_t left = sa.st_size; left > 0;) {
        // A stop request ends the comparison too: the copy that follows stops at once.
        if (detail::copy_stopped())
            return false;
        // With 100000 bytes the passes take 65536 and then 34464.
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(size)));
        const ssize_t gx = ::pread(a.get(), x.get(), want, sa.st_size - left);
        const ssize_t gy = ::pread(b.get(), y.get(), want, sa.st_size - left);
        // A read of 0 here means that a file shrank after fstat.
        if (gx <= 0 || gx != gy || std::memcmp(x.get(), y.get(), static_cast<std::size_t>(gx)) != 0)
            return false;
        left -= gx;
    }
    return true;
}

Error remove_file(const std::string& path)
{
    if (const Error code = detail::injected_fault(testing::Operation::kUnlink, path))
        return code;
    return ::unlink(path.c_str()) == 0 ? Error() : detail::error_for_path(errno, path);
}

Error make_dir(const std::string& path)
{
    if (const Error code = detail::injected_fault(testing::Operation::kMkdir, path))
        return code;
    // The umask narrows the mode: 022 leaves 0755.
    return ::mkdir(path.c_str(), 0777) == 0 ? Error() : detail::error_for_path(errno, path);
}

// Links are followed, so a link and its target share one id. Inode numbers are unique only within
// a device, hence the pair.
std::optional<FileId> file_id(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace os
