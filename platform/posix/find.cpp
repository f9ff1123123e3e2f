// Folder search and attributes, in the shape FindFirstFileA and
// GetFileAttributesA give them.
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/find.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

bool HiddenName(std::string_view name)
{
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// The attribute bits of a file with this stat. A folder carries no read-only
// bit: a folder without write bits still opens and lists, and Windows keeps
// that bit on folders for other uses.
std::uint32_t FromMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return kDirectory;
    std::uint32_t a = 0;
    if (S_ISREG(mode))
        a |= kArchive;
    if ((mode & 0222) == 0)
        a |= kReadOnly;
    return a;
}

// The attributes of name in the folder dirFd (AT_FDCWD for the working
// directory), following a link. A link that leads nowhere (dangling, or into
// a loop) counts as a plain file, so that it is never taken for a folder.
// Nothing when the entry is gone.
std::optional<std::uint32_t> AttributesAt(int dirFd, const char* name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) == 0)
        return FromMode(st.st_mode);
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return kArchive;
    return std::nullopt;
}

unsigned char AsciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// A pattern without wildcards names one path, which is looked up directly. A
// link counts as what it points to; a link that leads nowhere finds nothing
// (kFileNotFound, or kCantResolveFilename for a loop).
Error FindOne(const std::string& path, std::string_view name, const std::function<bool(const DirEntry&)>& each)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return detail::error_for_path(errno, path);
    DirEntry entry{std::string(name), FromMode(st.st_mode) | (HiddenName(name) ? kHidden : 0u)};
    each(entry);
    return {};
}

} // namespace

namespace detail {

bool has_dot_component(std::string_view path)
{
    for (std::size_t i = 0; i <= path.size();) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part == "." || part == "..")
            return true;
        i = j + 1;
    }
    return false;
}

const dirent* read_entry(DIR* dir, const std::string& folder, Error& failure)
{
    if ((failure = injected_fault(testing::Operation::kReadEntries, folder)))
        return nullptr;
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr && errno != 0)
        failure = error_from_errno(errno);
    return d;
}

bool wildcard_match(std::string_view pattern, std::string_view name, const CodePage& cp)
{
    if (pattern == "*" || pattern == "*.*")
        return true;
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t pl = cp.CharLength(pattern, p);
            const std::size_t nl = cp.CharLength(name, n);
            bool same = false;
            if (pl == 1 && pattern[p] == '?') {
                same = true;
            } else if (pl == nl) {
                same = pl == 1 ? AsciiUpper(static_cast<unsigned char>(pattern[p])) ==
                                     AsciiUpper(static_cast<unsigned char>(name[n]))
                               : pattern.substr(p, pl) == name.substr(n, nl);
            }
            if (same) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        // Let the last * take one more character of the name.
        starN += cp.CharLength(name, starN);
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace detail

Error find_entries(const std::string& given, const std::function<bool(const DirEntry&)>& each, EntryDetail detail)
{
    // Windows resolves "." and ".." of a search on the text before it looks, so
    // "a/b/.." finds the entry "a" and "a/b/../*" searches a, never through links.
    const std::string pattern = detail::has_dot_component(given) ? full_path(given) : given;
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    const std::string_view name = slash == std::string::npos ? std::string_view(pattern)
                                                             : std::string_view(pattern).substr(slash + 1);
    if (name.empty()) {
        // "dir/" names no entry; whether the folder exists picks the code.
        struct stat st;
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? error::kFileNotFound
                                                                        : error::kPathNotFound;
    }
    if (name.find_first_of("*?") == std::string_view::npos)
        return FindOne(pattern, name, each);
    if (const Error code = detail::injected_fault(testing::Operation::kFind, folder))
        return code;

    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // The folder of a search is always "on the way": a missing one is code 3.
        const int e = errno;
        return e == ENOENT ? error::kPathNotFound : detail::error_from_errno(e);
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int e = errno;
        ::close(fd);
        return detail::error_from_errno(e);
    }
    const CodePage& cp = PathCodePage();
    bool found = false;
    Error code;
    while (const dirent* d = detail::read_entry(dir, folder, code)) {
        const std::string_view entryName(d->d_name);
        if (!detail::wildcard_match(name, entryName, cp))
            continue;
        std::optional<std::uint32_t> a;
        // A folder needs no stat, nor a regular file when its kind is all that is
        // asked; anything else does, for its mode or its target.
        if (d->d_type == DT_DIR)
            a = kDirectory;
        else if (d->d_type == DT_REG && detail == EntryDetail::kKinds)
            a = kArchive;
        else
            a = AttributesAt(fd, d->d_name);
        if (!a)
            continue; // removed since it was read
        found = true;
        const DirEntry entry{std::string(entryName), *a | (HiddenName(entryName) ? kHidden : 0u)};
        if (!each(entry))
            break;
    }
    ::closedir(dir);
    if (found)
        return {};
    return code ? code : error::kFileNotFound;
}

std::optional<std::uint32_t> attributes(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    const auto a = AttributesAt(AT_FDCWD, path.c_str());
    if (!a)
        return std::nullopt;
    return *a | (HiddenName(detail::base_name(path)) ? kHidden : 0u);
}

} // namespace os
