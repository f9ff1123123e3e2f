// Profile (INI) files through the system's own profile functions, the wide
// ones, so that path text (UTF-8) goes in and comes out whole.
//
// The file's encoding is the system's: a file without a byte-order mark is
// text of the ANSI page, as the earlier version and the older programs wrote
// it, and a value the page holds is written in it byte for byte as the A
// functions did. A value the page lacks would come back as "?": before such a
// write the file is turned into the profile functions' Unicode form (UTF-16LE
// after the mark FF FE), which they keep from then on, so that every value
// round-trips.
//
// WritePrivateProfileStringW rewrites the file in place, so a failure half
// way could leave it cut short; the write is therefore made on a copy beside
// the file, which then replaces the file in one rename (os::SaveFile). A
// failure leaves the old file as it was, and so does a write that leaves the
// copy as the file is (the value is there already as the system writes it).
#include "platform/os.h"
#include "platform/profile_text.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

namespace {

constexpr DWORD kValueBuffer = 2048;

// The file the profile functions use for name: a name without any folder part
// lives in the Windows folder, as the system has it.
std::string ProfilePath(const std::string& name)
{
    if (name.find_first_of("\\/:") != std::string::npos)
        return full_path(name);
    std::vector<wchar_t> buffer(MAX_PATH);
    const UINT n = ::GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return name;
    std::string folder = detail::from_wide(std::wstring_view(buffer.data(), n));
    if (folder.back() != '\\')
        folder += '\\';
    return folder + name;
}

// The whole content of a file; nothing when it does not read.
std::optional<std::string> Content(const std::string& path)
{
    const detail::Handle file(detail::open_to_read(path, false));
    LARGE_INTEGER size{};
    if (!file.ok() || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > (1 << 30))
        return std::nullopt;
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    for (std::size_t at = 0; at < content.size(); at += got) {
        if (!::ReadFile(file.get(), content.data() + at, static_cast<DWORD>(content.size() - at), &got, nullptr))
            return std::nullopt;
        if (got == 0) {
            content.resize(at);
            break;
        }
    }
    return content;
}

// true when the two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    const detail::Handle fa(detail::open_to_read(a, false));
    const detail::Handle fb(detail::open_to_read(b, false));
    LARGE_INTEGER sa{};
    LARGE_INTEGER sb{};
    return fa.ok() && fb.ok() && ::GetFileSizeEx(fa.get(), &sa) && ::GetFileSizeEx(fb.get(), &sb) &&
           sa.QuadPart == sb.QuadPart && detail::same_bytes(fa.get(), fb.get());
}

// true when the ANSI page holds every character of w.
bool AnsiHolds(const std::wstring& w)
{
    if (w.empty())
        return true;
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

// true when content starts with a byte-order mark the profile functions read
// (UTF-16LE, UTF-16BE).
bool MarksUnicode(std::string_view content)
{
    return content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') ||
                                   (content[0] == '\xFE' && content[1] == '\xFF'));
}

// content, ANSI text, in the profile functions' Unicode form: FF FE and UTF-16LE.
std::string AsUnicode(std::string_view content)
{
    std::wstring w;
    if (!content.empty()) {
        const int n = ::MultiByteToWideChar(CP_ACP, 0, content.data(), static_cast<int>(content.size()), nullptr, 0);
        w.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        if (n > 0)
            ::MultiByteToWideChar(CP_ACP, 0, content.data(), static_cast<int>(content.size()), w.data(), n);
    }
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : w) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// The temporary beside a file is longer than it by a stamp and a counter.
constexpr std::size_t kTemporaryRoom = 64;

// The profile functions take no path longer than MAX_PATH, not even in the
// "\\?\" form. A settings file deeper than that (or whose temporary is) is
// read and edited as a copy in the user's temporary folder, removed when the
// Scratch ends.

bool NeedsScratch(const std::string& path)
{
    return detail::full_wide_path(detail::to_wide(path)).size() + kTemporaryRoom >= MAX_PATH;
}

class Scratch {
public:
    // A new empty file in the temporary folder; an empty path when none is made.
    Scratch()
    {
        wchar_t folder[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
        if (n > 0 && n <= MAX_PATH && ::GetTempFileNameW(folder, L"dpr", 0, name) != 0)
            path_ = name;
    }
    ~Scratch()
    {
        if (!path_.empty())
            ::DeleteFileW(path_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::wstring& path() const { return path_; }
    // Replaces the scratch file's content.
    bool Write(std::string_view content) const
    {
        const detail::Handle file(
            ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD put = 0;
        return file.ok() && (content.empty() || (::WriteFile(file.get(), content.data(),
                                                             static_cast<DWORD>(content.size()), &put, nullptr) &&
                                                 put == content.size()));
    }
    std::optional<std::string> Read() const { return Content(detail::from_wide(path_)); }

private:
    std::wstring path_;
};

} // namespace

std::string read_profile_string(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& file)
{
    std::optional<Scratch> scratch;
    std::wstring from = detail::to_wide(file);
    if (NeedsScratch(file)) {
        scratch.emplace();
        const std::optional<std::string> content = Content(file);
        if (scratch->path().empty() || !scratch->Write(content ? *content : std::string()))
            return ini::default_text(defaultValue);
        from = scratch->path();
    }
    std::vector<wchar_t> buffer(kValueBuffer);
    const DWORD n = ::GetPrivateProfileStringW(detail::to_wide(section).c_str(), detail::to_wide(key).c_str(),
                                               detail::to_wide(defaultValue).c_str(), buffer.data(), kValueBuffer,
                                               from.c_str());
    return detail::from_wide(std::wstring_view(buffer.data(), n));
}

Error write_profile_string(const std::string& section, const std::string& key, const std::string& value,
                           const std::string& file)
{
    // The system's function writes a line break as it is, which would split the
    // line and plant other keys, and it stops at a NUL: such a write is refused.
    if (!ini::writable(section, key, value))
        return error::kInvalidParameter;
    const std::string path = ProfilePath(file);
    const DWORD attributes = ::GetFileAttributesW(detail::wide_path(path).c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // The system refuses to write a read-only profile.
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return error::kAccessDenied;

    const std::wstring wideSection = detail::to_wide(section);
    const std::wstring wideKey = detail::to_wide(key);
    const std::wstring wideValue = detail::to_wide(value);
    const bool ansi = AnsiHolds(wideSection) && AnsiHolds(wideKey) && AnsiHolds(wideValue);

    // A file too deep for the system's function is edited as a scratch copy,
    // whose new content then goes to the temporary beside the file.
    if (NeedsScratch(path)) {
        std::optional<std::string> content = exists ? Content(path) : std::string();
        if (!content)
            return detail::last_error(error::kGeneralFailure);
        const std::string old = *content;
        if (!ansi && !MarksUnicode(*content))
            content = AsUnicode(*content);
        const Scratch scratch;
        if (scratch.path().empty() || !scratch.Write(*content))
            return detail::last_error(error::kWriteFault);
        if (!::WritePrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideValue.c_str(),
                                          scratch.path().c_str()))
            return detail::last_error(error::kWriteFault);
        content = scratch.Read();
        if (!content)
            return detail::last_error(error::kGeneralFailure);
        if (exists && *content == old)
            return {};
        SaveFile save(path);
        if (const Error code = save.write(*content))
            return code;
        return save.commit();
    }

    // The system's function edits the temporary: a copy of the file, or an
    // empty file where there is none yet; the file in the Unicode form where
    // the ANSI page cannot hold the write and the file is ANSI text.
    SaveFile save(path);
    Error code;
    if (ansi) {
        code = exists ? save.copy_from(path) : save.write("");
    } else {
        const std::optional<std::string> content = exists ? Content(path) : std::string();
        if (!content)
            return detail::last_error(error::kGeneralFailure);
        code = MarksUnicode(*content) ? save.copy_from(path) : save.write(AsUnicode(*content));
    }
    if (code)
        return code;
    if (!::WritePrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideValue.c_str(),
                                      detail::to_wide(save.temporary()).c_str()))
        return detail::last_error(error::kWriteFault);
    // The value was there as written: the file keeps its identity and time.
    if (exists && SameBytes(path, save.temporary()))
        return {};
    return save.commit();
}

} // namespace os
