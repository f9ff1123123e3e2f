#include "engine/settings_file.h"

#include <cstdlib>
#include <vector>

#include "engine/errors.h"
#include "engine/path_text.h"
#include "platform/os.h"

namespace dpr {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Makes the missing folders on the way to path, outermost first. false when one
// cannot be made.
bool MakeFoldersFor(const std::string& path)
{
    std::vector<std::string> missing;
    std::string folder = FolderOf(path);
    while (!folder.empty() && !os::attributes(folder)) {
        missing.push_back(folder);
        std::string parent = FolderOf(folder);
        if (parent == folder)
            break;
        folder = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (os::make_dir(*it))
            return false;
    return !missing.empty();
}

} // namespace

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const
{
    return os::read_profile_string(section, key, def, path_);
}

bool SettingsFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    std::optional<std::int32_t> n = ParseInt32(ReadString(section, key, ""));
    return n ? *n != 0 : def;
}

void SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const
{
    os::Error rc = os::write_profile_string(section, key, value, path_);
    // The first write into a configuration folder that does not exist yet makes it.
    if (rc == os::error::kPathNotFound && MakeFoldersFor(path_))
        rc = os::write_profile_string(section, key, value, path_);
    if (rc)
        throw EWriteError(path_);
}

void SettingsFile::WriteBool(const std::string& section, const std::string& key, bool value) const
{
    WriteString(section, key, value ? "1" : "0");
}

std::optional<std::int32_t> ParseInt32(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i == s.size())
        return std::nullopt;

    bool hex = false;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
        hex = true;
        ++i;
    } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == s.size())
            return std::nullopt;
        std::uint64_t v = 0;
        for (; i < s.size(); ++i) {
            int d = HexDigit(s[i]);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<std::uint64_t>(d);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

std::string SettingsPathFor(std::string_view executablePath, std::string_view xdgConfigHome, std::string_view home,
                            const std::function<bool(const std::string& folder)>& canWriteFolder)
{
    const std::string beside = WithExt(executablePath, ".ini");
    if (canWriteFolder(FolderOf(executablePath)))
        return beside;
    std::string config;
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        config = xdgConfigHome;
    else if (!home.empty())
        config = WithDelimiter(home) + ".config";
    else
        return beside;
    return WithDelimiter(WithDelimiter(config) + "dprbackup") + NameOf(beside);
}

std::string SettingsPath()
{
#ifdef _WIN32
    return WithExt(os::executable_path(), ".ini");
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    return SettingsPathFor(os::executable_path(), xdg ? xdg : "", home ? home : "", os::may_write_in);
#endif
}

} // namespace dpr
