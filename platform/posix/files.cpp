// Files: the opening of a file to read, what an entry is, deleting, folders
// and file identity. Whether a kept copy is the same: kept_copy.cpp.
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

Error detail::open_regular(const std::string& path, int& fd, struct stat& st)
{
    // The kind first, by the path (through a link, as the opening goes):
    // a pipe, a device or a socket is never opened, since opening one may
    // block, have effects of its own or give bytes without end.
    fd = -1;
    struct stat before;
    if (::stat(path.c_str(), &before) != 0)
        return detail::error_for_path(errno, path);
    if (!S_ISREG(before.st_mode))
        return error::kAccessDenied;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return detail::error_for_path(errno, path);
    // The file opened must be the one asked: something else put at path in
    // between (O_NONBLOCK kept a pipe from holding the opening) is refused.
    Error code;
    if (::fstat(fd, &st) != 0)
        code = detail::error_from_errno(errno);
    else if (!S_ISREG(st.st_mode) || st.st_dev != before.st_dev || st.st_ino != before.st_ino)
        code = error::kAccessDenied;
    if (code) {
        ::close(fd);
        fd = -1;
    }
    return code;
}

bool is_regular_entry(const std::string&, const DirEntry& entry)
{
    return (entry.attributes & kArchive) != 0;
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
