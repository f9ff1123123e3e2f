// Whether a kept copy is the same as its source: by size, time and permission
// bits, then by its bytes, or by the change and birth times where they prove
// the bytes the same.
#include "platform/copy_stop.h"
#include "platform/os.h"
#include "platform/posix/files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace os {

namespace {

std::int64_t Nanoseconds(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// true when the file system of fd keeps change and birth times from this
// machine's clock as the kernel sets them: the local disk file systems and
// tmpfs. FAT and exFAT keep no change time, a network file system takes the
// server's clock, and an overlay or a user-space file system says what it likes.
bool TrustedTimes(int fd)
{
#ifdef __linux__
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<std::uint32_t>(fs.f_type)) {
    case 0xEF53u:     // ext2, ext3, ext4
    case 0x58465342u: // XFS
    case 0x9123683Eu: // Btrfs
    case 0x01021994u: // tmpfs
    case 0xF2F52010u: // F2FS
        return true;
    default:
        return false;
    }
#else
    (void)fd;
    return false;
#endif
}

// When fd's file was made (statx's birth time), or nothing where the file
// system does not keep it.
std::optional<std::int64_t> BirthTime(int fd)
{
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
#else
    (void)fd;
    return std::nullopt;
#endif
}

// true when the times prove the copy's bytes those of the source: the copy
// has not changed since its folder's seal, and the source last changed
// before the copy was made, so the copy's data was read from the source as
// it is now. Each time is a kernel's stamp of one clock; a change that came
// in the same tick as the copy's making does not count as before it.
bool ProvedSame(int from, const struct stat& source, int copy, const struct stat& kept, const FolderSeal& seal)
{
    if (Nanoseconds(kept.st_ctim) >= seal.changed)
        return false;
    const std::optional<std::int64_t> born = BirthTime(copy);
    return born && Nanoseconds(source.st_ctim) < *born && TrustedTimes(from) && TrustedTimes(copy);
}

// true when the files hold the same bytes; size is both files' size.
bool SameBytes(int a, int b, off_t size)
{
    // Files of pseudo file systems report size 0 and may still hold data.
    char probe;
    if (size == 0)
        return ::pread(a, &probe, 1, 0) == 0;
    // Buffers no larger than the file, and not zero-filled: most sources are
    // small, and filling 128 KiB per file cost more than reading it.
    const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(size, off_t{1} << 16));
    const auto x = std::make_unique_for_overwrite<char[]>(chunk);
    const auto y = std::make_unique_for_overwrite<char[]>(chunk);
    for (off_t left = size; left > 0;) {
        // A stop request ends the comparison too: the copy that follows stops at once.
        if (detail::copy_stopped())
            return false;
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(chunk)));
        const ssize_t gx = ::pread(a, x.get(), want, size - left);
        const ssize_t gy = ::pread(b, y.get(), want, size - left);
        if (gx <= 0 || gx != gy || std::memcmp(x.get(), y.get(), static_cast<std::size_t>(gx)) != 0)
            return false;
        left -= gx;
    }
    return true;
}

} // namespace

std::optional<FolderSeal> folder_seal(const std::string& folder)
{
    const detail::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !TrustedTimes(fd.get()))
        return std::nullopt;
    return FolderSeal{Nanoseconds(st.st_ctim)};
}

bool same_content(const std::string& from, const std::string& copy, const KeptCopy& kept)
{
    int fa = -1;
    struct stat sa;
    if (detail::open_regular(from, fa, sa))
        return false;
    const detail::Fd a(fa);
    const detail::Fd b(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat sb;
    if (b.get() < 0 || ::fstat(b.get(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return !kept.shared; // the very file: a snapshot may not be the source itself
    if (!S_ISREG(sb.st_mode) || (sb.st_nlink != 1 && !kept.shared) || sa.st_size != sb.st_size ||
        (sa.st_mode & 0777) != (sb.st_mode & 0777) || sa.st_mtim.tv_sec != sb.st_mtim.tv_sec ||
        sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)
        return false;
    if (kept.seal && ProvedSame(a.get(), sa, b.get(), sb, *kept.seal))
        return true;
    return SameBytes(a.get(), b.get(), sa.st_size);
}

} // namespace os
