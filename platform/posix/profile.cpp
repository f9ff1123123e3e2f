// Profile (INI) files with the behaviour of the Windows profile functions, on
// the text model of platform/profile_text.h.
//
// The file is taken as bytes and scanned from its start, read only as far as
// the key looked for (the whole file when it is missing). Writing changes only
// the bytes it must: the value of an existing key, or one new line (and a
// section header) for a new key. A value already written as it would be
// written leaves the file untouched. The whole new content goes to a temporary
// file beside the file, which then replaces it by rename (os::SaveFile), so
// the file is never seen half written.
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/profile_text.h"
#include "platform/temporary_name.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// A profile file, read from its start only as far as a lookup needs: the keys
// of the program's settings stand near the top, so a large file need not be
// read whole to find them (nor to see that a value is already written).
class ProfileFile {
public:
    ProfileFile() = default;
    ~ProfileFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // Opens a regular file; anything else does not open (kAccessDenied).
    Error Open(const std::string& path) { return detail::open_regular(path, fd_, st_); }

    const struct stat& Stat() const { return st_; }
    // The bytes read so far, from the start of the file.
    const std::string& Text() const { return text_; }
    bool AtEnd() const { return atEnd_; }

    // Reads about as much again as has been read, at least 64 KiB.
    Error ReadMore() { return Read(std::max<std::size_t>(text_.size(), kPiece)); }
    // Reads the rest of the file.
    Error ReadRest()
    {
        if (st_.st_size > 0 && static_cast<std::size_t>(st_.st_size) > text_.size())
            text_.reserve(static_cast<std::size_t>(st_.st_size));
        return Read(static_cast<std::size_t>(-1));
    }

private:
    static constexpr std::size_t kPiece = 1 << 16;

    Error Read(std::size_t want)
    {
        char buf[kPiece];
        while (want > 0 && !atEnd_) {
            const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, want));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return detail::error_from_errno(errno);
            }
            if (n == 0) {
                atEnd_ = true;
                break;
            }
            text_.append(buf, static_cast<std::size_t>(n));
            want -= static_cast<std::size_t>(n);
        }
        return {};
    }

    int fd_ = -1;
    struct stat st_ = {};
    std::string text_;
    bool atEnd_ = false;
};

// Scans file for section/key, reading it as far as the answer needs: until the
// key's line is read whole, or to the end. The lines before the key's line are
// whole then too, so the answer is the one the whole file gives.
Error ScanFile(ProfileFile& file, std::string_view section, std::string_view key, ini::Found& f)
{
    for (;;) {
        f = ini::scan(file.Text(), section, key);
        if (file.AtEnd() || (f.key && f.keyLine.end < file.Text().size()))
            return {};
        if (const Error e = file.ReadMore())
            return e;
    }
}

// Whether a symbolic link (lst) in the folder (dst) may be followed, by the rule
// of the kernel's protected_symlinks: in a sticky folder that everybody may
// write, only a link of the user's own or of the folder's owner. A link that
// someone else planted there must not turn a write into one on another file.
bool MayFollow(const struct stat& lst, const struct stat& dst)
{
    if ((dst.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return lst.st_uid == ::geteuid() || lst.st_uid == dst.st_uid;
}

// The file that writing to file replaces: the link's target when file is a
// symbolic link, followed link by link, so that the write keeps the link. A
// link that leads nowhere is itself replaced. false when a link on the way may
// not be followed (MayFollow).
bool ResolveLink(const std::string& file, std::string& target)
{
    target = file;
    std::string path = file;
    // As many links as the kernel follows in one path.
    for (int links = 0; links < 40; ++links) {
        struct stat lst;
        if (::lstat(path.c_str(), &lst) != 0)
            return true; // nothing there: the link itself is replaced
        if (!S_ISLNK(lst.st_mode)) {
            target = path;
            return true;
        }
        const std::string folder = detail::dir_name(path);
        struct stat dst;
        if (::stat(folder.c_str(), &dst) != 0 || !MayFollow(lst, dst))
            return false;
        std::string to(static_cast<std::size_t>(lst.st_size > 0 ? lst.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0)
            return true;
        if (static_cast<std::size_t>(n) >= to.size()) {
            // Changed since lstat: read it again with room to spare.
            to.resize(PATH_MAX);
            const ssize_t again = ::readlink(path.c_str(), to.data(), to.size());
            if (again <= 0 || static_cast<std::size_t>(again) >= to.size())
                return true;
            to.resize(static_cast<std::size_t>(again));
        } else {
            to.resize(static_cast<std::size_t>(n));
        }
        path = to.front() == '/' ? to : (folder == "/" ? "/" : folder + "/") + to;
    }
    return true; // too many links: the link itself is replaced
}

} // namespace

std::string read_profile_string(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& file)
{
    ProfileFile in;
    ini::Found f;
    if (in.Open(file) || ScanFile(in, ini::trim_blanks(section), ini::trim_blanks(key), f) || !f.key)
        return ini::default_text(defaultValue);
    return ini::value_text(std::string_view(in.Text()).substr(f.afterEquals, f.keyLine.end - f.afterEquals));
}

Error write_profile_string(const std::string& section, const std::string& key,
                         const std::string& value, const std::string& file)
{
    if (!ini::writable(section, key, value))
        return error::kInvalidParameter;
    if (file.empty())
        return error::kPathNotFound;

    std::string target;
    if (!ResolveLink(file, target))
        return error::kAccessDenied;
    ProfileFile in;
    bool exists = false;
    Error e = in.Open(target);
    if (!e) {
        exists = true;
        // A file without any write permission is read-only, also for root;
        // otherwise the caller must be allowed to write it.
        const struct stat& st = in.Stat();
        if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return error::kAccessDenied;
    } else if (e == error::kNotADirectory) {
        return error::kPathNotFound; // a file on the way: no such folder
    } else if (e != error::kFileNotFound) {
        return e;
    }

    const std::string_view sec = ini::trim_blanks(section);
    const std::string_view k = ini::trim_blanks(key);
    ini::Found f;
    if (exists && (e = ScanFile(in, sec, k, f)))
        return e;
    if (f.key) {
        // The value is there as this write would put it: the file stays as it
        // is, with its time, and nothing is written or flushed.
        const ini::Span span = ini::value_span(in.Text(), f);
        if (std::string_view(in.Text()).substr(span.from, span.to - span.from) == value)
            return {};
    }
    if (exists && !in.AtEnd()) {
        if ((e = in.ReadRest()))
            return e;
    }
    const std::string out = ini::with_value(in.Text(), f, sec, k, value);
    // The whole new content replaces the file through a temporary beside it,
    // with the old file's owner and permission bits.
    SaveFile save(target);
    if ((e = save.write(out)))
        return e;
    return save.commit();
}

} // namespace os
