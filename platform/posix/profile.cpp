// Profile (INI) files with the behaviour of the Windows profile functions.
//
// The file is taken as bytes and scanned from its start, read only as far as
// the key looked for (the whole file when it is missing). Lines end at CR LF, LF
// or a lone CR. A section starts at a line "[name]"; inside it a line with "="
// is a key, any other line is kept but is not a key. Names match without
// regard to ASCII case, and blanks (spaces, tabs) around names and values are
// not part of them. Only the first section of a name and the first key of a
// name in it count, as with GetPrivateProfileStringA.
//
// Writing changes only the bytes it must: the value of an existing key, or one
// new line (and a section header) for a new key. A value already written as it
// would be written leaves the file untouched. The whole new content goes to
// a temporary file beside the file, which then replaces it by rename
// (os::SaveFile), so the file is never seen half written. New lines end in CR LF on every system, so a
// file can move between systems.
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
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

// A value comes back in a 2048-byte buffer with its terminating NUL.
constexpr std::size_t kValueMax = 2047;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// One line of the text: its content is [begin, end), the next line starts at next.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    bool Terminated() const { return next > end; }
};

// Steps through the lines of a text.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text)
    {
        // A UTF-8 byte order mark is not part of the first line.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
    }

    bool Next(Line& line)
    {
        if (pos_ >= text_.size())
            return false;
        line.begin = pos_;
        std::size_t e = text_.find_first_of("\r\n", pos_);
        if (e == std::string_view::npos) {
            line.end = line.next = text_.size();
        } else {
            line.end = e;
            line.next = e + 1;
            if (text_[e] == '\r' && e + 1 < text_.size() && text_[e + 1] == '\n')
                ++line.next;
        }
        pos_ = line.next;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The section name of a header line, or nothing when the line is no header.
bool SectionName(std::string_view content, std::string_view& name)
{
    std::string_view t = TrimBlanks(content);
    if (t.empty() || t.front() != '[')
        return false;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    name = TrimBlanks(t.substr(1, close - 1));
    return true;
}

// What one scan finds for a section and a key: the first section of that name,
// the last key line in it, and the first key of that name in it.
struct Found {
    bool section = false;
    Line header;           // the section's header line
    bool anyKey = false;
    Line lastKey;          // the section's last key line so far
    bool key = false;
    std::size_t afterEquals = 0;  // the first byte after the key's "="
    Line keyLine;
};

Found Scan(std::string_view text, std::string_view section, std::string_view key)
{
    Found f;
    LineReader lines(text);
    Line line;
    while (lines.Next(line)) {
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view name;
        if (SectionName(content, name)) {
            if (f.section)
                break;  // the first section of the name ends here
            if (SameAsciiNoCase(name, section)) {
                f.section = true;
                f.header = line;
            }
            continue;
        }
        if (!f.section)
            continue;
        std::size_t eq = content.find('=');
        if (eq == std::string_view::npos)
            continue;
        f.anyKey = true;
        f.lastKey = line;
        if (SameAsciiNoCase(TrimBlanks(content.substr(0, eq)), key)) {
            f.key = true;
            f.afterEquals = line.begin + eq + 1;
            f.keyLine = line;
            break;
        }
    }
    return f;
}

// The value as the caller's buffer receives it.
std::string ValueText(std::string_view v)
{
    v = TrimBlanks(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The buffer holds a C string: it ends at the first NUL.
    std::size_t nul = v.find('\0');
    if (nul != std::string_view::npos)
        v = v.substr(0, nul);
    if (v.size() > kValueMax)
        v = v.substr(0, kValueMax);
    return std::string(v);
}

// The default as the caller's buffer receives it: trailing spaces are cut.
std::string DefaultText(std::string_view d)
{
    std::size_t nul = d.find('\0');
    if (nul != std::string_view::npos)
        d = d.substr(0, nul);
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    if (d.size() > kValueMax)
        d = d.substr(0, kValueMax);
    return std::string(d);
}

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
Error ScanFile(ProfileFile& file, std::string_view section, std::string_view key, Found& f)
{
    for (;;) {
        f = Scan(file.Text(), section, key);
        if (file.AtEnd() || (f.key && f.keyLine.end < file.Text().size()))
            return {};
        if (const Error e = file.ReadMore())
            return e;
    }
}

bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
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
        const std::string folder = detail::folder_of(path);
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
    Found f;
    if (in.Open(file) || ScanFile(in, TrimBlanks(section), TrimBlanks(key), f) || !f.key)
        return DefaultText(defaultValue);
    return ValueText(std::string_view(in.Text()).substr(f.afterEquals, f.keyLine.end - f.afterEquals));
}

Error write_profile_string(const std::string& section, const std::string& key,
                         const std::string& value, const std::string& file)
{
    // A line break would split the line and change other keys of the file.
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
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
    } else if (e == error::kDirectory) {
        return error::kPathNotFound; // a file on the way: no such folder
    } else if (e != error::kFileNotFound) {
        return e;
    }

    const std::string_view sec = TrimBlanks(section);
    const std::string_view k = TrimBlanks(key);
    Found f;
    if (exists && (e = ScanFile(in, sec, k, f)))
        return e;
    // In place, only the bytes of the old value change; the key as spelled,
    // the blanks around the value and the line end stay.
    std::size_t from = f.afterEquals;
    std::size_t to = f.keyLine.end;
    if (f.key) {
        std::string_view old = std::string_view(in.Text()).substr(from, to - from);
        std::string_view trimmed = TrimBlanks(old);
        if (!trimmed.empty()) {
            from += static_cast<std::size_t>(trimmed.data() - old.data());
            to = from + trimmed.size();
        }
        // The value is there as this write would put it: the file stays as it
        // is, with its time, and nothing is written or flushed.
        if (std::string_view(in.Text()).substr(from, to - from) == value)
            return {};
    }
    if (exists && !in.AtEnd()) {
        if ((e = in.ReadRest()))
            return e;
    }
    const std::string& text = in.Text();

    const std::string keyLine = std::string(k) + "=" + value;
    std::string out;
    out.reserve(text.size() + keyLine.size() + sec.size() + 8);
    if (f.key) {
        out.append(text, 0, from);
        out += value;
        out.append(text, to, std::string::npos);
    } else if (f.section) {
        // After the section's last key line, or after its header when it has none,
        // so that blank lines and the next section's lead-in stay where they are.
        const Line& after = f.anyKey ? f.lastKey : f.header;
        out.append(text, 0, after.next);
        if (!after.Terminated())
            out += "\r\n";
        out += keyLine;
        out += "\r\n";
        out.append(text, after.next, std::string::npos);
    } else {
        out = text;
        const bool onlyMark = out == "\xEF\xBB\xBF";
        if (!out.empty() && !onlyMark && out.back() != '\n' && out.back() != '\r')
            out += "\r\n";
        out += "[";
        out += sec;
        out += "]\r\n";
        out += keyLine;
        out += "\r\n";
    }
    // The whole new content replaces the file through a temporary beside it,
    // with the old file's owner and permission bits.
    SaveFile save(target);
    if ((e = save.write(out)))
        return e;
    return save.commit();
}

} // namespace os
